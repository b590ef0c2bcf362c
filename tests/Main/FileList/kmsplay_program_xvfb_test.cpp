// The whole program in one process with a real key server (PyKMIP on
// loopback, made to refuse a wrong password): recordings whose key (type 2) or
// password (type 3) the server holds are double-clicked in the file list. The
// key-server password is held for the run only, so the first exchange asks
// for it, naming the recording, the server and the user; once typed, both
// recordings play and nothing asks again. Cancel opens nothing and says
// nothing; a server that cannot be reached keeps the password, one that
// refuses it has it asked again as incorrect. While the prompt waits, the
// window says so, and closing the program ends the wait.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <set>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"
#include "../support/passwordanswer.h"
#include <gtest/gtest.h>

#include "../ToolBox/Preview/kmstestsettings.h"
#include "pykmipserver.h"
#include "testpki.h"

#include "FileList/filelist.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "process.h"
#include "sfqtvideowindow.h"
#include "sfqtvideowindowplaywnd.h"
#include "sfqtvideowindowsubwnd.h"
#include "KMSClient/kmsclient.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "filelistpane.h"
#include "mainframe.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "ui/sftreectrl.h"

using namespace progtest;
using namespace TessaroBase;

namespace {

const char* const kServerPassword = "PyKmip-Pa55-never-logged";

std::string Hex(const unsigned char* data, unsigned length)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < length; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// Whether a window of the program plays the recording named file (it has
// a play object, not only the request).
bool Plays(const std::shared_ptr<CPlayAreaScreen>& area, const QString& file)
{
    auto logic = area->GetPlayUILogic();
    std::set<int> playing;
    for (const auto& [handle, window] : logic->GetHandleWindowMap()) playing.insert(window);
    for (const auto& [window, record] : logic->GetWindowPlayRecords()) {
        if (playing.count(window) && QString::fromStdWString(record.path).endsWith(QLatin1Char('/') + file))
            return true;
    }
    return false;
}

// Whether a window of the program shows pictures of the recording named file.
bool ShowsPictures(const std::shared_ptr<CPlayAreaScreen>& area, const QString& file)
{
    auto logic = area->GetPlayUILogic();
    for (const auto& [window, record] : logic->GetWindowPlayRecords()) {
        if (QString::fromStdWString(record.path).endsWith(QLatin1Char('/') + file) &&
            logic->GetFrameIDByWindow(window) > 0)
            return true;
    }
    return false;
}

// The texts the play windows show while they have no picture.
QStringList CellTexts(const std::shared_ptr<CPlayAreaScreen>& area)
{
    QStringList texts;
    auto* grid = dynamic_cast<CSFQTVideoWindow*>(area->GetVideoWindow());
    for (int i = 0; grid && i < grid->GetCurrentSubWinCount(); ++i) {
        if (CSFQTVideoWindowSubWnd* cell = grid->CellAt(i))
            texts << cell->PlayWnd()->ShownText();
    }
    return texts;
}

// The visible key-server prompt (titled "Password", naming the server), or null.
QWidget* ShownKmsPrompt()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QLabel* label : top->findChildren<QLabel*>()) {
            // The prompt's own window, not the main window it stands over.
            if (label->isVisible() && label->text().contains(QStringLiteral("KMS Server")))
                return label->window();
        }
    }
    return nullptr;
}

std::mutex g_logLock;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
void KeepLog(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(g_logLock);
        g_log << text;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

class KmsPlayProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = kmstest::startPyKmipServer(kServerPassword);
        if (!s_server || !s_server->ok)
            return;
        // A key made on the server names the recordings' key.
        const kmstest::TestPki& pki = kmstest::testPki();
        Velnor::Cryvex::CKMSClient client;
        client.setRequestFraming(1);
        if (client.login(pki.clientCert.c_str(), pki.clientKey.c_str(), pki.caCert.c_str(), "127.0.0.1",
                         static_cast<unsigned>(s_server->port), "operator", kServerPassword,
                         kmstest::kServerWaitMs) != 0)
            return;
        unsigned char name[128] = {0};
        unsigned nameLen = sizeof(name);
        unsigned char key[64];
        unsigned keyLen = sizeof(key);
        if (client.getKey(name, nameLen, key, keyLen) == 0 && keyLen == 32) {
            s_keyId.assign(reinterpret_cast<char*>(name), nameLen);
            s_keyHex = Hex(key, keyLen);
        }
        client.logout();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_server && s_server->ok) << "the key server did not start; its output:\n"
                                              << (s_server ? kmstest::readFile(s_server->output) : std::string());
        ASSERT_FALSE(s_keyId.empty()) << "no key was made on the server";
        g_previousHandler = qInstallMessageHandler(KeepLog);
    }

    void TearDown() override
    {
        SetMsgBoxHook(nullptr);
        area.reset();
        panel.reset();
        EXPECT_TRUE(program.Stop());
        g_config.SetKmsPassword(L"");
        qInstallMessageHandler(g_previousHandler);
    }

    // The two recordings (keyed.dav of type 2, sealed.dav of type 3), the
    // key-server settings as the settings file gives them (no password), and
    // the program showing the folder as a tree.
    void Start(int seconds)
    {
        rec = program.TempPath() + QStringLiteral("/rec");
        ASSERT_TRUE(QDir().mkpath(rec));
        const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
        ASSERT_TRUE(MakeMp4(mp4, seconds));
        const QString id = QString::fromStdString(s_keyId), hex = QString::fromStdString(s_keyHex);
        ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/keyed.dav"),
                            {QStringLiteral("--gdpr"), QStringLiteral("2"), QStringLiteral("--key-id"), id,
                             QStringLiteral("--key"), hex}));
        ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/sealed.dav"),
                            {QStringLiteral("--gdpr"), QStringLiteral("3"), QStringLiteral("--password"),
                             QStringLiteral("Rec0rding-pa55"), QStringLiteral("--key-id"), id, QStringLiteral("--key"),
                             hex}));
        UseServerPort(s_server->port);
        g_config.SetKmsPassword(L"");

        g_LanguageId = 0;
        InProcessProgram::Options options;
        options.folder = rec;
        options.tools = NullMapToolFactories();
        ASSERT_TRUE(program.Start(options));
        SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
            messages.push_back(text ? text : L"");
            return 1;
        });
        area = program.Area();
        panel = program.Pane()->GetPanel();
        ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 2u && !panel->IsFillPending(); },
                              kHangMs));
        panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
        keyed = TreeChild(panel->GetTreeCtrl(), nullptr, L"keyed");
        sealed = TreeChild(panel->GetTreeCtrl(), nullptr, L"sealed");
        ASSERT_NE(keyed, nullptr);
        ASSERT_NE(sealed, nullptr);
    }

    // The settings screen's key-server settings with another port; the
    // password held for the run is kept.
    static void UseServerPort(int port) { g_config.SetKmsSettings(pvtest::KmsTestSettings(port)); }

    // Stops what plays (the play bar's Stop), so that the recording can be
    // opened again.
    void StopPlaying()
    {
        area->StopPlay();
        ASSERT_TRUE(PumpUntil([&]() { return area->GetPlayUILogic()->GetWindowPlayRecords().empty(); }, kHangMs));
        ASSERT_NO_FATAL_FAILURE(Settle());
    }

    void DoubleClick(HTREEITEM item)
    {
        POINT at{10, 10};
        panel->OnTreeItemDbClick(item, at, 6);
    }

    // Waits until the play loop has run what was posted to it so far and the
    // GUI loop what that posted in turn (an open's messages, its answer).
    void Settle()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        ASSERT_TRUE(SF_POST_TASK(ML_PLAY, MakePlainTask([done] {
                                     SF_POST_TASK(ML_MAIN, MakePlainTask([done] { done->store(true); }), "test",
                                                  "Settle");
                                 }),
                                 "test", "Settle"));
        ASSERT_TRUE(PumpUntil([&] { return done->load(); }, kHangMs));
    }

    std::string Messages() const
    {
        std::string all;
        for (const std::wstring& m : messages)
            all += QString::fromStdWString(m).toStdString() + "; ";
        return all;
    }

    static std::unique_ptr<kmstest::PyKmipServer> s_server;
    static std::string s_keyId;
    static std::string s_keyHex;

    InProcessProgram program;
    QString rec;
    std::shared_ptr<CPlayAreaScreen> area;
    std::shared_ptr<CFileListEventImp> panel;
    HTREEITEM keyed = nullptr;
    HTREEITEM sealed = nullptr;
    std::vector<std::wstring> messages;
};

std::unique_ptr<kmstest::PyKmipServer> KmsPlayProgram::s_server;
std::string KmsPlayProgram::s_keyId;
std::string KmsPlayProgram::s_keyHex;

}  // namespace

TEST_F(KmsPlayProgram, KeyServerRecordingsPlayOnceItsPasswordIsTyped)
{
    // Long enough to go on playing while the test looks.
    ASSERT_NO_FATAL_FAILURE(Start(60));
    PasswordAnswerer answer({QString::fromLatin1(kServerPassword)});
    answer.ShootAs(QStringLiteral("kmsplay_prompt"));
    DoubleClick(keyed);
    ASSERT_TRUE(PumpUntil([&]() { return answer.Answered() == 1 || !messages.empty(); }, kHangMs))
        << "the key-server password was not asked";
    ASSERT_TRUE(messages.empty()) << Messages();
    ASSERT_EQ(answer.Answered(), 1);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(s_server->port);
    EXPECT_TRUE(answer.Hints()[0].contains(address)) << answer.Hints()[0].toStdString();
    EXPECT_TRUE(answer.Hints()[0].contains(QStringLiteral("operator"))) << answer.Hints()[0].toStdString();
    // Each goes on playing in the window: one that cannot be opened closes it.
    // A protected recording is first opened without its key, which shows
    // nothing and is closed again once the key server is asked: play is
    // waited for by its pictures, not by the window holding that first open.
    ASSERT_TRUE(PumpUntil(
        [&]() { return ShowsPictures(area, QStringLiteral("keyed.dav")) || !messages.empty(); }, kHangMs));
    Pump(1500);
    EXPECT_TRUE(Plays(area, QStringLiteral("keyed.dav"))) << "the type-2 recording does not play";
    EXPECT_TRUE(messages.empty()) << Messages();

    DoubleClick(sealed);
    ASSERT_TRUE(PumpUntil(
        [&]() { return ShowsPictures(area, QStringLiteral("sealed.dav")) || !messages.empty(); }, kHangMs));
    Pump(1500);
    EXPECT_TRUE(Plays(area, QStringLiteral("sealed.dav"))) << "the type-3 recording does not play";
    EXPECT_EQ(answer.Answered(), 1) << "asked again for a password held for the run";
    EXPECT_TRUE(messages.empty()) << Messages();
    Pump(500);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("kmsplay_program.png")));
}

TEST_F(KmsPlayProgram, CancelOpensNothingQuietlyAndOnlyARefusedPasswordIsAskedAgain)
{
    // Long enough not to move on to the next recording meanwhile.
    ASSERT_NO_FATAL_FAILURE(Start(60));
    const std::wstring fail = L"Connection KMS Server fail!";
    const QString incorrect = QStringLiteral("The password is incorrect");
    // Cancel, then the right password, and the right one again after a refusal.
    PasswordAnswerer answer({QString(), QString::fromLatin1(kServerPassword), QString::fromLatin1(kServerPassword)});
    answer.ShootAs(QStringLiteral("kmsplay_asked"));

    // Cancel: no login, no message, nothing plays.
    DoubleClick(keyed);
    ASSERT_TRUE(PumpUntil([&]() { return answer.Answered() == 1; }, kHangMs)) << "the password was not asked";
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(messages.empty()) << Messages();
    EXPECT_FALSE(ShowsPictures(area, QStringLiteral("keyed.dav")));
    EXPECT_TRUE(answer.Hints()[0].contains(QStringLiteral("keyed.dav"))) << "the prompt names no recording: "
                                                                         << answer.Hints()[0].toStdString();
    EXPECT_FALSE(answer.Hints()[0].contains(incorrect)) << answer.Hints()[0].toStdString();

    // Asked again at the next open; the right password plays it.
    DoubleClick(keyed);
    ASSERT_TRUE(PumpUntil([&]() { return ShowsPictures(area, QStringLiteral("keyed.dav")) || !messages.empty(); }, kHangMs));
    EXPECT_EQ(answer.Answered(), 2);
    EXPECT_FALSE(answer.Hints()[1].contains(incorrect)) << answer.Hints()[1].toStdString();
    EXPECT_TRUE(messages.empty()) << Messages();

    // The server down: the open fails saying so, and the password stays held.
    const int down = kmstest::freeLoopbackPort();
    ASSERT_GT(down, 0);
    UseServerPort(down);
    ASSERT_NO_FATAL_FAILURE(StopPlaying());
    DoubleClick(keyed);
    ASSERT_TRUE(PumpUntil([&]() { return !messages.empty(); }, kHangMs)) << "no message for an unreachable server";
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(messages, std::vector<std::wstring>{fail});
    EXPECT_EQ(answer.Answered(), 2);

    // The server back: the same file plays with the held password, unasked.
    UseServerPort(s_server->port);
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(StopPlaying());
    DoubleClick(keyed);
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_TRUE(PumpUntil([&]() { return ShowsPictures(area, QStringLiteral("keyed.dav")) || !messages.empty(); }, kHangMs));
    EXPECT_EQ(answer.Answered(), 2) << "asked again after a server that was merely unreachable: "
                                    << answer.Hints().back().toStdString();
    EXPECT_TRUE(messages.empty()) << Messages();

    // A password the server refuses: the open fails, and the password is
    // forgotten and asked again as incorrect.
    g_config.SetKmsPassword(L"not-the-password");
    ASSERT_NO_FATAL_FAILURE(StopPlaying());
    DoubleClick(keyed);
    ASSERT_TRUE(PumpUntil([&]() { return !messages.empty(); }, kHangMs)) << "no message for a refused login";
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(messages, std::vector<std::wstring>{fail});
    EXPECT_EQ(answer.Answered(), 2);
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(StopPlaying());
    DoubleClick(keyed);
    ASSERT_TRUE(PumpUntil([&]() { return answer.Answered() == 3; }, kHangMs)) << "a refused password was kept";
    EXPECT_TRUE(answer.Hints()[2].contains(incorrect)) << answer.Hints()[2].toStdString();
    EXPECT_TRUE(answer.Hints()[2].contains(QStringLiteral("keyed.dav"))) << answer.Hints()[2].toStdString();
    // Every line of every prompt shows, the reason over the file name, the
    // server and the user included.
    EXPECT_TRUE(answer.Cut().isEmpty()) << answer.Cut().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(PumpUntil([&]() { return ShowsPictures(area, QStringLiteral("keyed.dav")) || !messages.empty(); }, kHangMs));
    EXPECT_TRUE(messages.empty()) << Messages();
}

TEST_F(KmsPlayProgram, AnUnansweredPromptIsNamedInTheWindowAndClosingEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(8));
    // The prompt runs modally: what the user sees is looked at from within.
    const QString waiting = QStringLiteral("Waiting for the password...");
    bool prompted = false, waitingShown = false, closing = false;
    QString shown;
    int looks = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (closing || !ShownKmsPrompt())
            return;
        prompted = true;
        shown = CellTexts(area).join(QStringLiteral(", "));
        waitingShown = CellTexts(area).contains(waiting);
        // The user closes the program while the prompt waits unanswered
        // (after a while also when the window never says so).
        if (waitingShown || ++looks > 500) {
            closing = true;
            program.Frame()->Dlg_Close();
        }
    });
    watch.start();
    DoubleClick(keyed);
    ASSERT_TRUE(PumpUntil([&]() { return closing; }, kHangMs)) << "the password was not asked";
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(waitingShown) << "the window shows " << shown.toStdString();
    area.reset();
    panel.reset();
    EXPECT_TRUE(program.Stop());
    std::lock_guard<std::mutex> lock(g_logLock);
    for (const QString& line : g_log)
        EXPECT_FALSE(line.contains(QStringLiteral("no confirmation"))) << line.toStdString();
}

// The user types the password as the prompt opens and presses Enter: what
// is typed goes to the widget that has the focus in the prompt, its password
// field, and Enter there gives it.
TEST_F(KmsPlayProgram, WhatIsTypedGoesIntoThePromptsFieldAndEnterGivesIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(60));
    // The prompt runs modally: the user types from within, once the prompt
    // is shown (the display here has no window manager to make it active).
    bool typed = false, asked = false;
    int looks = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        QWidget* prompt = ShownKmsPrompt();
        if (asked || !prompt)
            return;
        auto* field = qobject_cast<QLineEdit*>(prompt->focusWidget());
        if (!field && ++looks < 500)
            return;  // the prompt is still being shown
        asked = true;
        EXPECT_NE(field, nullptr) << "the prompt opened without the focus in its field";
        if (!field) {
            prompt->close();
            return;
        }
        QTest::keyClicks(field, QString::fromLatin1(kServerPassword));
        QTest::keyClick(field, Qt::Key_Return);
        typed = true;
    });
    watch.start();
    DoubleClick(keyed);
    ASSERT_TRUE(PumpUntil([&]() { return asked && !ShownKmsPrompt(); }, kHangMs))
        << "the key-server password was not asked";
    ASSERT_TRUE(typed);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(Plays(area, QStringLiteral("keyed.dav"))) << "the typed password and Enter did not open the recording";
    EXPECT_TRUE(messages.empty()) << Messages();
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
