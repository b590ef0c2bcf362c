// A card pulled while a recording on it is open: from the moment every read
// of it fails (EIO or ENODEV), the index scan, play's reader and the look
// past the zeros its recorder stored ahead stop within a few reads each;
// play ends with its end event and says the card cannot be read; a step
// asked then fails at once. The zeros are read as a card's file system
// holds them (as data).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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

// A copy of the 10 s recording followed by a gigabyte of zeros (a hole,
// read as stored zeros with the data map off); its records' size in *records.
std::string WithStoredTail(const std::string& name, uint64_t* records)
{
    const std::vector<uint8_t> bytes = ReadFile(Media("h264.dav"));
    const std::string path = TempDir() + "/" + name;
    WriteFile(path, bytes);
    *records = bytes.size();
    return ::truncate(path.c_str(), static_cast<off_t>(bytes.size() + kGiB)) == 0 ? path : std::string();
}

// The card is pulled at the first read past `at` (the look's, well into the
// zeros): that read and every one after it fail with err, and are counted.
class PulledAt {
public:
    PulledAt(uint64_t at, int err)
    {
        CMarlok::SetFileReadHookForTest([this, at, err](uint64_t from, size_t) {
            if (from >= at)
                m_pulled.store(true);
            if (!m_pulled.load())
                return 0;
            m_failed.fetch_add(1);
            return err;
        });
    }
    ~PulledAt() { CMarlok::SetFileReadHookForTest(nullptr); }
    PulledAt(const PulledAt&) = delete;
    PulledAt& operator=(const PulledAt&) = delete;
    bool Pulled() const { return m_pulled.load(); }
    uint64_t Failed() const { return m_failed.load(); }

private:
    std::atomic<bool> m_pulled{false};
    std::atomic<uint64_t> m_failed{0};
};

// More than the readers of one open (the scan, play's, the look) need to
// find a card gone; far less than a block of pages read one by one.
constexpr uint64_t kFewReads = 24;

}  // namespace

// Pulled while play reads the zeros after the records (the index scan's look
// past them runs): every reader stops, play ends with its end event, and the
// card is said to be unreadable, not the recording damaged.
TEST(PulledCard, ReadersStopAndPlayEndsSayingTheCardCannotBeRead)
{
    DataMapUse mapOff(false);
    for (const int err : {EIO, ENODEV}) {
        SCOPED_TRACE(err == EIO ? "EIO" : "ENODEV");
        uint64_t records = 0;
        const std::string path = WithStoredTail("pulled.dav", &records);
        ASSERT_FALSE(path.empty());
        mapOff.Set(false);  // forgets what the looks found before
        const PulledAt pulled(records + 8 * kMiB, err);
        RecordingListener l;
        CMarlok obj(&l);
        obj.SetPacingModeForTest(PacingMode::Virtual);
        ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
        ASSERT_EQ(obj.Play(nullptr), 1);
        ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0 && l.fileEnds > 0; }));
        EXPECT_TRUE(pulled.Pulled());
        EXPECT_LE(pulled.Failed(), kFewReads);
        EXPECT_EQ(obj.GetLastErrorEx(), kErrUnreadable);
        obj.Close();
        EXPECT_LE(pulled.Failed(), kFewReads);
    }
}

// Pulled while play stands paused: a step asked then fails at once saying
// the card cannot be read (not that the recording ended or is damaged, nor
// after its wait's bound), and the end event follows.
TEST(PulledCard, AStepFailsAtOnceAndPlayEnds)
{
    DataMapUse mapOff(false);
    uint64_t records = 0;
    const std::string path = WithStoredTail("pulled_step.dav", &records);
    ASSERT_FALSE(path.empty());
    mapOff.Set(false);
    const PulledAt pulled(records + 8 * kMiB, EIO);
    RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    ASSERT_EQ(obj.Pause(), 1);
    // The index scan's look past the zeros meets the pulled card.
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    ASSERT_TRUE(pulled.Pulled());
    EXPECT_EQ(obj.StepForward(), 0);
    EXPECT_EQ(obj.GetLastErrorEx(), kErrUnreadable);
    EXPECT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
    EXPECT_EQ(obj.GetLastErrorEx(), kErrUnreadable);
    EXPECT_LE(pulled.Failed(), kFewReads);
}
