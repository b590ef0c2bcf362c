// A recording with B pictures while a recorder writes it: every picture is
// delivered once, under its own number, also where what is written ends
// among pictures held back for reordering; play waits at the end of what is
// written while the file grows, and ends once it has stopped growing.
//
// Each picture shows its own number: its luma tells the number modulo 25,
// its blue difference the number divided by 25.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/time.h>

#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "mediagen.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr int kFrames = 300;  // 12 s at 25 fps
constexpr int kGroup = 50;    // a key frame every 2 s

// The numbered recording and where each second of it ends in the file (the
// first video record of the next second): a recorder writes a second at a
// time, and half of the writes end inside a group.
struct Numbered {
  std::vector<uint8_t> bytes;
  std::vector<size_t> secondEnds;  // byte offsets, ascending; the last is the file's size
  std::vector<size_t> videoRecords;
};

const Numbered& Source() {
  static const Numbered src = [] {
    Numbered s;
    const std::string d = TempDir() + "/";
    if (!Run(mediagen::Ffmpeg("-f lavfi -i color=c=black:size=" + std::to_string(kWidth) + "x" +
                                  std::to_string(kHeight) + ":rate=25 -frames:v " + std::to_string(kFrames) +
                                  " -vf \"format=yuv420p,geq=lum='16+8*mod(N,25)':cb='40+16*floor(N/25)':cr=128\""
                                  " -c:v libx264 -preset veryfast -g " + std::to_string(kGroup) + " -keyint_min " +
                                  std::to_string(kGroup) +
                                  " -sc_threshold 0 -crf 12 -x264-params bframes=3:b-pyramid=normal -pix_fmt yuv420p",
                              d + "numbered.mkv")) ||
        !Run(mediagen::Davwrite(d + "numbered.mkv", d + "numbered.dav")))
      return s;
    s.bytes = ReadFile(d + "numbered.dav");
    DavRecordView rec;
    int64_t first = INT64_MIN;
    for (size_t at = 0;
         at < s.bytes.size() && ParseDavRecord(s.bytes.data() + at, s.bytes.size() - at, &rec) == DavParse::Ok;
         at += rec.totalSize) {
      if (!IsDavVideoType(rec.header.type)) continue;
      s.videoRecords.push_back(at);
      if (first == INT64_MIN) first = rec.header.timeMs;
      const size_t second = static_cast<size_t>((rec.header.timeMs - first) / 1000);
      while (s.secondEnds.size() < second) s.secondEnds.push_back(at);
    }
    s.secondEnds.push_back(s.bytes.size());
    return s;
  }();
  return src;
}

// The number a delivered picture shows; -1 when its middle is not even.
int NumberShown(const unsigned char* frame, int size) {
  if (size < kWidth * kHeight * 3 / 2) return -1;
  const unsigned char* u = frame + kWidth * kHeight;
  int lo = 255, hi = 0, sumY = 0, sumU = 0, count = 0;
  for (int y = kHeight / 2 - 8; y < kHeight / 2 + 8; y += 2) {
    for (int x = kWidth / 2 - 8; x < kWidth / 2 + 8; x += 2) {
      const int luma = frame[y * kWidth + x];
      lo = std::min(lo, luma);
      hi = std::max(hi, luma);
      sumY += luma;
      sumU += u[(y / 2) * (kWidth / 2) + x / 2];
      ++count;
    }
  }
  if (hi - lo > 6) return -1;
  const long ones = std::lround((sumY / static_cast<double>(count) - 16.0) / 8.0);
  const long tens = std::lround((sumU / static_cast<double>(count) - 40.0) / 16.0);
  return static_cast<int>(tens * 25 + ones);
}

// What play delivered: each picture's number as delivered and as shown.
struct Deliveries {
  std::mutex m;
  std::vector<std::pair<int, int>> numbers;  // (delivered, shown)
  void Watch(RecordingListener* l) {
    l->onPicture = [this](const unsigned char* frame, int size, int number) {
      std::lock_guard<std::mutex> lk(m);
      numbers.emplace_back(number, NumberShown(frame, size));
    };
  }
  // Each of the pictures expected (ascending) once, in order, under its
  // own number.
  void Expect(const std::vector<int>& expected) {
    std::lock_guard<std::mutex> lk(m);
    std::string wrong;
    for (size_t i = 0; i < numbers.size() && wrong.size() < 400; ++i) {
      if (numbers[i].first != numbers[i].second || i >= expected.size() || numbers[i].second != expected[i])
        wrong += " [" + std::to_string(i) + "] picture " + std::to_string(numbers[i].second) + " as " +
                 std::to_string(numbers[i].first) + ";";
    }
    EXPECT_EQ(numbers.size(), expected.size()) << wrong;
    EXPECT_TRUE(wrong.empty()) << wrong;
  }
};

void Append(const std::string& path, const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite(bytes.data() + from, 1, to - from, f), to - from);
  std::fclose(f);
}

// A recorder writing the recording a second at a time, opened and played
// when the file holds its first second. Play runs as fast as it decodes, so
// that it meets the end of what is written at every write; the writer keeps
// its own pace from its first write on. Every picture comes once, with its
// own number, and play ends only after the last write.
TEST(GrowingRecording, PicturesHeldForReorderingAtTheWritersEdgeComeOnceWithTheirNumbers) {
  const Numbered& s = Source();
  ASSERT_EQ(s.videoRecords.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(s.secondEnds.size(), static_cast<size_t>(kFrames / 25));
  const std::string path = TempDir() + "/growing-numbered.dav";
  WriteFile(path, std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(s.secondEnds[0])));
  const auto start = std::chrono::steady_clock::now();
  RecordingListener l;
  Deliveries got;
  got.Watch(&l);
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Off);
  std::atomic<bool> written{false};
  std::thread recorder([&] {
    for (size_t k = 1; k < s.secondEnds.size(); ++k) {
      std::this_thread::sleep_until(start + std::chrono::seconds(k));
      Append(path, s.bytes, s.secondEnds[k - 1], s.secondEnds[k]);
    }
    written = true;
  });
  EXPECT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
  EXPECT_EQ(obj.Play(nullptr), 1);
  const bool ended = l.WaitFor([&] { return l.fileEnds > 0; }, 300);
  const bool endedAfterTheWriter = written;
  recorder.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(endedAfterTheWriter) << "play ended before the recorder stopped writing";
  std::vector<int> all(kFrames);
  for (int n = 0; n < kFrames; ++n) all[static_cast<size_t>(n)] = n;
  got.Expect(all);
  obj.Close();
}

// A finished recording that ends inside a group, as one does when the
// recorder lost power: cut after each record of the pictures around 75, in
// the group of 50 to 99, written an hour ago. Play ends at its end with
// every picture whose record the file holds once, under its own number (the
// pictures held back for reordering come last, not under their
// predecessors' numbers).
TEST(GrowingRecording, AFinishedRecordingEndingInsideAGroupNumbersItsLastPictures) {
  const Numbered& s = Source();
  ASSERT_EQ(s.videoRecords.size(), static_cast<size_t>(kFrames));
  // The picture number of each video record, in the file's order.
  std::vector<int> numbers;
  int64_t firstMs = INT64_MIN;
  for (const size_t at : s.videoRecords) {
    DavRecordView rec;
    ASSERT_EQ(ParseDavRecord(s.bytes.data() + at, s.bytes.size() - at, &rec), DavParse::Ok);
    if (firstMs == INT64_MIN) firstMs = rec.header.timeMs;
    numbers.push_back(static_cast<int>((rec.header.timeMs - firstMs) / 40));
  }
  const std::string path = TempDir() + "/cut-numbered.dav";
  for (size_t last = 68; last <= 84; ++last) {
    SCOPED_TRACE("cut after the record of picture " + std::to_string(numbers[last]) + " (record " +
                 std::to_string(last) + ")");
    WriteFile(path, std::vector<uint8_t>(s.bytes.begin(),
                                         s.bytes.begin() + static_cast<std::ptrdiff_t>(s.videoRecords[last + 1])));
    const struct timeval old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(path.c_str(), old), 0);
    std::vector<int> held(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(last + 1));
    std::sort(held.begin(), held.end());
    RecordingListener l;
    Deliveries got;
    got.Watch(&l);
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Off);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    EXPECT_EQ(obj.Play(nullptr), 1);
    EXPECT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }, 120));
    obj.Close();
    got.Expect(held);
  }
}

}  // namespace
