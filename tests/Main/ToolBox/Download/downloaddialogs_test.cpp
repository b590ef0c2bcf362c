// The download progress dialog and the disk format dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ToolBox/Download/downloadpathdlgeventimp.h"
#include "ToolBox/Download/formatdlgeventimp.h"
#include "diskfixture.h"
#include "downloadtestenv.h"
#include "mediagen.h"
#include "services/appdirs.h"
#include "services/translate.h"

using namespace dltest;

namespace {

// Keeps the flag of each stop in call order, so one comparison of the whole vector checks the
// number of calls, their order and their values.
struct StopOwner : IDownloadPathDlgOwner {
    void StopDownload(bool reenableCut) override { stops.push_back(reenableCut); }
    std::vector<bool> stops;
};

class Dialogs : public DiskFixture {
protected:
    // The program folder, the language id and the loaded translations outlive a test. They are set
    // here and put back in TearDown, so that a Lang_1.xml written by one test cannot change the
    // texts another one expects.
    void SetUp() override
    {
        DiskFixture::SetUp();
        langDir = diskfx::TestDir();
        SetProgramDirOverride(QString::fromStdString(langDir));
        g_LanguageId = 0;
        ResetTranslationsForTest();
    }
    void TearDown() override
    {
        SetProgramDirOverride(QString());
        g_LanguageId = 0;
        ResetTranslationsForTest();
        DiskFixture::TearDown();
    }
    std::wstring Cell(CSFListCtrl* list, int row, int column)
    {
        // The buffer starts as zeros, so a cell that yields no text compares as an empty string.
        wchar_t text[256] = {};
        list->GetItemText(row, column, text, 256);
        return text;
    }
    std::string langDir;
};

}  // namespace

TEST_F(Dialogs, ProgressRowsFollowTheCodes)
{
    auto stopper = std::make_shared<StopOwner>();
    auto dlg = CDownloadPathDlgEventImp::Create(stopper, nullptr);
    ASSERT_TRUE(dlg);
    struct Case {
        std::vector<std::pair<int, int>> codes;  // (row, code)
        std::vector<std::wstring> rows;
        std::wstring button;
    };
    // The button follows the last row: 100 there gives Done, -3 gives OK, and -2 leaves Cancel
    // even though rows 0 and 1 are complete. A -1 reported for row 0 fails all three rows, while
    // -4 fails just its own. In the last case rows 7 and -1 do not exist, so their 50 must change
    // nothing.
    const std::vector<Case> cases = {
        {{{0, 40}}, {L"40%", L"Wait", L"Wait"}, L"Cancel"},
        {{{0, 100}, {1, 100}, {2, 100}}, {L"100%", L"100%", L"100%"}, L"Done"},
        {{{0, 100}, {1, -2}, {2, -3}}, {L"100%", L"Failed", L"Skip"}, L"OK"},
        {{{0, 100}, {1, 100}, {2, -2}}, {L"100%", L"100%", L"Failed"}, L"Cancel"},
        {{{0, -1}}, {L"Failed", L"Failed", L"Failed"}, L"Cancel"},
        {{{1, -4}, {7, 50}, {-1, 50}}, {L"Wait", L"Failed", L"Wait"}, L"Cancel"},
    };
    for (const Case& c : cases) {
        // One dialog serves all the cases, so filling the rows must also reset texts and button:
        // the fourth case expects Cancel right after the third ended with OK.
        dlg->SetFileNames({L"/o/a.dav", L"/o/b.dav", L"/o/c.dav"});
        ASSERT_EQ(dlg->InitFileRows(), 3);
        for (const auto& code : c.codes)
            dlg->SetFilePercent(code.first, code.second);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(Cell(dlg->GetList(), row, 1), c.rows[static_cast<size_t>(row)]) << row;
            EXPECT_EQ(Cell(dlg->GetList(), row, 0), std::wstring(L"/o/") + wchar_t(L'a' + row) + L".dav");
        }
        EXPECT_EQ(dlg->GetButtonText(), c.button);
    }
    // Compared after all the cases: the single notice belongs to the -1 case, and the codes -2, -3
    // and -4 add none.
    EXPECT_EQ(notes, std::vector<std::wstring>{L"Failed to connect to the device..."});
    // A one-file job: 100 reads Done, -3 OK, -2 leaves Cancel.
    for (auto c : {std::make_pair(100, L"Done"), std::make_pair(-3, L"OK"), std::make_pair(-2, L"Cancel")}) {
        dlg->SetFileNames({L"/o/one.dav"});
        dlg->InitFileRows();
        dlg->SetFilePercent(0, c.first);
        EXPECT_EQ(dlg->GetButtonText(), c.second);
    }
    // The button stops the job of its kind, whatever it reads, and closes.
    dlg->SetDownloadType(1);
    dlg->OnBtnCancel();
    dlg->SetDownloadType(3);
    dlg->OnBtnCancel();
    // reenableCut is false for type 1 and true for type 3.
    EXPECT_EQ(stopper->stops, (std::vector<bool>{false, true}));
}

TEST_F(Dialogs, ALanguageChangeKeepsTheProgressRows)
{
    // The English texts are the keys of the table, and the 1 in the file name matches the
    // g_LanguageId set below.
    mediagen::WriteFile(langDir + "/Lang_1.xml",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lang>\n"
                        "<String name=\"Failed\" value=\"Falhou\"/>\n<String name=\"Wait\" value=\"Aguarde\"/>\n"
                        "<String name=\"Cancel\" value=\"Cancelar\"/>\n<String name=\"Percent\" value=\"Percentagem\"/>\n"
                        "</Lang>\n");
    auto stopper = std::make_shared<StopOwner>();
    auto dlg = CDownloadPathDlgEventImp::Create(stopper, nullptr);
    ASSERT_TRUE(dlg);
    dlg->SetFileNames({L"/o/a.dav", L"/o/b.dav", L"/o/c.dav"});
    dlg->InitFileRows();
    dlg->SetFilePercent(0, 100);
    // Row 2 gets no code, so the three rows cover a number, a failure and a waiting file when the
    // language changes.
    dlg->SetFilePercent(1, -2);
    g_LanguageId = 1;
    // The rows must be redrawn from the codes they hold: going back to the initial state would
    // show Aguarde in all three.
    dlg->ResetUIText();
    ASSERT_EQ(dlg->GetList()->GetItemCount(), 3);
    EXPECT_EQ(Cell(dlg->GetList(), 0, 1), L"100%");
    EXPECT_EQ(Cell(dlg->GetList(), 1, 1), L"Falhou");
    EXPECT_EQ(Cell(dlg->GetList(), 2, 1), L"Aguarde");
    EXPECT_EQ(dlg->GetButtonText(), L"Cancelar");
    // Progress after the switch still reaches its row.
    dlg->SetFilePercent(2, 30);
    EXPECT_EQ(Cell(dlg->GetList(), 2, 1), L"30%");
}

namespace {

// The file list's part of a format: the manager's checks and start.
struct FormatOwner : IFormatDlgOwner {
    int GetExternDiskType(int disk) override { return manager->GetDiskType(static_cast<unsigned>(disk)); }
    int FormatDisk(int disk) override
    {
        // Counted before the manager decides, so refused starts count too, and a zero proves that
        // the dialog did not ask for a format.
        ++formats;
        return manager->StartFormat(disk);
    }
    // Both methods above use it unchecked, so a test that leaves it empty must not reach either of
    // them.
    std::shared_ptr<CDownloadManager> manager;
    int formats = 0;
};

struct Busy : IDiskUser {
    bool IsUsingRecorderDisk() const override { return busy; }
    bool busy = false;
};

}  // namespace

TEST_F(Dialogs, FormatAsksChecksAndStarts)
{
    const std::string root = diskfx::FreshDir("format-dialog");
    MakeEmptyDisk(root + "/a", "Disk_101");
    // The last argument makes this a disk of type 1, which the format refuses. It becomes row 1 of
    // the combo.
    MakeEmptyDisk(root + "/b", "Disk_201", 1);
    Place(root + "/a", "/mnt/Disk_101/part0/2024-01-01/001/10.00.00-10.00.05/1/129/1.dav", 10);
    UseDiskFolders({root});
    MakeManager();
    auto busy = std::make_shared<Busy>();
    manager->AddDiskUser(busy);
    auto formatOwner = std::make_shared<FormatOwner>();
    formatOwner->manager = manager;
    auto dlg = CFormatDlgEventImp::Create(formatOwner, nullptr);
    ASSERT_TRUE(dlg);
    // No disk, no selection.
    dlg->SetDiskNum(0);
    dlg->OnBtnFormat();
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"Please select a disk to format."});
    dlg->SetDiskNum(2);
    ASSERT_EQ(dlg->GetCombo()->GetCount(), 2);
    wchar_t text[64] = {};
    dlg->GetCombo()->GetLBText(0, text, 64);
    EXPECT_EQ(std::wstring(text), L"Hard Disk 0");

    // Type 1.
    boxes.clear();
    // The type is checked before the question is asked: the one box is the refusal, with no
    // confirmation ahead of it.
    dlg->GetCombo()->SetCurSel(1);
    dlg->OnBtnFormat();
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"The hard drive does not support function."});
    // Declined: the confirmation names the disk; nothing starts.
    boxes.clear();
    dlg->GetCombo()->SetCurSel(0);
    // The reply the message boxes get from here on: 2 declines, and the 1 set further down
    // confirms.
    answer = 2;
    dlg->OnBtnFormat();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(L"Hard Disk 0"), std::wstring::npos);
    EXPECT_EQ(formatOwner->formats, 0);
    EXPECT_EQ(dlg->GetCombo()->GetCurSel(), 0);
    // Busy: a disk user, then a cut.
    answer = 1;
    busy->busy = true;
    boxes.clear();
    dlg->OnBtnFormat();
    EXPECT_EQ(boxes.back(), L"The disk is in use. Try again when its jobs have ended.");
    busy->busy = false;
    // Handing over a list is enough to make the manager busy, with no job started. StartFormat has
    // separate codes for this and for a disk user, but the dialog shows one text for both.
    manager->SetDownloadList({{L"/x.dav"}}, {W(root + "/x.dav")}, 3, {{0, 0}});
    dlg->OnBtnFormat();
    EXPECT_EQ(boxes.back(), L"The disk is in use. Try again when its jobs have ended.");
    // Read before the stop, so that an end reported at once still counts as a new one.
    const int before = owner->resets;
    manager->StopDownload();
    WaitQueueEnd(before);
    // No refusal closed a window or touched the disk.
    EXPECT_EQ(owner->closeWindows, 0);
    EXPECT_TRUE(diskfx::Exists(root + "/a/mnt"));
    // Confirmed: the windows that play from the disk close, the dialog
    // closes without a message, and the format runs on ML_PLAY and reports
    // its end.
    boxes.clear();
    // Row 0 is still selected after the refusals and answer is still 1, so this click differs from
    // the refused ones just in that nothing is busy.
    dlg->OnBtnFormat();
    ASSERT_EQ(boxes.size(), 1u) << "more than the question";
    EXPECT_NE(boxes[0].find(L"Hard Disk 0"), std::wstring::npos);
    // Checked before events are pumped: the windows close within the click itself, ahead of the
    // report that the format has ended.
    EXPECT_EQ(owner->closeWindows, 1);
    PumpUntil([&] { return !owner->formats.empty(); });
    // Disk 0 with result 1, which here goes with a removed mnt folder.
    EXPECT_EQ(owner->formats[0], std::make_pair(0, 1u));
    EXPECT_FALSE(diskfx::Exists(root + "/a/mnt"));
}

TEST_F(Dialogs, FormatComboAfterALanguageChangeAndKeys)
{
    mediagen::WriteFile(langDir + "/Lang_1.xml",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lang>\n"
                        "<String name=\"Hard Disk\" value=\"Disco\"/>\n</Lang>\n");
    // This owner has no manager, so the test may use just those parts of the dialog that do not
    // call it.
    auto formatOwner = std::make_shared<FormatOwner>();
    auto dlg = CFormatDlgEventImp::Create(formatOwner, nullptr);
    ASSERT_TRUE(dlg);
    dlg->SetDiskNum(1);
    g_LanguageId = 1;
    dlg->ResetUIText();
    // The rebuilt combo must hold one row again, not the old and the new one together.
    ASSERT_EQ(dlg->GetCombo()->GetCount(), 1);
    wchar_t text[64] = {};
    dlg->GetCombo()->GetLBText(0, text, 64);
    EXPECT_EQ(std::wstring(text), L"Disco 0");
    // Enter closes like Esc and formats nothing.
    dlg->GetCombo()->SetCurSel(0);
    // 0x1000004 is Qt::Key_Return. A row is selected first, so a key press that reached the format
    // button would bring up a box and fail the test.
    dlg->OnDlgKeyDown(0, 0x1000004);
    EXPECT_EQ(formatOwner->formats, 0);
    EXPECT_TRUE(boxes.empty());
}
