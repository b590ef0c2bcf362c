// Recorder-file shapes the tests build from a generated recording: records
// retimed (a clock set back or ahead) or renumbered (a recorder file written
// over an older recording, whose records keep the numbers they had in it), a
// side record stamped late, and the offsets of a recording's records; and
// the recorder files of those shapes (ShapesOf) that every reader of a
// recording must read alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "marlok/davformat.h"

namespace recordershapes {

struct Record {
  size_t at = 0;
  MARLOK::DavRecordView view;
};

// The records of a recording as written (up to the first that does not
// parse); their views point into bytes.
inline std::vector<Record> RecordsOf(const std::vector<uint8_t>& bytes) {
  std::vector<Record> recs;
  for (size_t off = 0; off < bytes.size();) {
    MARLOK::DavRecordView r;
    if (MARLOK::ParseDavRecord(bytes.data() + off, bytes.size() - off, &r) != MARLOK::DavParse::Ok) break;
    recs.push_back({off, r});
    off += r.totalSize;
  }
  return recs;
}

// The recording with the headers of its records from offset `from` on
// edited (their payloads kept), each with its checks made anew.
inline std::vector<uint8_t> Rewritten(const std::vector<uint8_t>& bytes, size_t from,
                                      const std::function<void(MARLOK::DavRecordHeader*)>& edit) {
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
  for (const Record& r : RecordsOf(bytes)) {
    if (r.at < from) continue;
    MARLOK::DavRecordHeader h = r.view.header;
    edit(&h);
    MARLOK::AppendDavRecord(&out, h.type, h.flags, h.sequence, h.timeMs, r.view.payload, h.payloadLength);
  }
  return out;
}

// The records from `from` on dated shiftMs off (a recorder's clock set back
// or ahead), numbered as they stand.
inline std::vector<uint8_t> Retimed(const std::vector<uint8_t>& bytes, size_t from, int64_t shiftMs) {
  return Rewritten(bytes, from, [shiftMs](MARLOK::DavRecordHeader* h) { h->timeMs += shiftMs; });
}

// The recording with its records numbered from firstSequence on, one by one.
inline std::vector<uint8_t> Renumbered(const std::vector<uint8_t>& bytes, uint32_t firstSequence) {
  uint32_t next = firstSequence;
  return Rewritten(bytes, 0, [&next](MARLOK::DavRecordHeader* h) { h->sequence = next++; });
}

// The number of a recording's last record (of those RecordsOf finds: before any
// zeros or damage).
inline uint32_t LastSequence(const std::vector<uint8_t>& bytes) {
  const std::vector<Record> recs = RecordsOf(bytes);
  return recs.empty() ? 0 : recs.back().view.header.sequence;
}

// `older` numbered so that its records behind `newer`'s length (those a file
// written over it keeps) go on from newer's last number: a recorder that
// numbers the records of a file, not of a recording.
inline std::vector<uint8_t> NumberedOnBehind(const std::vector<uint8_t>& newer, const std::vector<uint8_t>& older) {
  uint32_t before = 0;  // older records that newer's bytes cover
  for (const Record& r : RecordsOf(older))
    if (r.at < newer.size()) ++before;
  return Renumbered(older, LastSequence(newer) + 1 - before);
}

// The recording with a side record (GPS) of the given time put in before
// the record at offset `at`, numbered as the record before it: a recorder's
// position fix stamped when it came, not when the picture was taken.
inline std::vector<uint8_t> WithSideRecord(const std::vector<uint8_t>& bytes, size_t at, int64_t timeMs) {
  uint32_t sequence = 0;
  for (const Record& r : RecordsOf(bytes))
    if (r.at < at) sequence = r.view.header.sequence;
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  static const uint8_t kFix[] = {'$', 'G', 'P', 'R', 'M', 'C', ',', '1', '2', '0', '0', '3', '0', '\r', '\n'};
  MARLOK::AppendDavRecord(&out, MARLOK::kDavGps, 0, sequence, timeMs, kFix, sizeof(kFix));
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return out;
}

// The recording with a GPS record stamped lateMs behind the picture of
// pictureMs put in before it; empty when no picture has that time.
inline std::vector<uint8_t> WithLateSideRecord(const std::vector<uint8_t>& bytes, int64_t pictureMs, int64_t lateMs) {
  for (const Record& r : RecordsOf(bytes))
    if (MARLOK::IsDavVideoType(r.view.header.type) && r.view.header.timeMs == pictureMs)
      return WithSideRecord(bytes, r.at, pictureMs - lateMs);
  return {};
}

// Offset of the stream description before the key frame of time ms (its
// group's first record); the recording's size when there is none.
inline size_t GroupAt(const std::vector<uint8_t>& bytes, int64_t ms) {
  const std::vector<Record> recs = RecordsOf(bytes);
  for (size_t i = 1; i < recs.size(); ++i)
    if ((recs[i].view.header.flags & MARLOK::kDavFlagKey) && recs[i].view.header.timeMs == ms &&
        recs[i - 1].view.header.type == MARLOK::kDavStreamDesc)
      return recs[i - 1].at;
  return bytes.size();
}

// Offset of the first picture record amid a group from time ms on that no
// picture before it in the file is shown after (a picture others refer to,
// not one between them); the recording's size when there is none.
inline size_t PictureAmidGroupAt(const std::vector<uint8_t>& bytes, int64_t ms) {
  int64_t latest = INT64_MIN;
  for (const Record& r : RecordsOf(bytes)) {
    const MARLOK::DavRecordHeader& h = r.view.header;
    if (!MARLOK::IsDavVideoType(h.type)) continue;
    if (h.timeMs >= ms && h.timeMs > latest && !(h.flags & MARLOK::kDavFlagKey)) return r.at;
    latest = std::max(latest, h.timeMs);
  }
  return bytes.size();
}

// A recorder file written over an older recording: the newer recording, then
// the older one's bytes from the newer one's length on (cut off mid-record),
// as they stand.
inline std::vector<uint8_t> WrittenOver(const std::vector<uint8_t>& newer, const std::vector<uint8_t>& older) {
  std::vector<uint8_t> out = newer;
  if (older.size() > newer.size())
    out.insert(out.end(), older.begin() + static_cast<std::ptrdiff_t>(newer.size()), older.end());
  return out;
}

// A recorder file whose recording `newer` was cut off inside its key frame
// of time keyMs and written over from `older`'s group of time olderMs on, cut
// so that the key frame's length ends where one of the older records
// begins: the header at its end is a sound one, and only the key frame's
// payload check tells that it was cut off. Empty when no older record fits
// in the key frame.
inline std::vector<uint8_t> CutOffOnARecord(const std::vector<uint8_t>& newer, int64_t keyMs,
                                            const std::vector<uint8_t>& older, int64_t olderMs) {
  const size_t keyAt = GroupAt(newer, keyMs);
  const size_t olderAt = GroupAt(older, olderMs);
  const std::vector<Record> recs = RecordsOf(newer);
  size_t keySize = 0;
  for (size_t i = 0; i + 1 < recs.size(); ++i)
    if (recs[i].at == keyAt) keySize = recs[i].view.totalSize + recs[i + 1].view.totalSize;  // with its description
  size_t inKey = 0;  // bytes of older records within the key frame's length
  for (const Record& r : RecordsOf(older))
    if (r.at >= olderAt && r.at + r.view.totalSize - olderAt + MARLOK::kDavHeaderSize + 64 <= keySize / 2)
      inKey = r.at + r.view.totalSize - olderAt;
  if (inKey == 0) return {};
  std::vector<uint8_t> out(newer.begin(), newer.begin() + static_cast<std::ptrdiff_t>(keyAt + keySize - inKey));
  out.insert(out.end(), older.begin() + static_cast<std::ptrdiff_t>(olderAt), older.end());
  return out;
}

// A recorder file whose recording `newer` was cut off a fifth of the way into
// its key frame of time keyMs (its stream description and that much of the
// key frame written) and written over from `older`'s group of time olderMs
// on: the key frame's length runs on over the older records, the first of
// them whole. Empty when there is no such key frame.
inline std::vector<uint8_t> CutOffAFifthIntoAKeyFrame(const std::vector<uint8_t>& newer, int64_t keyMs,
                                                      const std::vector<uint8_t>& older, int64_t olderMs) {
  const size_t keyAt = GroupAt(newer, keyMs);
  const size_t olderAt = GroupAt(older, olderMs);
  const std::vector<Record> recs = RecordsOf(newer);
  for (size_t i = 0; i + 1 < recs.size(); ++i) {
    if (recs[i].at != keyAt || olderAt >= older.size()) continue;
    const size_t keep = recs[i + 1].at + recs[i + 1].view.totalSize / 5;
    std::vector<uint8_t> out(newer.begin(), newer.begin() + static_cast<std::ptrdiff_t>(keep));
    out.insert(out.end(), older.begin() + static_cast<std::ptrdiff_t>(olderAt), older.end());
    return out;
  }
  return {};
}

// The recording with each stream description filled up to recordBytes (a
// descriptor of a kind no reader takes: as a recorder's long decoder set-up
// bytes or lens block make it), the records numbered and dated as they stand.
inline std::vector<uint8_t> WithLongDescriptions(const std::vector<uint8_t>& bytes, size_t recordBytes) {
  std::vector<uint8_t> out;
  for (const Record& r : RecordsOf(bytes)) {
    const MARLOK::DavRecordHeader& h = r.view.header;
    MARLOK::DavStreamDesc desc;
    if (h.type != MARLOK::kDavStreamDesc || !MARLOK::ParseDavStreamDesc(r.view.payload, h.payloadLength, &desc) ||
        r.view.totalSize + 4 > recordBytes) {
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r.at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(r.at + r.view.totalSize));
      continue;
    }
    const size_t fill = recordBytes - r.view.totalSize - 4;  // the descriptor's tag and length take 4
    desc.descriptors.push_back(MARLOK::DavDescriptor{0x7F00, std::vector<uint8_t>(fill, 0x5A)});
    const std::vector<uint8_t> payload = MARLOK::EncodeDavStreamDesc(desc);
    MARLOK::AppendDavRecord(&out, h.type, h.flags, h.sequence, h.timeMs, payload.data(), payload.size());
  }
  return out;
}

// The first recording's bytes before `cut`, `zeros` zero bytes, then the
// second recording whole: a recorder that stopped and started again.
inline std::vector<uint8_t> ZerosBetween(const std::vector<uint8_t>& first, size_t cut, size_t zeros,
                                         const std::vector<uint8_t>& second) {
  std::vector<uint8_t> out(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(cut));
  out.resize(out.size() + zeros, 0);
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

// The recording without the bytes [from, to): records a recorder never
// wrote (from and to on record boundaries), or lost (elsewhere).
inline std::vector<uint8_t> Without(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(to), bytes.end());
  return out;
}

// The recording with the payload of its key frame of time ms garbled (its
// header kept, so the record's payload check fails): a key frame lost to a
// bad spot of the card. Empty when no key frame has that time.
inline std::vector<uint8_t> WithKeyFrameLost(const std::vector<uint8_t>& bytes, int64_t ms) {
  for (const Record& r : RecordsOf(bytes)) {
    const MARLOK::DavRecordHeader& h = r.view.header;
    if (!MARLOK::IsDavVideoType(h.type) || !(h.flags & MARLOK::kDavFlagKey) || h.timeMs != ms) continue;
    std::vector<uint8_t> out = bytes;
    const size_t payload = r.at + h.headerLength;
    for (size_t i = h.payloadLength / 4; i < h.payloadLength; ++i) out[payload + i] ^= static_cast<uint8_t>(0x5A + i);
    return out;
  }
  return {};
}

// The recordings a recorder file is made of, generated by the test: `newer`
// 20 s from 12:00:00 with its key frame each second; `older` a longer one at
// a lower bit rate from 11:00:00 (more bytes than newer); `olderAhead` the
// same from 12:30:00; `later` 10 s from 12:00:30. Each recording's pictures
// differ from every other's.
struct Sources {
  std::vector<uint8_t> newer, older, olderAhead, later;
  int64_t noonMs = 0;  // 12:00:00 as the records date it
};

// A recorder file of one shape. boundary: the second after noon on the play
// timeline where its second recording (or the footage after the step, or
// the damage) begins. badPage: an offset whose page (4 KiB) cannot be read,
// or UINT64_MAX.
struct Shape {
  std::string name;
  std::vector<uint8_t> bytes;
  uint32_t runs = 1;  // recordings (runs of records) play and the walk find
  int boundary = 10;
  uint64_t badPage = UINT64_MAX;
  // The second after noon where the play timeline begins (the older
  // recording's 11:00:00: -3600).
  int start = 0;
  // The second on the play timeline where the clock is set right again
  // (forward), or -1.
  int setRight = -1;
};

inline std::vector<Shape> ShapesOf(const Sources& s) {
  const int64_t t10 = s.noonMs + 10000;
  const size_t g10 = GroupAt(s.newer, t10);
  const int64_t hour = 3600 * 1000;
  std::vector<Shape> shapes;
  const auto add = [&](const char* name, std::vector<uint8_t> bytes, uint32_t runs, int boundary) {
    shapes.push_back(Shape{name, std::move(bytes), runs, boundary, UINT64_MAX});
  };
  add("reused_older_numbered_afresh", WrittenOver(s.newer, s.older), 2, 20);
  // Numbered on from the newer's last, half an hour ahead.
  add("reused_older_numbered_on_above_the_newer",
      WrittenOver(s.newer, Renumbered(s.olderAhead, LastSequence(s.newer) + 1)), 2, 20);
  add("reused_older_clock_ahead", WrittenOver(s.newer, s.olderAhead), 2, 20);
  // The older records behind the newer one's end numbered on from its last,
  // dated before it: nothing but their times and the record cut off tells
  // that they are another recording's, begun inside one of its groups.
  add("reused_older_behind_the_end_numbered_on", WrittenOver(s.newer, NumberedOnBehind(s.newer, s.older)), 2, 20);
  add("clock_set_back_1h", Retimed(s.newer, g10, -hour), 2, 10);
  // Less than the pictures' reordering may lie back: one run.
  add("clock_set_back_half_a_second", Retimed(s.newer, g10, -500), 1, 10);
  add("clock_ahead_1h", Retimed(s.newer, g10, hour), 1, 10);
  add("two_recordings_with_zeros_between", ZerosBetween(s.newer, g10, 1u << 20, s.later), 2, 10);
  // The groups of 10-12 s never written: numbers and times go on together.
  add("a_gap_in_the_records", Without(s.newer, g10, GroupAt(s.newer, t10 + 2000)), 1, 10);
  add("a_late_side_record", WithLateSideRecord(s.newer, t10 + 200, 1500), 1, 10);
  add("cut_off_on_an_older_record", CutOffOnARecord(s.newer, t10, s.older, s.noonMs - hour + 5000), 2, 10);
  add("cut_off_a_fifth_into_a_key_frame", CutOffAFifthIntoAKeyFrame(s.newer, t10, s.older, s.noonMs - hour + 5000), 2,
      10);
  add("a_lost_head", Without(s.newer, 0, 3000), 1, 10);
  add("a_key_frame_lost", WithKeyFrameLost(s.newer, t10), 1, 10);
  // Recorder times met twice: the clock set back 10 s at 10 s.
  add("clock_set_back_10s", Retimed(s.newer, g10, -10000), 2, 10);
  // ... and amid the group of 10 s, about half a second into it: the
  // pictures up to the next key frame decode from the one before the step.
  add("clock_set_back_10s_amid_a_group", Retimed(s.newer, PictureAmidGroupAt(s.newer, t10 + 480), -10000), 2, 10);
  // The older recording's clock set back 1 h at 30 s and set right 16 s
  // later: the timeline plays 11:00:00 to 11:01:00 on.
  {
    const int64_t olderMs = s.noonMs - hour;
    const std::vector<uint8_t> back = Retimed(s.older, GroupAt(s.older, olderMs + 30000), -hour);
    Shape shape{"clock_set_back_1h_and_set_right_16s_later",
                Retimed(back, GroupAt(back, olderMs - hour + 46000), hour), 2, -3600 + 30, UINT64_MAX};
    shape.start = -3600;
    shape.setRight = -3600 + 46;
    shapes.push_back(std::move(shape));
  }
  // A page of the key frame of 10 s. (Not amid a group: play still shows
  // the pictures after a lost P picture, decoded against the one before it,
  // where the exports leave them out.)
  shapes.push_back(Shape{"an_unreadable_page", s.newer, 1, 10, (g10 + 8192) / 4096 * 4096});
  // More than the pictures' reordering may lie back, less than a second:
  // two runs, the pictures' interval known from a stream description longer
  // than a cut's window reads at a time.
  const std::vector<uint8_t> longDescs = WithLongDescriptions(s.newer, 2180);
  add("a_long_stream_description_and_a_clock_set_back_0_8_s", Retimed(longDescs, GroupAt(longDescs, t10), -800), 2,
      10);
  return shapes;
}

}  // namespace recordershapes
