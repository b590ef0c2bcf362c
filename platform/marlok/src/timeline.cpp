#include "timeline.h"

#include <algorithm>
#include <climits>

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
  m_haveLast = false;
  m_anchored = false;
}

void CTimelineMapper::Anchor(int64_t timelineMs) {
  m_haveLast = false;
  m_anchored = true;
  m_anchor = timelineMs;
}

int64_t CTimelineMapper::MapVideo(int64_t rawMs) {
  if (m_anchored) {
    m_delta = SatSub(m_anchor, rawMs);
    m_maxT = m_anchor;
    m_anchored = false;
  } else if (!m_haveLast) {
    m_delta = 0;
    m_maxT = rawMs;
  } else {
    const int64_t d = SatSub(rawMs, m_lastRaw);
    if (d > kGapFrames * m_frameMs || d < -kReorderFrames * m_frameMs)
      m_delta = SatSub(SatAdd(m_maxT, m_frameMs), rawMs);
  }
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

}  // namespace MARLOK
