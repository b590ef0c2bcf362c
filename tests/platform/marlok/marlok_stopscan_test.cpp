// Recorder files hold gigabytes of zeros after their records (the space a
// recorder allocates ahead): the records end where the zeros begin, and play
// and the index end there without reading on. Zeros inside a recording are
// read over; scans over them, the readers' own, the index scan's and the
// decoding thread's, end within a block when the reader is told to stop, and
// a close ends them: it returns while they are far short of the file's end.
// The zeros are holes of sparse files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demuxer.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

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

// Bytes this process has read from files so far (its threads' reads included).
uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no read count in /proc/self/io";
  return 0;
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

// A stop asked in the middle of a scan over zeros inside a recording (the
// file's tail holds records, so the zeros do not end it) ends the read at
// that block, for the own format and for a container libavformat reads
// (whose search for the next start code scans the zeros too; it gives its
// last packet only once it finds the next one or the end).
TEST(StopScan, AReadOverZerosEndsAtTheBlockItIsStoppedAt) {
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

// A read stopped anywhere, also inside a record or while it reads ahead for
// the times of the records after a picture, goes on where it stopped: the
// packets read with a stop at every other block are those read without.
TEST(StopScan, StoppedReadsOfTheOwnFormatGoOnWhereTheyStopped) {
  for (const char* name : {"h264.dav", "alaw.dav"}) {
    SCOPED_TRACE(name);
    const std::string path = Media(name);
    ASSERT_FALSE(path.empty());
    int err = 0, stops = 0;
    std::unique_ptr<CDemuxer> whole = CDemuxer::Open(path, &err);
    ASSERT_TRUE(whole) << err;
    const std::vector<ReadPacket> expected = ReadAll(whole.get(), &stops);
    ASSERT_EQ(stops, 0);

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
// reached.
TEST(StopScan, CloseEndsTheScansOfARecordingWithZerosInside) {
  const std::string plain = Media("h264.dav");
  ASSERT_FALSE(plain.empty());
  const std::string padded = WithZerosBetween(plain, "play.dav", kStretch);
  ASSERT_FALSE(padded.empty());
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
