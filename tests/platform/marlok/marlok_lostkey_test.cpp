// A recording with reordered pictures one of whose records is lost: a video
// record whose payload fails its check (a key frame in the middle, the first
// key frame: the first bytes a recorder writes after a power cut, its header
// sound or damaged too; or a picture no other refers to), a picture record
// lost whole (zeroed, header and all, or cut out of the file: only the
// records' sequence numbers tell), or a GPS record lost whole. The pictures
// that cannot be decoded are not shown, and every picture shown keeps its
// place, its number and its time; the recording keeps its start, its length
// and the frames a seek by percent lands on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include "convertengine.h"
#include "demuxer.h"
#include "marlok/davformat.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "mediagen.h"
#include "testmedia.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

constexpr int kFrames = 299;       // 0 .. 298: the middle of the recording is frame 149
constexpr int kGroup = 50;         // a key frame every 50 pictures (2 s)
constexpr size_t kPictureBytes = 160u * 120u * 3u / 2u;

// The record lost: a key frame in the middle, the first key frame (also with
// its header, so that nothing tells its time), a picture; a picture no other
// refers to and a reference picture zeroed whole, a picture cut out; a GPS
// record zeroed whole (no picture is missing).
enum class Lost {
  MiddleKeyFrame,
  FirstKeyFrame,
  FirstKeyFrameAndHeader,
  Picture,
  PictureZeroed,
  ReferenceZeroed,
  PictureCutOut,
  GpsZeroed,
  // The file's first bytes zeroed (the first blocks a recorder writes, lost
  // in a power cut): the first stream description with the first key frame,
  // further pictures, whole groups.
  Head1KiB,
  Head30KiB,
  Head60KiB,
  Head64KiB,
  Head200KiB,
  FirstDescAndKeyCutOut,  // the first two records cut off the file
  // The stream description and key frame of picture 150 zeroed whole, cut
  // out, or lost with the two 4 KiB pages they lie in.
  InnerDescAndKeyZeroed,
  InnerDescAndKeyCutOut,
  InnerDescAndKeyPages,
  // Two B-frames that no other picture refers to, next to each other in the
  // file, zeroed whole in a group of 140 pictures after one of 30 (the
  // varied recording), past the time the next key frame would have had at
  // the last group's length.
  TwoBFramesInALongGroup,
  // Pages inside the records that a failing card cannot read (EIO), from
  // the page of picture 160's record on: one page, or 64 KiB.
  InnerPageUnreadable,
  Inner64KiBUnreadable
};

struct Source {
  std::vector<uint8_t> bytes;            // the undamaged recording
  std::vector<int64_t> times;            // recorded time of picture n
  std::vector<std::vector<uint8_t>> reference;  // picture n, decoded from the undamaged source
  std::vector<size_t> videoRecords;      // offsets of the video records, file order
  std::vector<size_t> gpsRecords;        // offsets of the GPS records
};

// A 160x120 25 fps H.264 recording with three B-frames between references,
// the middle one a reference too (file order is not presentation order), a
// key frame every 50 pictures; a GPS record every second. About 550 KB, a
// key-frame group about 90 KB, as a recorder's groups are to its disk blocks.
// Its varied form has groups of varied length, as a recorder that starts a
// group at each change of scene makes: key frames at pictures 0, 40, 70,
// 210 and 250.
Source MakeSource(const std::string& name, const std::string& keys) {
  Source c;
  const std::string d = TempDir() + "/";
  std::string track;
  for (int ms = 0; ms < 12000; ms += 1000) track += std::to_string(ms) + ",116.4,39.9\n";
  mediagen::WriteFile(d + "lostkey-track.csv", track);
  if (!Run(mediagen::Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v " + std::to_string(kFrames) +
                                " -c:v libx264 -preset veryfast " + keys +
                                " -sc_threshold 0 -crf 4 -x264-params bframes=3:b-pyramid=normal -pix_fmt yuv420p -an",
                            d + name + ".mkv")) ||
      !Run(mediagen::Davwrite(d + name + ".mkv", d + name + "-source.dav", "--gps '" + d + "lostkey-track.csv'")) ||
      !Run(mediagen::Ffmpeg("-i '" + d + name + ".mkv' -f rawvideo -pix_fmt yuv420p", d + name + ".yuv")))
    return c;
  {
    const std::vector<uint8_t> all = ReadFile(d + name + ".yuv");
    for (size_t at = 0; at + kPictureBytes <= all.size(); at += kPictureBytes)
      c.reference.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                               all.begin() + static_cast<std::ptrdiff_t>(at + kPictureBytes));
    c.bytes = ReadFile(d + name + "-source.dav");
    DavRecordView rec;
    for (size_t at = 0;
         at < c.bytes.size() && ParseDavRecord(c.bytes.data() + at, c.bytes.size() - at, &rec) == DavParse::Ok;
         at += rec.totalSize) {
      if (rec.header.type == kDavGps) c.gpsRecords.push_back(at);
      if (!IsDavVideoType(rec.header.type)) continue;
      c.times.push_back(rec.header.timeMs);
      c.videoRecords.push_back(at);
    }
    std::sort(c.times.begin(), c.times.end());
  }
  return c;
}

const Source& Src() {
  static const Source src = MakeSource("lostkey", "-g 50 -keyint_min 50");
  return src;
}

const Source& VariedSrc() {
  static const Source src =
      MakeSource("lostkey-varied", "-g 140 -keyint_min 25 -forced-idr 1 -force_key_frames 0,1.6,2.8,8.4,10");
  return src;
}

const Source& SrcOf(Lost lost) { return lost == Lost::TwoBFramesInALongGroup ? VariedSrc() : Src(); }

struct Damaged {
  std::string path;              // the recording with the damaged record
  std::vector<int> notShown;     // pictures that cannot be decoded
  // Bytes of path no read gets through (EIO), when from < to.
  uint64_t unreadableFrom = 0, unreadableTo = 0;
};

int64_t RecordTime(const Source& s, size_t offset) {
  DavRecordView rec;
  EXPECT_EQ(ParseDavRecord(s.bytes.data() + offset, s.bytes.size() - offset, &rec), DavParse::Ok);
  return rec.header.timeMs;
}

bool IsKey(const Source& s, size_t offset) { return (s.bytes[offset + 5] & kDavFlagKey) != 0; }

// Whether other pictures may refer to the picture of a video record: its
// first slice's nal_ref_idc is not 0.
bool IsReference(const Source& s, size_t offset) {
  DavRecordView rec;
  EXPECT_EQ(ParseDavRecord(s.bytes.data() + offset, s.bytes.size() - offset, &rec), DavParse::Ok);
  const uint8_t* p = rec.payload;
  for (size_t i = 0; i + 3 < rec.header.payloadLength; ++i) {
    if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
    const uint8_t type = p[i + 3] & 0x1f;
    if (type == 1 || type == 5) return (p[i + 3] & 0x60) != 0;
  }
  ADD_FAILURE() << "no slice in the record at " << offset;
  return true;
}

// Presentation number of the picture of a video record.
int NumberOf(const Source& s, size_t offset) {
  const auto& t = s.times;
  return static_cast<int>(std::lower_bound(t.begin(), t.end(), RecordTime(s, offset)) - t.begin());
}

// The pictures of the video records from v[at] on in file order up to the
// next key frame: those a lost reference picture at v[at] takes with it.
void AddUpToKey(const Source& s, size_t at, std::vector<int>* out) {
  const auto& v = s.videoRecords;
  for (size_t k = at; k < v.size() && (k == at || !IsKey(s, v[k])); ++k) out->push_back(NumberOf(s, v[k]));
}

// The source with one video record's payload changed: its header stays
// sound, its payload check fails; or with its header changed too; or with
// one record zeroed whole or cut out.
const Damaged& Damage(Lost lost) {
  static std::map<Lost, Damaged> made;
  auto it = made.find(lost);
  if (it != made.end()) return it->second;
  Damaged c;
  const Source& s = SrcOf(lost);
  std::vector<size_t> keys;
  for (size_t at : s.videoRecords)
    if (IsKey(s, at)) keys.push_back(at);
  size_t record = SIZE_MAX;
  if (keys.size() == 6 && lost == Lost::MiddleKeyFrame) {
    record = keys[3];  // picture 150: pictures 150 to 199 cannot be decoded
    for (int n = 150; n < 200; ++n) c.notShown.push_back(n);
  } else if (keys.size() == 6 && (lost == Lost::FirstKeyFrame || lost == Lost::FirstKeyFrameAndHeader)) {
    record = keys[0];  // picture 0: pictures 0 to 49 cannot be decoded
    for (int n = 0; n < kGroup; ++n) c.notShown.push_back(n);
  } else if (lost == Lost::Picture || lost == Lost::PictureZeroed || lost == Lost::PictureCutOut) {
    // The first B-frame that no other picture refers to in the third group:
    // in file order a reference, the B-frame reference before it, then it.
    const auto& v = s.videoRecords;
    for (size_t i = 2 * kGroup; i < v.size() && record == SIZE_MAX; ++i)
      if (RecordTime(s, v[i - 1]) < RecordTime(s, v[i - 2]) && RecordTime(s, v[i]) < RecordTime(s, v[i - 1]))
        record = v[i];
    if (record != SIZE_MAX) c.notShown.push_back(NumberOf(s, record));
  } else if (keys.size() == 6 && lost == Lost::ReferenceZeroed) {
    // The last forward reference of the third group (a P-frame: later in
    // time than the record before it); the pictures decoded after it in its
    // group may refer to it.
    const auto& v = s.videoRecords;
    size_t at = SIZE_MAX;
    for (size_t i = 1; i < v.size() && v[i] < keys[3]; ++i)
      if (v[i] > keys[2] && RecordTime(s, v[i]) > RecordTime(s, v[i - 1])) at = i;
    if (at != SIZE_MAX) record = v[at];
  } else if (keys.size() == 5 && lost == Lost::TwoBFramesInALongGroup) {
    // In file order a reference, the B-frame reference before it, then the
    // two B-frames around that one: from picture 120 on (the group starts at
    // 70, the one before it lasted 30).
    const auto& v = s.videoRecords;
    size_t i = 2;
    while (i + 1 < v.size() &&
           !(NumberOf(s, v[i]) >= 120 && v[i] < keys[3] && RecordTime(s, v[i - 1]) < RecordTime(s, v[i - 2]) &&
             RecordTime(s, v[i]) < RecordTime(s, v[i - 1]) && RecordTime(s, v[i + 1]) < RecordTime(s, v[i - 2])))
      ++i;
    if (i + 1 < v.size()) {
      // Only they are not shown: no other picture refers to them.
      EXPECT_FALSE(IsReference(s, v[i]));
      EXPECT_FALSE(IsReference(s, v[i + 1]));
      c.notShown = {NumberOf(s, v[i]), NumberOf(s, v[i + 1])};
      std::sort(c.notShown.begin(), c.notShown.end());
      std::vector<uint8_t> bytes = s.bytes;
      for (size_t at : {v[i], v[i + 1]}) {
        DavRecordView rec;
        EXPECT_EQ(ParseDavRecord(bytes.data() + at, bytes.size() - at, &rec), DavParse::Ok);
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), rec.totalSize, 0);
      }
      c.path = TempDir() + "/lost-" + std::to_string(static_cast<int>(lost)) + ".dav";
      WriteFile(c.path, bytes);
    }
  } else if (lost == Lost::GpsZeroed) {
    // A GPS record in the third group, between reordered pictures.
    for (size_t at : s.gpsRecords)
      if (record == SIZE_MAX && at > s.videoRecords[2 * kGroup + 10]) record = at;
  }
  if (lost >= Lost::Head1KiB && keys.size() == 6) {
    // Byte ranges lost: zeroed, or cut out of the file.
    size_t from = 0, to = 0;
    const bool cut = lost == Lost::FirstDescAndKeyCutOut || lost == Lost::InnerDescAndKeyCutOut;
    auto end = [&](size_t at) {
      DavRecordView rec;
      EXPECT_EQ(ParseDavRecord(s.bytes.data() + at, s.bytes.size() - at, &rec), DavParse::Ok);
      return at + rec.totalSize;
    };
    // The stream description before a key frame: the record before it.
    auto descOf = [&](size_t key) {
      size_t at = 0, before = 0;
      while (at < key) before = std::exchange(at, end(at));
      return before;
    };
    switch (lost) {
      case Lost::Head1KiB: to = 1024; break;
      case Lost::Head30KiB: to = 30 * 1024; break;
      case Lost::Head60KiB: to = 60 * 1024; break;
      case Lost::Head64KiB: to = 64 * 1024; break;
      case Lost::Head200KiB: to = 200 * 1024; break;
      case Lost::FirstDescAndKeyCutOut: to = end(keys[0]); break;
      case Lost::InnerDescAndKeyPages:
        from = descOf(keys[3]) / 4096 * 4096;
        to = from + 2 * 4096;
        break;
      case Lost::InnerPageUnreadable:
      case Lost::Inner64KiBUnreadable:
        from = s.videoRecords[160] / 4096 * 4096;
        to = from + (lost == Lost::InnerPageUnreadable ? 4096 : 64 * 1024);
        c.unreadableFrom = from;
        c.unreadableTo = to;
        break;
      default:
        from = descOf(keys[3]);
        to = end(keys[3]);
        break;
    }
    EXPECT_EQ(descOf(keys[0]), 0u);
    std::vector<uint8_t> bytes = s.bytes;
    if (cut) bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
    else if (c.unreadableTo == 0) std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to), 0);
    // A picture whose record lies in the range is lost; so are all the
    // pictures of a group whose key frame is; a picture decoded after a lost
    // reference picture in its group may have referred to it, and is not
    // shown either.
    bool keyLost = false, lostInGroup = false;
    for (size_t at : s.videoRecords) {
      const bool gone = at < to && end(at) > from;
      if (IsKey(s, at)) {
        keyLost = gone;
        lostInGroup = false;
      }
      if (gone || keyLost || lostInGroup) c.notShown.push_back(NumberOf(s, at));
      lostInGroup = lostInGroup || (gone && IsReference(s, at));
    }
    std::sort(c.notShown.begin(), c.notShown.end());
    c.path = TempDir() + "/lost-" + std::to_string(static_cast<int>(lost)) + ".dav";
    WriteFile(c.path, bytes);
  } else if (record != SIZE_MAX) {
    // A reference picture lost in the middle of a group: neither it nor the
    // pictures after it in the file up to the next key frame are shown
    // (they may refer to it); a picture no other refers to costs only
    // itself.
    if (lost == Lost::ReferenceZeroed) {
      EXPECT_TRUE(IsReference(s, record));
      const auto& v = s.videoRecords;
      AddUpToKey(s, static_cast<size_t>(std::find(v.begin(), v.end(), record) - v.begin()), &c.notShown);
      std::sort(c.notShown.begin(), c.notShown.end());
    } else if (lost != Lost::GpsZeroed && !IsKey(s, record)) {
      EXPECT_FALSE(IsReference(s, record));
    }
    std::vector<uint8_t> bytes = s.bytes;
    DavRecordView rec;
    EXPECT_EQ(ParseDavRecord(bytes.data() + record, bytes.size() - record, &rec), DavParse::Ok);
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(record);
    const auto to = from + static_cast<std::ptrdiff_t>(rec.totalSize);
    if (lost == Lost::PictureZeroed || lost == Lost::ReferenceZeroed || lost == Lost::GpsZeroed) {
      std::fill(from, to, 0);
    } else if (lost == Lost::PictureCutOut) {
      bytes.erase(from, to);
    } else {
      bytes[record + kDavHeaderSize + 8] ^= 0x5a;
      if (lost == Lost::FirstKeyFrameAndHeader) bytes[record + 16] ^= 0x5a;  // its time
    }
    c.path = TempDir() + "/lost-" + std::to_string(static_cast<int>(lost)) + ".dav";
    WriteFile(c.path, bytes);
  }
  return made.emplace(lost, std::move(c)).first->second;
}

struct Opened {
  RecordingListener l;
  CMarlok obj{&l};
  explicit Opened(const std::string& path) {
    obj.SetPacingModeForTest(PacingMode::Virtual);
    l.keepPictures = true;
    EXPECT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  }
};

// Presentation number of a picture in the undamaged recording, -1 if none.
int PictureNumber(const Source& s, const std::vector<uint8_t>& picture) {
  const auto& ref = s.reference;
  const auto it = std::find(ref.begin(), ref.end(), picture);
  return it == ref.end() ? -1 : static_cast<int>(it - ref.begin());
}

// Every picture delivered since the last check is the recording's picture of
// its frame number (none is decoded from a lost reference), at that
// picture's recorded time; returns their numbers.
std::vector<int> Shown(const Source& s, Opened& o) {
  std::lock_guard<std::mutex> lk(o.l.m);
  std::vector<int> numbers;
  for (size_t i = 0; i < o.l.frames.size(); ++i) {
    const Delivered& f = o.l.frames[i];
    const int picture = PictureNumber(s, o.l.pictures[i]);
    EXPECT_EQ(f.frameNumber, picture) << "delivery " << i;
    if (picture >= 0) {
      EXPECT_EQ(f.timeMs, s.times[static_cast<size_t>(picture)]) << "picture " << picture;
    }
    numbers.push_back(picture);
  }
  o.l.frames.clear();
  o.l.pictures.clear();
  return numbers;
}

std::string Text(const std::vector<int>& numbers) {
  std::string s;
  for (int n : numbers) s += (s.empty() ? "" : " ") + std::to_string(n);
  return s;
}

}  // namespace

class LostKeyFrame : public ::testing::TestWithParam<Lost> {
 protected:
  void SetUp() override {
    ASSERT_EQ(S().reference.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(S().times.size(), static_cast<size_t>(kFrames));
    ASSERT_FALSE(Damage(GetParam()).path.empty());
    const uint64_t from = Damage(GetParam()).unreadableFrom, to = Damage(GetParam()).unreadableTo;
    if (from < to)
      CMarlok::SetFileReadHookForTest([from, to](uint64_t at, size_t size) { return at < to && at + size > from ? EIO : 0; });
  }
  void TearDown() override { CMarlok::SetFileReadHookForTest(nullptr); }
  const Source& S() { return SrcOf(GetParam()); }
  const std::vector<int>& NotShown() { return Damage(GetParam()).notShown; }
  // The pictures that can be shown, in recorded order.
  std::vector<int> ShownPictures() {
    std::vector<int> v;
    for (int n = 0; n < kFrames; ++n)
      if (std::find(NotShown().begin(), NotShown().end(), n) == NotShown().end()) v.push_back(n);
    return v;
  }
};

// Played through, forward and back, the pictures come in recorded order: all
// of them but those that cannot be decoded, each with its own number and
// time; the pacing clock goes on over the lost pictures at their time. The
// recording starts at its first picture and lasts its 12 seconds.
TEST_P(LostKeyFrame, PlayShowsEveryDecodablePictureInOrderWithItsNumberAndTime) {
  Opened o(Damage(GetParam()).path);
  EXPECT_EQ(o.obj.GetFileStartTime(), static_cast<unsigned>(S().times.front() / 1000));
  EXPECT_EQ(o.obj.GetFileLengthOfTime(), 12u);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.fileEnds > 0; }));
  const std::vector<Delivered> played = o.l.Frames();
  std::vector<int> expected = ShownPictures();
  EXPECT_EQ(Text(Shown(S(), o)), Text(expected));
  std::string unpaced;  // pairs of frames shown further apart or closer than their times
  for (size_t i = 1; i < played.size(); ++i) {
    EXPECT_LT(played[i - 1].timeMs, played[i].timeMs) << "delivery " << i;
    if (played[i].clockMs - played[i - 1].clockMs != played[i].timeMs - played[i - 1].timeMs)
      unpaced += std::to_string(played[i - 1].frameNumber) + "-" + std::to_string(played[i].frameNumber) + " ";
  }
  EXPECT_EQ(unpaced, "");

  ASSERT_EQ(o.obj.PlayBackward(), 1);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.fileEnds > 1; }));
  expected.pop_back();
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Text(Shown(S(), o)), Text(expected));
}

// Seeks by percent and steps around the lost pictures land on the recorded
// pictures: a seek shows the first picture at or after its frame that can be
// shown, and Next Frame and Previous Frame go to the next and the one before
// that can be shown.
TEST_P(LostKeyFrame, SeeksAndStepsLandOnTheRecordedPictures) {
  Opened o(Damage(GetParam()).path);
  const std::vector<int> shown = ShownPictures();
  const auto percentOf = [](int n) { return static_cast<float>(n * 100.0 / (kFrames - 1)); };
  // Seeks to the middle of the recording, into and next to the lost pictures
  // and further on, each followed by steps there and back.
  std::vector<int> targets = {149, 249};
  if (!NotShown().empty())
    targets.insert(targets.begin() + 1, {NotShown().front() - 1, NotShown().front(), NotShown().back() + 1});
  targets.erase(std::remove(targets.begin(), targets.end(), -1), targets.end());
  for (int target : targets) {
    SCOPED_TRACE("seek to frame " + std::to_string(target));
    auto at = std::lower_bound(shown.begin(), shown.end(), target);
    ASSERT_NE(at, shown.end());
    std::vector<int> expected = {*at};
    const int steps[] = {+1, +1, -1, -1, -1, -1, +1};
    for (int step : steps) {
      if (step > 0 ? at + 1 == shown.end() : at == shown.begin()) break;
      at += step;
      expected.push_back(*at);
    }
    ASSERT_EQ(o.obj.Seek(percentOf(target)), 1);
    ASSERT_TRUE(o.l.WaitFor([&] { return o.l.frames.size() >= 1; }));
    for (size_t i = 1; i < expected.size(); ++i)
      ASSERT_EQ(steps[i - 1] > 0 ? o.obj.StepForward() : o.obj.StepBackward(), 1);
    ASSERT_TRUE(o.l.WaitFor([&] { return o.l.frames.size() >= expected.size(); }));
    EXPECT_EQ(Text(Shown(S(), o)), Text(expected));
  }
}

// The index the layer hands out for the recording is taken back as handed
// (one time moved by 1 ms shows it is not rebuilt): it describes the same
// recording, from the same first frame.
TEST_P(LostKeyFrame, ItsIndexIsTakenBackWithoutAnotherScan) {
  if (Damage(GetParam()).unreadableTo > 0) GTEST_SKIP() << "a play that met an unreadable page hands out no index";
  std::vector<uint8_t> blob;
  {
    Opened o(Damage(GetParam()).path);
    blob = IndexBlobOf(o.obj);
  }
  FrameIndex moved;
  ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &moved));
  ASSERT_EQ(moved.entries.size(), static_cast<size_t>(kFrames));
  moved.entries[100].timeMs += 1;
  const std::vector<uint8_t> movedBlob = SerializeIndex(moved);
  RecordingListener l;
  CMarlok obj(&l);
  ASSERT_EQ(obj.SetRefValue(movedBlob.data(), static_cast<unsigned>(movedBlob.size())), 1);
  ASSERT_EQ(obj.Open(Damage(GetParam()).path.c_str(), nullptr), 1);
  ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  EXPECT_TRUE(IndexBlobOf(obj) == movedBlob) << "the index was built again";
}

// A conversion of the whole recording to MP4 holds exactly the pictures play
// shows, in their order (by MD5): none decoded after a lost picture of its
// group, in play or in the export.
TEST_P(LostKeyFrame, AConversionHoldsExactlyThePicturesPlayShows) {
  const auto md5 = [](const std::vector<uint8_t>& picture) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(picture.data(), picture.size(), d, &n, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", d[i]);
      hex += b;
    }
    return hex;
  };
  Opened o(Damage(GetParam()).path);
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.fileEnds > 0; }));
  std::vector<std::string> played;
  {
    std::lock_guard<std::mutex> lk(o.l.m);
    for (const std::vector<uint8_t>& picture : o.l.pictures) played.push_back(md5(picture));
  }
  std::vector<std::string> recorded;  // the pictures that can be shown, as recorded
  for (int n : ShownPictures()) recorded.push_back(md5(S().reference[static_cast<size_t>(n)]));
  EXPECT_TRUE(played == recorded) << played.size() << " pictures played, " << recorded.size() << " expected";

  const std::string target = Damage(GetParam()).path + ".mp4";
  std::remove(target.c_str());
  ConvertRequest request;
  request.sources = {Damage(GetParam()).path};
  request.type = kConvertMp4;
  request.target = target;
  ConvertReport report;
  ASSERT_EQ(RunConvertJob(&request, nullptr, nullptr, &report), kConvertDone) << report.error;
  const std::vector<std::string> exported = mediagen::FrameDigests(target);
  size_t same = 0;
  while (same < exported.size() && same < played.size() && exported[same] == played[same]) ++same;
  EXPECT_TRUE(exported == played) << "the same up to picture " << same << " of " << exported.size()
                                  << " exported, " << played.size() << " played";
}

INSTANTIATE_TEST_SUITE_P(Records, LostKeyFrame,
                         ::testing::Values(Lost::MiddleKeyFrame, Lost::FirstKeyFrame, Lost::FirstKeyFrameAndHeader,
                                           Lost::Picture, Lost::PictureZeroed, Lost::ReferenceZeroed,
                                           Lost::PictureCutOut, Lost::GpsZeroed, Lost::Head1KiB, Lost::Head30KiB,
                                           Lost::Head60KiB, Lost::Head64KiB, Lost::Head200KiB,
                                           Lost::FirstDescAndKeyCutOut, Lost::InnerDescAndKeyZeroed,
                                           Lost::InnerDescAndKeyCutOut, Lost::InnerDescAndKeyPages,
                                           Lost::TwoBFramesInALongGroup, Lost::InnerPageUnreadable,
                                           Lost::Inner64KiBUnreadable),
                         [](const ::testing::TestParamInfo<Lost>& p) {
                           switch (p.param) {
                             case Lost::MiddleKeyFrame: return "MiddleKeyFrame";
                             case Lost::FirstKeyFrame: return "FirstKeyFrame";
                             case Lost::FirstKeyFrameAndHeader: return "FirstKeyFrameAndHeader";
                             case Lost::Picture: return "Picture";
                             case Lost::PictureZeroed: return "PictureZeroed";
                             case Lost::ReferenceZeroed: return "ReferenceZeroed";
                             case Lost::PictureCutOut: return "PictureCutOut";
                             case Lost::GpsZeroed: return "GpsZeroed";
                             case Lost::Head1KiB: return "Head1KiB";
                             case Lost::Head30KiB: return "Head30KiB";
                             case Lost::Head60KiB: return "Head60KiB";
                             case Lost::Head64KiB: return "Head64KiB";
                             case Lost::Head200KiB: return "Head200KiB";
                             case Lost::FirstDescAndKeyCutOut: return "FirstDescAndKeyCutOut";
                             case Lost::InnerDescAndKeyZeroed: return "InnerDescAndKeyZeroed";
                             case Lost::InnerDescAndKeyCutOut: return "InnerDescAndKeyCutOut";
                             case Lost::InnerDescAndKeyPages: return "InnerDescAndKeyPages";
                             case Lost::TwoBFramesInALongGroup: return "TwoBFramesInALongGroup";
                             case Lost::InnerPageUnreadable: return "InnerPageUnreadable";
                             case Lost::Inner64KiBUnreadable: return "Inner64KiBUnreadable";
                           }
                           return "";
                         });

// A recording with sound, whose records between two key frames vary in
// number, loses its first bytes: its first two groups and part of the third.
// It keeps its start, its length and every frame's number and time: the
// index of the damaged file holds the frames of the undamaged one, those
// whose pictures are lost without picture.
TEST(LostHead, ARecordingWithSoundKeepsItsStartLengthAndNumbers) {
  const std::string plain = Media("h264.dav");
  ASSERT_FALSE(plain.empty());
  std::vector<uint8_t> bytes = ReadFile(plain);
  size_t zeroed = 0;
  int keys = 0;
  for (DavRecordView rec; zeroed < bytes.size(); zeroed += rec.totalSize) {
    ASSERT_EQ(ParseDavRecord(bytes.data() + zeroed, bytes.size() - zeroed, &rec), DavParse::Ok);
    if (IsDavVideoType(rec.header.type) && (rec.header.flags & kDavFlagKey) != 0 && ++keys == 3) break;
  }
  zeroed += 4096;  // into the third group
  ASSERT_LT(zeroed, bytes.size() / 2);
  std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(zeroed), 0);
  const std::string damaged = TempDir() + "/lost-head-sound.dav";
  WriteFile(damaged, bytes);
  struct Seen {
    unsigned start = 0, length = 0;
    FrameIndex index;
  };
  auto open = [](const std::string& path, Seen* seen) {
    RecordingListener l;
    CMarlok obj(&l);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
    ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    seen->start = obj.GetFileStartTime();
    seen->length = obj.GetFileLengthOfTime();
    const std::vector<uint8_t> blob = IndexBlobOf(obj);
    ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &seen->index));
  };
  Seen whole, lost;
  ASSERT_NO_FATAL_FAILURE(open(plain, &whole));
  ASSERT_NO_FATAL_FAILURE(open(damaged, &lost));
  EXPECT_EQ(lost.start, whole.start);
  EXPECT_EQ(lost.length, whole.length);
  ASSERT_EQ(lost.index.entries.size(), whole.index.entries.size());
  std::map<uint32_t, int64_t> times;  // frame number: time, undamaged
  for (const IndexEntry& e : whole.index.entries) times[e.frameNumber] = e.timeMs;
  size_t shown = 0;
  for (const IndexEntry& e : lost.index.entries) {
    EXPECT_EQ(e.timeMs, times[e.frameNumber]) << "frame " << e.frameNumber;
    if (!e.noPicture()) ++shown;
  }
  EXPECT_GT(shown, whole.index.entries.size() / 2);
}

// A stream cut out of a recording starts at a stream description numbered on
// from the records before it. Its own first bytes lost (its first key frame
// with them), it is not taken for a recording that lost the records its
// numbers count: it starts where its own first group does, and numbers its
// frames from there.
TEST(LostHead, AStreamCutFromARecordingIsNotTakenForOneThatLostItsHead) {
  const Source& s = Src();
  ASSERT_EQ(s.times.size(), static_cast<size_t>(kFrames));
  std::vector<size_t> keys;
  for (size_t at : s.videoRecords)
    if (IsKey(s, at)) keys.push_back(at);
  ASSERT_EQ(keys.size(), 6u);
  // From the stream description of picture 100's key frame on.
  size_t from = 0;
  for (DavRecordView rec; from < keys[2]; from += rec.totalSize) {
    ASSERT_EQ(ParseDavRecord(s.bytes.data() + from, s.bytes.size() - from, &rec), DavParse::Ok);
    if (from + rec.totalSize == keys[2]) break;
  }
  std::vector<uint8_t> bytes(s.bytes.begin() + static_cast<std::ptrdiff_t>(from), s.bytes.end());
  std::fill(bytes.begin(), bytes.begin() + 1024, 0);
  const std::string path = TempDir() + "/lost-head-cut.dav";
  WriteFile(path, bytes);
  RecordingListener l;
  CMarlok obj(&l);
  ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
  ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  EXPECT_EQ(obj.GetFileStartTime(), static_cast<unsigned>(s.times[100] / 1000));
  const std::vector<uint8_t> blob = IndexBlobOf(obj);
  FrameIndex index;
  ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &index));
  EXPECT_EQ(index.entries.size(), static_cast<size_t>(kFrames - 100));
  for (const IndexEntry& e : index.entries) {
    ASSERT_LT(e.frameNumber + 100u, static_cast<uint32_t>(kFrames));
    EXPECT_EQ(e.timeMs, s.times[e.frameNumber + 100]) << "frame " << e.frameNumber;
  }
}

// A piece copied out of a recording from one of its records on, as a byte
// copy cut at a record leaves it: nothing is before its first record, and
// that record's sequence number counts the records before it in the
// recording. Cut in the second group, the numbers tell one group lost (the
// first records cut off): the recording keeps its start and its numbers. Cut
// further in, at the first record of a P-frame or at a key frame whose stream
// description is left out, it is a piece of its own: it starts at its first
// picture (one frame before the earliest picture of its first group, where
// that group's key frame was) and numbers its frames from there.
struct CutPiece {
  const char* name;
  size_t group;  // the key-frame group it is cut in
  bool atKey;    // at the group's key frame; else at the first P-frame after it
  bool keepsStart;
};

void PrintTo(const CutPiece& c, std::ostream* os) { *os << c.name; }

class LostHeadCut : public ::testing::TestWithParam<CutPiece> {};

TEST_P(LostHeadCut, StartsAndNumbersAsItsRecordsTell) {
  const CutPiece& c = GetParam();
  const Source& s = Src();
  ASSERT_EQ(s.times.size(), static_cast<size_t>(kFrames));
  std::vector<size_t> keys;
  for (size_t at : s.videoRecords)
    if (IsKey(s, at)) keys.push_back(at);
  ASSERT_EQ(keys.size(), 6u);
  const auto& v = s.videoRecords;
  const size_t key = static_cast<size_t>(std::find(v.begin(), v.end(), keys[c.group]) - v.begin());
  const size_t from = c.atKey ? v[key] : v[key + 1];
  if (!c.atKey) {
    ASSERT_GT(RecordTime(s, from), RecordTime(s, v[key]));
  }
  // The piece's first frame in the recording's numbers.
  int first = 0;
  if (!c.keepsStart) {
    first = NumberOf(s, v[key]);
    if (!c.atKey) {
      int earliest = kFrames;
      for (size_t i = key + 1; v[i] < keys[c.group + 1]; ++i) earliest = std::min(earliest, NumberOf(s, v[i]));
      first = earliest - 1;
    }
  }
  const std::string path = TempDir() + "/lost-head-piece-" + c.name + ".dav";
  WriteFile(path, std::vector<uint8_t>(s.bytes.begin() + static_cast<std::ptrdiff_t>(from), s.bytes.end()));
  RecordingListener l;
  CMarlok obj(&l);
  ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
  ASSERT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
  EXPECT_EQ(obj.GetFileStartTime(), static_cast<unsigned>(s.times[static_cast<size_t>(first)] / 1000));
  const std::vector<uint8_t> blob = IndexBlobOf(obj);
  FrameIndex index;
  ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &index));
  EXPECT_EQ(index.entries.size(), static_cast<size_t>(kFrames - first));
  for (const IndexEntry& e : index.entries) {
    ASSERT_LT(e.frameNumber + static_cast<uint32_t>(first), static_cast<uint32_t>(kFrames));
    EXPECT_EQ(e.timeMs, s.times[e.frameNumber + static_cast<uint32_t>(first)]) << "frame " << e.frameNumber;
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, LostHeadCut,
                         ::testing::Values(CutPiece{"SecondGroupPFrame", 1, false, true},
                                           CutPiece{"FourthGroupPFrame", 3, false, false},
                                           CutPiece{"FourthGroupKeyFrame", 3, true, false}),
                         [](const ::testing::TestParamInfo<CutPiece>& p) { return std::string(p.param.name); });

// A recording still being written while it plays: opened with the records
// of its first four groups, the rest written after the open built its index
// (and before play read that far). Play goes on into the pictures written
// later, and each of them comes with its own number and time.
TEST(GrowingRecording, PicturesWrittenAfterTheOpenKeepTheirNumbers) {
  const Source& s = Src();
  ASSERT_EQ(s.times.size(), static_cast<size_t>(kFrames));
  std::vector<size_t> keys;
  for (size_t at : s.videoRecords)
    if (IsKey(s, at)) keys.push_back(at);
  ASSERT_EQ(keys.size(), 6u);
  // Up to the stream description of the fifth group's key frame.
  size_t written = 0;
  for (DavRecordView rec; written < keys[4]; written += rec.totalSize) {
    ASSERT_EQ(ParseDavRecord(s.bytes.data() + written, s.bytes.size() - written, &rec), DavParse::Ok);
    if (written + rec.totalSize == keys[4]) break;
  }
  const std::string path = TempDir() + "/growing.dav";
  WriteFile(path, std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(written)));
  Opened o(path);
  {
    const std::vector<uint8_t> blob = IndexBlobOf(o.obj);
    FrameIndex index;
    ASSERT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &index));
    ASSERT_EQ(index.entries.size(), 200u);
  }
  FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite(s.bytes.data() + written, 1, s.bytes.size() - written, f), s.bytes.size() - written);
  std::fclose(f);
  Shown(s, o);  // the picture the open showed
  ASSERT_EQ(o.obj.Play(nullptr), 1);
  ASSERT_TRUE(o.l.WaitFor([&] { return o.l.fileEnds > 0; }));
  std::vector<int> all(kFrames);
  for (int n = 0; n < kFrames; ++n) all[static_cast<size_t>(n)] = n;
  EXPECT_EQ(Text(Shown(s, o)), Text(all));
}

// A reader at the end of a recording still being written, whose last record
// the recorder has only half written: it reads no further and drops nothing.
// Once the rest is written, the next reads give that record whole and every
// record after it, so that the reader gives all the recording's pictures,
// each once, in file order.
TEST(GrowingRecording, ARecordCutOffByTheFilesEndIsReadWholeOnceWritten) {
  const Source& s = Src();
  const size_t cutAt = s.videoRecords[s.videoRecords.size() / 2];
  DavRecordView cut;
  ASSERT_EQ(ParseDavRecord(s.bytes.data() + cutAt, s.bytes.size() - cutAt, &cut), DavParse::Ok);
  const size_t written = cutAt + cut.totalSize / 2;
  const std::string path = TempDir() + "/growing-cut.dav";
  WriteFile(path, std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(written)));
  int err = 0;
  std::unique_ptr<CDemuxer> reader = CDemuxer::Open(path, &err);
  ASSERT_TRUE(reader) << err;
  std::vector<int64_t> read;
  const auto readOn = [&] {
    DemuxPacket p;
    while (reader->Read(&p) > 0) {
      if (p.kind == PacketKind::Video) read.push_back(p.rawTimeMs);
      FreePacket(&p);
    }
  };
  readOn();
  const size_t before = read.size();
  EXPECT_EQ(before, s.videoRecords.size() / 2);
  FILE* f = std::fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite(s.bytes.data() + written, 1, s.bytes.size() - written, f), s.bytes.size() - written);
  std::fclose(f);
  readOn();
  // The pictures' times in file order, as the records hold them.
  std::vector<int64_t> all;
  for (size_t at : s.videoRecords) {
    DavRecordView r;
    ASSERT_EQ(ParseDavRecord(s.bytes.data() + at, s.bytes.size() - at, &r), DavParse::Ok);
    all.push_back(r.header.timeMs);
  }
  EXPECT_EQ(read, all) << before << " pictures before the rest was written, " << read.size() << " in all";
}
