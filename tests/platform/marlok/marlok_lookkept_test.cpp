// The look past the zeros a recorder stored after its records is work kept
// for the file: closed in the middle of that look, the file opened again
// goes on where the look was (its bytes read once in all), while a file
// changed since (its size or time) is looked at afresh. The zeros are read
// as a card's file system holds them (as data).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "marlok/marlok.h"
#include "storedzeros.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// The bytes read of a file past `from` while it lives; a waiter is told
// when they reach a mark, and the read that passes it is held until the
// test lets it go (Release), so that the reads stand where the test saw
// them, however slow the test's thread is.
class TailReads {
public:
    explicit TailReads(uint64_t from, uint64_t holdAt = UINT64_MAX) : m_from(from), m_holdAt(holdAt)
    {
        CMarlok::SetFileReadHookForTest([this](uint64_t at, size_t size) {
            if (at + size > m_from) {
                std::unique_lock<std::mutex> lk(m_lock);
                m_bytes += at + size - std::max(at, m_from);
                m_cv.notify_all();
                if (m_bytes >= m_holdAt)
                    m_cv.wait_for(lk, std::chrono::minutes(3), [&] { return m_released; });
            }
            return 0;
        });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_released = true;
        m_cv.notify_all();
    }
    ~TailReads() { CMarlok::SetFileReadHookForTest(nullptr); }
    TailReads(const TailReads&) = delete;
    TailReads& operator=(const TailReads&) = delete;
    uint64_t Bytes()
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_bytes;
    }
    // Waits (bounded only against a hang) until the bytes read reach mark.
    bool WaitFor(uint64_t mark)
    {
        std::unique_lock<std::mutex> lk(m_lock);
        return m_cv.wait_for(lk, std::chrono::minutes(3), [&] { return m_bytes >= mark; });
    }

private:
    const uint64_t m_from;
    const uint64_t m_holdAt;
    std::mutex m_lock;
    std::condition_variable m_cv;
    uint64_t m_bytes = 0;
    bool m_released = false;
};

}  // namespace

// Closed when the index scan's look has read 384 MiB of a 1 GiB stored tail,
// then opened again to its complete index: unchanged, the second open reads
// what the first left (some 640 MiB, not the whole gigabyte); changed (its
// time set again, or 4 KiB more zeros), it reads the tail whole.
TEST(LookKept, AReopenGoesOnWhereTheLookWasUnlessTheFileChanged)
{
    DataMapUse mapOff(false);
    const std::vector<uint8_t> bytes = ReadFile(Media("h264.dav"));
    struct Case {
        const char* name;
        int change;  // 0 none, 1 the time, 2 the size
    };
    for (const Case& c : {Case{"unchanged", 0}, Case{"time set again", 1}, Case{"4 KiB more", 2}}) {
        SCOPED_TRACE(c.name);
        const std::string path = TempDir() + "/lookkept.dav";
        WriteFile(path, bytes);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() + kGiB)), 0);
        mapOff.Set(false);  // forgets what the looks found before
        const uint64_t mark = 384 * kMiB;
        uint64_t first = 0;
        {
            TailReads tail(bytes.size(), mark);
            RecordingListener l;
            CMarlok obj(&l);
            obj.SetPacingModeForTest(PacingMode::Virtual);
            ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
            ASSERT_TRUE(tail.WaitFor(mark));
            // The look goes on from the read held until the close stops it.
            tail.Release();
            obj.Close();
            first = tail.Bytes();
            ASSERT_LT(first, kGiB - 64 * kMiB) << "the look was not stopped by the close";
        }
        if (c.change == 1) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        } else if (c.change == 2) {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() + kGiB + 4096)), 0);
        }
        TailReads tail(bytes.size());
        RecordingListener l;
        CMarlok obj(&l);
        obj.SetPacingModeForTest(PacingMode::Virtual);
        ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
        ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
        obj.Close();
        const uint64_t second = tail.Bytes();
        if (c.change == 0) {
            EXPECT_LE(second, kGiB - first + 16 * kMiB) << "first " << first;
        } else {
            EXPECT_GE(second, kGiB) << "first " << first;
        }
    }
}
