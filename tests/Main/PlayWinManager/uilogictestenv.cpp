/*
 * Builds and tears down the environment in which play UI logic tests run, and gives them ways to
 * drive it. SetUp redirects the data folder before the loops start, then wires a screen of
 * recording fakes to the UI logic and pumps until the play manager exists. Tests send requests
 * through Play or PlayAndWait, and the opening count tells when the answers are in. Settle flushes
 * both loops, so that ExpectConsistent compares handles, records, play objects and grid cells at
 * rest.
 */
#include "uilogictestenv.h"

#include "services/appdirs.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "video/sfvideofactory.h"

#include "mediagen.h"

#include <QDir>

namespace uitest {

std::wstring Wide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

QString ArtifactsDir()
{
    QString artifacts = qEnvironmentVariable("ORVANE_ARTIFACTS");
    if (artifacts.isEmpty())
        artifacts = QString::fromStdString(pmtest::TempDir()) + QStringLiteral("/artifacts");
    QDir().mkpath(artifacts);
    return artifacts;
}

// The entry is stored twice: by id in thumbs and in insertion order in items. Adding an id again
// replaces the first but appends a second to the other.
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
            // An unknown id has just been created in thumbs with an empty path, so the list's path
            // is taken over before the copy below would blank it.
            t.item.path = i.path;
            i = t.item;
        }
    }
    return t;
}

std::unique_ptr<QGuiApplication> UiLogicFixture::MakeApp() { return std::make_unique<QApplication>(argc, argv); }

void UiLogicFixture::SetUp()
{
    dataDir = QString::fromStdString(mediagen::TempDir()) + QStringLiteral("/uidata");
    QDir(dataDir).removeRecursively();
    QDir().mkpath(dataDir + QStringLiteral("/Index"));
    SetDataDirOverride(dataDir);
    LoopsFixture::SetUp();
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
    // The screen holds the logic weakly, so this link does not keep it alive past ui.reset() in
    // TearDown.
    screen->logic = ui;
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
    // The screen's detail line was built on panel, which holder owns, so it is let go before
    // holder.
    screen.reset();
    Settle();
    // The hook captures this fixture and must not outlive it.
    SetMsgBoxHook({});
    holder.reset();
    LoopsFixture::TearDown();
    SetDataDirOverride(QString());
}

void UiLogicFixture::Settle()
{
    // The empty task queues behind those already posted, so its return means they have run.
    RunOnPlay([] {});
    Drain();
}

QueryPtr MakeRequest(const std::string& path, int window)
{
    auto r = std::make_shared<_QUERY_FILE_INFO>();
    r->path = Wide(path);
    r->fileKey = 1;
    r->channel = -1;
    r->window = window;
    // Window 0 gets key 1 and window 3 key 4, so requests for different windows mark different
    // segments.
    r->segmentKey = window + 1;
    r->startTime = -1;
    r->endTime = -1;
    r->speedIndex = 6;
    r->timeMode = GetVideoFileType(r->path);
    r->forward = 1;
    r->stepForward = 1;
    return r;
}

QueryPtr UiLogicFixture::Request(const std::string& path, int window) { return MakeRequest(path, window); }

void UiLogicFixture::Play(const std::string& path, int window)
{
    ui->AddOpeningCount(1);
    ui->PlayFileInWindow(Request(path, window), 0);
}

void* UiLogicFixture::PlayAndWait(const std::string& path, int window)
{
    Play(path, window);
    // Waits for every open still counted, not just this one.
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    return ui->FindHandleByWindow(window);
}

void UiLogicFixture::FakePlaying(void* handle, const QueryPtr& request)
{
    ui->AddOpeningCount(1);
    ui->Task_PlayOneFile_Ret(1, handle, request, 0);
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
        // Handles A and B both on window 2 fail here, as the second insert is refused.
        EXPECT_TRUE(windows.insert(hw.second).second) << where << ": window " << hw.second << " has two handles";
        EXPECT_EQ(records.count(hw.second), 1u) << where << ": window " << hw.second << " has no record";
    }
    EXPECT_EQ(records.size(), handles.size()) << where;
    EXPECT_EQ(OpenObjects(), handles.size()) << where << ": open play objects differ from playing windows";
    EXPECT_EQ(ui->GetPlayLogic()->GetPlayManager()->PlayObjectCount(), handles.size()) << where;
    // Only cells the grid was told about are checked; one set to 1 without a record fails, as does
    // one set to 0 with a record.
    for (const auto& cell : fakeGrid.video) {
        EXPECT_EQ(cell.second != 0, records.count(cell.first) != 0) << where << ": cell " << cell.first;
    }
}

}  // namespace uitest
