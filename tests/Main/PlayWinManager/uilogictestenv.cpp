#include "uilogictestenv.h"

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "base/sfthread.h"
#include "services/appdirs.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "video/sfvideofactory.h"

#include "mediagen.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace TessaroBase;

namespace uitest {

std::wstring Wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

void FakeFileList::AddThumb(int id, const std::wstring& path)
{
    Thumb t;
    t.item.id = id;
    t.item.path = path;
    thumbs[id] = t;
    items.push_back(t.item);
}

FakeFileList::Thumb& FakeFileList::Item(int id)
{
    Thumb& t = thumbs[id];
    t.item.id = id;
    // The list hands out copies: keep them in step.
    for (PlayWinThumbItem& i : items) {
        if (i.id == id) {
            t.item.path = i.path;
            i = t.item;
        }
    }
    return t;
}

void UiLogicFixture::SetUp()
{
    app = std::make_unique<QApplication>(argc, argv);
    dataDir = QString::fromStdString(mediagen::TempDir()) + QStringLiteral("/uidata");
    QDir(dataDir).removeRecursively();
    QDir().mkpath(dataDir + QStringLiteral("/Index"));
    SetDataDirOverride(dataDir);
    mainLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
    mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, ML_MAIN);
    playThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    ASSERT_EQ(playThread->Start(), 0);
    CSFMessageLoopManager::GetInstance()->SetLoop(playThread->GetLoop(), ML_PLAY);
    CPlayManager::GlobalInit();
    SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
        messages.emplace_back(text);
        return 1;
    });

    holder = std::make_unique<QWidget>();
    holder->resize(800, 200);
    panel = SFCreatePlayProgressPanel(nullptr);
    RECT rect{0, 0, 800, 200};
    panel->Create(0, L"progress", 0, &rect, holder.get(), 1);
    screen = std::make_shared<FakeScreen>();
    screen->grid = &fakeGrid;
    screen->detailLine = std::make_shared<CDetailTimeLinePanel>(panel);
    ui = CPlayManagerUILogic::Create(screen);
    // The play manager is made by the first task on ML_PLAY.
    PumpUntil([this] { return ui->GetPlayLogic()->GetPlayManager() != nullptr; });
}

void UiLogicFixture::TearDown()
{
    if (ui) {
        ui->CloseFiles(nullptr, -1);
        Settle();
    }
    // The play logic goes to ML_PLAY with the UI logic; let it go there.
    ui.reset();
    screen.reset();
    Settle();
    SetMsgBoxHook({});
    if (playThread) {
        playThread->Stop();
        EXPECT_TRUE(playThread->Join(30000));
    }
    CSFMessageLoopManager::GetInstance()->Shutdown();
    playThread.reset();
    mainLoop.reset();
    holder.reset();
    SetDataDirOverride(QString());
    app.reset();
}

bool UiLogicFixture::PumpUntil(const std::function<bool()>& pred)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "condition not reached";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void UiLogicFixture::RunOnPlay(const std::function<void()>& call)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(SF_POST_TASK(ML_PLAY, MakePlainTask([call, done] {
                                 call();
                                 done->store(true);
                             }),
                             "test", "RunOnPlay"));
    PumpUntil([&] { return done->load(); });
}

void UiLogicFixture::Settle()
{
    if (!CSFMessageLoopManager::GetInstance()->GetLoop(ML_PLAY))
        return;
    RunOnPlay([] {});
    bool reached = false;
    bool* flag = &reached;
    SF_POST_TASK(ML_MAIN, MakePlainTask([flag] { *flag = true; }), "test", "Settle");
    PumpUntil([&] { return reached; });
}

QueryPtr UiLogicFixture::Request(const std::string& path, int window)
{
    auto r = std::make_shared<_QUERY_FILE_INFO>();
    r->path = Wide(path);
    r->fileKey = 1;
    r->channel = -1;
    r->window = window;
    r->segmentKey = window + 1;
    r->startTime = -1;
    r->endTime = -1;
    r->speedIndex = 6;
    r->timeMode = GetVideoFileType(r->path);
    r->forward = 1;
    r->stepForward = 1;
    return r;
}

void UiLogicFixture::Play(const std::string& path, int window)
{
    ui->AddOpeningCount(1);
    ui->PlayFileInWindow(Request(path, window), 0);
}

void* UiLogicFixture::PlayAndWait(const std::string& path, int window)
{
    Play(path, window);
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    return ui->FindHandleByWindow(window);
}

void UiLogicFixture::FakePlaying(void* handle, const QueryPtr& request)
{
    ui->AddOpeningCount(1);
    ui->Task_PlayOneFile_Ret(1, handle, request);
}

size_t UiLogicFixture::OpenObjects()
{
    size_t n = 0;
    std::shared_ptr<CPlayManagerPlayLogic> logic = ui->GetPlayLogic();
    RunOnPlay([&] { n = logic->OpenObjectCount(); });
    return n;
}

void UiLogicFixture::ExpectConsistent(const char* where)
{
    Settle();
    const std::map<void*, int> handles = ui->GetHandleWindowMap();
    const std::map<int, _QUERY_FILE_INFO> records = ui->GetWindowPlayRecords();
    std::set<int> windows;
    for (const auto& hw : handles) {
        EXPECT_TRUE(windows.insert(hw.second).second) << where << ": window " << hw.second << " has two handles";
        EXPECT_EQ(records.count(hw.second), 1u) << where << ": window " << hw.second << " has no record";
    }
    EXPECT_EQ(records.size(), handles.size()) << where;
    EXPECT_EQ(OpenObjects(), handles.size()) << where << ": open play objects differ from playing windows";
    EXPECT_EQ(ui->GetPlayLogic()->GetPlayManager()->PlayObjectCount(), handles.size()) << where;
    for (const auto& cell : fakeGrid.video) {
        EXPECT_EQ(cell.second != 0, records.count(cell.first) != 0) << where << ": cell " << cell.first;
    }
}

}  // namespace uitest
