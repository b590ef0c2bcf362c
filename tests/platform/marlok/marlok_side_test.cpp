// GPS and intelligent-video records: delivered with the frames of their time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "marlok/marlok.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

// Builds the command line that writes a test recording to out, with options passed through as they
// stand. If the sample media is absent the command is just "false", which fails, so the caller's
// ASSERT_TRUE on Run ends the test. Paths are put in single quotes, so they may hold spaces but no
// single quote. The start time must stay equal to the LocalEpoch values in the tests, which count
// their offsets from it.
std::string Writer(const std::string& options, const std::string& out) {
  if (Media("h264_noaudio.dav").empty()) return "false";
  return std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' " + options + " '" + TempDir() +
         "/noaudio.mkv' '" + out + "'";
}

// Reads the 32-bit integer at index i, in the machine's byte order; memcpy avoids an unaligned
// access. Nothing checks the range, so callers assert the block's size first.
int32_t Int(const std::vector<uint8_t>& v, size_t i) {
  int32_t x;
  std::memcpy(&x, v.data() + 4 * i, 4);
  return x;
}

struct Event {
  char kind;  // 'f' frame, 'g' GPS, 'i' intelligent video
  int64_t timeMs;   // frames: the frame's time
  int frameValue;   // frames: QueryInfo(4); blocks: the value passed with them
  int frameId;      // frames: GetFrameID
  int type;
  std::vector<uint8_t> bytes;
};

// Puts frames, GPS records and video blocks into one vector in the order of their callbacks. The
// tests judge delivery by that order alone: a record belongs to the next 'f' event after it. The
// mutex guards events and ended.
class SideListener : public IMarlokListener {
 public:
  void OnFrameVisibleFE(CMarlok* obj, int, unsigned char*, int, FRAME_DESC*, unsigned char*, int, int, int,
                        int) override {
    char buf[4];
    int got = 0;
    int value = -1;
    // A failed or short query leaves -1, which then shows up as a mismatch with the frame id.
    if (obj->QueryInfo(4, buf, 4, &got) && got == 4) std::memcpy(&value, buf, 4);
    std::lock_guard<std::mutex> lk(m);
    events.push_back(Event{'f', obj->GetCurrentFrameTimeMsForTest(), value, obj->GetFrameID(), 0, {}});
    cv.notify_all();
  }
  void OnGPSInfo(CMarlok*, char* record, int64_t length) override {
    std::lock_guard<std::mutex> lk(m);
    // The bytes are copied so that the event owns them after the callback returns. The time stays
    // 0 because the record carries its own offset.
    events.push_back(Event{'g', 0, 0, 0, 0, std::vector<uint8_t>(record, record + length)});
  }
  void OnIVSInfo(CMarlok* obj, unsigned char* data, int type, int length, int a, int, int) override {
    // What the player reads while handling the block: the frame value and
    // the frame id of the frame the block goes with.
    char buf[4];
    int got = 0, value = -1;
    if (obj->QueryInfo(4, buf, 4, &got) && got == 4) std::memcpy(&value, buf, 4);
    EXPECT_EQ(value, a);
    EXPECT_EQ(obj->GetFrameID(), a);
    std::lock_guard<std::mutex> lk(m);
    std::vector<uint8_t> b(data, data + length);
    if (type == 5) {
      // Looks at the byte just past length: the terminator has to be there but is not counted.
      EXPECT_EQ(data[length], 0) << "rule text not terminated";
    }
    events.push_back(Event{'i', 0, a, 0, type, std::move(b)});
  }
  void OnFileEnd(CMarlok*) override {
    std::lock_guard<std::mutex> lk(m);
    ended = true;
    cv.notify_all();
  }
  // Returns false if the end has not come within three minutes. An end reported before the call
  // counts too, since the predicate is tested first.
  bool WaitEnd() {
    std::unique_lock<std::mutex> lk(m);
    return cv.wait_for(lk, std::chrono::minutes(3), [&] { return ended; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<Event> events;
  bool ended = false;
};

// Plays the file to its end on the simulated clock and returns a copy of what arrived. The
// listener is declared before the player, so it is destroyed after it.
std::vector<Event> PlayAll(const std::string& path, const char* password, bool track) {
  SideListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  EXPECT_EQ(obj.Open(path.c_str(), password), 1);
  if (track) {
    EXPECT_EQ(obj.OpenIVSTrack(), 1);
  }
  obj.Play(nullptr);
  EXPECT_TRUE(l.WaitEnd());
  obj.Close();
  return l.events;
}

}  // namespace

TEST(SideData, GpsRecordsArriveInTimeOrderWhenPlayReachesThem) {
  const std::string csv = TempDir() + "/track.csv";
  // Out of order on purpose: the writer sorts by time.
  WriteFile(csv, std::vector<uint8_t>{});
  {
    const std::string text = "# ms,lon,lat\n4000,10.5,20.25\n0,116.3,39.9\n2000,-73.9,-40.7\n9000,0.5,0.5\n";
    WriteFile(csv, std::vector<uint8_t>(text.begin(), text.end()));
  }
  const int64_t start = LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  // The cast gives both list elements the type const char*; a bare nullptr would keep the list's
  // type from being deduced.
  for (const char* pw : {static_cast<const char*>(nullptr), "gps-pa55"}) {
    SCOPED_TRACE(pw ? "protected" : "plain");
    const std::string path = TempDir() + (pw ? "/gps_prot.dav" : "/gps.dav");
    ASSERT_TRUE(marloktest::Run(Writer("--gps '" + csv + "'" + (pw ? std::string(" --password ") + pw : ""), path)));
    const std::vector<Event> ev = PlayAll(path, pw, false);
    std::vector<int32_t> offsets;
    for (size_t i = 0; i < ev.size(); ++i) {
      if (ev[i].kind != 'g') continue;
      ASSERT_EQ(ev[i].bytes.size(), 128u);
      const int32_t at = Int(ev[i].bytes, 0);
      offsets.push_back(at);
      // Delivered just before the first frame at or after its time.
      size_t next = i + 1;
      while (next < ev.size() && ev[next].kind != 'f') ++next;
      ASSERT_LT(next, ev.size());
      EXPECT_GE(ev[next].timeMs, start + at);
      // Together with the check above, this pins the record between two frames: the last one
      // before its time and the first at or after it. The record at 0 has no earlier frame, so the
      // loop finds nothing to compare.
      for (size_t prev = i; prev-- > 0;) {
        if (ev[prev].kind != 'f') continue;
        EXPECT_LT(ev[prev].timeMs, start + at);
        break;
      }
      if (at == 0) {
        // Coordinates are degrees times 3,600,000: 116.3 gives 418680000. Even 360 degrees,
        // 1296000000, fits in an int32_t.
        EXPECT_EQ(Int(ev[i].bytes, 1), 418680000);  // 116.3 degrees east
        EXPECT_EQ(Int(ev[i].bytes, 2), 143640000);
      } else if (at == 2000) {
        EXPECT_EQ(Int(ev[i].bytes, 1), 1029960000);  // west: 360 - 73.9
        EXPECT_EQ(Int(ev[i].bytes, 2), 501480000);   // south: 180 - 40.7
      }
    }
    // Comparing the whole list catches lost, repeated or misplaced records, which the loop alone
    // would let through.
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 2000, 4000, 9000}));
  }
  // Without the password nothing of a protected file comes out.
  SideListener l;
  CMarlok obj(&l);
  // Open still returns 1 without the password; the empty event list below covers frames as well as
  // records.
  ASSERT_EQ(obj.Open((TempDir() + "/gps_prot.dav").c_str(), nullptr), 1);
  obj.Play(nullptr);
  obj.Close();
  EXPECT_TRUE(l.events.empty());
}

TEST(SideData, IntelligentVideoBlocksArriveWithTheirFrames) {
  // Good blocks of each kind and, between them, blocks that fail their checks.
  std::string badObjects(232 * 2, '0');
  // Two hex digits make a byte, so characters 184 to 191 are bytes 92 to 95, set to 11 with the
  // low byte first. The block keeps the 232 bytes of a good one.
  badObjects.replace(92 * 2, 8, "0b000000");  // 11 rectangles
  const std::string script = TempDir() + "/ivs.json";
  // Good blocks sit at 0, 1000, 2000 and 3000 ms, each followed 40 ms later by one that must be
  // dropped.
  const std::string text = std::string(R"([
    {"at": 0, "type": 5, "json": {"VideoAnalyseRule": [{"Name": "line", "Config": {"DetectLine": [[100, 200], [300, 400]]}}]}},
    {"at": 40, "type": 5, "hex": "7b2256696465)") + "\"},\n" +
                           R"(    {"at": 1000, "type": 6, "objects": [{"id": 7, "rect": [100, 100, 900, 900]}]},
    {"at": 1040, "type": 6, "hex": ")" + badObjects + R"("},
    {"at": 2000, "type": 19, "hex": "0a0000000a00000064000000640000000000ff0001000000"},
    {"at": 2040, "type": 21, "hex": "0a0000000a000000640000"},
    {"at": 3000, "type": 16, "hex": "2800000000000000050002000200030000"},
    {"at": 3040, "type": 99, "hex": "00"}
  ])";
  WriteFile(script, std::vector<uint8_t>(text.begin(), text.end()));
  const std::string path = TempDir() + "/ivs.dav";
  ASSERT_TRUE(marloktest::Run(Writer("--ivs '" + script + "'", path)));

  const std::vector<Event> ev = PlayAll(path, nullptr, true);
  const int64_t start = LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  std::vector<int> types;
  for (size_t i = 0; i < ev.size(); ++i) {
    if (ev[i].kind != 'i') continue;
    types.push_back(ev[i].type);
    size_t next = i + 1;
    while (next < ev.size() && ev[next].kind != 'f') ++next;
    ASSERT_LT(next, ev.size());
    // The block's frame value is the value of the frame it goes with, and the
    // frame id counts alike.
    EXPECT_EQ(ev[i].frameValue, ev[next].frameValue);
    EXPECT_EQ(ev[next].frameId, ev[next].frameValue);
    // Unlike a GPS record, which may fall between frames, a block is expected on a frame of
    // exactly its own time.
    const int64_t at = ev[next].timeMs - start;
    if (ev[i].type == 5) {
      EXPECT_EQ(at, 0);
      EXPECT_NE(std::string(ev[i].bytes.begin(), ev[i].bytes.end()).find("VideoAnalyseRule"), std::string::npos);
    }
    if (ev[i].type == 6) {
      EXPECT_EQ(at, 1000);
      ASSERT_EQ(ev[i].bytes.size(), 232u);
      EXPECT_EQ(Int(ev[i].bytes, 0), 7);
    }
    if (ev[i].type == 19) {
      EXPECT_EQ(at, 2000);
    }
  }
  // The exact list also proves the rejections: a bad block let through would add a second 5 or 6,
  // a 21 or a 99.
  EXPECT_EQ(types, (std::vector<int>{5, 6, 19, 16}));
  // Without the track the frames come alone.
  for (const Event& e : PlayAll(path, nullptr, false)) EXPECT_NE(e.kind, 'i');
}
