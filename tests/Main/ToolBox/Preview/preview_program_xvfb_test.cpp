// The segment preview in the whole program, on real loops and a real
// recording: a 400 s recording with a seconds clock is listed by the file
// list, the preview is opened from the tool box, and the recording is
// previewed at 1, 4, 6, 13 and 16 windows (PNGs of the program and of the
// preview window). Each window's first frame lies at start + span*i/N; play,
// pause, step and speed then act on every window, the slider's seek on the
// focused one; closing the window releases every play object. A program
// closed while the preview waits on a key server that never answers does not
// wait for it; a fault on the thread that waits leaves a crash note naming it.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QWidget>

#include "../../ToolBars/nullmapview.h"
#include "../../support/inprocessprogram.h"
#include "../../support/programtestmain.h"
#include "../support/toolboxprogram.h"
#include "testpki.h"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../../support/userinput.h"
#include "FileList/filelist.h"
#include "PlayManager/playmanager.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "Preview/previewdlgeventimp.h"
#include "Preview/previewpageplaylogic.h"
#include "Preview/previewsimpleplayereventimp.h"
#include "Preview/previewsimpleplayeruilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "filelistpane.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "services/crashhandler.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "ui/sfdialog.h"

using namespace progtest;

namespace {

constexpr int kSeconds = 400;

// What the play logic did, from ML_PLAY.
struct Calls {
    struct Call {
        std::string name;
        void* handle;
        double value;
    };
    std::mutex lock;
    std::vector<Call> list;  // guarded by lock
    std::vector<Call> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Call> out;
        out.swap(list);
        return out;
    }
};

size_t Count(const std::vector<Calls::Call>& calls, const std::string& name)
{
    size_t n = 0;
    for (const auto& c : calls)
        n += c.name == name ? 1 : 0;
    return n;
}

// 320x240, 5 frames and one key frame a second, the seconds since the start
// written large in the middle.
bool MakeClockMp4(const QString& path)
{
    return RunTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=size=320x240:rate=5:duration=%1,"
                                   "drawtext=text='%{eif\\:t\\:d} s':fontsize=64:fontcolor=white:box=1:"
                                   "boxcolor=black@0.8:x=(w-tw)/2:y=(h-th)/2")
                        .arg(kSeconds),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                    QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("5"), QStringLiteral("-pix_fmt"),
                    QStringLiteral("yuv420p"), path});
}

// Runs call on ML_PLAY, where the play objects live, and waits for it (the
// call refers to the caller's locals: a loop that never answers ends the run).
bool OnPlay(const std::function<void()>& call)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    if (!SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([call, done] {
                          call();
                          done->store(true);
                      }),
                      "test", "OnPlay"))
        return false;
    if (!PumpUntil([&]() { return done->load(); }, 180000)) {
        std::fprintf(stderr, "ML_PLAY does not answer\n");
        std::abort();
    }
    return true;
}

// The time of the frame each play object stands at (start + played).
std::map<void*, unsigned> ShownTimes(const std::shared_ptr<CPlayManager>& manager, const std::vector<void*>& handles)
{
    std::map<void*, unsigned> shown;
    OnPlay([&]() {
        for (void* h : handles)
            shown[h] = manager->GetFileStartTime(h) + manager->GetFilePlayedTime(h);
    });
    return shown;
}

// The whole display: the tool-box popup is a window of its own.
bool ScreenShot(const QString& name)
{
    const QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(artifacts + QLatin1Char('/') + name);
}

}  // namespace

TEST(PreviewProgram, SegmentsOfAClockRecordingFromTheToolBox)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clock.mp4");
    ASSERT_TRUE(MakeClockMp4(mp4));
    ASSERT_TRUE(MakeDav(mp4, rec + QStringLiteral("/clock400.dav"),
                        {QStringLiteral("--start"), QStringLiteral("2024-03-05 10:00:00")}));

    // English, as the program starts with the default settings.
    g_LanguageId = 0;
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    std::vector<std::wstring> messages;
    SetMsgBoxHook([&messages](const wchar_t* text, const wchar_t*, int) {
        messages.push_back(text ? text : L"");
        return 1;
    });

    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 1u && !panel->IsFillPending(); },
                          180000))
        << "the recording was not listed";

    // The tool box: its button shows the popup, whose Preview opens the preview.
    std::shared_ptr<CToolBoxBarEventImp> bar = program.Area()->GetScreen()->GetToolBoxBar();
    ASSERT_TRUE(bar);
    std::shared_ptr<CToolBoxDlgEventImp> popup = bar->GetToolBoxDlg();
    ASSERT_TRUE(popup);
    bar->OnToolBoxClicked();
    ASSERT_TRUE(popup->GetDialog()->IsDlgVisible());
    Pump(300);
    EXPECT_TRUE(ScreenShot(QStringLiteral("preview_program_toolbox.png")));

    std::shared_ptr<CPreviewDlgEventImp> preview = popup->GetPreviewDlg();
    ASSERT_TRUE(preview);
    popup->OnPreview();
    EXPECT_FALSE(popup->GetDialog()->IsDlgVisible()) << "picking a tool hides the popup";
    ASSERT_TRUE(preview->IsVisible());
    ASSERT_TRUE(PumpUntil([&]() { return preview->GetShownNames() == std::vector<std::wstring>{L"clock400"}; },
                          180000))
        << "the preview does not list the recording";
    auto* previewWindow = static_cast<QWidget*>(preview->GetDialog()->GetUIWnd());
    Pump(300);
    EXPECT_TRUE(Shot(previewWindow, QStringLiteral("preview_program_list.png")));

    std::shared_ptr<CPreviewSimplePlayerEventImp> player = preview->GetSimplePlayer();
    std::shared_ptr<CPreviewSimplePlayerUILogic> ui = player->GetUILogic();
    std::shared_ptr<CPreviewPagePlayLogic> logic = player->GetPlayLogic();
    std::shared_ptr<CPlayManager> manager = logic->GetPlayManager();
    auto calls = std::make_shared<Calls>();
    logic->SetCallObserver([calls](const char* name, void* handle, double value) {
        std::lock_guard<std::mutex> guard(calls->lock);
        calls->list.push_back(Calls::Call{name, handle, value});
    });

    std::map<void*, unsigned> starts;  // handle -> first frame's time, of the last split
    std::vector<void*> byIndex;        // the handles of the last split, window index order
    unsigned fileStart = 0, fileEnd = 0;
    bool first = true;
    for (int split : {1, 4, 6, 13, 16}) {
        SCOPED_TRACE(split);
        calls->Take();
        // A row of the split list picks the count.
        preview->PickSplit(split);
        if (first) {
            userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(preview->GetTree()), 0);
            first = false;
        }
        ASSERT_TRUE(PumpUntil([&]() { return !ui->IsPreviewing() && ui->GetWindowHandles().size() == size_t(split); },
                              180000))
            << "the preview is not ready";
        ASSERT_TRUE(messages.empty()) << QString::fromStdWString(messages.front()).toStdString();
        std::vector<std::pair<void*, double>> seeks;
        for (const auto& c : calls->Take()) {
            if (c.name == "seekNotify")
                seeks.emplace_back(c.handle, c.value);
        }
        ASSERT_EQ(seeks.size(), static_cast<size_t>(split));
        unsigned start = 0, end = 0;
        ASSERT_TRUE(OnPlay([&]() {
            start = manager->GetFileStartTime(seeks[0].first);
            end = manager->GetFileEndTime(seeks[0].first);
        }));
        EXPECT_NEAR(end - start, kSeconds, 1.0);
        std::vector<void*> handles;
        for (const auto& seek : seeks)
            handles.push_back(seek.first);
        starts = ShownTimes(manager, handles);
        byIndex = handles;
        fileStart = start;
        fileEnd = end;
        for (int i = 0; i < split; ++i) {
            const double expected = start + (end - start) * static_cast<double>(i) / split;
            EXPECT_NEAR(seeks[size_t(i)].second, expected, 1.0) << "window " << i;
            // The frame each window stands at is the one of its start.
            EXPECT_NEAR(starts[seeks[size_t(i)].first], expected, 1.0) << "window " << i << " shows another frame";
        }
        Pump(400);
        EXPECT_TRUE(Shot(previewWindow, QStringLiteral("preview_program_%1.png").arg(split)));
    }
    // The preview window over the main window.
    EXPECT_TRUE(ScreenShot(QStringLiteral("preview_program_screen.png")));

    // Play: every window moves on from its start.
    calls->Take();
    player->SetPlayState(1);
    player->RADIO_OnClicked(1, 337, POINT{0, 0});
    std::vector<void*> handles;
    for (const auto& s : starts)
        handles.push_back(s.first);
    ASSERT_TRUE(PumpUntil(
        [&]() {
            for (const auto& now : ShownTimes(manager, handles)) {
                if (now.second < starts[now.first] + 2)
                    return false;
            }
            return true;
        },
        180000))
        << "not every window plays";
    // Pause: every window stands.
    player->SetPlayState(0);
    player->RADIO_OnClicked(0, 337, POINT{0, 0});
    Pump(300);
    const std::map<void*, unsigned> paused = ShownTimes(manager, handles);
    Pump(1500);
    for (const auto& now : ShownTimes(manager, handles))
        EXPECT_EQ(now.second, paused.at(now.first)) << "a window still plays";
    // A step and a speed reach every window.
    player->OnNextFrame();
    player->OnSpeedUp();
    Pump(300);
    auto taken = calls->Take();
    EXPECT_EQ(Count(taken, "resume"), 16u);
    EXPECT_EQ(Count(taken, "pause"), 16u);
    EXPECT_EQ(Count(taken, "step"), 16u);
    EXPECT_EQ(Count(taken, "speed"), 16u);
    EXPECT_EQ(player->GetSpeedLabel(), L"2X");
    EXPECT_TRUE(messages.empty());
    Pump(300);
    EXPECT_TRUE(Shot(previewWindow, QStringLiteral("preview_program_commands.png")));

    // A click on window 5 focuses it: the slider and the labels show its
    // segment; the slider then seeks that window only, within its segment.
    CSFVideoWindow* video = player->GetVideoWindow();
    const int id5 = video->GetSubWinIDByIndex(5);
    previewWindow->activateWindow();
    QApplication::setActiveWindow(previewWindow);
    video->SetFocusSubWin(id5);
    ASSERT_TRUE(PumpUntil([&]() { return video->GetCurrentSubWinID() == id5; }, 180000));
    const unsigned segment5 = fileStart + (fileEnd - fileStart) / 16 * 5;
    EXPECT_EQ(player->GetTimeText(1), CPreviewSimplePlayerEventImp::FormatTime(fileEnd - segment5));
    player->OnPositionChanged(336, 0, 0.5f);
    Pump(800);
    taken = calls->Take();
    ASSERT_EQ(Count(taken, "seek"), 1u);
    for (const auto& c : taken) {
        if (c.name != "seek")
            continue;
        EXPECT_EQ(c.handle, byIndex[5]) << "the seek went to another window";
        EXPECT_NEAR(c.value, segment5 + (fileEnd - segment5) / 2.0, 1.0);
    }
    const unsigned landed = ShownTimes(manager, {byIndex[5]})[byIndex[5]];
    EXPECT_NEAR(landed, segment5 + (fileEnd - segment5) / 2.0, 2.0);
    // The paused window's labels and slider follow the seek.
    EXPECT_EQ(player->GetTimeText(0), CPreviewSimplePlayerEventImp::FormatTime((fileEnd - segment5 + 1) / 2));
    EXPECT_NEAR(player->GetSliderPos(), 5000, 50);
    EXPECT_TRUE(messages.empty());
    Pump(300);
    EXPECT_TRUE(Shot(previewWindow, QStringLiteral("preview_program_seek.png")));

    // Fast play: the last window reaches the end of the recording and starts
    // again at the start of its segment.
    player->OnSpeedUp();
    player->OnSpeedUp();
    EXPECT_EQ(player->GetSpeedLabel(), L"8X");
    const unsigned segment15 = fileStart + (fileEnd - fileStart) / 16 * 15;
    player->SetPlayState(1);
    player->RADIO_OnClicked(1, 337, POINT{0, 0});
    unsigned latest = 0;
    ASSERT_TRUE(PumpUntil(
        [&]() {
            const unsigned now = ShownTimes(manager, {byIndex[15]})[byIndex[15]];
            const bool wrapped = latest >= fileEnd - 3 && now < latest;
            latest = std::max(latest, now);
            return wrapped;
        },
        180000))
        << "the last window does not come back from the end (at " << latest << ")";
    const unsigned again = ShownTimes(manager, {byIndex[15]})[byIndex[15]];
    EXPECT_GE(again, segment15);
    EXPECT_LT(again, segment15 + 10);
    player->SetPlayState(0);
    player->RADIO_OnClicked(0, 337, POINT{0, 0});
    EXPECT_TRUE(messages.empty());

    // Closing the window ends the preview and releases its play objects; the
    // tool box opens it again and the recording previews anew. It stays open
    // for the program's close, which waits for it.
    preview->Dlg_Close();
    preview->GetDialog()->ShowWindow(0);
    ASSERT_TRUE(PumpUntil([&]() { return !ui->IsPreviewing() && ui->GetWindowHandles().empty(); }, 180000));
    size_t objects = 1;
    ASSERT_TRUE(OnPlay([&]() { objects = manager->PlayObjectCount(); }));
    EXPECT_EQ(objects, 0u);
    EXPECT_EQ(preview->GetHighlightedPath(), L"") << "the stopped recording stays highlighted";
    popup->OnPreview();
    ASSERT_TRUE(preview->IsVisible());
    userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(preview->GetTree()), 0);
    ASSERT_TRUE(PumpUntil([&]() { return !ui->IsPreviewing() && ui->GetWindowHandles().size() == 16u; }, 180000))
        << "the preview does not start again";
    EXPECT_TRUE(messages.empty());

    player.reset();
    ui.reset();
    logic.reset();
    manager.reset();
    preview.reset();
    popup.reset();
    bar.reset();
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

namespace {

// A key server on loopback that takes connections and never says a word.
class SilentServer {
public:
    SilentServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(at);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
            ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        port = ntohs(at.sin_port);
    }
    ~SilentServer()
    {
        for (int fd : m_taken) ::close(fd);
        if (m_listener >= 0) ::close(m_listener);
    }
    // Takes the connections that have come; how many were taken in all.
    size_t Take()
    {
        for (int fd; (fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) m_taken.push_back(fd);
        return m_taken.size();
    }
    // True while every taken connection is open on the client's side: what it
    // sent is read and dropped, and no end of stream has come.
    bool AllOpen()
    {
        char bytes[4096];
        for (int fd : m_taken) {
            for (;;) {
                const ssize_t n = ::recv(fd, bytes, sizeof(bytes), 0);
                if (n == 0) return false;
                if (n < 0) break;  // nothing more for now
            }
        }
        return true;
    }
    int port = 0;

private:
    int m_listener = -1;
    std::vector<int> m_taken;
};

}  // namespace

namespace {

// Starts the program over a folder holding one recording whose key the key
// server holds, opens the preview from the tool box and double-clicks the
// recording, as the user would. "" once the preview's key lookup has reached
// the server, else what went wrong.
std::string PreviewKeyedRecording(InProcessProgram& program, SilentServer& server)
{
    if (server.port <= 0)
        return "the key server has no port";
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    if (!QDir().mkpath(rec) || !MakeMp4(mp4, 4) ||
        !MakeDav(mp4, rec + QStringLiteral("/keyed.dav"),
                 {QStringLiteral("--gdpr"), QStringLiteral("2"), QStringLiteral("--key-id"),
                  QStringLiteral("fleet-key-7"), QStringLiteral("--key"), QString(64, QLatin1Char('a'))}))
        return "the recording was not made";
    const kmstest::TestPki& pki = kmstest::testPki();
    if (!pki.ok)
        return "the test certificates were not made";
    KMS_SETTINGS settings;
    settings.strClientCertPath = QString::fromStdString(pki.clientCert).toStdWString();
    settings.strClientKeyPath = QString::fromStdString(pki.clientKey).toStdWString();
    settings.strCACertPath = QString::fromStdString(pki.caCert).toStdWString();
    settings.strIP = L"127.0.0.1";
    settings.strPort = std::to_wstring(server.port);
    settings.strUserName = L"operator";
    settings.nRequestFraming = 1;
    g_config.SetKmsSettings(settings);
    g_config.SetKmsPassword(L"held-for-the-run");

    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    if (!program.Start(options))
        return "the program did not start";
    SetMsgBoxHook([](const wchar_t*, const wchar_t*, int) { return 1; });
    auto bar = ToolBoxBarOf(program);
    if (!bar)
        return "the program has no tool box";
    std::shared_ptr<CPreviewDlgEventImp> preview = bar->GetToolBoxDlg()->GetPreviewDlg();
    if (!preview || !PickTool(*bar, CToolBoxDlgEventImp::kIdPreview))
        return "the preview did not open";
    if (!PumpUntil([&]() { return preview->GetShownNames() == std::vector<std::wstring>{L"keyed"}; }, 180000))
        return "the preview does not list the recording";
    userinput::DoubleClickRow(dynamic_cast<QTreeWidget*>(preview->GetTree()), 0);
    if (!PumpUntil([&]() { return server.Take() > 0; }, 180000))
        return "the key server was never asked";
    return std::string();
}

// The id of this process's thread that named itself name; 0 when none has.
pid_t ThreadNamed(const QByteArray& name)
{
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return static_cast<pid_t>(tid.toInt());
    }
    return 0;
}

// With crash handling installed as the program's entry does, previews a
// keyed recording and, while the key server keeps the lookup waiting, faults
// the lookup's thread. Ends the process: 1 from the crash handler, 2 when a
// step failed, 3 when the fault ended nothing.
[[noreturn]] void FaultTheKeyLookup(const QByteArray& note)
{
    InstallCrashHandler(true, note.constData());
    SilentServer server;
    InProcessProgram program;
    const std::string failed = PreviewKeyedRecording(program, server);
    if (!failed.empty()) {
        std::fprintf(stderr, "%s\n", failed.c_str());
        std::_Exit(2);
    }
    pid_t tid = 0;
    PumpUntil([&]() { return (tid = ThreadNamed("preview-key")) != 0; }, kHangMs);
    if (tid == 0) {
        std::fprintf(stderr, "no thread named preview-key\n");
        std::_Exit(2);
    }
    ::syscall(SYS_tgkill, ::getpid(), tid, SIGSEGV);
    PumpUntil([]() { return false; }, kHangMs);
    std::_Exit(3);
}

}  // namespace

// A fault on the preview's key-lookup thread ends the program with a crash
// note that names that thread.
TEST(PreviewProgramDeathTest, FaultOnTheKeyLookupThreadLeavesANoteNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString note = qEnvironmentVariable("ORVANE_TEST_TMP", QDir::tempPath()) + QStringLiteral("/preview-key.crash");
    QFile::remove(note);
    EXPECT_EXIT(FaultTheKeyLookup(QFile::encodeName(note)), ::testing::ExitedWithCode(1), "");
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no crash note";
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("Crash: SIGSEGV")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nThread name: preview-key\n")) << text.toStdString();
}

TEST(PreviewProgram, ClosingDoesNotWaitForAKeyServerThatNeverAnswers)
{
    SilentServer server;
    ASSERT_GT(server.port, 0);
    InProcessProgram program;
    const std::string failed = PreviewKeyedRecording(program, server);
    ASSERT_TRUE(failed.empty()) << failed;

    // The program closes while its lookup still waits on the server.
    EXPECT_TRUE(program.Stop());
    server.Take();
    EXPECT_TRUE(server.AllOpen()) << "the program waited for the key server before it closed";
    // The lookup left behind gives up by itself; its answer goes nowhere.
    EXPECT_TRUE(PumpUntil([&]() { return !server.AllOpen(); }, 180000));
    g_config.SetKmsPassword(L"");
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv, true);
}
