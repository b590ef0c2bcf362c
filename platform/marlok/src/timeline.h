// The play timeline of a recording whose recorder clock jumps.
//
// Recorders re-sync their clocks, so record times can step forward by hours,
// step back, or carry a lone record dated years away. Playing, seeking and
// the index work on a continuous timeline instead: at a discontinuity (a gap
// of more than a few frame intervals, or a step back) the timeline goes on
// one frame interval after the latest time so far. Times of a continuous
// recording map to themselves. A segment table maps timeline times back to
// recorder times and recorder times (absolute seeks) to the timeline.
//
// A lone damaged time (one picture dated years away from its neighbours,
// the first and the last picture of the file included, or dated outside any
// real recording) is no clock step: the recording's times are those of its
// majority, and that picture takes the free place among the times of its
// neighbours in file order, so that in a stream with reordered pictures
// every picture keeps its place and the others keep their times.
//
// Threading: CTimelineMapper is used by one thread at a time; the free
// functions are pure and thread-safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "marlok/indexblob.h"

namespace MARLOK {

// Record times outside [1970, 2100) belong to no real recording: such a
// record is damaged.
constexpr int64_t kPlausibleFirstMs = 0;
constexpr int64_t kPlausibleEndMs = 4102444800000;  // 2100-01-01 00:00 UTC
inline bool PlausibleRecordTime(int64_t ms) { return ms >= kPlausibleFirstMs && ms < kPlausibleEndMs; }

// Sums that saturate instead of overflowing.
int64_t SatAdd(int64_t a, int64_t b);
int64_t SatSub(int64_t a, int64_t b);

// Gap (in frame intervals) beyond which the next picture starts a new
// segment; steps back up to kReorderFrames are pictures reordered in decode
// order, not a clock step.
constexpr int kGapFrames = 8;
constexpr int kReorderFrames = 16;

// A segment starts at timelineMs, where recorder time rawMs was read.
struct TimelineSegment {
  int64_t timelineMs = 0;
  int64_t rawMs = 0;
};

// Maps the recorder times of video records, read in file order, to the
// timeline.
class CTimelineMapper {
 public:
  void SetFrameMs(int64_t frameMs);
  // From the start of the file: the first time maps to itself.
  void Reset();
  // After a reposition: the next video record (a key frame) maps to
  // timelineMs; recorderMs is the recorder time a reader from the start took
  // for it (its own, or the place a lone damaged time of it took).
  void Anchor(int64_t timelineMs, int64_t recorderMs);
  // Records lost whole (their sequence numbers missing) before the next
  // video record: a gap forward in time of up to one frame interval each
  // (an unreadable stretch of a card, records zeroed) is their time, not a
  // clock step, so the pictures after it keep their times.
  void NoteMissing(uint32_t records) { m_missing = std::min<uint64_t>(m_missing + records, kMaxMissing); }
  // A long run of zeros lay before the next video record (space a recorder
  // allocated ahead, or a card's blocks zeroed): the records missing there
  // account for no time, and a gap over it is a step as any.
  void ForgetMissing() { m_missing = 0; }
  // Whether a video record at rawMs would start a new segment: a step from
  // the record before (beyond what records lost since account for), or, for
  // the record after a reposition, from the recorder time it was found with.
  bool Jumps(int64_t rawMs) const;
  // Whether the records after a video record at rawMs must be looked at to
  // place it: it jumps, or it is the first one read from the start.
  bool NeedsLookAhead(int64_t rawMs) const { return (!m_haveLast && !m_anchored) || Jumps(rawMs); }
  // For a record for which NeedsLookAhead holds, the next video records in
  // file order being `ahead` (up to kLookAheadRecords, empty at the end of the
  // data): it is a lone damaged time when the records around it agree with
  // each other and not with it, that is when the next ones go on from the one
  // before it (or from the time it was found with); for the first record of
  // the file, when the next ones agree among themselves; for the last, always.
  // *fixedMs is then the time it takes.
  bool LoneOutlier(int64_t rawMs, const std::vector<int64_t>& ahead, int64_t* fixedMs) const;
  int64_t MapVideo(int64_t rawMs, bool key = false);
  // A picture that is lost (its payload failed its check) keeps its place at
  // timelineMs: a segment that starts after it starts after that place, and
  // no picture of it is shown at the lost one's time.
  void Occupy(int64_t timelineMs) {
    if (m_haveLast) m_maxT = std::max(m_maxT, timelineMs);
  }
  // Audio and side records go with the segment of the last video record.
  int64_t MapOther(int64_t rawMs) const { return SatAdd(rawMs, m_delta); }

 private:
  // The time records lost whole may have taken: a gap of more than ten
  // minutes is a clock step whatever the numbers say (records numbered
  // afresh, files joined).
  int64_t LostMs() const { return std::min<int64_t>(static_cast<int64_t>(m_missing) * m_frameMs, 10 * 60 * 1000); }
  static constexpr uint64_t kMaxMissing = UINT32_MAX;
  int64_t m_frameMs = 40;
  uint64_t m_missing = 0;  // records lost whole since the last video record
  int64_t m_delta = 0;
  int64_t m_lastRaw = 0;
  int64_t m_maxT = 0;
  bool m_haveLast = false;
  bool m_anchored = false;
  int64_t m_anchor = 0;
  int64_t m_anchorRaw = 0;
  // Recorder times of the last video records since the last key frame (at
  // most kLookAheadRecords): the same for every reader, which starts at a key
  // frame.
  std::vector<int64_t> m_recent;
};

// Video records looked at past a damaged time to judge it.
constexpr size_t kLookAheadRecords = kReorderFrames;

// Recorder time of a timeline time; segments in timeline order (empty: the
// same time).
int64_t TimelineToRecorder(const std::vector<TimelineSegment>& segments, int64_t timelineMs);
// Timeline time of a recorder time: in the first segment (file order) whose
// recorder times hold it; in a gap, the start of the segment that follows it
// in recorder time; past everything, `lastMs`.
int64_t RecorderToTimeline(const std::vector<TimelineSegment>& segments, int64_t rawMs, int64_t lastMs);

// The records play's index holds for the timeline times [fromMs, toMs]: for
// each run of records (kIndexRunStart) with a picture shown in the range,
// one piece, in file order: from the group of the key frame the range's
// first picture in the run decodes from (the last one before it in decode
// order, in an earlier run too where the run began amid a group, as after a
// clock set back there; else the run's first key frame, while it lies in
// the range) to the range's last picture of the run in decode order. A
// piece that would begin inside the piece before it goes on in that one.
// `lastAt` is that picture's entry offset (its group's for a key frame):
// where its record is read to find the piece's end; `firstMs` the timeline
// time of the key frame it begins at. A run whose pictures in the range
// have no key frame to begin at gives nothing.
struct TimelineCutPiece {
  uint64_t begin = 0;
  uint64_t lastAt = 0;
  int64_t firstMs = 0;
};
std::vector<TimelineCutPiece> TimelineCutPieces(const FrameIndex& index, int64_t fromMs, int64_t toMs);

}  // namespace MARLOK
