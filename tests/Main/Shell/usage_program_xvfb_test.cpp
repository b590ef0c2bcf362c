// The whole program in one process counts the features a user reaches, each
// with its own code and once per run: a double click on a recording in the
// file list (LocalPlay), the play bar (PlayBar), the tool box (ToolBox) and
// the file list's switch to a recorder disk (ExternDisk).
#include <QApplication>
#include <QDir>

#include <algorithm>
#include <utility>
#include <vector>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include <gtest/gtest.h>

#include "FileList/filelist.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "filelistpane.h"
#include "Preview/previewdlgeventimp.h"
#include "playareascreen.h"
#include "services/servicehooks.h"
#include "telemetra/telemetractrl.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "ui/sfdialog.h"
#include "ui/sftreectrl.h"
#include "usagereport.h"

using namespace progtest;

namespace {

class RecordingTelemetra : public TelemetraCtrl {
public:
    void WriteOperateLog(int category, int item, const QString& text) override
    {
        calls.emplace_back(category, item);
        TelemetraCtrl::WriteOperateLog(category, item, text);
    }
    std::vector<std::pair<int, int>> calls;
};

}  // namespace

TEST(UsageProgram, EachFeatureCountsOnceWithItsOwnCode)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 4));
    ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/one.dav")));

    RecordingTelemetra telemetra;
    TelemetraCtrl::SetInstanceForTest(&telemetra);
    MarkUsageNamesUnsent();  // as the program's start does
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    SetMsgBoxHook([](const wchar_t*, const wchar_t*, int) { return 1; });
    auto area = program.Area();
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 1u && !panel->IsFillPending(); },
                          20000));

    // A double click on the recording, twice.
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    HTREEITEM one = TreeChild(panel->GetTreeCtrl(), nullptr, L"one");
    ASSERT_NE(one, nullptr);
    POINT at{10, 10};
    panel->OnTreeItemDbClick(one, at, 6);
    ASSERT_TRUE(PumpUntil([&]() { return area->GetPlayingCount() == 1u; }, 30000));
    // The play bar's pause and play.
    auto bar = area->GetScreen()->GetPlayBar();
    ASSERT_TRUE(bar);
    bar->RADIO_OnClicked(0, CPlayBarEventImp::kPlay, POINT{1, 1});
    bar->RADIO_OnClicked(1, CPlayBarEventImp::kPlay, POINT{1, 1});
    // The tool box's Preview, twice.
    auto toolBox = area->GetScreen()->GetToolBoxBar();
    auto popup = toolBox->GetToolBoxDlg();
    for (int i = 0; i < 2; ++i) {
        toolBox->OnToolBoxClicked();
        popup->OnPreview();
        popup->GetPreviewDlg()->GetDialog()->ShowWindow(0);
    }
    // The file list's source: a recorder disk.
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    Pump(200);

    const std::vector<std::pair<int, int>> want = {{4, 0}, {5, 0}, {3, 0}, {1, 1}};
    EXPECT_EQ(telemetra.calls, want);

    SetMsgBoxHook(nullptr);
    bar.reset();
    popup.reset();
    toolBox.reset();
    area.reset();
    panel.reset();
    EXPECT_TRUE(program.Stop());
    TelemetraCtrl::SetInstanceForTest(nullptr);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
