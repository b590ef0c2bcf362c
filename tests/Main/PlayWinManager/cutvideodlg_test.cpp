// The cut-video dialog over the real UI framework (offscreen) with ML_MAIN on
// the test thread: the cut rules, the pause it makes and undoes, the folder
// checks, the hand-over through the real export UI and play logic (from a
// scripted snapshot of the play side) to the cut download (a recording
// stand-in) and "Open Path".
#include "timelinetestenv.h"

#include "PlayWinManager/cutvideodlg.h"
#include "ToolBox/Export/exportviewuilogic.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "base/sfthreadex_qt.h"

#include "pmtestenv.h"
#include "services/servicehooks.h"
#include "services/translate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <atomic>
#include <thread>

using tltest::FakeCutDownloader;
using tltest::FakeHost;

namespace {

using tltest::SetCtrl;

class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls.push_back(url); }

public:
    std::vector<QUrl> urls;
};

int Local(int y, int mo, int d, int h, int mi, int s)
{
    return static_cast<int>(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch());
}

class CutVideoDlgTest : public pmtest::LoopsFixture {
protected:
    std::unique_ptr<QGuiApplication> MakeApp() override { return std::make_unique<QApplication>(argc, argv); }
    void SetUp() override
    {
        LoopsFixture::SetUp();
        // The cut's look at the recordings' records runs on the helper loop.
        helperThread = TessaroBase::CSFThreadEx_Qt::CreateThreadEx({1, 0});
        ASSERT_EQ(helperThread->Start(), 0);
        TessaroBase::CSFMessageLoopManager::GetInstance()->SetLoop(helperThread->GetLoop(), TessaroBase::ML_HELPER);
        SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
            messages.emplace_back(text);
            return 1;
        });
        SetNotifyHook([this](const wchar_t* text, bool) { messages.emplace_back(text); });
        folder = QString::fromStdString(pmtest::TempDir()) + QStringLiteral("/cut");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        main = std::make_unique<QWidget>();
        main->resize(800, 600);
        host->parent = main.get();
        dlg = CCutVideoDlgEventImp::Create(host, main.get());
        dlg->SetCutDownloader(downloader);
        // The play side as the host's records show it: one handle per window.
        std::weak_ptr<FakeHost> weakHost = host;
        dlg->SetPlaySnapshotSource([this, weakHost] {
            auto s = std::make_shared<ExportPlaySnapshot>();
            s->passwords = passwords;
            if (std::shared_ptr<FakeHost> h = weakHost.lock()) {
                for (const auto& r : h->records)
                    s->handleWindows.emplace_back(reinterpret_cast<void*>(0x100 + r.first), r.first);
                s->windowRecords = h->records;
            }
            return std::shared_ptr<const ExportPlaySnapshot>(std::move(s));
        });
        dlg->SetFolderChooser([this](std::wstring& out) {
            ++folderAsks;
            out = chosen.toStdWString();
            return chooserResult;
        });
        chosen = folder;
    }
    void TearDown() override
    {
        dlg.reset();
        main.reset();
        SetMsgBoxHook({});
        SetNotifyHook({});
        helperThread->Stop();
        EXPECT_TRUE(helperThread->Join(180000));
        TessaroBase::CSFMessageLoopManager::GetInstance()->RemoveLoop(TessaroBase::ML_HELPER);
        helperThread.reset();
        LoopsFixture::TearDown();
    }

    // What the tool-box bar does when the user checks Video Cut.
    void Open(int window, int start, int end, bool synchronised = false)
    {
        dlg->SetCutWindow(window);
        dlg->EnableChannelSelect(synchronised);
        dlg->GetDlg()->ShowWindow(1);
        dlg->SetCutRange(0, window, start, end, 0.0f, 1.0f);
        dlg->SetCutState(1);
        dlg->PausePlayback(true);
    }

    // The analysis on ML_PLAY, its look at the records on the walk's thread,
    // then its answer on ML_MAIN and what that hands on. answered: a cut was
    // started, and its answer (a hand-over or a message) is waited for, as
    // the walk answers from a thread of its own.
    void Settle(bool answered = false)
    {
        const size_t handedOver = downloader->handOvers.size(), told = messages.size();
        RoundTrip();
        if (answered) {
            PumpUntil([&] { return downloader->handOvers.size() != handedOver || messages.size() != told; });
            RoundTrip();
        }
    }
    // Every loop's queue run through once.
    void RoundTrip()
    {
        RunOnPlay([] {});
        auto looked = std::make_shared<std::atomic<bool>>(false);
        SF_POST_TASK(TessaroBase::ML_HELPER, TessaroBase::MakePlainTask([looked] { *looked = true; }), "Settle",
                     "CutVideoDlgTest");
        PumpUntil([&] { return looked->load(); });
        Drain();
    }
    // The folder of a named cut's first file.
    static std::wstring FolderOf(const ExportPathMap& paths)
    {
        return paths.empty() ? std::wstring() : QFileInfo(QString::fromStdWString(paths.begin()->first)).path().toStdWString();
    }

    std::unique_ptr<QWidget> main;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeCutDownloader> downloader = std::make_shared<FakeCutDownloader>();
    std::shared_ptr<CCutVideoDlgEventImp> dlg;
    std::vector<std::wstring> messages;
    std::map<std::wstring, std::wstring> passwords;  // the play side's stored passwords
    QString folder, chosen;
    int chooserResult = 1;
    int folderAsks = 0;
    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> helperThread;
};

TEST_F(CutVideoDlgTest, WrongTimesAreRefusedBeforeAnyFolderIsAsked)
{
    const int s = Local(2024, 5, 1, 10, 0, 0);
    host->Plays(0, 1);
    Open(0, s, s + 600);
    struct Case {
        int start, end;
    } cases[] = {{s + 100, s + 100}, {s + 200, s + 100}};
    for (const Case& c : cases) {
        SetCtrl(dlg->GetStartTimeCtrl(), c.start);
        SetCtrl(dlg->GetEndTimeCtrl(), c.end);
        dlg->OnBtnCutVideo();
    }
    EXPECT_EQ(messages, (std::vector<std::wstring>(2, L"Wrong time,please reset!")));
    EXPECT_EQ(folderAsks, 0);
    Settle();
    EXPECT_TRUE(downloader->handOvers.empty());
    EXPECT_EQ(dlg->GetCutState(), 1);

    // A narrowed range across midnight goes to the export side as it stands.
    SetCtrl(dlg->GetStartTimeCtrl(), Local(2024, 5, 1, 23, 59, 50));
    SetCtrl(dlg->GetEndTimeCtrl(), Local(2024, 5, 2, 0, 0, 20));
    dlg->GetExportTypeCombo()->SetCurSel(2);
    dlg->OnBtnCutVideo();
    Settle(true);
    ASSERT_EQ(downloader->handOvers.size(), 1u);
    ASSERT_EQ(downloader->handOvers[0].paths.size(), 1u);  // this window only
    EXPECT_EQ(downloader->handOvers[0].start, Local(2024, 5, 1, 23, 59, 50));
    EXPECT_EQ(downloader->handOvers[0].end, Local(2024, 5, 2, 0, 0, 20));
    EXPECT_EQ(downloader->handOvers[0].type, 2);
    const CutExportInfo& entry = downloader->handOvers[0].paths.begin()->second;
    EXPECT_EQ(entry.cutStart, static_cast<uint32_t>(Local(2024, 5, 1, 23, 59, 50)));
    EXPECT_EQ(entry.cutEnd, static_cast<uint32_t>(Local(2024, 5, 2, 0, 0, 20)));
    EXPECT_EQ(entry.files, std::vector<std::wstring>{L"/rec/window0.dav"});
    EXPECT_EQ(FolderOf(downloader->handOvers[0].paths), folder.toStdWString());
}

TEST_F(CutVideoDlgTest, FolderRules)
{
    const int s = Local(2024, 5, 1, 10, 0, 0);
    host->Plays(0, 1);
    Open(0, s, s + 600);
    dlg->GetExportTypeCombo()->SetCurSel(2);  // MP4: the cut download

    chooserResult = 0;  // cancelled: nothing
    dlg->OnBtnCutVideo();
    chooserResult = -1;  // no dialog
    dlg->OnBtnCutVideo();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"There is not enough system resource!"});
    chooserResult = 1;

    // 200 characters are accepted, 201 refused.
    QString exact = folder + QStringLiteral("/");
    exact += QString(200 - exact.size(), QLatin1Char('d'));
    ASSERT_EQ(exact.size(), 200);
    ASSERT_TRUE(QDir().mkpath(exact));
    const QString longer = exact + QStringLiteral("e");
    ASSERT_TRUE(QDir().mkpath(longer));
    messages.clear();
    chosen = longer;
    dlg->OnBtnCutVideo();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"The path is too long!"});
    Settle();
    EXPECT_TRUE(downloader->handOvers.empty());
    chosen = exact;
    dlg->OnBtnCutVideo();
    Settle(true);
    ASSERT_EQ(downloader->handOvers.size(), 1u);
    EXPECT_EQ(FolderOf(downloader->handOvers[0].paths), exact.toStdWString());

    // A folder that cannot be written: the check explains and nothing starts.
    messages.clear();
    chosen = folder + QStringLiteral("/missing");
    dlg->OnBtnCutVideo();
    Settle();
    EXPECT_EQ(downloader->handOvers.size(), 1u);
    EXPECT_FALSE(messages.empty());
}

TEST_F(CutVideoDlgTest, TheOutputCheckLeavesTheUsersFilesAlone)
{
    const int s = Local(2024, 5, 1, 10, 0, 0);
    host->Plays(0, 1);
    Open(0, s, s + 600);
    dlg->GetExportTypeCombo()->SetCurSel(2);  // MP4: the cut download
    // Files of the user's, including names the check itself might pick.
    const QStringList names{QStringLiteral("clip.dav"), QStringLiteral("test.txt"), QStringLiteral(".orvane-probe-.txt")};
    for (const QString& file : names) {
        QFile f(folder + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("user data");
    }
    dlg->OnBtnCutVideo();
    Settle(true);
    ASSERT_EQ(downloader->handOvers.size(), 1u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), names.size());
    for (const QString& file : names) {
        QFile f(folder + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("user data")) << file.toStdString();
    }
}

TEST_F(CutVideoDlgTest, AllChannelsOnlyInGroupPlay)
{
    const int s = Local(2024, 5, 1, 10, 0, 0);
    host->Plays(0, 1);
    host->Plays(1, 2);
    Open(0, s, s + 600, true);
    dlg->GetChannelCombo()->SetCurSel(1);
    dlg->OnBtnCutVideo();
    Settle(true);
    // Opened again from the tool-box bar: back to one channel.
    Open(0, s, s + 600, false);
    dlg->GetExportTypeCombo()->SetCurSel(2);  // MP4: the cut download
    dlg->OnBtnCutVideo();
    Settle(true);
    ASSERT_EQ(downloader->handOvers.size(), 2u);
    EXPECT_EQ(downloader->handOvers[0].paths.size(), 2u);  // every playing window
    EXPECT_EQ(downloader->handOvers[1].paths.size(), 1u);
}

TEST_F(CutVideoDlgTest, LanguageChangeKeepsTheChannelChoice)
{
    Open(0, 100, 200, true);
    dlg->GetChannelCombo()->SetCurSel(1);
    dlg->ResetUIText();
    EXPECT_EQ(dlg->GetChannelCombo()->GetCount(), 2);
    EXPECT_EQ(dlg->GetChannelCombo()->GetCurSel(), 1);
    dlg->GetChannelCombo()->SetCurSel(0);
    dlg->ResetUIText();
    EXPECT_EQ(dlg->GetChannelCombo()->GetCurSel(), 0);
}

TEST_F(CutVideoDlgTest, PauseIsUndoneOnceAndNeverForTheUsersPause)
{
    // A playing window: paused by cut mode, resumed once when it ends.
    host->Plays(0, 1);
    Open(0, 100, 200);
    EXPECT_EQ(host->playPauseClicks, std::vector<bool>{false});
    host->records[0].paused = 1;  // what the click did
    Open(0, 100, 200);            // opened again from the window's menu
    EXPECT_EQ(host->playPauseClicks, std::vector<bool>{false});
    dlg->CloseCutMode();
    EXPECT_EQ(host->playPauseClicks, (std::vector<bool>{false, true}));
    dlg->CloseCutMode();  // a later end (a file-list rebuild): no second resume
    EXPECT_EQ(host->playPauseClicks.size(), 2u);
    EXPECT_EQ(dlg->GetCutState(), 0);
    EXPECT_EQ(host->unchecks, 2);

    // A window the user paused stays paused.
    host->playPauseClicks.clear();
    host->Plays(0, 1, -1, -1, true);
    Open(0, 100, 200);
    dlg->CloseCutMode();
    EXPECT_TRUE(host->playPauseClicks.empty());
}

TEST_F(CutVideoDlgTest, FocusChangeResumesOnlyWhatCutModePaused)
{
    host->Plays(0, 1);
    host->Plays(1, 2);
    Open(0, 100, 200);
    dlg->OnPlayWindowChanged(1, 0);
    EXPECT_EQ(dlg->GetCutState(), 0);
    EXPECT_EQ(host->pauses, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(dlg->IsPausedByCut(), 0);

    host->pauses.clear();
    host->Plays(1, 2, -1, -1, true);  // the user paused window 1
    Open(1, 100, 200);
    dlg->OnPlayWindowChanged(0, 1);
    EXPECT_EQ(dlg->GetCutState(), 0);
    EXPECT_TRUE(host->pauses.empty());

    // Closed: nothing to end.
    dlg->OnPlayWindowChanged(1, 0);
    EXPECT_TRUE(host->pauses.empty());
}

TEST_F(CutVideoDlgTest, ClosingTheCutWindowEndsCutModeWithoutResuming)
{
    host->Plays(2, 1);
    Open(2, 100, 200);
    dlg->OnPlayWindowClosed(3);  // another window
    EXPECT_EQ(dlg->GetCutState(), 1);
    dlg->OnPlayWindowClosed(2);
    EXPECT_EQ(dlg->GetCutState(), 0);
    EXPECT_EQ(host->playPauseClicks, std::vector<bool>{false});
    EXPECT_FALSE(dlg->GetExportUILogic()->ExportRequested());
}

TEST_F(CutVideoDlgTest, EscapeOnlyHidesTheDialog)
{
    host->Plays(0, 1);
    Open(0, 100, 200);
    auto* wnd = dynamic_cast<QWidget*>(dlg->GetDlg());
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(wnd->isVisible());
    dlg->OnDlgKeyDown(0, 0x1000000);
    EXPECT_FALSE(wnd->isVisible());
    EXPECT_EQ(dlg->GetCutState(), 1);
    EXPECT_EQ(host->unchecks, 0);
    EXPECT_EQ(host->playPauseClicks, std::vector<bool>{false});
}

TEST_F(CutVideoDlgTest, TheJobIsHandledInOneTaskOnTheGuiLoop)
{
    const int s = Local(2024, 5, 1, 10, 0, 0);
    host->Plays(0, 1);
    Open(0, s, s + 600);
    SetCtrl(dlg->GetStartTimeCtrl(), s + 60);
    dlg->GetExportTypeCombo()->SetCurSel(2);  // MP4: the cut download
    passwords[L"/rec/window0.dav"] = L"secret";
    dlg->OnBtnCutVideo();
    EXPECT_TRUE(downloader->handOvers.empty());  // the analysis runs on the play loop

    // The export side answers on the GUI loop.
    Settle(true);
    ASSERT_EQ(downloader->handOvers.size(), 1u);
    EXPECT_EQ(downloader->handOverThreads[0], std::this_thread::get_id());
    EXPECT_EQ(downloader->handOvers[0].paths.size(), 1u);
    EXPECT_EQ(downloader->handOvers[0].type, 2);
    EXPECT_EQ(downloader->handOvers[0].start, s + 60);
    EXPECT_EQ(downloader->handOvers[0].end, s + 600);
    EXPECT_EQ(dlg->GetExportPaths().size(), 1u);
    EXPECT_EQ(dlg->GetExportFilePath(), downloader->handOvers[0].paths.begin()->first);
    // The password goes to the download only; the dialog keeps none.
    EXPECT_EQ(downloader->handOvers[0].paths.begin()->second.passwords, std::vector<std::wstring>{L"secret"});
    EXPECT_EQ(dlg->GetExportPaths().begin()->second.passwords, std::vector<std::wstring>{L""});
    EXPECT_FALSE(dynamic_cast<QWidget*>(dlg->GetDlg())->isVisible());
    EXPECT_EQ(dlg->GetCutState(), 1);

    // The download's end shows the dialog again at "Complete".
    dlg->OnExportProgress(40);
    dlg->OnExportEnd();
    EXPECT_EQ(dlg->GetCutState(), 4);
    EXPECT_EQ(dlg->GetProgressText(), L"Complete");
    EXPECT_TRUE(dynamic_cast<QWidget*>(dlg->GetDlg())->isVisible());

    // A late answer for a dialog that has gone is dropped.
    Open(0, s, s + 600);
    dlg->OnBtnCutVideo();
    std::weak_ptr<CCutVideoDlgEventImp> gone = dlg;
    dlg.reset();
    Settle();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(downloader->handOvers.size(), 1u);
}

TEST_F(CutVideoDlgTest, OpenPathShowsTheFolderThroughTheDesktop)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    host->Plays(0, 1);
    Open(0, 100, 200);
    dlg->OnBtnOpenPath();  // nothing cut yet
    EXPECT_EQ(messages, std::vector<std::wstring>{L"File does not exist."});
    EXPECT_TRUE(catcher.urls.empty());

    const QString target = folder + QStringLiteral("/Cut1_Channel1_a b;$(x).dav");
    ExportPathMap paths;
    paths[target.toStdWString()] = CutExportInfo{};
    dlg->SetmapExportPath(paths);
    dlg->OnBtnOpenPath();  // the file is not written yet
    EXPECT_EQ(messages.size(), 2u);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    dlg->SetCutState(5);
    dlg->OnBtnOpenPath();
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(folder));
    EXPECT_EQ(dlg->GetCutState(), 0);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

}  // namespace

#include "cutvideodlg_test.moc"
