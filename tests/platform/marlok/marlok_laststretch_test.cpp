// The records right before the zeros a recorder allocated ahead, behind a
// long run of zeros inside the recording, all stored as data (a card's file
// system keeps no map of holes): the last seconds of a recording are found
// whatever the run before them and the zeros after them, and so is any
// stretch of data, however short. The test files are
// sparse; the layer is told to read them as a card holds them, so the zeros
// cost no disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "marlok/davformat.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "mediagen.h"
#include "storedzeros.h"
#include "testmedia.h"
#include "zerorunlook.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB << 10;
constexpr uint64_t kGiB = kMiB << 10;

// Where the last `seconds` of a recording in the own format begin: the
// first stream description whose key frame is at most that long before the
// recording's last picture.
size_t LastSecondsAt(const std::vector<uint8_t>& bytes, int64_t seconds)
{
    std::vector<std::pair<size_t, DavRecordView>> records;
    DavRecordView r;
    for (size_t p = 0; p < bytes.size() && ParseDavRecord(bytes.data() + p, bytes.size() - p, &r) == DavParse::Ok;
         p += r.totalSize)
        records.emplace_back(p, r);
    int64_t last = 0;
    for (const auto& rec : records)
        if (IsDavVideoType(rec.second.header.type))
            last = std::max(last, rec.second.header.timeMs);
    for (size_t i = 0; i + 1 < records.size(); ++i)
        if (records[i].second.header.type == kDavStreamDesc &&
            records[i + 1].second.header.timeMs >= last - seconds * 1000)
            return records[i].first;
    return bytes.size();
}

// What the layer makes of a recording once its index scan has ended. The
// scan reads gigabytes of stored zeros: only a hang outlasts its bound on a
// loaded machine.
Seen IndexOf(const std::string& path) { return ReadWhole(path, false, 1500); }

// The index of a recording without zeros, made once per recording.
const Seen& CleanIndexOf(const std::string& media)
{
    static std::mutex lock;
    static std::map<std::string, Seen> made;
    std::lock_guard<std::mutex> lk(lock);
    auto it = made.find(media);
    if (it == made.end())
        it = made.emplace(media, IndexOf(Media(media))).first;
    return it->second;
}

// One row: a recording, the seconds of it after the run, the run of zeros,
// the zeros at the end.
using Row = std::tuple<const char*, int64_t, uint64_t, uint64_t>;

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    std::string media = std::get<0>(info.param);
    media = media.substr(0, media.find('.'));
    return media + "_last" + std::to_string(std::get<1>(info.param)) + "s_run" +
           std::to_string(std::get<2>(info.param) / kMiB) + "MiB_tail" +
           std::to_string(std::get<3>(info.param) / kMiB) + "MiB";
}

// Each row, read as a card holds it: every picture is indexed with its time,
// number and flags as in the recording without zeros, and the length is the
// whole recording's.
void ExpectEveryPicture(const Row& row)
{
    const auto& [media, last, run, tail] = row;
    const std::string plain = Media(media);
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const Seen& clean = CleanIndexOf(media);
    ASSERT_GE(clean.index.size(), 250u);
    const size_t cut = LastSecondsAt(bytes, last);
    ASSERT_GT(cut, 0u);
    ASSERT_LT(cut, bytes.size());
    SCOPED_TRACE("the last " + std::to_string(bytes.size() - cut) + " bytes after the zeros");
    const std::string path = TempDir() + "/laststretch_" + RowName({row, 0}) + ".dav";
    ASSERT_TRUE(WriteSpaced(path, bytes, cut, run, tail));
    DataMapUse storedZeros(false);
    const Seen seen = IndexOf(path);
    ::unlink(path.c_str());
    EXPECT_EQ(seen.index.size(), clean.index.size());
    EXPECT_EQ(seen.index, clean.index);
    EXPECT_EQ(seen.seconds, clean.seconds);
}

}  // namespace

// A stretch of 8 KiB of data (a few records), behind a run of zeros stored
// (8 MiB to 2 GiB past the run's start, on and off page and block bounds)
// and before 1 GiB of them: the look past the run finds it, and where it
// begins to the byte. Without it, the look finds nothing but zeros to the
// end, having read them once in blocks: a read call per block, as a card
// reads them whole at its speed.
TEST(FineLook, FindsAShortStretchWhereverItLiesAndReadsTheZerosOnceInBlocks)
{
    constexpr uint64_t kLength = 8 * kKiB;
    constexpr uint64_t kTail = kGiB;
    const std::string path = TempDir() + "/finelook.bin";
    DataMapUse storedZeros(false);
    for (const uint64_t at : {8 * kMiB + 12345, 300 * kMiB + 4097, kGiB + CZeroRunLook::kFineBlock - 1,
                              2 * kGiB - 3 * CZeroRunLook::kPage + 777}) {
        for (const bool stretch : {true, false}) {
            SCOPED_TRACE(std::to_string(kLength) + " bytes at " + std::to_string(at) + (stretch ? "" : ": none"));
            WriteFile(path, {});
            const int out = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(out, 0);
            const std::vector<uint8_t> data(kLength, 0xA5);
            const bool written = (!stretch || ::pwrite(out, data.data(), data.size(), static_cast<off_t>(at)) ==
                                                  static_cast<ssize_t>(data.size())) &&
                                 ::ftruncate(out, static_cast<off_t>(at + kLength + kTail)) == 0;
            ::close(out);
            ASSERT_TRUE(written);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            CZeroRunLook look;
            uint64_t dataAt = 0;
            const uint64_t readsBefore = CMarlok::FileReadsForTest();
            const uint64_t bytesBefore = mediagen::BytesRead();
            const CZeroRunLook::Result r = look.Look(fd, 0, CZeroRunLook::kRunBytes, {}, &dataAt);
            const uint64_t reads = CMarlok::FileReadsForTest() - readsBefore;
            const uint64_t bytes = mediagen::BytesRead() - bytesBefore;
            ::close(fd);
            const uint64_t size = at + kLength + kTail;
            if (stretch) {
                EXPECT_EQ(r, CZeroRunLook::Result::Data);
                EXPECT_EQ(dataAt, at);
                EXPECT_LE(bytes, at + CZeroRunLook::kFineBlock);
            } else {
                EXPECT_EQ(r, CZeroRunLook::Result::None);
                EXPECT_LE(reads, size / CZeroRunLook::kFineBlock + 8);
                EXPECT_LE(bytes, size);
            }
        }
    }
    ::unlink(path.c_str());
}

// The last 2, 4 and 10 s of a 20 s recording behind a run of zeros stored
// inside it (256 MiB to 1025 MiB: runs that end on and off a round distance)
// before 64 MiB and 256 MiB of zeros stored at its end; and the last 2 s of
// the sparsest stream a recorder writes (160x120, some 36 KB).
class StoredZeroRuns : public ::testing::TestWithParam<Row> {};

TEST_P(StoredZeroRuns, EveryPictureOfTheLastSecondsIsSeenAndCountsInTheLength) { ExpectEveryPicture(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Recording, StoredZeroRuns,
                         ::testing::Combine(::testing::Values("h264_20s.dav"), ::testing::Values(2, 4, 10),
                                            ::testing::Values(256 * kMiB, kGiB, 1025 * kMiB),
                                            ::testing::Values(64 * kMiB, 256 * kMiB)),
                         RowName);
INSTANTIATE_TEST_SUITE_P(SparseStream, StoredZeroRuns,
                         ::testing::Combine(::testing::Values("groupA.dav"), ::testing::Values(2),
                                            ::testing::Values(256 * kMiB, 1025 * kMiB),
                                            ::testing::Values(64 * kMiB, 256 * kMiB)),
                         RowName);

// The same behind 4 GiB of zeros stored, and before 1 GiB of them.
class StoredZeroRunsLong : public ::testing::TestWithParam<Row> {};

TEST_P(StoredZeroRunsLong, EveryPictureOfTheLastSecondsIsSeenAndCountsInTheLength)
{
    ExpectEveryPicture(GetParam());
}

INSTANTIATE_TEST_SUITE_P(LongRun, StoredZeroRunsLong,
                         ::testing::Combine(::testing::Values("h264_20s.dav"), ::testing::Values(2, 4, 10),
                                            ::testing::Values(4 * kGiB),
                                            ::testing::Values(64 * kMiB, 256 * kMiB, kGiB)),
                         RowName);
INSTANTIATE_TEST_SUITE_P(LongTail, StoredZeroRunsLong,
                         ::testing::Combine(::testing::Values("h264_20s.dav"), ::testing::Values(2, 4, 10),
                                            ::testing::Values(256 * kMiB, kGiB, 1025 * kMiB), ::testing::Values(kGiB)),
                         RowName);
INSTANTIATE_TEST_SUITE_P(SparseStream, StoredZeroRunsLong,
                         ::testing::Combine(::testing::Values("groupA.dav"), ::testing::Values(2),
                                            ::testing::Values(4 * kGiB), ::testing::Values(kGiB)),
                         RowName);
