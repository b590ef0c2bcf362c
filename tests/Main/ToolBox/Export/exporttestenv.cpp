#include "exporttestenv.h"

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "base/sfthread.h"
#include "services/servicehooks.h"

#include <algorithm>
#include <cstring>
#include <thread>

using namespace TessaroBase;

namespace exporttest {

namespace {

// A handle holds a path and its own position, never the bytes, so each read sees what other
// handles have stored since. The owner is a raw pointer and must outlive the handle.
class MemoryFile : public IExportFile {
public:
    MemoryFile(MemoryFiles* owner, std::string path, bool writable)
        : m_owner(owner), m_path(std::move(path)), m_writable(writable)
    {}

    // Returns -1 once the path has been removed, and 0 at the end of the file. With 10 bytes
    // stored and the position at 8, a read of 4 gives 2, and the next gives 0.
    int64_t Read(void* buffer, size_t n) override
    {
        std::lock_guard<std::mutex> l(m_owner->m);
        const auto it = m_owner->files.find(m_path);
        if (it == m_owner->files.end())
            return -1;
        const size_t size = it->second.size();
        // Seek accepts positions past the end, so this test must come first: the unsigned size -
        // m_pos would otherwise wrap to a huge count.
        const size_t take = m_pos >= size ? 0 : std::min(n, size - m_pos);
        if (take)
            std::memcpy(buffer, it->second.data() + m_pos, take);
        m_pos += take;
        return static_cast<int64_t>(take);
    }

    int64_t Write(const void* buffer, size_t n) override
    {
        if (!m_writable)
            return -1;
        size_t allowed = n;
        // The limit is measured by position in this file. With failWritesAfter 10 and the position
        // at 8, a write of 5 stores 2 and returns 2; the next one returns 0, not -1.
        if (m_owner->failWritesAfter >= 0) {
            const size_t limit = static_cast<size_t>(m_owner->failWritesAfter);
            allowed = m_pos >= limit ? 0 : std::min(n, limit - m_pos);
        }
        // Store locks the mutex itself and the mutex is not recursive, so Write must not hold it
        // here. A write cut down to nothing still goes through and is recorded with size 0.
        m_owner->Store(m_path, static_cast<const uint8_t*>(buffer), allowed, m_pos);
        m_pos += allowed;
        // Gets the requested size, not the stored one. No lock is held, so the callback may use
        // the file system.
        if (m_owner->onWrite)
            m_owner->onWrite(n);
        return static_cast<int64_t>(allowed);
    }

    bool Seek(int64_t offset) override
    {
        if (offset < 0)
            return false;
        m_pos = static_cast<size_t>(offset);
        return true;
    }
    bool GetPosition(int64_t* position) override
    {
        *position = static_cast<int64_t>(m_pos);
        return true;
    }
    bool Close() override { return true; }

private:
    MemoryFiles* m_owner;
    std::string m_path;
    bool m_writable;
    size_t m_pos = 0;
};

}  // namespace

std::unique_ptr<IExportFile> MemoryFiles::OpenRead(const std::string& path)
{
    std::lock_guard<std::mutex> l(m);
    if (!files.count(path))
        return nullptr;
    return std::make_unique<MemoryFile>(this, path, false);
}

std::unique_ptr<IExportFile> MemoryFiles::CreateNew(const std::string& path)
{
    std::lock_guard<std::mutex> l(m);
    if (files.count(path))
        return nullptr;
    // Adds the empty entry at once, so the path exists before the first write and a second
    // CreateNew for it fails.
    files[path];
    return std::make_unique<MemoryFile>(this, path, true);
}

bool MemoryFiles::Exists(const std::string& path)
{
    std::lock_guard<std::mutex> l(m);
    return files.count(path) > 0;
}

bool MemoryFiles::Remove(const std::string& path)
{
    std::lock_guard<std::mutex> l(m);
    return files.erase(path) > 0;
}

bool MemoryFiles::FreeSpace(const std::string&, uint64_t* bytes)
{
    std::lock_guard<std::mutex> l(m);
    if (!freeSpace)
        return false;
    *bytes = *freeSpace;
    return true;
}

void MemoryFiles::Put(const std::string& path, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> l(m);
    files[path] = std::move(bytes);
}

// Hands out a copy, so a test can look at the bytes without the lock while workers go on writing.
std::optional<std::vector<uint8_t>> MemoryFiles::Get(const std::string& path)
{
    std::lock_guard<std::mutex> l(m);
    const auto it = files.find(path);
    if (it == files.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> MemoryFiles::Names()
{
    std::lock_guard<std::mutex> l(m);
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.first);
    return out;
}

std::vector<size_t> MemoryFiles::Writes()
{
    std::lock_guard<std::mutex> l(m);
    return writes;
}

// Grows the file to fit and never shortens it. A write of 2 bytes at 6 into a 4-byte file makes it
// 8 long, with zeros at 4 and 5. A path not in the map is created.
void MemoryFiles::Store(const std::string& path, const uint8_t* data, size_t n, size_t at)
{
    std::lock_guard<std::mutex> l(m);
    writes.push_back(n);
    std::vector<uint8_t>& f = files[path];
    if (f.size() < at + n)
        f.resize(at + n);
    if (n)
        std::memcpy(f.data() + at, data, n);
}

// ---- converter ----

int FakeConverter::OpenStream(unsigned, const char* pw)
{
    // A null password and an empty one both leave password empty; this flag tells them apart.
    passwordNull = pw == nullptr;
    password = pw ? pw : "";
    // Rewinds the script, so pictures and splits are raised again for the new stream. The records
    // in inputs and taken go on growing.
    takenBytes = 0;
    nextPicture = 0;
    nextSplit = 0;
    return 1;
}

int FakeConverter::InputData(const unsigned char* data, unsigned size)
{
    // Recorded before the refusal check, so a block refused once and offered again appears twice
    // here but once in taken.
    inputs.push_back(size);
    if (refuse > 0) {
        --refuse;
        return 0;
    }
    taken.emplace_back(data, data + size);
    takenBytes += size;
    // One block can pass several marks, hence the loop. The time is set before the callback, so a
    // listener asking for the played time gets that of its own picture.
    while (!decodeBehind && display && nextPicture < pictures.size() &&
           pictures[nextPicture].afterBytes <= takenBytes) {
        now = pictures[nextPicture++].time;
        static char frame[16];
        if (snap)
            snap->OnSnapshot(frame, sizeof(frame), 4, 2, 0, 3);
    }
    while (aviOn && nextSplit < splitAt.size() && splitAt[nextSplit] <= takenBytes) {
        ++nextSplit;
        // Starts at -1, so a listener that gives no answer shows up in splitAnswers. Only the
        // answer 1 opens the next file.
        int split = -1;
        char next[MARLOK::kAviNameSize] = {};
        if (avi)
            avi->OnAVIConvertEvent(MARLOK::kAviEventSplit, &split, next);
        splitAnswers.push_back(split);
        if (split == 1) {
            aviTargets.push_back(next);
            files->Put(next, {});
        }
    }
    if (aviOn && failOutputAt >= 0 && takenBytes >= failOutputAt) {
        // Cleared first, so the failure is raised once per started conversion. The targets are
        // removed before the event, so the listener finds them already gone.
        aviOn = false;
        for (const std::string& t : aviTargets)
            files->Remove(t);
        int split = 0;
        if (avi)
            avi->OnAVIConvertEvent(MARLOK::kAviEventFailed, &split, nullptr);
    }
    return 1;
}

// With three pictures due, successive polls return 2, 1 and 0. Pictures whose byte mark is not
// reached stay in the count, so it does not fall to 0 before enough input has come.
int FakeConverter::GetBufferValue(int)
{
    if (!decodeBehind)
        return 0;
    // One picture decoded at each look at the buffer; the count still to come.
    if (display && nextPicture < pictures.size() && pictures[nextPicture].afterBytes <= takenBytes) {
        now = pictures[nextPicture++].time;
        static char frame[16];
        if (snap)
            snap->OnSnapshot(frame, sizeof(frame), 4, 2, 0, 3);
    }
    return display ? static_cast<int>(pictures.size() - nextPicture) : 0;
}

int FakeConverter::StartAVIConvert(const char* target)
{
    if (files->Exists(target))
        return 0;
    files->Put(target, {});
    aviTargets.push_back(target);
    aviOn = true;
    return 1;
}

int FakeConverter::StopAVIConvert()
{
    // Answers 0 when nothing is running, which includes the time after a failure event.
    const bool was = aviOn;
    aviOn = false;
    return was ? 1 : 0;
}

int FakeConverter::EnableDisplayCallBack(int on)
{
    display = on != 0;
    return 1;
}

int FakeConverter::GetPlayedAbsoluteTime(MARLOK::__DATETIME_INFO* out)
{
    *out = now;
    return 1;
}

int FakeConverter::ConvertToBmpFile(char*, long, long, long, long, const char* name)
{
    if (failPictures)
        return 0;
    files->Put(name, {'B', 'M'});
    return 1;
}

int FakeConverter::ConvertToJpegFile(char*, long, long, long, int, const char* name)
{
    if (failPictures)
        return 0;
    // Runs before the file exists, and not at all for a picture that is set to fail.
    if (onPicture)
        onPicture();
    files->Put(name, {0xFF, 0xD8});
    return 1;
}

// ---- dialog, downloader ----

void FakeCutDlg::SetmapExportPath(const ExportPathMap& paths)
{
    calls.push_back("map");
    mapKeys.clear();
    for (const auto& p : paths)
        mapKeys.push_back(p.first);
}

void FakeDownloader::DoPlayedRecordCut(const ExportPathMap& paths, int type, uint32_t, uint32_t)
{
    jobs.push_back(paths);
    types.push_back(type);
}

// ---- loops ----

void LoopsTest::SetUp()
{
    pmtest::LoopsFixture::SetUp();
    // A failed ASSERT leaves SetUp early but TearDown still runs, which is why it tests both
    // thread pointers.
    exportThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    ASSERT_EQ(exportThread->Start(), 0);
    CSFMessageLoopManager::GetInstance()->SetLoop(exportThread->GetLoop(), ML_EXPORT);
    helperThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    ASSERT_EQ(helperThread->Start(), 0);
    CSFMessageLoopManager::GetInstance()->SetLoop(helperThread->GetLoop(), ML_HELPER);
}

void LoopsTest::TearDown()
{
    // The capturing hooks hold this fixture's address, so they go before anything else is taken
    // down.
    SetNotifyHook(nullptr);
    SetMsgBoxHook(nullptr);
    if (exportThread) {
        exportThread->Stop();
        EXPECT_TRUE(exportThread->Join(180000));
    }
    if (helperThread) {
        helperThread->Stop();
        EXPECT_TRUE(helperThread->Join(180000));
        CSFMessageLoopManager::GetInstance()->RemoveLoop(ML_HELPER);
    }
    pmtest::LoopsFixture::TearDown();
    exportThread.reset();
    helperThread.reset();
}

void LoopsTest::RunOn(int32_t loop, const std::function<void()>& call)
{
    if (loop == ML_PLAY) {
        RunOnPlay(call);
        return;
    }
    // The task shares ownership of the flag, so one that runs after this call has returned still
    // writes to live memory.
    auto done = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(SF_POST_TASK(loop, MakePlainTask([call, done] {
                                 call();
                                 done->store(true);
                             }),
                             "test", "RunOn"));
    PumpUntil([&] { return done->load(); });
}

void LoopsTest::Settle()
{
    // Play goes first, so whatever its tasks post to ML_EXPORT is queued ahead of the second
    // marker. The main loop comes last to receive the results of both.
    RunOn(ML_PLAY, [] {});
    RunOn(ML_EXPORT, [] {});
    Drain();
}

void LoopsTest::CaptureMessages()
{
    SetNotifyHook([this](const wchar_t* text, bool) { messages.push_back(text); });
    SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
        messages.push_back(text);
        return 1;
    });
}

// The same seed gives the same bytes, and a shorter pattern is the start of a longer one. Bits 16
// to 23 are taken because the low bits of such a generator repeat after a short period.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

MARLOK::__DATETIME_INFO At(int h, int m, int s)
{
    MARLOK::__DATETIME_INFO t{};
    t.year = 2024;
    t.month = 3;
    t.day = 1;
    t.hour = h;
    t.minute = m;
    t.second = s;
    return t;
}

}  // namespace exporttest
