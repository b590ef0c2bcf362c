// The whole program in one process: recordings protected by a password in
// the tool box's preview and watermark check. The password dialog the tools
// ask through answers them, not the play windows: the right password opens
// the preview and resumes the check; Cancel ends the preview and the check,
// and the tool takes the next pick.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include "../../ToolBars/nullmapview.h"
#include "../../support/inprocessprogram.h"
#include "../../support/programtestmain.h"
#include "../../support/passwordanswer.h"
#include "../support/toolboxprogram.h"
#include <gtest/gtest.h>

#undef slots  // a Qt keyword; the support header uses the word
#include "convertsupport.h"

#include "../../support/userinput.h"
#include "FileList/filelist.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "Preview/previewdlgeventimp.h"
#include "Preview/previewsimpleplayereventimp.h"
#include "Preview/previewsimpleplayeruilogic.h"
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

const QString kPassword = QStringLiteral("Gate42");

// Message boxes the program showed, answered with OK.
std::vector<std::wstring>* CatchMessages()
{
    // Static, so that the hook can reach the list without a capture and the returned pointer stays
    // valid after the hook is removed. Each call empties the same list, so texts from an earlier
    // test do not count in the next.
    static std::vector<std::wstring> messages;
    messages.clear();
    SetMsgBoxHook([](const wchar_t* text, const wchar_t*, int) {
        messages.push_back(text ? text : L"");
        return 1;
    });
    return &messages;
}

std::string Joined(const std::vector<std::wstring>& texts)
{
    std::wstring all;
    for (const auto& t : texts) all += t + L"\n";
    return QString::fromStdWString(all).toStdString();
}

}  // namespace

// Double-clicks the same recording twice, first cancelling the password dialog and then answering
// it. The Cancel round also sets the starting point for the second: no preview running and no
// window handles left.
TEST(ToolPasswordsProgram, PreviewOfAProtectedRecording)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 20));
    ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/locked.dav"), {QStringLiteral("--password"), kPassword}));

    g_LanguageId = 0;
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    // The hook goes in after Start, so the list holds only what is shown from here on.
    std::vector<std::wstring>* messages = CatchMessages();
    auto panel = program.Pane()->GetPanel();
    // Waits for the list to be filled as well as for the one entry, so that the tool box is opened
    // on a settled list.
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 1u && !panel->IsFillPending(); },
                          kHangMs));

    auto bar = ToolBoxBarOf(program);
    ASSERT_NE(bar, nullptr);
    std::shared_ptr<CPreviewDlgEventImp> preview = bar->GetToolBoxDlg()->GetPreviewDlg();
    ASSERT_TRUE(PickTool(*bar, CToolBoxDlgEventImp::kIdPreview));
    ASSERT_TRUE(preview->IsVisible());
    // The preview shows names without their extension: locked.dav appears as "locked".
    ASSERT_TRUE(PumpUntil([&]() { return preview->GetShownNames() == std::vector<std::wstring>{L"locked"}; }, kHangMs));
    std::shared_ptr<CPreviewSimplePlayerUILogic> ui = preview->GetSimplePlayer()->GetUILogic();
    auto playLogic = program.Area()->GetScreen()->GetPlayManagerUILogic();

    // Cancel: the preview stops, nothing plays in the main windows, and the
    // recording can be picked again.
    {
        // A null string stands for Cancel. The block ends this answerer before the next one is
        // made, so each dialog meets just one of them.
        PasswordAnswerer answer({QString()});
        userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(preview->GetTree()), 0);
        // Waiting for the answer first matters: before the dialog comes up, IsPreviewing() may
        // still be false, and the next check would pass without having tested Cancel.
        ASSERT_TRUE(PumpUntil([&]() { return answer.Answered() == 1; }, kHangMs)) << "no password asked";
        EXPECT_TRUE(PumpUntil([&]() { return !ui->IsPreviewing(); }, kHangMs)) << "Cancel leaves the preview running";
    }
    EXPECT_TRUE(ui->GetWindowHandles().empty());

    // The right password: the preview stands ready with its window.
    {
        PasswordAnswerer answer({kPassword});
        userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(preview->GetTree()), 0);
        ASSERT_TRUE(PumpUntil([&]() { return answer.Answered() == 1; }, kHangMs)) << "no password asked";
        // Both conditions are needed. After the Cancel round IsPreviewing() is already false, so
        // only a window handle shows that this attempt opened something.
        EXPECT_TRUE(PumpUntil([&]() { return !ui->IsPreviewing() && !ui->GetWindowHandles().empty(); }, kHangMs))
            << "the preview never opened with the right password";
        // Still one answer after the preview has opened: the password was not asked for a second
        // time on the way.
        EXPECT_EQ(answer.Answered(), 1);
    }
    EXPECT_TRUE(messages->empty()) << Joined(*messages);
    // The preview has its own player, so a record here would mean that the request also reached
    // the main play windows.
    EXPECT_TRUE(playLogic->GetWindowPlayRecords().empty()) << "the tool's request played in the main windows";
    Pump(300);
    EXPECT_TRUE(Shot(static_cast<QWidget*>(preview->GetDialog()->GetUIWnd()),
                     QStringLiteral("toolpasswords_preview.png")));
    preview->GetDialog()->ShowWindow(0);

    // The test's shared pointers into the program's windows are dropped before Stop, so that they
    // do not keep those objects alive past the shutdown. The message hook goes as well.
    preview.reset();
    ui.reset();
    bar.reset();
    SetMsgBoxHook(nullptr);
    EXPECT_TRUE(program.Stop());
}

// Makes a recording that is both protected and signed, then starts the check twice on the same
// ticked file: once cancelled, once with the password. The tick is set only once, so the second
// start relies on the cancelled check leaving it in place.
TEST(ToolPasswordsProgram, WatermarkCheckOfAProtectedRecording)
{
    const converttest::KeyPair keys = converttest::Keys("toolpw");
    // The options travel as one command string, so the single quotes keep the key's path and the
    // watermark text, which contains a space, together as one argument each.
    const std::string sign = "--password " + kPassword.toStdString() + " --sign '" + keys.privatePem +
                             "' --watermark 'Depot 3'";
    const std::string made = converttest::Dav("toolpw_locked.dav", "h264", sign);
    ASSERT_FALSE(made.empty());

    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(made), rec + QStringLiteral("/locked.dav")));

    g_LanguageId = 0;
    // The public half of the pair that signed the recording; with another key the seals could not
    // be confirmed and the verdict would not be "Original".
    g_config.WatermarkKeyPath = QString::fromStdString(keys.publicPem).toStdWString();
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    std::vector<std::wstring>* messages = CatchMessages();

    auto bar = ToolBoxBarOf(program);
    ASSERT_NE(bar, nullptr);
    auto window = bar->GetToolBoxDlg()->GetWaterMarkDlg();
    // The window's list is filled while the program runs, so the test waits for the recording
    // before it picks the tool.
    ASSERT_TRUE(PumpUntil([&]() { return window->PageNames().size() == 1u; }, kHangMs));
    CSFDialog* dlg = window->GetDialog();
    ASSERT_TRUE(PickTool(*bar, CToolBoxDlgEventImp::kIdWatermark));
    ASSERT_TRUE(dlg->IsDlgVisible());
    QAbstractButton* pageBox = nullptr;
    // The box is found by its visible text, so a changed label or another language ends the test
    // at the null check below.
    for (QAbstractButton* b : static_cast<QWidget*>(dlg->GetUIWnd())->findChildren<QAbstractButton*>()) {
        if (b->text() == QLatin1String("All Files")) pageBox = b;
    }
    ASSERT_NE(pageBox, nullptr);
    // Clicks 5 pixels from the left edge at half height, where the tick box is drawn, rather than
    // in the middle of a possibly wide widget. The count of checked paths below proves that the
    // click took effect.
    QTest::mouseClick(pageBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, pageBox->height() / 2));
    Pump(100);
    ASSERT_EQ(window->GetCheckedPaths().size(), 1u);

    // Cancel ends the check, with no verdict for the file.
    {
        PasswordAnswerer answer({QString()});
        window->OnBtnStartCheck();
        // As in the preview test, the answer is awaited before the end of the check, so that an
        // idle state from before the dialog is not taken for the result of Cancel.
        ASSERT_TRUE(PumpUntil([&]() { return answer.Answered() == 1; }, kHangMs)) << "no password asked";
        EXPECT_TRUE(PumpUntil([&]() { return window->IsChecking() == 0; }, kHangMs)) << "Cancel leaves the check running";
    }

    // The right password: the check runs through and finds the seal intact.
    {
        PasswordAnswerer answer({kPassword});
        window->OnBtnStartCheck();
        ASSERT_TRUE(PumpUntil([&]() { return answer.Answered() == 1; }, kHangMs)) << "no password asked";
        // An ASSERT, unlike the wait after Cancel, since the results read below mean nothing while
        // the check is still running.
        ASSERT_TRUE(PumpUntil([&]() { return window->IsChecking() == 0; }, 120000)) << "the check never ended";
    }
    // A reference into the window, to be used only while the window is held. Two checks were
    // started, yet one row is expected: the cancelled run must not leave a second one.
    const CWaterMarkResults& results = window->GetResults();
    ASSERT_EQ(results.Count(), 1);
    EXPECT_EQ(results.At(0)->result, L"Original");
    EXPECT_TRUE(messages->empty()) << Joined(*messages);
    Pump(200);
    EXPECT_TRUE(Shot(static_cast<QWidget*>(dlg->GetUIWnd()), QStringLiteral("toolpasswords_watermark.png")));
    dlg->ShowWindow(0);

    // Dropped before Stop for the same reason as in the preview test; results must not be read
    // after this.
    window.reset();
    bar.reset();
    SetMsgBoxHook(nullptr);
    EXPECT_TRUE(program.Stop());
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
