// The whole program in one process: the preview, watermark check and
// transcode lists follow the file list. A recording deleted with its
// thumbnail's delete button leaves them; switching to a recorder disk empties
// them and lists the disk's records, and switching back to the local disk
// empties them again. A disk record (made by mkrecdisk from a signed
// recording) is checked in the watermark window, which stayed open over the
// switch, through the recorder-disk reader.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"
#include "../support/recorderdisks.h"
#include <gtest/gtest.h>

#undef slots  // a Qt keyword; the support header uses the word
#include "convertsupport.h"
#include "diskfixture.h"

#include "FileList/filelist.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "Preview/previewdlgeventimp.h"
#include "ToolBox/Transcode/transcodedlgeventimp.h"
#include "ToolBox/Watermark/watermarkdlgeventimp.h"
#include "filelistpane.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"

using namespace progtest;

namespace {

const wchar_t kBeta[] = L"b\u00e9ta v1.2";
const wchar_t kBetaFile[] = L"b\u00e9ta v1.2.dav";

// What each tool lists, by name.
struct ToolLists {
    std::vector<std::wstring> preview, watermark, transcode;
    bool operator==(const ToolLists& o) const
    {
        return preview == o.preview && watermark == o.watermark && transcode == o.transcode;
    }
};

std::string Text(const ToolLists& l)
{
    auto join = [](const std::vector<std::wstring>& v) {
        std::wstring s;
        for (const auto& n : v) s += n + L" ";
        return QString::fromStdWString(s).toStdString();
    };
    return "preview [" + join(l.preview) + "] watermark [" + join(l.watermark) + "] transcode [" +
           join(l.transcode) + "]";
}

ToolLists ListsOf(CToolBoxDlgEventImp& toolBox)
{
    ToolLists l;
    l.preview = toolBox.GetPreviewDlg()->GetShownNames();
    l.watermark = toolBox.GetWaterMarkDlg()->PageNames();
    for (const auto& e : toolBox.GetTranscodeDlg()->GetFiles().Entries()) l.transcode.push_back(e.Name());
    return l;
}

// Waits until the tools list what want names; false (with what they list) after a bound.
::testing::AssertionResult ListsBecome(CToolBoxDlgEventImp& toolBox, const ToolLists& want)
{
    if (PumpUntil([&]() { return ListsOf(toolBox) == want; }, kHangMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Text(ListsOf(toolBox));
}

std::vector<std::wstring> Names(std::initializer_list<const wchar_t*> names) { return {names.begin(), names.end()}; }

class ToolListsProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string root = diskfx::FreshDir("toollists-" + std::string(
                                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A signed recording, long enough for the disk search to list it.
        keys = converttest::Keys("toollists");
        const QString mp4 = QString::fromStdString(root + "/big.mp4");
        ASSERT_TRUE(MakeMp4(mp4, 6, QStringLiteral("640x480")));
        const QString signedDav = QString::fromStdString(root + "/signed.dav");
        ASSERT_TRUE(MakeDav(mp4, signedDav,
                            {QStringLiteral("--sign"), QString::fromStdString(keys.privatePem),
                             QStringLiteral("--watermark"), QStringLiteral("Depot 9")}));
        ::mkdir((root + "/disks").c_str(), 0755);
        ASSERT_EQ(diskfx::MakeDisk({"--name", "Disk_201", root + "/disks/d1", "--record",
                                    "channel=0,type=1,file=" + signedDav.toStdString() +
                                        ",start=2024-05-01 12:00:00"})
                      .size(),
                  1u);
        UseRecorderDisks({root + "/disks"}, root);

        rec = QString::fromStdString(root + "/rec");
        ASSERT_TRUE(QDir().mkpath(rec));
        const QString small = QString::fromStdString(root + "/small.mp4");
        ASSERT_TRUE(MakeMp4(small, 3));
        // A name outside ASCII, with a blank and a dot, reads back the same
        // in every list.
        for (const char* name : {"alpha.dav", "b\xc3\xa9ta v1.2.dav"})
            ASSERT_TRUE(MakeDav(small, rec + QLatin1Char('/') + QString::fromUtf8(name)));

        g_LanguageId = 0;
        g_config.WatermarkKeyPath = QString::fromStdString(keys.publicPem).toStdWString();
        InProcessProgram::Options options;
        options.folder = rec;
        options.tools = NullMapToolFactories();
        ASSERT_TRUE(program.Start(options));
        SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
            boxes.push_back(text ? text : L"");
            return 1;  // OK: empty the list, delete
        });
        panel = program.Pane()->GetPanel();
        bar = program.Area()->GetScreen()->GetToolBoxBar();
        ASSERT_TRUE(bar);
        toolBox = bar->GetToolBoxDlg();
        ASSERT_TRUE(toolBox);
        ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 2u && !panel->IsFillPending(); },
                              kHangMs));
        ASSERT_TRUE(ListsBecome(*toolBox, {Names({L"alpha", kBeta}), Names({L"alpha", kBeta}),
                                           Names({L"alpha.dav", kBetaFile})}));
    }
    void TearDown() override
    {
        SetMsgBoxHook(nullptr);
        toolBox.reset();
        bar.reset();
        panel.reset();
        EXPECT_TRUE(program.Stop());
    }

    // The file list's source drop-down picks the local disk (0) or a
    // recorder disk (1).
    void PickSource(int index)
    {
        panel->m_pSourceCombo->SetCurSel(index);
        panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, index);
    }
    // Extern Disk, then the search: the disk's record is listed.
    void SearchDisk()
    {
        PickSource(1);
        ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, kHangMs)) << "no disk counted";
        panel->OnBtnReSearch();
        ASSERT_TRUE(PumpUntil([&] { return !panel->IsDiskSearching() && panel->GetExternRecordList().size() == 1u; },
                              kHangMs))
            << panel->GetExternRecordList().size() << " records";
    }

    converttest::KeyPair keys;
    QString rec;
    InProcessProgram program;
    std::vector<std::wstring> boxes;
    std::shared_ptr<CFileListEventImp> panel;
    std::shared_ptr<CToolBoxBarEventImp> bar;
    std::shared_ptr<CToolBoxDlgEventImp> toolBox;
};

}  // namespace

TEST_F(ToolListsProgram, DeletedAndLeftRecordingsLeaveTheToolLists)
{
    // The delete button of alpha's thumbnail.
    int alphaId = -1;
    for (const auto& item : *panel->GetGraphicListItems()) {
        if (QString::fromStdWString(item.strFilePath.Path()).endsWith(QStringLiteral("/alpha.dav"))) alphaId = item.nID;
    }
    ASSERT_GE(alphaId, 0);
    panel->OnListItemDelete(alphaId);
    EXPECT_TRUE(ListsBecome(*toolBox, {Names({kBeta}), Names({kBeta}), Names({kBetaFile})}));

    // A recorder disk replaces the local list; its record joins the lists
    // that can read it.
    SearchDisk();
    EXPECT_TRUE(PumpUntil([&]() { return ListsOf(*toolBox).watermark.size() == 1u; }, kHangMs))
        << Text(ListsOf(*toolBox));
    const ToolLists onDisk = ListsOf(*toolBox);
    EXPECT_EQ(std::count(onDisk.watermark.begin(), onDisk.watermark.end(), kBeta), 0) << Text(onDisk);

    // Back on the local disk: nothing of the recorder disk is left.
    PickSource(0);
    EXPECT_TRUE(ListsBecome(*toolBox, {}));
}

TEST_F(ToolListsProgram, WatermarkCheckOfARecorderDiskRecord)
{
    // The window is opened on the local disk and stays open over the switch.
    CSFDialog* dlg = toolBox->GetWaterMarkDlg()->GetDialog();
    toolBox->OnWatermark();
    ASSERT_TRUE(dlg->IsDlgVisible());
    SearchDisk();
    auto window = toolBox->GetWaterMarkDlg();
    ASSERT_TRUE(PumpUntil([&]() { return window->PageNames().size() == 1u; }, kHangMs));
    QAbstractButton* pageBox = nullptr;
    for (QAbstractButton* b : static_cast<QWidget*>(dlg->GetUIWnd())->findChildren<QAbstractButton*>()) {
        if (b->text() == QLatin1String("All Files")) pageBox = b;
    }
    ASSERT_NE(pageBox, nullptr);
    QTest::mouseClick(pageBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, pageBox->height() / 2));
    Pump(100);
    ASSERT_EQ(window->GetCheckedPaths().size(), 1u);
    window->OnBtnStartCheck();
    ASSERT_TRUE(PumpUntil([&]() { return window->IsChecking() == 0; }, 120000)) << "the check never ended";
    const CWaterMarkResults& results = window->GetResults();
    ASSERT_EQ(results.Count(), 1);
    EXPECT_EQ(results.At(0)->result, L"Original");
    EXPECT_EQ(results.At(0)->signCell, L"Depot 9");
    Pump(200);
    EXPECT_TRUE(Shot(static_cast<QWidget*>(dlg->GetUIWnd()), QStringLiteral("toollists_disk_watermark.png")));
    dlg->ShowWindow(0);
    PickSource(0);
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
