/*
 * Runs the recorder-disk tests on three message loops and carries work between them. SetUp makes
 * the test thread ML_MAIN, starts the workers behind ML_PLAY and ML_HELPER, and hooks message
 * boxes and notifications so that their texts land in vectors. A test hands a call to ML_PLAY,
 * which is waited for while ML_MAIN is pumped, and then drains the loops so that posted replies
 * reach FakeOwner. TearDown releases the manager on ML_PLAY before the workers stop. The free
 * functions build disk folders and record values.
 */
#include "downloadtestenv.h"

#include <sys/stat.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "base/sfthread.h"
#include "../../support/recorderdisks.h"
#include "looppump.h"
#include "mediagen.h"
#include "services/servicehooks.h"

using namespace TessaroBase;

namespace dltest {

namespace {

// The safety limit of every wait, which only a hang reaches: disk work under
// the sanitizers on a loaded machine is slow (a search of 50,000 records
// under the thread sanitizer took over four minutes beside other builds).
constexpr int kPumpSeconds = 480;

}  // namespace

std::wstring W(const std::string& s) { return QString::fromStdString(s).toStdWString(); }
std::string N(const std::wstring& s) { return QString::fromStdWString(s).toStdString(); }

void FakeOwner::SetExternDiskScreenshotList(std::vector<_FILE_INFO> records)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pictures = std::move(records);
    m_gotPictures = true;
}

std::wstring FakeOwner::GetFilePassword(const std::wstring& path)
{
    (void)path;
    return L"";
}

size_t FakeOwner::PictureCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pictures.size();
}

std::vector<_FILE_INFO> FakeOwner::Pictures()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The copy is made while the lock is held, so the caller can go on reading it when a later
    // search replaces the list.
    return m_pictures;
}

std::vector<std::pair<int, int>> FakeOwner::Finals() const
{
    std::vector<std::pair<int, int>> out;
    for (const auto& p : percents) {
        // Codes 0 to 99 are progress and are left out: {0,50}, {0,100}, {1,-1} gives {0,100},
        // {1,-1}.
        if (p.second < 0 || p.second >= 100)
            out.push_back(p);
    }
    return out;
}

void DiskFixture::SetUp()
{
    // QApplication keeps references to argc and argv, which is why both are fixture members. It is
    // made first and reset last, so it outlives the loops.
    app = std::make_unique<QApplication>(argc, argv);
    mainLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
    mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, ML_MAIN);
    playThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    ASSERT_EQ(playThread->Start(), 0);
    CSFMessageLoopManager::GetInstance()->SetLoop(playThread->GetLoop(), ML_PLAY);
    helperThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    ASSERT_EQ(helperThread->Start(), 0);
    CSFMessageLoopManager::GetInstance()->SetLoop(helperThread->GetLoop(), ML_HELPER);
    owner = std::make_shared<FakeOwner>();
    SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int type) {
        boxes.emplace_back(text);
        return type == 1 ? answer : 1;
    });
    SetNotifyHook([this](const wchar_t* text, bool) { notes.emplace_back(text); });
}

void DiskFixture::MakeManager() { manager = CDownloadManager::Create(owner); }

void DiskFixture::TearDown()
{
    // Both hooks capture this fixture, so they are cleared before its members go.
    SetMsgBoxHook({});
    SetNotifyHook({});
    // The manager goes on ML_PLAY, after its last task there.
    if (manager) {
        std::shared_ptr<CDownloadManager> last = std::move(manager);
        RunOnPlay([&last] { last.reset(); });
    }
    for (auto* t : {&playThread, &helperThread}) {
        // A fatal failure in SetUp still leads here, so a thread may be missing.
        if (*t) {
            (*t)->Stop();
            EXPECT_TRUE((*t)->Join(180000));
        }
    }
    CSFMessageLoopManager::GetInstance()->Shutdown();
    playThread.reset();
    helperThread.reset();
    mainLoop.reset();
    owner.reset();
    app.reset();
}

bool DiskFixture::PumpUntil(const std::function<bool()>& pred)
{
    return looppump::PumpUntil(pred, kPumpSeconds);
}

void DiskFixture::RunOnPlay(const std::function<void()>& call)
{
    // Callers capture locals by reference, so the wait must last until the call has returned.
    looppump::RunOnLoop(ML_PLAY, call, "RunOnPlay", kPumpSeconds);
}

void DiskFixture::Drain()
{
    // A reply on ML_MAIN may post to ML_PLAY again; three rounds follow such a chain through both
    // loops three times.
    for (int round = 0; round < 3; ++round) {
        RunOnPlay([] {});
        looppump::DrainMain(kPumpSeconds);
    }
}

void DiskFixture::DrainHelper()
{
    looppump::RunOnLoop(ML_HELPER, [] {}, "DrainHelper", kPumpSeconds);
    Drain();
}

void DiskFixture::UseDiskFolders(const std::vector<std::string>& folders)
{
    UseRecorderDisks(folders, mediagen::TempDir());
}

void DiskFixture::WaitQueueEnd(int resetsBefore)
{
    // Counting up from resetsBefore keeps the reset of an earlier queue from ending this wait.
    PumpUntil([&] { return owner->resets > resetsBefore; });
    Drain();
}

// Makes just the last folder of the path, so its parent must exist.
void MakeEmptyDisk(const std::string& folder, const std::string& diskName, int type, int layout)
{
    ::mkdir(folder.c_str(), 0755);
    mediagen::WriteFile(folder + "/RECDISK.INI", "name=" + diskName + "\ntype=" + std::to_string(type) +
                                                     "\nlayout=" + std::to_string(layout) + "\npartitions=part0\n");
}

void Place(const std::string& diskFolder, const std::string& programPath, size_t bytes)
{
    std::string dir = diskFolder;
    size_t from = 1;
    // For "/mnt/Disk_101/1.jpg" the slashes at 4 and 13 make "/mnt" and then "/mnt/Disk_101". An
    // existing folder just makes mkdir fail, which does no harm.
    for (;;) {
        const size_t slash = programPath.find('/', from);
        if (slash == std::string::npos)
            break;
        dir = diskFolder + programPath.substr(0, slash);
        ::mkdir(dir.c_str(), 0755);
        from = slash + 1;
    }
    mediagen::WriteFile(diskFolder + programPath, std::vector<uint8_t>(bytes, 0));
}

tagListRecordInfo RecordOf(const std::string& programPath, int channel, int type)
{
    tagListRecordInfo r;
    r.nChannel = channel;
    r.nRecordType = type;
    r.strPath = W(programPath);
    // The span is fixed at two seconds, whatever times programPath names.
    r.stStart = SF_SOFT_BASE::CSFDateTime(2024, 5, 1, 12, 0, 0);
    r.stEnd = SF_SOFT_BASE::CSFDateTime(2024, 5, 1, 12, 0, 2);
    return r;
}

}  // namespace dltest
