#include "recordruns.h"

#include <algorithm>

#include "timeline.h"

namespace MARLOK {

int64_t CRecordRuns::FrameMsOf(uint32_t frameRateMilli) {
  const double fps = frameRateMilli > 0 && frameRateMilli <= 1000000 ? frameRateMilli / 1000.0 : 25.0;
  return std::max<int64_t>(1, static_cast<int64_t>(1000.0 / fps));
}

void CRecordRuns::DamagePassed() {
  m_afterBreak = true;
  if (!m_afterDamage) m_damageSequence = m_lastSequence;
  m_afterDamage = m_haveLast;
}

bool CRecordRuns::Add(const DavRecordHeader& h) {
  const bool timed = PlausibleRecordTime(h.timeMs);
  const bool picture = IsDavVideoType(h.type) || h.type == kDavStreamDesc;
  const bool sound = IsDavAudioType(h.type);
  // Only pictures and sound tell a recording's time.
  const bool media = timed && (picture || sound);
  const int64_t latest = sound ? m_latestSoundMs : m_latestPictureMs;
  const int64_t slack = picture && m_frameMs > 0 ? std::min(kBackSlackMs, kReorderFrames * m_frameMs) : kBackSlackMs;
  const bool runsBack = media && latest != INT64_MIN && h.timeMs < latest - slack;
  const bool renumbered = m_afterBreak && h.sequence <= m_lastSequence;
  bool jumps = false;
  const int64_t runLatest = std::max(m_latestPictureMs, m_latestSoundMs);
  if (m_afterDamage && media && runLatest != INT64_MIN) {
    // The records lost between, by their numbers, each at most a picture
    // interval long.
    const uint64_t lost = h.sequence > m_damageSequence ? uint64_t{h.sequence} - m_damageSequence : 0;
    const int64_t frameMs = m_frameMs > 0 ? m_frameMs : FrameMsOf(0);
    const int64_t reach = static_cast<int64_t>(std::min<uint64_t>(lost, uint64_t{1} << 32)) * frameMs + kBackSlackMs;
    jumps = h.timeMs > runLatest + reach;
  }
  const bool starts = m_haveLast && (runsBack || renumbered || jumps);
  if (starts) {
    ++m_run;
    m_latestPictureMs = INT64_MIN;
    m_latestSoundMs = INT64_MIN;
  }
  m_haveLast = true;
  m_afterBreak = false;
  // A side record does not tell whether the run goes on: the next picture
  // or sound record does.
  if (media || starts) m_afterDamage = false;
  m_lastSequence = h.sequence;
  if (media && picture) m_latestPictureMs = std::max(m_latestPictureMs, h.timeMs);
  if (media && sound) m_latestSoundMs = std::max(m_latestSoundMs, h.timeMs);
  return starts;
}

}  // namespace MARLOK
