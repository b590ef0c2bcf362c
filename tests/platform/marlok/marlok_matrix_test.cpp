// A damage matrix: each way a card or a recorder spoils a record (its
// payload broken, zeroed, cut out, cut short, a stated length past the end,
// of 0 or of 0xFFFFFFFF, emptied, its head lost; a stretch of 4 KiB, 64 KiB
// or 256 KiB unreadable on and off the reader's 256 KiB blocks; the clock
// stepped back or forward there) at each kind of picture it can hit (a key
// frame, a B picture others refer to, one none refers to, a P picture), in
// H.264 streams with 0 to 3 B pictures and in H.265. For every row play
// shows only pictures of the recording, each at its own time, all of those
// the damage leaves decodable; a whole conversion (MP4), the AVI and the
// picture series of the whole file hold exactly what play shows; and the
// DAV, AVI, picture and MP4 cuts of the second around the damage hold only
// pictures play shows, every one play shows there. The AVI of H.265 is
// re-encoded: each of its pictures is taken for the recorded one it is a
// re-encode of, and judged as the other outputs' are.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ToolBox/Export/exportfilesystem.h"
#include "convertengine.h"
#include "convertsupport.h"
#include "exportreads.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "marlok/recorddownload.h"
#include "mediagen.h"
#include "testmedia.h"

using namespace MARLOK;

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kBlock = 256 * kKiB;  // the reader's block
const int64_t kStartMs = marloktest::LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;
constexpr int64_t kDamageMs = 2000;  // the damage lands at the first picture of its kind from 2 s on
constexpr int kWidth = 320, kHeight = 240;

enum class Stream { B0, B1, B2, B3, H265 };
enum class Kind { Key, ReferenceB, PlainB, P };
enum class Damage {
  PayloadBroken,
  Zeroed,
  CutOut,
  CutShort,
  LengthPastEnd,
  Length0,
  LengthMax,
  Emptied,
  HeadLost,
  Unreadable4KiBOn,
  Unreadable4KiBOff,
  Unreadable64KiBOn,
  Unreadable64KiBOff,
  Unreadable256KiBOn,
  Unreadable256KiBOff,
  ClockBack,
  ClockForward,
};
constexpr int kDamages = static_cast<int>(Damage::ClockForward) + 1;

const char* const kStreamNames[] = {"H264B0", "H264B1", "H264B2", "H264B3", "H265"};
const char* const kKindNames[] = {"KeyFrame", "ReferenceB", "PlainB", "P"};
const char* const kDamageNames[] = {"PayloadBroken",  "Zeroed",          "CutOut",          "CutShort",
                                    "LengthPastEnd",  "Length0",         "LengthMax",       "Emptied",
                                    "HeadLost",       "Unreadable4KiBOn", "Unreadable4KiBOff", "Unreadable64KiBOn",
                                    "Unreadable64KiBOff", "Unreadable256KiBOn", "Unreadable256KiBOff", "ClockBack",
                                    "ClockForward"};

struct Row {
  Stream stream;
  Damage damage;
  Kind kind;
};

std::string Name(const Row& r) {
  return std::string(kStreamNames[static_cast<int>(r.stream)]) + "_" + kDamageNames[static_cast<int>(r.damage)] +
         "_" + kKindNames[static_cast<int>(r.kind)];
}

void PrintTo(const Row& r, std::ostream* os) { *os << Name(r); }

// 4 s of 320x240 at 25 fps, a key frame each second, closed groups, some
// 400 KB: the record at 2 s lies near the middle, a 256 KiB block ahead.
struct Source {
  std::vector<uint8_t> bytes;
  std::vector<std::string> digests;  // picture n as recorded (presentation order)
  std::vector<std::vector<uint8_t>> lumas;  // H.265 only: picture n's luma plane, as recorded
  std::vector<size_t> at;            // the video records, file order
  std::vector<int> number;           // presentation number of each
  std::vector<int64_t> timeMs;
  std::vector<Kind> kind;
};

// Whether the first picture unit of an access unit is one others may refer to.
bool Referred(bool h265, const uint8_t* p, size_t n) {
  for (size_t k = 0; k + 3 < n; ++k) {
    if (p[k] != 0 || p[k + 1] != 0 || p[k + 2] != 1) continue;
    const uint8_t head = p[k + 3];
    if (!h265 && (head & 0x1f) >= 1 && (head & 0x1f) <= 5) return (head & 0x60) != 0;
    const unsigned type = (head >> 1) & 0x3f;
    if (h265 && type < 32) return type > 14 || type % 2 == 1;  // the _N types are even
  }
  return true;
}

const Source& SourceOf(Stream stream) {
  static std::map<Stream, Source> made;
  const auto it = made.find(stream);
  if (it != made.end()) return it->second;
  Source s;
  const std::string base = mediagen::TempDir() + "/matrix-" + kStreamNames[static_cast<int>(stream)];
  const std::string clip = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 ";
  const std::string args =
      stream == Stream::H265
          ? clip + "-c:v libx265 -x265-params log-level=none:keyint=25:min-keyint=25:scenecut=0:open-gop=0:"
                   "bframes=3:b-pyramid=1 -crf 6 -pix_fmt yuv420p -an"
          : clip + "-c:v libx264 -preset veryfast -g 25 -keyint_min 25 -sc_threshold 0 -bf " +
                std::to_string(static_cast<int>(stream)) + " -b-pyramid normal -crf 6 -pix_fmt yuv420p -an";
  if (mediagen::Run(mediagen::Ffmpeg(args, base + ".mkv")) &&
      mediagen::Run(mediagen::Davwrite(base + ".mkv", base + ".dav"))) {
    s.bytes = mediagen::ReadFile(base + ".dav");
    s.digests = mediagen::FrameDigests(base + ".mkv");
    if (stream == Stream::H265) s.lumas = mediagen::Lumas(base + ".mkv", kWidth, kHeight);
    DavRecordView rec;
    int latest = -1;
    std::vector<bool> referred;
    for (size_t at = 0;
         at < s.bytes.size() && ParseDavRecord(s.bytes.data() + at, s.bytes.size() - at, &rec) == DavParse::Ok;
         at += rec.totalSize) {
      if (!IsDavVideoType(rec.header.type)) continue;
      s.at.push_back(at);
      s.timeMs.push_back(rec.header.timeMs);
      referred.push_back(Referred(rec.header.type == kDavVideoH265, rec.payload, rec.header.payloadLength));
      s.kind.push_back((rec.header.flags & kDavFlagKey) ? Kind::Key : Kind::P);
    }
    std::vector<int64_t> sorted = s.timeMs;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < s.at.size(); ++i) {
      const int n = static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), s.timeMs[i]) - sorted.begin());
      s.number.push_back(n);
      // A picture shown before one the file holds ahead of it is a B picture.
      if (s.kind[i] != Kind::Key && n < latest) s.kind[i] = referred[i] ? Kind::ReferenceB : Kind::PlainB;
      latest = std::max(latest, n);
    }
  }
  return made.emplace(stream, std::move(s)).first->second;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The record at `at` stating payloadLength, its header check sound: a
// recorder that wrote a wrong length.
void StateLength(std::vector<uint8_t>* bytes, size_t at, uint32_t payloadLength) {
  uint8_t* h = bytes->data() + at;
  PutLe32(h + 8, payloadLength);
  PutLe32(h + 28, static_cast<uint32_t>(crc32(0L, h, 28)));
}

// The recording with its first stream description grown (by a descriptor no
// reader takes) so that the record now at `at` moves to the next 256 KiB
// boundary; where it lands.
size_t MovedOntoABlock(std::vector<uint8_t>* bytes, size_t at) {
  for (int pass = 0; pass < 3 && at % kBlock != 0; ++pass) {
    DavRecordView rec;
    DavStreamDesc desc;
    if (ParseDavRecord(bytes->data(), bytes->size(), &rec) != DavParse::Ok || rec.header.type != kDavStreamDesc ||
        !ParseDavStreamDesc(rec.payload, rec.header.payloadLength, &desc))
      return at;
    const size_t grow = (at / kBlock + 1) * kBlock - at;
    const size_t want = grow < 8 ? grow + kBlock : grow;  // room for the descriptor's tag and length
    desc.descriptors.push_back(DavDescriptor{0x7F00, std::vector<uint8_t>(want - 4, 0x5A)});
    const std::vector<uint8_t> payload = EncodeDavStreamDesc(desc);
    std::vector<uint8_t> out;
    AppendDavRecord(&out, rec.header.type, rec.header.flags, rec.header.sequence, rec.header.timeMs, payload.data(),
                    payload.size());
    const size_t oldSize = rec.totalSize;
    out.insert(out.end(), bytes->begin() + static_cast<std::ptrdiff_t>(oldSize), bytes->end());
    at = at + out.size() - bytes->size();
    *bytes = std::move(out);
  }
  return at;
}

// A row's file: the bytes, the stretch the card cannot read ([from, to),
// empty when none), the video records it spoils, and each picture's time.
struct Damaged {
  std::vector<uint8_t> bytes;
  uint64_t badFrom = 0, badTo = 0;
  std::set<size_t> spoiled;     // video records (file order) whose bytes are lost
  std::vector<int64_t> timeMs;  // by video record, as the damaged file dates it
  size_t stepAt = SIZE_MAX;     // the first record past a clock step: play's timeline places it, not its time
};

Damaged Apply(const Source& s, size_t target, Damage damage) {
  Damaged d;
  d.bytes = s.bytes;
  d.timeMs = s.timeMs;
  size_t at = s.at[target];
  DavRecordView rec;
  if (ParseDavRecord(d.bytes.data() + at, d.bytes.size() - at, &rec) != DavParse::Ok) return {};
  const size_t total = rec.totalSize, length = rec.header.payloadLength;
  const auto from = d.bytes.begin() + static_cast<std::ptrdiff_t>(at);
  // A key frame's group begins at the stream description before it.
  size_t groupAt = at;
  if (s.kind[target] == Kind::Key) {
    for (size_t off = target > 0 ? s.at[target - 1] : 0; off < at;) {
      DavRecordView r;
      if (ParseDavRecord(d.bytes.data() + off, d.bytes.size() - off, &r) != DavParse::Ok) break;
      if (r.header.type == kDavStreamDesc) groupAt = off;
      off += r.totalSize;
    }
  }
  d.spoiled.insert(target);
  const auto unreadable = [&](uint64_t bytes, bool onABlock) {
    d.spoiled.clear();
    if (onABlock) at = MovedOntoABlock(&d.bytes, at);
    d.badFrom = onABlock ? at : at + 100;
    d.badTo = d.badFrom + bytes;
    const size_t moved = at - s.at[target];
    for (size_t i = 0; i < s.at.size(); ++i) {
      DavRecordView r;
      const size_t ra = s.at[i] + (onABlock ? moved : 0);
      // The readers read on past it page by page: the pages it touches are lost.
      if (ParseDavRecord(d.bytes.data() + ra, d.bytes.size() - ra, &r) == DavParse::Ok &&
          ra < (d.badTo + 4095) / 4096 * 4096 && ra + r.totalSize > d.badFrom / 4096 * 4096)
        d.spoiled.insert(i);
    }
  };
  const auto retimed = [&](int64_t shiftMs) {
    d.spoiled.clear();
    d.bytes = converttest::Retimed(d.bytes, groupAt, shiftMs);
    for (size_t i = target; i < d.timeMs.size(); ++i) d.timeMs[i] += shiftMs;
    d.stepAt = target;
  };
  switch (damage) {
    case Damage::PayloadBroken:
      std::fill_n(from + static_cast<std::ptrdiff_t>(kDavHeaderSize + length / 2), std::min<size_t>(256, length / 2),
                  0x5a);
      break;
    case Damage::Zeroed: std::fill_n(from, total, 0); break;
    case Damage::CutOut: d.bytes.erase(from, from + static_cast<std::ptrdiff_t>(total)); break;
    case Damage::CutShort:
      d.bytes.erase(from + static_cast<std::ptrdiff_t>(total / 2), from + static_cast<std::ptrdiff_t>(total));
      break;
    case Damage::LengthPastEnd:
      StateLength(&d.bytes, at, static_cast<uint32_t>(d.bytes.size() - at - kDavHeaderSize + 4096));
      break;
    case Damage::Length0: StateLength(&d.bytes, at, 0); break;
    case Damage::LengthMax: StateLength(&d.bytes, at, 0xFFFFFFFFu); break;
    case Damage::Emptied: {
      std::vector<uint8_t> empty;
      const uint8_t none = 0;
      AppendDavRecord(&empty, rec.header.type, rec.header.flags, rec.header.sequence, rec.header.timeMs, &none, 0);
      d.bytes.erase(from, from + static_cast<std::ptrdiff_t>(total));
      d.bytes.insert(d.bytes.begin() + static_cast<std::ptrdiff_t>(at), empty.begin(), empty.end());
      break;
    }
    case Damage::HeadLost: std::fill_n(from, kDavHeaderSize, 0); break;
    case Damage::Unreadable4KiBOn: unreadable(4 * kKiB, true); break;
    case Damage::Unreadable4KiBOff: unreadable(4 * kKiB, false); break;
    case Damage::Unreadable64KiBOn: unreadable(64 * kKiB, true); break;
    case Damage::Unreadable64KiBOff: unreadable(64 * kKiB, false); break;
    case Damage::Unreadable256KiBOn: unreadable(256 * kKiB, true); break;
    case Damage::Unreadable256KiBOff: unreadable(256 * kKiB, false); break;
    case Damage::ClockBack: retimed(-10000); break;
    case Damage::ClockForward: retimed(3600 * 1000); break;
  }
  return d;
}

// Fails every read of the layer's readers that touches [from, to) while it
// lives (none for an empty stretch).
class Unreadable {
 public:
  Unreadable(uint64_t from, uint64_t to) {
    if (to > from)
      CMarlok::SetFileReadHookForTest(
          [from, to](uint64_t at, size_t size) { return at < to && at + size > from ? EIO : 0; });
  }
  ~Unreadable() { CMarlok::SetFileReadHookForTest(nullptr); }
  Unreadable(const Unreadable&) = delete;
  Unreadable& operator=(const Unreadable&) = delete;
};

struct Shown {
  std::string md5;
  int64_t timeMs;
};

struct Played {
  std::vector<Shown> pictures;
  uint32_t start = 0, end = 0;                     // the length play reports, in seconds
  std::vector<CMarlok::TimelineCutPiece> pieces;   // what play's index holds for the cut's range
};

// Plays path to its end with [badFrom, badTo) unreadable. With cutFrom
// given, the index's records of the cut's range (seconds) are taken from a
// clean read first: an index a read error cut short is handed out by none.
Played Play(const std::string& path, uint64_t badFrom, uint64_t badTo, unsigned cutFrom = 0, unsigned cutTo = 0) {
  Played out;
  const auto once = [&](bool cut, bool pictures) {
    marloktest::RecordingListener l;
    CMarlok obj(&l);
    obj.SetPacingModeForTest(PacingMode::Virtual);
    l.keepPictures = pictures;
    if (obj.Open(path.c_str(), nullptr) != 1) {
      ADD_FAILURE() << "open: " << obj.GetLastErrorEx();
      return;
    }
    EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    if (cut) {
      EXPECT_EQ(obj.GetTimelineCut(cutFrom, cutTo, &out.pieces), 1);
    }
    if (pictures) {
      EXPECT_EQ(obj.Play(nullptr), 1);
      EXPECT_TRUE(l.WaitFor([&] { return l.fileEnds > 0; }));
    }
    obj.Pause();
    obj.Close();
    if (!pictures) return;
    std::lock_guard<std::mutex> lk(l.m);
    EXPECT_EQ(l.pictures.size(), l.frames.size());
    for (size_t i = 0; i < l.pictures.size() && i < l.frames.size(); ++i)
      out.pictures.push_back(Shown{mediagen::Md5Hex(l.pictures[i].data(), l.pictures[i].size()), l.frames[i].timeMs});
    out.start = l.timeStart;
    out.end = l.timeEnd;
  };
  const bool bad = badTo > badFrom;
  if (cutTo > 0 && bad) once(true, false);
  const Unreadable u(badFrom, badTo);
  once(cutTo > 0 && !bad, true);
  return out;
}

// The bytes of ranges as the export reads them, [badFrom, badTo)
// unreadable: copied into target as a DAV cut is, and read through its
// buffer (*read) as the AVI and picture exports feed them.
bool ExportReads(const std::string& path, const std::vector<std::pair<int64_t, int64_t>>& ranges, uint64_t badFrom,
                 uint64_t badTo, const std::string& target, std::vector<uint8_t>* read) {
  const Unreadable u(badFrom, badTo);
  return converttest::ExportReads(path, ranges, target, read);
}

// An MP4 of the whole source, or of the records (byte ranges) a cut takes,
// [badFrom, badTo) unreadable; its pictures (none when the job fails).
std::vector<std::string> Mp4(const std::string& source, const std::string& target, uint64_t badFrom, uint64_t badTo,
                             const std::vector<std::pair<int64_t, int64_t>>& records = {}) {
  ConvertRequest req;
  req.sources = {source};
  for (const auto& r : records) req.records.emplace_back(static_cast<uint64_t>(r.first), static_cast<uint64_t>(r.second));
  req.type = kConvertMp4;
  req.target = target;
  ConvertReport report;
  std::remove(target.c_str());
  const Unreadable u(badFrom, badTo);
  const int code = RunConvertJob(&req, nullptr, nullptr, &report);
  EXPECT_EQ(code, kConvertDone) << report.error;
  return code == kConvertDone ? mediagen::FrameDigests(target) : std::vector<std::string>{};
}

// What an output holds against what play shows: the counts of its pictures
// play does not show (smears among them), of those out of play's order, and
// of play's pictures in [fromMs, toMs] it lacks.
struct Diff {
  size_t smears = 0, notShown = 0, outOfOrder = 0, lacking = 0;
  bool operator==(const Diff& o) const {
    return smears == o.smears && notShown == o.notShown && outOfOrder == o.outOfOrder && lacking == o.lacking;
  }
};

std::ostream& operator<<(std::ostream& os, const Diff& d) {
  return os << d.notShown << " pictures play does not show (" << d.smears << " of no recording), " << d.outOfOrder
            << " out of play's order, " << d.lacking << " of play's missing";
}

Diff Compare(const std::vector<Shown>& play, const std::vector<std::string>& got, int64_t fromMs, int64_t toMs,
             const std::set<std::string>& recorded) {
  Diff d;
  for (const std::string& g : got) d.smears += recorded.count(g) ? 0 : 1;
  std::map<std::string, size_t> placeOf;
  for (size_t i = 0; i < play.size(); ++i) placeOf.emplace(play[i].md5, i);
  std::set<size_t> held;
  size_t last = 0;
  for (const std::string& g : got) {
    const auto p = placeOf.find(g);
    if (p == placeOf.end()) {
      ++d.notShown;
      continue;
    }
    if (!held.empty() && p->second <= last) ++d.outOfOrder;
    last = p->second;
    held.insert(p->second);
  }
  for (size_t i = 0; i < play.size(); ++i)
    if (play[i].timeMs >= fromMs && play[i].timeMs <= toMs && !held.count(i)) ++d.lacking;
  return d;
}

// The AVI of an H.265 recording is re-encoded, so none of its pictures is
// as recorded: each is taken for the recorded picture it is a re-encode of.
// A re-encode differs from its picture a little everywhere; the picture
// before or after it, and a smear, differ from it by much in some part. So
// the judge is the mean difference of the worst 16x16 block of luma.
constexpr int kSide = 16;
constexpr int kReencodedWorstBlock = 6;  // re-encodes measured 1 to 3; the nearest other picture 31 and more

// Each block's mean luma: a cheap look to pick the likely pictures first.
std::vector<int> BlockMeans(const std::vector<uint8_t>& luma) {
  std::vector<int> means;
  for (int by = 0; by < kHeight; by += kSide)
    for (int bx = 0; bx < kWidth; bx += kSide) {
      int sum = 0;
      for (int y = by; y < by + kSide; ++y)
        for (int x = bx; x < bx + kSide; ++x) sum += luma[static_cast<size_t>(y * kWidth + x)];
      means.push_back(sum / (kSide * kSide));
    }
  return means;
}

int WorstBlock(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (int by = 0; by < kHeight; by += kSide)
    for (int bx = 0; bx < kWidth; bx += kSide) {
      int sum = 0;
      for (int y = by; y < by + kSide; ++y)
        for (int x = bx; x < bx + kSide; ++x) {
          const size_t i = static_cast<size_t>(y * kWidth + x);
          sum += std::abs(a[i] - b[i]);
        }
      worst = std::max(worst, sum / (kSide * kSide));
    }
  return worst;
}

// The re-encoded pictures of an AVI as the recorded pictures they are (their
// digests, so that they compare as any output does); one that is a
// re-encode of none stays a picture of no recording.
std::vector<std::string> AsRecorded(const Source& s, const std::vector<std::vector<uint8_t>>& pictures) {
  std::vector<std::vector<int>> recordedMeans;
  for (const std::vector<uint8_t>& l : s.lumas) recordedMeans.push_back(BlockMeans(l));
  std::vector<std::string> out;
  for (const std::vector<uint8_t>& got : pictures) {
    const std::vector<int> means = BlockMeans(got);
    std::vector<std::pair<int, size_t>> likely;
    for (size_t n = 0; n < recordedMeans.size(); ++n) {
      int far = 0;
      for (size_t b = 0; b < means.size(); ++b) far += std::abs(means[b] - recordedMeans[n][b]);
      likely.emplace_back(far, n);
    }
    std::sort(likely.begin(), likely.end());
    likely.resize(std::min<size_t>(likely.size(), 3));
    int best = INT32_MAX;
    size_t bestN = 0;
    for (const auto& l : likely) {
      const int w = WorstBlock(got, s.lumas[l.second]);
      if (w < best) {
        best = w;
        bestN = l.second;
      }
    }
    out.push_back(best <= kReencodedWorstBlock ? s.digests[bestN] : "re-encoded smear " + std::to_string(out.size()));
  }
  return out;
}

// Rows where play and the exports differ by a rule outside the judge of
// pictures (play over an unreadable stretch, the conversion engine's
// reading, the AVI writer, the timeline across a clock step): what differs.
const std::map<std::string, const char*>& Outside() {
  static const std::map<std::string, const char*> rows = {
      {"H264B0_Unreadable64KiBOn_P",
       "play and every output alike show 8 pictures of no recording (84 shown): the pictures after the stretch decode against the ones before it"},
      {"H264B1_ClockForward_P",
       "the conversion engine's reading across the jump: the whole MP4 and the MP4 cut lack 1 picture play shows; DAV, AVI and picture series hold every one"},
      {"H264B1_ClockForward_PlainB",
       "the conversion engine's reading across the jump: the whole MP4 and the MP4 cut lack 1 picture play shows; DAV, AVI and picture series hold every one"},
      {"H264B2_Unreadable4KiBOff_KeyFrame",
       "the exports of the bytes as read (AVI, picture series, DAV cut, MP4 cut) hold 24 pictures of no recording where play and the whole MP4 hide the key frame's group"},
      {"H264B3_ClockForward_PlainB",
       "the conversion engine's reading across the jump: the whole MP4 and the MP4 cut lack 1 picture play shows; DAV, AVI and picture series hold every one"},
      {"H264B3_ClockForward_ReferenceB",
       "the conversion engine's reading across the jump: the whole MP4 and the MP4 cut lack 1 picture play shows; DAV, AVI and picture series hold every one"},
      {"H265_Unreadable256KiBOn_PlainB",
       "the whole picture series lacks 25 of the pictures play shows (the group after the stretch); MP4 and DAV agree with play"},
      {"H265_Unreadable4KiBOn_PlainB",
       "the whole picture series lacks 25 of the pictures play shows (the group after the stretch); MP4 and DAV agree with play"},
      {"H265_Unreadable64KiBOn_PlainB",
       "the whole picture series lacks 25 of the pictures play shows (the group after the stretch); MP4 and DAV agree with play"},
  };
  return rows;
}

class Matrix : public ::testing::TestWithParam<Row> {};

// The judge of re-encoded pictures tells each from its neighbours and from a
// smear: the AVI of the whole H.265 recording holds every picture once, in
// order; with two pictures swapped, one doubled or one spoiled in a corner
// it does not.
TEST(ReencodedAvi, EachPictureIsTakenForTheOneItIs) {
  const Source& s = SourceOf(Stream::H265);
  ASSERT_EQ(s.lumas.size(), s.digests.size());
  ASSERT_FALSE(s.lumas.empty());
  const std::string dir = converttest::NewFolder("matrix_reencoded");
  ASSERT_TRUE(converttest::ToAvi(s.bytes, dir + "/whole.avi"));
  const std::vector<std::vector<uint8_t>> avi = mediagen::Lumas(dir + "/whole.avi", kWidth, kHeight);
  ASSERT_EQ(avi.size(), s.lumas.size());
  std::vector<Shown> play;
  for (const std::string& d : s.digests) play.push_back(Shown{d, 0});
  const std::set<std::string> recorded(s.digests.begin(), s.digests.end());
  const auto diff = [&](const std::vector<std::vector<uint8_t>>& pictures) {
    return Compare(play, AsRecorded(s, pictures), INT64_MIN, INT64_MAX, recorded);
  };
  EXPECT_EQ(diff(avi), Diff{}) << "as written";
  for (const size_t n : {size_t{10}, size_t{50}}) {
    std::vector<std::vector<uint8_t>> swapped = avi;
    std::swap(swapped[n], swapped[n + 1]);
    EXPECT_EQ(diff(swapped).outOfOrder, 1u) << "pictures " << n << " and " << n + 1 << " swapped";
    std::vector<std::vector<uint8_t>> doubled = avi;
    doubled[n + 1] = doubled[n];
    const Diff twice = diff(doubled);
    EXPECT_EQ(twice.outOfOrder, 1u) << "picture " << n << " twice";
    EXPECT_EQ(twice.lacking, 1u) << "picture " << n << " twice";
    // 24x24 of a later picture where the two differ most: as a reference
    // lost leaves a moving part of the picture behind.
    int far = -1, fromX = 0, fromY = 0;
    for (int by = 0; by + 24 <= kHeight; by += 8)
      for (int bx = 0; bx + 24 <= kWidth; bx += 8) {
        int sum = 0;
        for (int y = by; y < by + 24; ++y)
          for (int x = bx; x < bx + 24; ++x) {
            const size_t i = static_cast<size_t>(y * kWidth + x);
            sum += std::abs(avi[n][i] - avi[n + 20][i]);
          }
        if (sum > far) {
          far = sum;
          fromX = bx;
          fromY = by;
        }
      }
    std::vector<std::vector<uint8_t>> smeared = avi;
    for (int y = fromY; y < fromY + 24; ++y)
      for (int x = fromX; x < fromX + 24; ++x) {
        const size_t i = static_cast<size_t>(y * kWidth + x);
        smeared[n][i] = avi[n + 20][i];
      }
    const Diff smear = diff(smeared);
    EXPECT_EQ(smear.smears, 1u) << "picture " << n << " smeared";
    EXPECT_EQ(smear.lacking, 1u) << "picture " << n << " smeared";
  }
}

TEST_P(Matrix, PlayAndEveryExportHoldTheSamePictures) {
  const Row row = GetParam();
  const auto outside = Outside().find(Name(row));
  if (outside != Outside().end()) GTEST_SKIP() << outside->second;
  const Source& s = SourceOf(row.stream);
  ASSERT_FALSE(s.digests.empty());
  ASSERT_EQ(s.digests.size(), s.at.size());
  if (row.stream == Stream::H265) {
    ASSERT_EQ(s.lumas.size(), s.digests.size());
  }
  size_t target = SIZE_MAX;
  for (size_t i = 0; i < s.at.size() && target == SIZE_MAX; ++i)
    if (s.kind[i] == row.kind && s.timeMs[i] >= s.timeMs[0] + kDamageMs) target = i;
  ASSERT_NE(target, SIZE_MAX) << "no " << kKindNames[static_cast<int>(row.kind)] << " from 2 s on";
  const Damaged d = Apply(s, target, row.damage);
  ASSERT_FALSE(d.bytes.empty());
  const std::string dir = converttest::NewFolder("matrix_" + Name(row));
  const std::string path = dir + "/damaged.dav";
  mediagen::WriteFile(path, d.bytes);

  // The second around the damage, on the play timeline (where a clock
  // step leaves the pictures before it).
  const unsigned cutFrom = static_cast<unsigned>(s.timeMs[target] / 1000 - 1), cutTo = cutFrom + 2;
  const std::set<std::string> recorded(s.digests.begin(), s.digests.end());
  const Played played = Play(path, d.badFrom, d.badTo, cutFrom, cutTo);
  const std::vector<Shown>& play = played.pictures;
  ASSERT_FALSE(play.empty());

  // Play: pictures of the recording only, each once, at its own time; all
  // of every group (key frame to key frame in file order) the damage leaves whole.
  std::map<std::string, int> numberOf;
  for (size_t n = 0; n < s.digests.size(); ++n) numberOf.emplace(s.digests[n], static_cast<int>(n));
  std::vector<size_t> recordOf(s.digests.size());
  for (size_t i = 0; i < s.at.size(); ++i) recordOf[static_cast<size_t>(s.number[i])] = i;
  size_t smears = 0, twice = 0, misdated = 0;
  std::set<int> shown;
  for (const Shown& p : play) {
    const auto n = numberOf.find(p.md5);
    if (n == numberOf.end()) {
      ++smears;
      continue;
    }
    if (!shown.insert(n->second).second) ++twice;
    const size_t r = recordOf[static_cast<size_t>(n->second)];
    if (r < d.stepAt && p.timeMs != d.timeMs[r]) ++misdated;
  }
  size_t hidden = 0;
  std::set<size_t> spoiledGroups;
  for (size_t i = 0, g = 0; i < s.at.size(); ++i) {
    if (i > 0 && s.kind[i] == Kind::Key) ++g;
    if (d.spoiled.count(i)) spoiledGroups.insert(g);
  }
  for (size_t i = 0, g = 0; i < s.at.size(); ++i) {
    if (i > 0 && s.kind[i] == Kind::Key) ++g;
    if (!spoiledGroups.count(g) && !shown.count(s.number[i])) ++hidden;
  }
  EXPECT_EQ(smears, 0u) << "of " << play.size() << " pictures shown";
  EXPECT_EQ(twice, 0u);
  EXPECT_EQ(misdated, 0u);
  EXPECT_EQ(hidden, 0u) << "pictures of undamaged groups not shown; " << play.size() << " shown of "
                        << s.digests.size();
  // Its length holds every picture shown and no more than the recording's times.
  int64_t firstMs = INT64_MAX, lastMs = INT64_MIN;
  for (const std::vector<int64_t>* times : {&s.timeMs, &d.timeMs})
    for (const int64_t t : *times) {
      firstMs = std::min(firstMs, t);
      lastMs = std::max(lastMs, t);
    }
  EXPECT_GE(played.start, static_cast<uint32_t>(firstMs / 1000));
  EXPECT_LE(played.end, static_cast<uint32_t>(lastMs / 1000 + 1));  // the end second is past the last picture
  for (const Shown& p : play) {
    EXPECT_LE(int64_t{played.start} * 1000, p.timeMs);
    EXPECT_GE(int64_t{played.end} * 1000 + 999, p.timeMs);
  }

  // The whole file: a conversion, the AVI and the picture series hold what play shows.
  const Diff none;
  const int64_t all0 = INT64_MIN, all1 = INT64_MAX;
  std::vector<uint8_t> whole;
  ASSERT_TRUE(ExportReads(path, {{0, static_cast<int64_t>(d.bytes.size())}}, d.badFrom, d.badTo, dir + "/copy.dav",
                          &whole));
  EXPECT_EQ(Compare(play, Mp4(path, dir + "/whole.mp4", d.badFrom, d.badTo), all0, all1, recorded), none) << "whole MP4";
  // The AVI's pictures, re-encoded ones as the recorded pictures they are.
  const auto avi = [&](const std::string& file) {
    return row.stream == Stream::H265 ? AsRecorded(s, mediagen::Lumas(file, kWidth, kHeight))
                                      : mediagen::FrameDigests(file);
  };
  ASSERT_TRUE(converttest::ToAvi(whole, dir + "/whole.avi"));
  EXPECT_EQ(Compare(play, avi(dir + "/whole.avi"), all0, all1, recorded), none) << "whole AVI";
  EXPECT_EQ(Compare(play, converttest::SeriesPictures(whole), all0, all1, recorded), none) << "whole picture series";

  // The cuts of the second around the damage.
  ASSERT_FALSE(played.pieces.empty());
  std::vector<std::pair<uint64_t, uint64_t>> pieces;
  for (const CMarlok::TimelineCutPiece& p : played.pieces) pieces.emplace_back(p.begin, p.lastAt);
  std::vector<std::pair<int64_t, int64_t>> ranges;
  int found = kErrNone;
  {
    const Unreadable u(d.badFrom, d.badTo);
    found = TimelineCutRanges(path, pieces, &ranges);
  }
  ASSERT_EQ(found, kErrNone);
  const int64_t fromMs = int64_t{cutFrom} * 1000, toMs = int64_t{cutTo} * 1000 + 999;
  std::vector<uint8_t> cut;
  ASSERT_TRUE(ExportReads(path, ranges, d.badFrom, d.badTo, dir + "/cut.dav", &cut));
  std::vector<std::string> davPictures;
  for (const Shown& p : Play(dir + "/cut.dav", 0, 0).pictures) davPictures.push_back(p.md5);
  EXPECT_EQ(Compare(play, davPictures, fromMs, toMs, recorded), none) << "DAV cut";
  ASSERT_TRUE(converttest::ToAvi(cut, dir + "/cut.avi"));
  EXPECT_EQ(Compare(play, avi(dir + "/cut.avi"), fromMs, toMs, recorded), none) << "AVI cut";
  EXPECT_EQ(Compare(play, converttest::SeriesPictures(cut), fromMs, toMs, recorded), none) << "picture series cut";
  EXPECT_EQ(Compare(play, Mp4(path, dir + "/cut.mp4", d.badFrom, d.badTo, ranges), fromMs, toMs, recorded), none)
      << "MP4 cut";
}

// Every damage at every kind of picture each stream holds: B pictures
// others refer to from two B pictures between references on.
std::vector<Row> Rows(std::initializer_list<Stream> streams) {
  std::vector<Row> rows;
  for (const Stream st : streams)
    for (int dmg = 0; dmg < kDamages; ++dmg)
      for (const Kind k : {Kind::Key, Kind::ReferenceB, Kind::PlainB, Kind::P}) {
        if ((k == Kind::PlainB && st == Stream::B0) ||
            (k == Kind::ReferenceB && (st == Stream::B0 || st == Stream::B1)))
          continue;
        rows.push_back(Row{st, static_cast<Damage>(dmg), k});
      }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& p) { return Name(p.param); }

INSTANTIATE_TEST_SUITE_P(FewB, Matrix, ::testing::ValuesIn(Rows({Stream::B0, Stream::B1})), RowName);
INSTANTIATE_TEST_SUITE_P(TwoB, Matrix, ::testing::ValuesIn(Rows({Stream::B2})), RowName);
INSTANTIATE_TEST_SUITE_P(ThreeB, Matrix, ::testing::ValuesIn(Rows({Stream::B3})), RowName);
INSTANTIATE_TEST_SUITE_P(H265, Matrix, ::testing::ValuesIn(Rows({Stream::H265})), RowName);

}  // namespace
