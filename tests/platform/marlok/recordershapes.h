// Recorder-file shapes the tests build from a generated recording: records
// retimed (a clock set back or ahead) or renumbered (a recorder file written
// over an older recording, whose records keep the numbers they had in it), a
// side record stamped late, and the offsets of a recording's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

}  // namespace recordershapes
