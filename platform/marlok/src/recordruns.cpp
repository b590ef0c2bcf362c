#include "recordruns.h"

#include <algorithm>

#include "timeline.h"

namespace MARLOK {

int64_t CRecordRuns::FrameMsOf(uint32_t frameRateMilli) {
  const double fps = frameRateMilli > 0 && frameRateMilli <= 1000000 ? frameRateMilli / 1000.0 : 25.0;
  return std::max<int64_t>(1, static_cast<int64_t>(1000.0 / fps));
}

bool CRecordRuns::Add(const DavRecordHeader& h) {
  const bool timed = PlausibleRecordTime(h.timeMs);
  const bool picture = IsDavVideoType(h.type) || h.type == kDavStreamDesc;
  const bool sound = IsDavAudioType(h.type);
  const int64_t latest = sound ? m_latestSoundMs : m_latestPictureMs;
  const int64_t slack = picture && m_frameMs > 0 ? std::min(kBackSlackMs, kReorderFrames * m_frameMs) : kBackSlackMs;
  const bool runsBack = timed && latest != INT64_MIN && h.timeMs < latest - slack;
  const bool renumbered = m_afterBreak && h.sequence <= m_lastSequence;
  const bool starts = m_haveLast && (runsBack || renumbered);
  if (starts) {
    ++m_run;
    m_latestPictureMs = INT64_MIN;
    m_latestSoundMs = INT64_MIN;
  }
  m_haveLast = true;
  m_afterBreak = false;
  m_lastSequence = h.sequence;
  if (timed && picture) m_latestPictureMs = std::max(m_latestPictureMs, h.timeMs);
  if (timed && sound) m_latestSoundMs = std::max(m_latestSoundMs, h.timeMs);
  return starts;
}

}  // namespace MARLOK
