// Recorder files hold gigabytes of zeros after their records (the space a
// recorder allocates ahead): the records end where the zeros begin, and play
// and the index end there without reading on. Zeros inside a recording are
// read over; scans over them, the readers' own, the index scan's and the
// decoding thread's, end within a block when the reader is told to stop, and
// a close ends them: it returns while they are far short of the file's end.
// The zeros are holes of sparse files.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "demuxer.h"
#include "marlok/davformat.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "mediagen.h"
#include "storedzeros.h"
#include "testmedia.h"
#include "zerorunlook.h"

using namespace MARLOK;
using namespace marloktest;
using mediagen::BytesRead;

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
// Far more than the scans can read before the tests stop them, on a quick
// machine too; a scan to its end takes many seconds.
constexpr uint64_t kStretch = 64 * kGiB;

// A copy of a recording followed by a hole of zeros bytes.
std::string WithZerosAfter(const std::string& source, const std::string& name, uint64_t zeros) {
  const std::vector<uint8_t> bytes = ReadFile(source);
  const std::string path = TempDir() + "/" + name;
  WriteFile(path, bytes);
  return ::truncate(path.c_str(), static_cast<off_t>(bytes.size() + zeros)) == 0 ? path : std::string();
}

// Two copies of a recording with a hole of zeros bytes between them and one
// of tailZeros after them: zeros inside a recording, records after them.
std::string WithZerosBetween(const std::string& source, const std::string& name, uint64_t zeros,
                             uint64_t tailZeros = 0) {
  const std::vector<uint8_t> bytes = ReadFile(source);
  const std::string path = TempDir() + "/" + name;
  WriteFile(path, bytes);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  const uint64_t second = bytes.size() + zeros;
  const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(second)) ==
                      static_cast<ssize_t>(bytes.size()) &&
                  ::ftruncate(fd, static_cast<off_t>(second + bytes.size() + tailZeros)) == 0;
  ::close(fd);
  return ok ? path : std::string();
}

struct ReadPacket {
  PacketKind kind;
  int64_t timeMs;
  bool key;
  uint64_t offset;
  int size;
  bool operator==(const ReadPacket& o) const {
    return kind == o.kind && timeMs == o.timeMs && key == o.key && offset == o.offset && size == o.size;
  }
};

// Every packet of a reader until it reports anything but a packet; a
// stopped read is read again.
std::vector<ReadPacket> ReadAll(CDemuxer* d, int* stops) {
  std::vector<ReadPacket> out;
  for (;;) {
    DemuxPacket p;
    const int r = d->Read(&p);
    if (r == kReadStopped) {
      ++*stops;
      continue;
    }
    if (r <= 0) return out;
    out.push_back(ReadPacket{p.kind, p.timeMs, p.key, p.offset, p.pkt->size});
    FreePacket(&p);
  }
}

}  // namespace

namespace {

// Whether a look over a hole of a sparse file asks the file system's data
// map: with it, the look reads next to nothing of the hole's gigabyte.
bool DataMapAsked() {
  const std::string path = TempDir() + "/map_probe.bin";
  const std::vector<uint8_t> data(4096, 1);
  WriteFile(path, data);
  const int out = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const bool written = out >= 0 && ::pwrite(out, data.data(), data.size(), static_cast<off_t>(kGiB)) == 4096;
  if (out >= 0) ::close(out);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!written || fd < 0) {
    ADD_FAILURE() << "no probe file";
    if (fd >= 0) ::close(fd);
    return false;
  }
  CZeroRunLook look;
  uint64_t at = 0;
  const uint64_t before = BytesRead();
  look.Look(fd, data.size(), data.size(), {}, &at);
  const uint64_t read = BytesRead() - before;
  ::close(fd);
  ::unlink(path.c_str());
  EXPECT_EQ(at, kGiB);
  return read < (uint64_t{1} << 20);
}

}  // namespace

// A test that switches the data map off and ends early on a failed
// assertion leaves it on for the tests after it.
TEST(StopScan, AnAssertionThatEndsATestEarlyLeavesTheDataMapOn) {
  ASSERT_TRUE(DataMapAsked());
  EXPECT_FATAL_FAILURE(
      {
        const DataMapUse off(false);
        ASSERT_TRUE(false) << "a failed assertion with the map off";
      },
      "a failed assertion with the map off");
  EXPECT_TRUE(DataMapAsked());
}

// A stop asked in the middle of a scan over zeros inside a recording (the
// file's tail holds records, so the zeros do not end it) ends the read at
// that block, for the own format and for a container libavformat reads
// (whose search for the next start code scans the zeros too; it gives its
// last packet only once it finds the next one or the end). The zeros are
// read as a card's file system holds them, as data (a hole is passed).
TEST(StopScan, AReadOverZerosEndsAtTheBlockItIsStoppedAt) {
  const DataMapUse mapOff(false);
  for (const char* name : {"h264.dav", "mpeg.ps"}) {
    SCOPED_TRACE(name);
    const std::string plain = Media(name);
    ASSERT_FALSE(plain.empty());
    const std::string padded = WithZerosBetween(plain, std::string("zeros_") + name, kStretch);
    ASSERT_FALSE(padded.empty());
    int err = 0;
    size_t packets = 0;
    {
      std::unique_ptr<CDemuxer> d = CDemuxer::Open(plain, &err);
      ASSERT_TRUE(d) << err;
      int stops = 0;
      packets = ReadAll(d.get(), &stops).size();
      ASSERT_GE(packets, 250u);
    }
    std::unique_ptr<CDemuxer> d = CDemuxer::Open(padded, &err);
    ASSERT_TRUE(d) << err;
    size_t checks = 0, stopAfter = SIZE_MAX;
    d->SetStopCheck([&] { return ++checks > stopAfter; });
    for (size_t i = 0; i + 1 < packets; ++i) {
      DemuxPacket p;
      ASSERT_EQ(d->Read(&p), 1) << i;
      FreePacket(&p);
    }
    // One packet is left before the zeros. Three more blocks, then stop.
    stopAfter = checks + 3;
    const uint64_t before = BytesRead();
    int r;
    size_t more = 0;
    DemuxPacket p;
    while ((r = d->Read(&p)) == 1) {
      FreePacket(&p);
      ++more;
    }
    EXPECT_EQ(r, kReadStopped);
    EXPECT_LE(more, 1u);
    EXPECT_LT(BytesRead() - before, uint64_t{64} << 20);
    EXPECT_GT(checks, stopAfter);
  }
}

// A read stopped anywhere, also inside a record, while it reads ahead for
// the times of the records after a picture, or while it looks past the
// zeros at the end of a recorder file (read as stored zeros: a look of
// thousands of reads), goes on where it stopped: the packets read with a
// stop at every other block are those read without.
TEST(StopScan, StoppedReadsOfTheOwnFormatGoOnWhereTheyStopped) {
  const std::string tailed = WithZerosAfter(Media("h264.dav"), "stopped_tail.dav", 16 * kGiB);
  ASSERT_FALSE(tailed.empty());
  DataMapUse mapOff(false);
  for (const std::string& path : {Media("h264.dav"), Media("alaw.dav"), tailed}) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(path.empty());
    int err = 0, stops = 0;
    std::unique_ptr<CDemuxer> whole = CDemuxer::Open(path, &err);
    ASSERT_TRUE(whole) << err;
    const std::vector<ReadPacket> expected = ReadAll(whole.get(), &stops);
    ASSERT_EQ(stops, 0);

    mapOff.Set(false);  // what the first reader's look found is forgotten
    std::unique_ptr<CDemuxer> d = CDemuxer::Open(path, &err);
    ASSERT_TRUE(d) << err;
    size_t checks = 0;
    d->SetStopCheck([&] { return ++checks % 2 == 1; });
    EXPECT_EQ(ReadAll(d.get(), &stops), expected);
    EXPECT_GE(stops, 2);
  }
}

// Played to the end of the records before a hole inside the recording, the
// decoding thread reads on into the zeros for the next record (the decoder
// holds its last pictures until it is told the data ended), and the index
// scan reads the whole file. A close returns while both are far short of
// the records after the zeros: the bytes read by then are a small part of
// the zeros, and neither the end of the data nor the end of the index was
// reached. The zeros are read as a card's file system holds them, as data
// (a hole is passed).
TEST(StopScan, CloseEndsTheScansOfARecordingWithZerosInside) {
  const std::string plain = Media("h264.dav");
  ASSERT_FALSE(plain.empty());
  const std::string padded = WithZerosBetween(plain, "play.dav", kStretch);
  ASSERT_FALSE(padded.empty());
  const DataMapUse mapOff(false);
  RecordingListener l;
  const uint64_t before = BytesRead();
  {
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    obj.SetDecoderThreadsForTest(1);  // pictures held back for reordering only
    ASSERT_EQ(obj.Open(padded.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    ASSERT_EQ(obj.Play(nullptr), 1);
    ASSERT_TRUE(l.WaitFor([&] { return l.frames.size() >= 240; }));
    EXPECT_EQ(obj.Close(), 1);
  }
  EXPECT_LT(BytesRead() - before, kStretch / 2);
  std::lock_guard<std::mutex> lk(l.m);
  EXPECT_EQ(l.fileEnds, 0);
  EXPECT_EQ(l.refFinished, -1);
}

// A recorder file ends where its zeros begin: played to its end, the
// recording reports its end once its last picture is shown, and its index
// is complete, while only a few blocks of the zeros after it have been read
// (a read to the file's end takes many seconds). The last picture is the one
// the recording alone ends on. An MPEG-TS followed by zeros is not taken for
// something else.
TEST(StopScan, PlayEndsAtTheZerosAfterTheLastRecord) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  // Plays a file to its end; the frame number of the last picture shown.
  auto lastShown = [](const std::string& path, uint64_t* bytesRead) {
    RecordingListener l;
    const uint64_t before = BytesRead();
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    if (obj.Open(path.c_str(), nullptr) != 1) {
      ADD_FAILURE() << "open: " << obj.GetLastErrorEx();
      return -1;
    }
    EXPECT_EQ(obj.Play(nullptr), 1);
    EXPECT_TRUE(l.WaitFor([&] { return l.fileEnds > 0 && l.refFinished >= 0; }));
    *bytesRead = BytesRead() - before;
    std::lock_guard<std::mutex> lk(l.m);
    EXPECT_EQ(l.refFinished, 1);
    return l.frames.empty() ? -1 : l.frames.back().frameNumber;
  };
  for (const char* name : {"h264.dav", "h264.avi", "h264.ts"}) {
    const std::string plain = Media(name);
    ASSERT_FALSE(plain.empty());
    uint64_t read = 0;
    const int last = lastShown(plain, &read);
    ASSERT_GE(last, 240) << name;
    for (const uint64_t zeros : {kMiB, 16 * kMiB, 16 * kGiB}) {
      SCOPED_TRACE(std::string(name) + " + " + std::to_string(zeros >> 20) + " MiB");
      const std::string padded = WithZerosAfter(plain, std::string("tail_") + name, zeros);
      ASSERT_FALSE(padded.empty());
      EXPECT_EQ(lastShown(padded, &read), last);
      EXPECT_LT(read, 64 * kMiB);
    }
  }
  // A recording of one key-frame group: the open, which looks for the first
  // two groups, does not read on into the zeros either.
  const std::vector<uint8_t> bytes = ReadFile(Media("h264.dav"));
  size_t end = 0;
  for (int descs = 0; end < bytes.size();) {
    DavRecordView rec;
    ASSERT_EQ(ParseDavRecord(bytes.data() + end, bytes.size() - end, &rec), DavParse::Ok);
    if (rec.header.type == kDavStreamDesc && ++descs == 2) break;
    end += rec.totalSize;
  }
  ASSERT_LT(end, bytes.size());
  const std::string group = TempDir() + "/one_group.dav";
  WriteFile(group, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end)));
  uint64_t read = 0;
  const int last = lastShown(group, &read);
  ASSERT_GT(last, 0);
  const std::string padded = WithZerosAfter(group, "one_group_tail.dav", 16 * kGiB);
  ASSERT_FALSE(padded.empty());
  EXPECT_EQ(lastShown(padded, &read), last);
  EXPECT_LT(read, 64 * kMiB);
}

// Zeros shorter than a block inside a recording, and zeros of any length
// before records in the file's tail, are damage inside it: the records
// after them are read.
TEST(StopScan, ZerosInsideARecordingAreReadOver) {
  constexpr uint64_t kKiB = 1024;
  struct Case {
    uint64_t zeros, tailZeros;
  };
  for (const char* name : {"h264.dav", "h264.ts"}) {
    const std::string plain = Media(name);
    ASSERT_FALSE(plain.empty());
    int err = 0, stops = 0;
    std::unique_ptr<CDemuxer> one = CDemuxer::Open(plain, &err);
    ASSERT_TRUE(one) << err;
    const size_t packets = ReadAll(one.get(), &stops).size();
    for (const Case& c : {Case{100 * kKiB, 16 * 1024 * kKiB}, Case{16 * 1024 * kKiB, 0}}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(c.zeros / kKiB) + " KiB inside, " +
                   std::to_string(c.tailZeros / kKiB) + " KiB after");
      const std::string path = WithZerosBetween(plain, std::string("inside_") + name, c.zeros, c.tailZeros);
      ASSERT_FALSE(path.empty());
      std::unique_ptr<CDemuxer> d = CDemuxer::Open(path, &err);
      ASSERT_TRUE(d) << err;
      EXPECT_EQ(ReadAll(d.get(), &stops).size(), 2 * packets);
    }
  }
}

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB << 10;

// Offsets in a recording where a run of zeros may lie without cutting
// anything: between the own format's records, an MPEG-TS's packets, an
// AVI's chunks.
std::vector<size_t> Boundaries(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::vector<size_t> at;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dav") == 0) {
    DavRecordView r;
    for (size_t p = 0; p < bytes.size() && ParseDavRecord(bytes.data() + p, bytes.size() - p, &r) == DavParse::Ok;
         p += r.totalSize)
      at.push_back(p);
  } else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".ts") == 0) {
    for (size_t p = 0; p < bytes.size(); p += 188) at.push_back(p);
  } else {
    const auto tag = [&](const char* t) {
      return static_cast<size_t>(std::search(bytes.begin(), bytes.end(), t, t + 4) - bytes.begin());
    };
    const size_t end = tag("idx1");
    for (size_t p = tag("movi") + 4; p + 8 <= end && p + 8 <= bytes.size();) {
      at.push_back(p);
      const size_t size =
          bytes[p + 4] | bytes[p + 5] << 8 | bytes[p + 6] << 16 | static_cast<size_t>(bytes[p + 7]) << 24;
      p += 8 + size + (size & 1);
    }
  }
  return at;
}

// The recording with run bytes of zeros at `at`; written out, or left as a
// hole of a sparse file (but for the blocks the records share with it).
bool WriteWithRun(const std::string& path, const std::vector<uint8_t>& bytes, size_t at, uint64_t run, bool written) {
  std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  if (written) head.resize(head.size() + run, 0);
  WriteFile(path, head);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t rest = bytes.size() - at;
  const bool ok = ::pwrite(fd, bytes.data() + at, rest, static_cast<off_t>(at + run)) == static_cast<ssize_t>(rest);
  ::close(fd);
  return ok;
}

// Zeros written at the end of a file up to size bytes.
bool WriteZerosTo(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  const std::vector<uint8_t> zeros(4 * kMiB, 0);
  bool ok = true;
  for (off_t end = ::lseek(fd, 0, SEEK_END); ok && end >= 0 && static_cast<uint64_t>(end) < size;
       end = ::lseek(fd, 0, SEEK_END))
    ok = ::write(fd, zeros.data(), static_cast<size_t>(std::min<uint64_t>(zeros.size(), size - end))) > 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Runs of zeros inside a recording (blocks a power cut left unwritten, a lost
// cluster, the unreadable areas of a file recovered from a failing card) of
// 255 KiB, 256 KiB, 1 MiB and 16 MiB, after its first second, in its middle
// and before its last two seconds, in recorder files that end in none, 1 MiB,
// 2 MiB and 16 GiB of zeros: every picture after the run is indexed and
// counts in the length, and play to the end shows every picture. The zeros
// are holes of a sparse file and, where it matters (16 GiB), also read as
// the file system's map no longer tells them from stored zeros (a copy from
// a card, a card's FAT). Where the zeros run to the end of a file, reaching
// the end reads a bounded part of them: beyond what the same recording
// without them reads, no more than the look past them (none of a hole, one
// read of stored zeros, shared by play's reader and the index scan's).
class ZeroRuns : public ::testing::TestWithParam<const char*> {};

TEST_P(ZeroRuns, EveryPictureAfterARunOfZerosIsIndexedWhateverTheTail) {
  constexpr uint64_t kTailBound = 64 * kMiB;
  const char* name = GetParam();
  {
    const std::string plain = Media(name);
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const std::vector<size_t> bounds = Boundaries(name, bytes);
    ASSERT_GT(bounds.size(), 100u) << name;
    const Seen clean = ReadWhole(plain, true);
    ASSERT_GE(clean.index.size(), 250u) << name;
    ASSERT_EQ(clean.played.size(), clean.index.size()) << name;
    ASSERT_GE(clean.seconds, 9u) << name;
    for (const double where : {0.1, 0.5, 0.8}) {
      const size_t at = *std::lower_bound(bounds.begin(), bounds.end(), static_cast<size_t>(bytes.size() * where));
      for (const uint64_t run : {255 * kKiB, 256 * kKiB, kMiB, 16 * kMiB}) {
        const std::string path = TempDir() + "/run_" + name;
        ASSERT_TRUE(WriteWithRun(path, bytes, at, run, false));
        // Played to the end where the zeros inside are longest.
        const bool play = run == 16 * kMiB;
        uint64_t withoutTail = 0;  // bytes read of the recording without zeros at its end
        for (const uint64_t tail : {uint64_t{0}, kMiB, 2 * kMiB, 16 * kGiB}) {
          ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() + run + tail)), 0);
          for (const bool map : {true, false}) {
            if (!map && tail < 16 * kGiB) continue;
            SCOPED_TRACE(std::string(name) + ": " + std::to_string(run / kKiB) + " KiB of zeros at " +
                         std::to_string(at) + ", " + std::to_string(tail / kKiB) + " KiB after" +
                         (map ? "" : ", read as written out"));
            const bool played = play && (tail == 0 || tail == 16 * kGiB);
            uint64_t read = 0;
            Seen seen;
            {
              const DataMapUse use(map);
              const uint64_t before = BytesRead();
              seen = ReadWhole(path, played);
              read = BytesRead() - before;
            }
            EXPECT_EQ(seen.index, clean.index);
            EXPECT_EQ(seen.seconds, clean.seconds);
            if (played) {
              EXPECT_EQ(seen.played, clean.played);
            }
            if (tail == 0) {
              withoutTail = read;
            } else {
              // Zeros held as data are read once, by the look that play's
              // reader and the index scan's share.
              const uint64_t look = map ? 0 : tail;
              EXPECT_LT(read, withoutTail + kTailBound + look);
            }
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ZeroRuns, ::testing::Values("h264.dav", "h264.ts", "h264.avi"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name = p.param;
                           name[name.find('.')] = '_';
                           return name;
                         });

// Zeros stored on the disk, not holes: 16 MiB of them before the last two
// seconds of a recording and 256 MiB at its end (a written-out copy of a
// recorder file). Every picture after the inner run is indexed and played,
// and the end is reached having read the zeros at the end once: beyond what
// the same file without them reads, no more than the look past them, which
// play's reader and the index scan's share.
TEST(StoredZeroRuns, AreLookedPastWithBoundedReads) {
  constexpr uint64_t kRun = 16 * kMiB;
  constexpr uint64_t kTail = 256 * kMiB;
  for (const char* name : {"h264.dav", "h264.ts", "h264.avi"}) {
    SCOPED_TRACE(name);
    const std::string plain = Media(name);
    ASSERT_FALSE(plain.empty());
    const std::vector<uint8_t> bytes = ReadFile(plain);
    const std::vector<size_t> bounds = Boundaries(name, bytes);
    ASSERT_GT(bounds.size(), 100u);
    const Seen clean = ReadWhole(plain, true);
    ASSERT_GE(clean.index.size(), 250u);
    const size_t at = *std::lower_bound(bounds.begin(), bounds.end(), static_cast<size_t>(bytes.size() * 0.8));
    const std::string path = TempDir() + "/stored_" + name;
    ASSERT_TRUE(WriteWithRun(path, bytes, at, kRun, true));
    uint64_t before = BytesRead();
    const Seen withoutTail = ReadWhole(path, true);
    const uint64_t base = BytesRead() - before;
    EXPECT_EQ(withoutTail.index, clean.index);
    ASSERT_TRUE(WriteZerosTo(path, bytes.size() + kRun + kTail));
    before = BytesRead();
    const Seen seen = ReadWhole(path, true);
    const uint64_t read = BytesRead() - before;
    ::unlink(path.c_str());
    EXPECT_EQ(seen.index, clean.index);
    EXPECT_EQ(seen.seconds, clean.seconds);
    EXPECT_EQ(seen.played, clean.played);
    EXPECT_LT(read, base + kTail + 64 * kMiB);
  }
}

// The length an open gives before the index is built (a thumbnail's open
// never builds it) comes from the last records before the zeros at the
// file's end, however many there are: 1 MiB, 2 MiB, 16 MiB or 16 GiB of
// them, holes or read as written out, with 16 MiB of zeros written out inside
// the recording before its last two seconds or not. The open reads, beyond
// what the open of the file without the zeros at its end reads, no more than
// a few pages. Where no map of holes tells where the data ends, the open's
// pages may fall on the zeros inside the recording: its length is then an
// estimate that is never longer than the recording (the index scan, which
// looks past the zeros, gives the length).
TEST(StoredZeroRuns, AnOpenTakesTheLengthFromTheRecordsBeforeTheZerosAtTheEnd) {
  const std::string plain = Media("h264.dav");
  ASSERT_FALSE(plain.empty());
  const std::vector<uint8_t> bytes = ReadFile(plain);
  const std::vector<size_t> bounds = Boundaries("h264.dav", bytes);
  ASSERT_GT(bounds.size(), 100u);
  const size_t at = *std::lower_bound(bounds.begin(), bounds.end(), static_cast<size_t>(bytes.size() * 0.8));
  int err = 0;
  std::unique_ptr<CDemuxer> clean = CDemuxer::Open(plain, &err);
  ASSERT_TRUE(clean) << err;
  const StreamInfo expected = clean->Info();
  ASSERT_GE(expected.lastMs - expected.firstMs, 9000);
  for (const uint64_t run : {uint64_t{0}, 16 * kMiB}) {
    const std::string path = TempDir() + "/open_tail.dav";
    ASSERT_TRUE(WriteWithRun(path, bytes, at, run, true));
    uint64_t before = BytesRead();
    ASSERT_TRUE(CDemuxer::Open(path, &err)) << err;
    const uint64_t base = BytesRead() - before;
    for (const uint64_t tail : {kMiB, 2 * kMiB, 16 * kMiB, 16 * kGiB}) {
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() + run + tail)), 0);
      for (const bool map : {true, false}) {
        SCOPED_TRACE(std::to_string(run / kMiB) + " MiB inside, " + std::to_string(tail / kMiB) + " MiB after" +
                     (map ? "" : ", read as written out"));
        std::unique_ptr<CDemuxer> d;
        uint64_t read = 0;
        {
          const DataMapUse use(map);
          before = BytesRead();
          d = CDemuxer::Open(path, &err);
          read = BytesRead() - before;
        }
        ASSERT_TRUE(d) << err;
        EXPECT_EQ(d->Info().firstMs, expected.firstMs);
        if (map || run == 0) {
          EXPECT_EQ(d->Info().lastMs, expected.lastMs);
        } else {
          EXPECT_LE(d->Info().lastMs, expected.lastMs);
        }
        EXPECT_LT(read, base + 32 * kMiB);
      }
    }
    ::unlink(path.c_str());
  }
}
