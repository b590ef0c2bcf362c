#include "timeline.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace MARLOK {

int64_t SatAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

int64_t SatSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

void CTimelineMapper::SetFrameMs(int64_t frameMs) { m_frameMs = std::max<int64_t>(1, frameMs); }

void CTimelineMapper::Reset() {
  m_delta = 0;
  m_missing = 0;
  m_haveLast = false;
  m_anchored = false;
  m_recent.clear();
}

void CTimelineMapper::Anchor(int64_t timelineMs, int64_t recorderMs) {
  m_haveLast = false;
  m_anchored = true;
  m_anchor = timelineMs;
  m_anchorRaw = recorderMs;
  m_missing = 0;
  m_recent.clear();
}

namespace {

bool Within(int64_t a, int64_t b, int64_t limit) {
  const int64_t d = SatSub(a, b);
  return d <= limit && d >= -limit;
}

// lostMs: the time records lost whole between the two may have taken.
bool Steps(int64_t fromMs, int64_t toMs, int64_t frameMs, int64_t lostMs = 0) {
  const int64_t d = SatSub(toMs, fromMs);
  return d > SatAdd(kGapFrames * frameMs, lostMs) || d < -kReorderFrames * frameMs;
}

}  // namespace

bool CTimelineMapper::Jumps(int64_t rawMs) const {
  if (m_anchored) return Steps(m_anchorRaw, rawMs, m_frameMs);
  return m_haveLast && Steps(m_lastRaw, rawMs, m_frameMs, LostMs());
}

bool CTimelineMapper::LoneOutlier(int64_t rawMs, const std::vector<int64_t>& ahead, int64_t* fixedMs) const {
  const bool first = !m_haveLast && !m_anchored;
  if (first ? ahead.size() < 2 : !Jumps(rawMs)) return false;
  const int64_t span = (kGapFrames + kReorderFrames) * m_frameMs;
  // Where the record stands in file order, and whether a free place before
  // or after all its neighbours' times may be the one it takes (when none is
  // free between them).
  int64_t at;
  bool ends = true;
  if (ahead.empty()) {
    // The last video record of the file: the records before it decide.
    at = SatAdd(m_lastRaw, m_frameMs);
  } else {
    const int64_t next = ahead.front();
    // The next record must go on from the one before, and differ from this
    // one as much: else this is the first picture after a real clock step.
    if (!Steps(rawMs, next, m_frameMs)) return false;
    if (first) {
      // The first video record: the records after it decide, when they
      // agree among themselves.
      if (!Within(ahead[1], next, span)) return false;
      at = next - m_frameMs;
    } else if (m_anchored) {
      // A key frame reached by a reposition: a reader from the start placed
      // it already, and the records after it agree with that place.
      if (!Within(next, m_anchorRaw, span)) return false;
      *fixedMs = m_anchorRaw;
      return true;
    } else {
      if (!Within(next, m_lastRaw, span)) return false;
      at = m_lastRaw + (next - m_lastRaw) / 2;
      ends = false;
    }
  }
  // The free place among the neighbours' times nearest to where this record
  // stands in file order: pictures are reordered by a few places at most.
  std::vector<int64_t> around;
  for (const std::vector<int64_t>* v : {&m_recent, &ahead})
    for (int64_t t : *v)
      if (Within(t, at, span)) around.push_back(t);
  std::sort(around.begin(), around.end());
  around.erase(std::unique(around.begin(), around.end()), around.end());
  std::vector<int64_t> free;
  for (size_t i = 0; i + 1 < around.size(); ++i) {
    if (around[i + 1] - around[i] < m_frameMs + m_frameMs / 2) continue;
    for (int64_t t = around[i] + m_frameMs; t + m_frameMs / 2 <= around[i + 1]; t += m_frameMs) free.push_back(t);
  }
  if (ends && free.empty() && !around.empty()) {
    free.push_back(around.front() - m_frameMs);
    free.push_back(around.back() + m_frameMs);
  }
  int64_t best = at;
  int64_t bestDistance = INT64_MAX;
  for (int64_t t : free) {
    const int64_t distance = std::llabs(t - at);
    if (distance < bestDistance) {
      best = t;
      bestDistance = distance;
    }
  }
  *fixedMs = best;
  return true;
}

int64_t CTimelineMapper::MapVideo(int64_t rawMs, bool key) {
  if (key) m_recent.clear();
  if (m_recent.size() == kLookAheadRecords) m_recent.erase(m_recent.begin());
  m_recent.push_back(rawMs);
  if (m_anchored) {
    m_delta = SatSub(m_anchor, rawMs);
    m_maxT = m_anchor;
    m_anchored = false;
  } else if (!m_haveLast) {
    m_delta = 0;
    m_maxT = rawMs;
  } else if (Steps(m_lastRaw, rawMs, m_frameMs, LostMs())) {
    m_delta = SatSub(SatAdd(m_maxT, m_frameMs), rawMs);
  }
  m_missing = 0;
  m_haveLast = true;
  m_lastRaw = rawMs;
  const int64_t t = SatAdd(rawMs, m_delta);
  m_maxT = std::max(m_maxT, t);
  return t;
}

int64_t TimelineToRecorder(const std::vector<TimelineSegment>& segments, int64_t timelineMs) {
  auto it = std::upper_bound(segments.begin(), segments.end(), timelineMs,
                             [](int64_t t, const TimelineSegment& s) { return t < s.timelineMs; });
  if (it == segments.begin()) return timelineMs;
  --it;
  return SatAdd(it->rawMs, SatSub(timelineMs, it->timelineMs));
}

int64_t RecorderToTimeline(const std::vector<TimelineSegment>& segments, int64_t rawMs, int64_t lastMs) {
  if (segments.empty()) return rawMs;
  const TimelineSegment* after = nullptr;
  for (size_t i = 0; i < segments.size(); ++i) {
    const TimelineSegment& s = segments[i];
    const int64_t end = i + 1 < segments.size() ? segments[i + 1].timelineMs : SatAdd(lastMs, 1);
    const int64_t length = std::max<int64_t>(0, SatSub(end, s.timelineMs));
    if (rawMs >= s.rawMs && SatSub(rawMs, s.rawMs) < length) return SatAdd(s.timelineMs, SatSub(rawMs, s.rawMs));
    if (s.rawMs > rawMs && (!after || s.rawMs < after->rawMs)) after = &s;
  }
  return after ? after->timelineMs : lastMs;
}

std::vector<TimelineCutPiece> TimelineCutPieces(const FrameIndex& index, int64_t fromMs, int64_t toMs) {
  std::vector<TimelineCutPiece> pieces;
  const std::vector<IndexEntry>& e = index.entries;
  size_t lastKey = SIZE_MAX;  // the entry the last piece begins at
  for (size_t runBegin = 0; runBegin < e.size();) {
    size_t runEnd = runBegin + 1;
    while (runEnd < e.size() && !e[runEnd].runStart()) ++runEnd;
    // The run's first and last picture shown in the range, in decode order.
    size_t first = SIZE_MAX, last = SIZE_MAX;
    for (size_t i = runBegin; i < runEnd; ++i) {
      if (e[i].noPicture() || e[i].timeMs < fromMs || e[i].timeMs > toMs) continue;
      if (first == SIZE_MAX) first = i;
      last = i;
    }
    if (first != SIZE_MAX) {
      // The key frame the first picture decodes from: the last one before
      // it in decode order, in an earlier run too (a clock set back amid a
      // group starts a run whose first pictures play decodes from the key
      // frame before the step).
      size_t key = SIZE_MAX;
      for (size_t k = first + 1; k-- > 0;)
        if (e[k].key()) {
          key = k;
          break;
        }
      if (key == SIZE_MAX)
        for (size_t k = first; k < runEnd && key == SIZE_MAX; ++k)
          if (e[k].key() && e[k].timeMs <= toMs) key = k;
      if (key != SIZE_MAX && key <= last) {
        if (key < runBegin && lastKey != SIZE_MAX && key >= lastKey) {
          // The key frame lies within the last piece: one piece holds both.
          pieces.back().lastAt = e[last].offset;
        } else {
          pieces.push_back(TimelineCutPiece{e[key].offset, e[last].offset, e[key].timeMs});
          lastKey = key;
        }
      }
    }
    runBegin = runEnd;
  }
  return pieces;
}

}  // namespace MARLOK
