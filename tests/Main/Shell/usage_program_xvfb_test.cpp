// The whole program in one process counts the features a user reaches, each
// with its own code and once per run: a double click on a recording in the
// file list (LocalPlay), the play bar (PlayBar), the tool box (ToolBox) and
// the file list's switch to a recorder disk (ExternDisk), each reached with
// the mouse or the keyboard on the program's own screens.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <utility>
#include <vector>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"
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

void Click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << w->metaObject()->className();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
}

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
    program.Window()->show();
    QApplication::setActiveWindow(program.Window());
    auto area = program.Area();
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 1u && !panel->IsFillPending(); },
                          kHangMs));
    EXPECT_TRUE(telemetra.calls.empty()) << "a listing alone counts nothing";

    // The tree view, then a double click on the recording, twice.
    Click(dynamic_cast<QWidget*>(panel->m_pTreeModeRadio));
    auto* tree = dynamic_cast<QTreeWidget*>(panel->GetTreeCtrl());
    ASSERT_NE(tree, nullptr);
    const QList<QTreeWidgetItem*> found = tree->findItems(QStringLiteral("one"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    for (int i = 0; i < 2; ++i) {
        tree->scrollToItem(found[0]);
        const QPoint at = tree->visualItemRect(found[0]).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(PumpUntil([&]() { return area->GetPlayingCount() == 1u; }, kHangMs)) << "the recording does not play";
    }
    EXPECT_EQ(telemetra.calls, (std::vector<std::pair<int, int>>{{4, 0}}));
    // The play bar's pause and play.
    auto bar = area->GetScreen()->GetPlayBar();
    ASSERT_TRUE(bar);
    auto* play = dynamic_cast<QWidget*>(bar->GetRadio(CPlayBarEventImp::kPlay));
    Click(play);
    Click(play);
    // The tool box's Preview, twice.
    auto toolBox = area->GetScreen()->GetToolBoxBar();
    auto popup = toolBox->GetToolBoxDlg();
    for (int i = 0; i < 2; ++i) {
        Click(dynamic_cast<QWidget*>(toolBox->GetToolBoxButton()));
        ASSERT_TRUE(popup->GetDialog()->IsDlgVisible()) << "the tool box does not open";
        Click(dynamic_cast<QWidget*>(popup->GetPreviewButton()));
        ASSERT_TRUE(PumpUntil([&]() { return popup->GetPreviewDlg()->GetDialog()->IsDlgVisible() != 0; }, kHangMs));
        popup->GetPreviewDlg()->GetDialog()->ShowWindow(0);
    }
    // The file list's source: a recorder disk, picked in its drop-down.
    auto* source = dynamic_cast<QComboBox*>(panel->m_pSourceCombo);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->currentIndex(), 0);
    QTest::keyClick(source, Qt::Key_Down);
    ASSERT_TRUE(PumpUntil([&]() { return telemetra.calls.size() == 4u; }, kHangMs)) << telemetra.calls.size();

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
    return RunProgramTests(argc, argv);
}
