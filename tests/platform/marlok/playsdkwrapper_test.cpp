// The stream converter as the export engine drives it: AVI output, split
// events, pictures, back-pressure and the drain rule, bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <random>

#include "convertsupport.h"
#include "marlok/davformat.h"
#include "marlok/playsdkwrapper.h"
#include "mediagen.h"

using namespace converttest;
using MARLOK::CPlaySdkWrapper;

namespace {

// Uses stat, which follows links, so a link whose target is missing counts as absent.
bool Exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// Records each event and plays the caller's part in a split: event 1 is a question answered
// through split and name, other events are only noted. The lock lets the callbacks and the reading
// test run on different threads. By default it answers 1 with an empty name, so a test that
// expects a split to succeed must fill names first.
class AviListener : public MARLOK::IAVIConvertListener {
 public:
  void OnAVIConvertEvent(int event, int* split, char* name) override {
    std::lock_guard<std::mutex> lk(m);
    events.push_back(event);
    EXPECT_NE(split, nullptr);
    EXPECT_NE(name, nullptr);
    if (event != 1) return;
    *split = answer;
    if (answer == 1) {
      // Names are handed out in order and the last one repeats once they run out: with three
      // names, a fourth question gets the third name again. The index is held at size - 1, so the
      // list must not be empty, which the first branch takes care of.
      const std::string n = names.empty() ? std::string() : names[std::min(next++, names.size() - 1)];
      std::snprintf(name, MARLOK::kAviNameSize, "%s", n.c_str());
    }
  }
  // Returns a copy made under the lock, so the result stays steady even if another event comes in.
  std::vector<int> Events() {
    std::lock_guard<std::mutex> lk(m);
    return events;
  }
  std::mutex m;
  int answer = 1;
  std::vector<std::string> names;
  size_t next = 0;
  std::vector<int> events;
};

// Pushes bytes into an AVI conversion the export engine's way (1 MiB blocks).
struct AviRun {
  int started = 0;
  int stopped = 0;
  std::vector<int> events;
};
// Runs one whole conversion on a converter of its own. The stream must be open before the output
// is started, and StopAVIConvert has to come before Stop and CloseStream, because stopping without
// it throws the output away. Events are read last, after the close. They accumulate in the
// listener, so a listener used for two runs would report both.
AviRun ConvertToAvi(const std::vector<uint8_t>& bytes, const std::string& target, AviListener* l,
                    const char* password = nullptr, int64_t splitAt = 0) {
  AviRun r;
  CPlaySdkWrapper w;
  w.SetAVIConvertListener(l);
  w.SetStreamOpenMode(1);
  w.OpenStream(0x100000, password);
  // A splitAt of 0 leaves the converter's own limit in place. A test value must be set before the
  // output starts.
  if (splitAt > 0) w.SetSplitSizeForTest(splitAt);
  r.started = w.StartAVIConvert(target.c_str());
  w.Play(nullptr);
  w.SetSpeed(64.0f);
  Feed(&w, bytes, 0x100000);
  r.stopped = w.StopAVIConvert();
  w.Stop();
  w.CloseStream();
  r.events = l->Events();
  return r;
}


}  // namespace

TEST(PlaySdkWrapperTest, AviKeepsEveryFrameAndItsTime) {
  struct Case {
    const char* clip;
    const char* audio;
    const char* video;
  };
  // H.265 comes back as MPEG-4 video while the other two video formats keep their codec. An empty
  // audio entry means that no audio codec may be found in the result.
  const Case cases[] = {{"h264", "aac", "h264"}, {"h265", "", "mpeg4"}, {"mjpeg", "", "mjpeg"}, {"h264_alaw", "pcm_alaw", "h264"}};
  const std::string dir = NewFolder("avi_whole");
  for (const Case& c : cases) {
    const std::string src = Dav(std::string(c.clip) + ".dav", c.clip, "");
    ASSERT_FALSE(src.empty()) << c.clip;
    AviListener l;
    const std::string target = dir + "/" + c.clip + ".avi";
    const AviRun r = ConvertToAvi(mediagen::ReadFile(src), target, &l);
    EXPECT_EQ(r.started, 1);
    EXPECT_EQ(r.stopped, 1);
    // No event at all means that the clip was neither split nor failed.
    EXPECT_TRUE(r.events.empty()) << c.clip;
    const MediaFacts f = ReadBack(target);
    EXPECT_EQ(f.format, "avi");
    EXPECT_EQ(f.videoCodec, c.video);
    EXPECT_EQ(f.audioCodec, c.audio);
    ExpectFrames(f, 100, c.clip);
  }
  EXPECT_TRUE(FilesStartingWith(dir, ".").size() == 2u) << "only . and .. : no temporary file is left";
}

// An AVI stores a gap as skipped frames: a recorder's clock an hour ahead
// (the muxer refuses that many) or half a second back goes on one frame
// after the picture before, and every picture is kept.
TEST(PlaySdkWrapperTest, AviGoesOnOneFrameOverAClockStep) {
  const std::vector<uint8_t> bytes = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  // Zero stands for "not found". It can't be confused with a real hit, since the record wanted
  // lies two seconds into the clip and not at its start.
  size_t group = 0;
  for (const RecordInfo& r : Records(bytes))
    if (r.type == MARLOK::kDavStreamDesc && r.timeMs == t0 + 2000) group = r.offset;
  ASSERT_GT(group, 0u);
  const std::string dir = NewFolder("avi_clock_step");
  // Pictures are 40 ms apart, so with the step of -500 the picture due at 2000 ms claims 1500 ms,
  // earlier than the 1960 ms of the one before it.
  for (const int64_t stepMs : {int64_t{3600000}, int64_t{-500}}) {
    AviListener l;
    const std::string target = dir + "/" + std::to_string(stepMs) + ".avi";
    const AviRun r = ConvertToAvi(Retimed(bytes, group, stepMs), target, &l);
    EXPECT_EQ(r.stopped, 1) << stepMs;
    EXPECT_TRUE(r.events.empty()) << stepMs;
    ExpectFrames(ReadBack(target), 100, "clock stepped by " + std::to_string(stepMs) + " ms");
  }
}

TEST(PlaySdkWrapperTest, KeyFrameRangeGivesExactlyItsFrames) {
  const std::vector<uint8_t> bytes = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const int64_t t0 = mediagen::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
  const std::string dir = NewFolder("avi_cut");
  AviListener l;
  // From the key frame at 1 s (at or before 1.1 s) through the first key frame after 2.3 s (3 s).
  const AviRun r = ConvertToAvi(CutBytes(bytes, t0 + 1100, t0 + 2300), dir + "/cut.avi", &l);
  EXPECT_EQ(r.stopped, 1);
  const MediaFacts f = ReadBack(dir + "/cut.avi");
  // Both ends count: from 1000 ms to 3000 ms at 40 ms a picture is 2000 / 40 + 1 = 51 pictures,
  // with key frames at 1, 2 and 3 s.
  ExpectFrames(f, 51, "cut");
  EXPECT_EQ(f.videoKeyFrames, 3);
}

TEST(PlaySdkWrapperTest, SplitEventsNameTheNextFilesAndZeroKeepsOne) {
  const std::vector<uint8_t> bytes = mediagen::ReadFile(Dav("h264_noaudio.dav", "h264_noaudio", ""));
  const std::string dir = NewFolder("avi_split");
  {
    AviListener l;
    l.names = {dir + "/out(1).avi", dir + "/out(2).avi", dir + "/out(3).avi"};
    // The limit of 20 KiB is far below the size of the clip, so the size question is sure to come
    // up.
    const AviRun r = ConvertToAvi(bytes, dir + "/out.avi", &l, nullptr, 20 * 1024);
    EXPECT_EQ(r.stopped, 1);
    ASSERT_FALSE(r.events.empty());
    EXPECT_TRUE(std::all_of(r.events.begin(), r.events.end(), [](int e) { return e == 1; }));
    size_t frames = 0;
    for (const std::string& n : FilesStartingWith(dir, "out")) {
      const MediaFacts f = ReadBack(dir + "/" + n);
      ASSERT_TRUE(f.ok) << n;
      // Each part has to hold a key frame, or it could not be decoded without the file before it.
      EXPECT_GE(f.videoKeyFrames, 1) << n;
      frames += f.videoTimes.size();
    }
    // Each event adds one file to the first, so two events give out.avi, out(1).avi and
    // out(2).avi. The cap of 4 is the first file plus the three names the listener has to give.
    EXPECT_EQ(FilesStartingWith(dir, "out").size(), std::min<size_t>(r.events.size() + 1, 4));
    // The sum over all parts shows that no picture is lost or written twice where one file ends
    // and the next begins.
    EXPECT_EQ(frames, 100u);
  }
  {
    AviListener l;
    // With answer 0 the listener leaves name untouched, and the conversion must carry on in the
    // same file.
    l.answer = 0;
    const AviRun r = ConvertToAvi(bytes, dir + "/one.avi", &l, nullptr, 20 * 1024);
    EXPECT_EQ(r.events, std::vector<int>({1}));  // asked once for the size, answered 0
    ExpectFrames(ReadBack(dir + "/one.avi"), 100, "one file");
  }
  {
    // An empty name fails the output: reported by event 2; the finished first file stays.
    AviListener l;
    const AviRun r = ConvertToAvi(bytes, dir + "/empty.avi", &l, nullptr, 20 * 1024);
    EXPECT_EQ(r.events, std::vector<int>({1, 2}));
    EXPECT_EQ(r.stopped, 0);
    EXPECT_TRUE(ReadBack(dir + "/empty.avi").ok);
    EXPECT_EQ(FilesStartingWith(dir, ".").size(), 2u);
  }
  {
    // A resolution change asks too.
    std::vector<uint8_t> joined = bytes;
    // The first clip's 100 pictures of 40 ms fill four seconds, so a start at 12:00:04 lets the
    // clock run on without a gap. What changes at the join is the picture size.
    const std::vector<uint8_t> big =
        mediagen::ReadFile(Dav("h264_big.dav", "h264_big", "", "2024-05-01 12:00:04"));
    joined.insert(joined.end(), big.begin(), big.end());
    AviListener l;
    l.names = {dir + "/res(1).avi"};
    // No split size is passed here, so the single event expected below comes from the change of
    // width from 160 to 320 and not from the file's length.
    const AviRun r = ConvertToAvi(joined, dir + "/res.avi", &l);
    EXPECT_EQ(r.events, std::vector<int>({1}));
    EXPECT_EQ(ReadBack(dir + "/res.avi").width, 160);
    const MediaFacts second = ReadBack(dir + "/res(1).avi");
    EXPECT_EQ(second.width, 320);
    EXPECT_EQ(second.videoTimes.size(), 50u);
  }
}

namespace {

// Collects the time of each picture and can hold the calling thread inside the callback. A test
// sets block, waits until inCall rises, and later clears block under m and notifies cv. Once the
// wait is over, the callback asks the converter for the time, so wrapper must either point to a
// live converter or be null.
class SnapListener : public MARLOK::IImageSnapshotListener {
 public:
  SnapListener() = default;
  void OnSnapshot(char* picture, long size, long width, long height, long reserved, long type) override {
    std::unique_lock<std::mutex> lk(m);
    ++inCall;
    // Notifies before waiting, so that a test waiting for inCall learns that the thread has
    // arrived even though the call is about to block.
    cv.notify_all();
    // The wait gives up m while it blocks. Without that, the test could not take the lock to clear
    // block.
    cv.wait(lk, [&] { return !block; });
    if (!wrapper) {  // released after its converter was closed
      ++returned;
      cv.notify_all();
      return;
    }
    MARLOK::__DATETIME_INFO t{};
    EXPECT_EQ(wrapper->GetPlayedAbsoluteTime(&t), 1);
    // Time of day in milliseconds, without the date: 12:00:01.040 becomes ((12 * 60 + 0) * 60 + 1)
    // * 1000 + 40 = 43201040.
    times.push_back(((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(reserved, 0);
    // One and a half bytes a pixel. This simple formula holds for even sizes; odd ones need the
    // chroma planes rounded up, as the picture file test shows.
    EXPECT_EQ(size, width * height * 3 / 2);
    // Only the first picture is written to files, and only if a path was given. Each writer
    // returns 1 on success, so the sum is 2 when both worked.
    if (!jpeg.empty() && times.size() == 1) {
      written = wrapper->ConvertToJpegFile(picture, width, height, type, 100, jpeg.c_str()) +
                wrapper->ConvertToBmpFile(picture, size, width, height, type, bmp.c_str());
    }
  }
  CPlaySdkWrapper* wrapper = nullptr;
  std::mutex m;
  std::condition_variable cv;
  bool block = false;
  // Counts calls entered and never goes down, so a value that stays at 1 proves that no second
  // call was made.
  int inCall = 0;
  // Counts only the calls that found wrapper null after their wait. Ordinary calls don't raise it.
  int returned = 0;
  std::vector<int64_t> times;
  std::string jpeg, bmp;
  int written = 0;
};

}  // namespace

TEST(PlaySdkWrapperTest, EveryPictureGoesToOnSnapshotWithItsTime) {
  const std::vector<uint8_t> bytes = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const std::string dir = NewFolder("snap");
  SnapListener l;  // outlives the converter
  CPlaySdkWrapper w;
  l.wrapper = &w;
  l.jpeg = dir + "/first.jpg";
  l.bmp = dir + "/first.bmp";
  w.SetImageSnapShotListener(&l);
  w.SetStreamOpenMode(1);
  ASSERT_EQ(w.OpenStream(0x100000, nullptr), 1);
  ASSERT_EQ(w.EnableDisplayCallBack(1), 1);
  ASSERT_TRUE(Feed(&w, bytes, 0x100000));
  // Has to come before Stop: the last pictures are delivered by this call, and the count of 100
  // below depends on them.
  ASSERT_EQ(w.EnableDisplayCallBack(0), 1);  // pictures the decoder held come now
  w.Stop();
  w.CloseStream();
  ASSERT_EQ(l.times.size(), 100u);
  // Picture i is due i * 40 ms after noon, so the last one, 99, is at 43200000 + 3960. The order
  // is checked too, as times holds the pictures in the order they came.
  for (size_t i = 0; i < l.times.size(); ++i) EXPECT_EQ(l.times[i], 12 * 3600000 + static_cast<int64_t>(i) * 40) << i;
  EXPECT_EQ(l.written, 2);
  EXPECT_TRUE(Exists(l.jpeg));
  EXPECT_TRUE(Exists(l.bmp));
}

// A picture whose payload fails its check costs the pictures of an export
// of pictures (JPEG series) what it costs play: a B-frame no other picture
// refers to, only itself; a reference picture (the first after the key
// frame of 12:00:01 in file order), it and the pictures after it up to the
// next key frame. Every other picture comes with its own time.
TEST(PlaySdkWrapperTest, ALostPictureCostsThePicturesThatReferToIt) {
  const std::vector<uint8_t> clean = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const std::vector<RecordInfo> recs = Records(clean);
  std::vector<RecordInfo> video;
  for (const RecordInfo& r : recs)
    if (MARLOK::IsDavVideoType(r.type)) video.push_back(r);
  ASSERT_EQ(video.size(), 100u);
  const int64_t t0 = video.front().timeMs;
  // In file order a reference, the B-frame reference before it, then a
  // B-frame: in the second group.
  size_t bFrame = 0;
  // Looks for two falls in time in a row, such as 1160, 1080, 1040 ms in file order. A group is 25
  // pictures long, and starting at 27 keeps all three compared pictures, from i - 2 on, out of the
  // first group.
  for (size_t i = 27; i < video.size() && bFrame == 0; ++i)
    if (video[i].timeMs < video[i - 1].timeMs && video[i - 1].timeMs < video[i - 2].timeMs) bFrame = i;
  size_t reference = 0;
  // Takes the picture stored right after the key frame of the second group. The bound i + 1 < size
  // keeps the result a valid index.
  for (size_t i = 0; i + 1 < video.size() && reference == 0; ++i)
    if (video[i].key && video[i].timeMs == t0 + 1000) reference = i + 1;
  ASSERT_GT(bFrame, 0u);
  ASSERT_GT(reference, 0u);
  ASSERT_FALSE(video[reference].key);
  struct Case {
    const char* what;
    size_t lost;
    bool referred;
  };
  for (const Case& c : {Case{"a B-frame none refers to", bFrame, false}, Case{"a reference picture", reference, true}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = clean;
    // Changes one byte in the payload and leaves the record's header whole, so the record is still
    // found but its content fails the check. An XOR with a nonzero value always changes the byte.
    bytes[video[c.lost].offset + MARLOK::kDavHeaderSize + 8] ^= 0x5a;
    std::vector<int64_t> expected;
    // Works out which pictures should survive. A key frame ends the hidden stretch, and losing a
    // referred picture starts one. If the key frames are pictures 25 and 50 and picture 26 is
    // lost, 26 to 49 go missing and 76 of the 100 remain. If only a B-frame is lost, 99 remain.
    bool hidden = false;
    for (size_t i = 0; i < video.size(); ++i) {
      if (video[i].key) hidden = false;
      if (i == c.lost) hidden = c.referred;
      if (i != c.lost && !hidden) expected.push_back(video[i].timeMs - t0 + 12 * 3600000);
    }
    // The list was built in file order, but pictures are delivered in order of time.
    std::sort(expected.begin(), expected.end());
    SnapListener l;
    CPlaySdkWrapper w;
    l.wrapper = &w;
    w.SetImageSnapShotListener(&l);
    w.SetStreamOpenMode(1);
    ASSERT_EQ(w.OpenStream(0x100000, nullptr), 1);
    ASSERT_EQ(w.EnableDisplayCallBack(1), 1);
    ASSERT_TRUE(Feed(&w, bytes, 0x100000));
    ASSERT_EQ(w.EnableDisplayCallBack(0), 1);
    w.Stop();
    w.CloseStream();
    EXPECT_EQ(l.times, expected) << l.times.size() << " pictures, " << expected.size() << " expected";
  }
}

TEST(PlaySdkWrapperTest, BackPressureAndTheDrainRule) {
  const std::vector<uint8_t> bytes = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  SnapListener l;
  CPlaySdkWrapper w;
  l.wrapper = &w;
  l.block = true;
  w.SetImageSnapShotListener(&l);
  w.SetStreamOpenMode(1);
  ASSERT_EQ(w.OpenStream(0x4000, nullptr), 1);  // a 64 KiB buffer
  w.EnableDisplayCallBack(1);
  // The worker blocks in the first picture; the buffer then fills and refuses.
  const size_t block = 8 * 1024;
  size_t pos = 0;
  int refused = 0;
  while (pos < bytes.size() && refused == 0) {
    // InputData answers 1 for a block taken, 0 for one refused because the buffer is full, and a
    // negative value for an error. A refused block is not consumed, so pos stays where it is.
    const int r = w.InputData(bytes.data() + pos, static_cast<unsigned>(std::min(block, bytes.size() - pos)));
    ASSERT_GE(r, 0);
    if (r == 0) ++refused;
    else pos += block;
    // After the first block, waits until the worker is really stuck in the listener. Otherwise it
    // might still be emptying the buffer while the loop fills it, and the point of refusal would
    // depend on timing.
    if (pos == block) {
      std::unique_lock<std::mutex> lk(l.m);
      l.cv.wait(lk, [&] { return l.inCall > 0; });
    }
  }
  EXPECT_EQ(refused, 1);
  EXPECT_LT(pos, bytes.size());
  EXPECT_GT(w.GetBufferValue(3) + w.GetSourceBufferRemain(), 0);  // a listener call is still open
  {
    std::lock_guard<std::mutex> lk(l.m);
    // Must happen before the rest is fed, since a blocked worker would never make room in the full
    // buffer.
    l.block = false;
    l.cv.notify_all();
  }
  // Goes on from the first refused byte, so nothing is skipped or sent twice and the full 100
  // pictures can be expected.
  ASSERT_TRUE(Feed(&w, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end()), block));
  // The drain rule: the two values together reach zero only when no data is waiting and no
  // listener call is open. Either one alone could miss work still in progress.
  EXPECT_EQ(w.GetBufferValue(3) + w.GetSourceBufferRemain(), 0);
  w.EnableDisplayCallBack(0);
  EXPECT_EQ(l.times.size(), 100u);
  // A block larger than the whole buffer is taken by an empty buffer.
  std::vector<uint8_t> huge(2u << 20, 0);
  EXPECT_EQ(w.InputData(huge.data(), static_cast<unsigned>(huge.size())), 1);
  WaitDrained(&w);
  w.CloseStream();
  // A closed stream answers -1 and not 0, so a caller that retries on a full buffer can tell the
  // two apart.
  EXPECT_EQ(w.InputData(huge.data(), 16), -1);  // closed
}

TEST(PlaySdkWrapperTest, BadInputLeavesNoPartialOutput) {
  const std::vector<uint8_t> good = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const std::vector<uint8_t> prot = mediagen::ReadFile(Dav("prot.dav", "h264", "--password pw-1"));
  std::vector<uint8_t> random(300000);
  // A fixed seed gives the same bytes on every run.
  std::mt19937 rng(7);
  for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> damaged = good;
  // Flips bits in one byte out of every 9000, at 5000, 14000, 23000 and so on. The damage is
  // spread over the clip, yet enough stays intact for an output to be expected.
  for (size_t i = 5000; i < damaged.size(); i += 9000) damaged[i] ^= 0x5a;
  const std::string dir = NewFolder("avi_bad");

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* password;
    int stopped;        // StopAVIConvert's answer
    bool output;        // a file is left
    bool failedEvent;   // event 2 reported
  };
  // Random bytes end without a file but also without event 2, whereas protected data with a
  // missing or wrong key reports the failure. Damaged or cut-off clips still count as a success
  // and leave a readable file.
  const std::vector<Case> cases = {
      {"random", random, nullptr, 0, false, false},
      {"protected without key", prot, nullptr, 0, false, true},
      {"protected, wrong key", prot, "pw-2", 0, false, true},
      {"protected with key", prot, "pw-1", 1, true, false},
      {"damaged", damaged, nullptr, 1, true, false},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2 + 77)),
       nullptr, 1, true, false},
  };
  for (const Case& c : cases) {
    AviListener l;
    const std::string target = dir + "/" + c.name + ".avi";
    const AviRun r = ConvertToAvi(c.data, target, &l, c.password);
    EXPECT_EQ(r.started, 1) << c.name;
    EXPECT_EQ(r.stopped, c.stopped) << c.name;
    EXPECT_EQ(Exists(target), c.output) << c.name;
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), 2), c.failedEvent ? 1 : 0) << c.name;
    if (c.output) {
      EXPECT_TRUE(ReadBack(target).ok) << c.name;
    }
  }
  EXPECT_EQ(FilesStartingWith(dir, ".").size(), 2u);

  // Targets that cannot be made: refused at the start or failed with event 2, nothing written.
  mediagen::WriteFile(dir + "/exists.avi", std::string("keep me"));
  CPlaySdkWrapper w;
  w.SetStreamOpenMode(1);
  w.OpenStream(0x100000, nullptr);
  // One converter takes all four refusals in turn: a file that exists, a missing folder, a file
  // used as a folder and an empty name. The length of 7 checked below is that of "keep me", so the
  // existing file was not overwritten.
  EXPECT_EQ(w.StartAVIConvert((dir + "/exists.avi").c_str()), 0);
  EXPECT_EQ(w.StartAVIConvert((dir + "/no/such/folder.avi").c_str()), 0);
  EXPECT_EQ(w.StartAVIConvert((dir + "/exists.avi/x.avi").c_str()), 0);
  EXPECT_EQ(w.StartAVIConvert(""), 0);
  w.CloseStream();
  EXPECT_EQ(mediagen::ReadFile(dir + "/exists.avi").size(), 7u);
  AviListener l;
  const AviRun r = ConvertToAvi(good, "/proc/orvane-test.avi", &l);
  // Either outcome is accepted, because the failure may show when the output is started or only
  // when it is first written.
  EXPECT_TRUE(r.started == 0 || std::count(r.events.begin(), r.events.end(), 2) == 1);
  EXPECT_FALSE(Exists("/proc/orvane-test.avi"));

  // A stop without StopAVIConvert removes the partial output.
  {
    CPlaySdkWrapper s;
    s.SetStreamOpenMode(1);
    s.OpenStream(0x100000, nullptr);
    ASSERT_EQ(s.StartAVIConvert((dir + "/stopped.avi").c_str()), 1);
    Feed(&s, good, 0x100000);
    s.Stop();
    s.CloseStream();
  }
  EXPECT_FALSE(Exists(dir + "/stopped.avi"));
  EXPECT_EQ(FilesStartingWith(dir, ".").size(), 2u);
}

TEST(PlaySdkWrapperTest, FullDiskFailsTheOutputAndRemovesIt) {
  const std::vector<uint8_t> good = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  const std::string dir = NewFolder("avi_full");
  const std::string target = dir + "/full.avi";
  // The limit on file size stands in for a full disk: writing fails partway at 64 KiB. The
  // conditions are folded into one bool as the callback's result, and whether the file is gone is
  // checked afterwards from outside.
  EXPECT_TRUE(InChildWithFileLimit(64 * 1024, [&] {
    AviListener l;
    const AviRun r = ConvertToAvi(good, target, &l);
    return r.started == 1 && r.stopped == 0 && r.events == std::vector<int>({2});
  }));
  EXPECT_FALSE(Exists(target));
  EXPECT_EQ(FilesStartingWith(dir, ".").size(), 2u);
}

TEST(PlaySdkWrapperTest, CloseDoesNotHangOnAListenerThatNeverReturns) {
  const std::vector<uint8_t> bytes = mediagen::ReadFile(Dav("h264.dav", "h264", ""));
  SnapListener l;  // outlives the converter and its abandoned thread's last call
  {
    CPlaySdkWrapper w;
    l.wrapper = &w;
    l.block = true;
    w.SetImageSnapShotListener(&l);
    w.SetStreamOpenMode(1);
    ASSERT_EQ(w.OpenStream(0x100000, nullptr), 1);
    w.EnableDisplayCallBack(1);
    // The whole clip goes in with a single call and nothing waits for it to drain, since the
    // blocked listener would keep that from ever happening.
    ASSERT_EQ(w.InputData(bytes.data(), static_cast<unsigned>(bytes.size())), 1);
    {
      // Closing before the thread has entered the listener would not test a stuck call at all.
      std::unique_lock<std::mutex> lk(l.m);
      l.cv.wait(lk, [&] { return l.inCall > 0; });
    }
    EXPECT_EQ(w.CloseStream(), 1);  // returns after the grace period
    EXPECT_EQ(w.InputData(bytes.data(), 16), -1);
    // The converter opens again, afresh, while the old call is still stuck.
    ASSERT_EQ(w.OpenStream(0x100000, nullptr), 1);
    // The new stream starts empty: what the abandoned thread still holds is not counted against
    // it.
    EXPECT_EQ(w.GetBufferValue(3) + w.GetSourceBufferRemain(), 0);
    w.CloseStream();
    // Must be set before w is destroyed at the end of this block and before the stuck call is
    // released, as that call would otherwise ask a dead converter for the time.
    l.wrapper = nullptr;
  }
  std::unique_lock<std::mutex> lk(l.m);
  EXPECT_EQ(l.inCall, 1);
  l.block = false;  // the stuck call returns now and no other follows
  l.cv.notify_all();
  // Waits for the call to come out, so that l is not destroyed while a thread is still inside it.
  l.cv.wait(lk, [&] { return l.returned == 1; });
  EXPECT_EQ(l.inCall, 1);
}

TEST(PlaySdkWrapperTest, PictureFilesOfOddSizesAndNoPlantedTemporaryFile) {
  const std::string dir = NewFolder("pictures");
  // An odd width and height: the chroma planes are 81 x 61.
  const long w = 161, h = 121;
  // Luma 161 * 121 = 19481 bytes plus two chroma planes of 81 * 61 = 4941 make 29363. The formula
  // w * h * 3 / 2 gives only 29221, which is why the last check uses it as a size that is too
  // short.
  std::vector<char> picture(static_cast<size_t>(w * h + 2 * 81 * 61), 0x60);
  CPlaySdkWrapper wrapper;
  for (const char* ext : {".jpg", ".bmp"}) {
    SCOPED_TRACE(ext);
    const std::string target = dir + "/picture" + ext;
    // A link planted where a temporary file of a fixed name would go.
    const std::string victim = dir + "/victim" + ext;
    mediagen::WriteFile(victim, std::vector<uint8_t>{'k', 'e', 'e', 'p'});
    // If the writer opened this name for its temporary data, the bytes would go through the link
    // and replace the victim's content, which is compared below.
    ASSERT_EQ(::symlink(victim.c_str(), (target + ".part").c_str()), 0);
    const int written = std::string(ext) == ".jpg"
                            ? wrapper.ConvertToJpegFile(picture.data(), w, h, 3, 100, target.c_str())
                            : wrapper.ConvertToBmpFile(picture.data(), static_cast<long>(picture.size()), w, h, 3,
                                                       target.c_str());
    EXPECT_EQ(written, 1);
    EXPECT_EQ(mediagen::ReadFile(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    struct stat st {};
    // Uses lstat to look at the target itself. With stat, a link left in its place would pass as
    // the regular file it points to.
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_GT(st.st_size, 100);
  }
  // A picture shorter than its size is refused.
  EXPECT_EQ(wrapper.ConvertToBmpFile(picture.data(), w * h * 3 / 2, w, h, 3, (dir + "/short.bmp").c_str()), 0);
}
