#include "recordruns.h"

#include <algorithm>

#include "timeline.h"

namespace MARLOK {

bool CRecordRuns::Add(const DavRecordHeader& h) {
  const bool timed = PlausibleRecordTime(h.timeMs);
  const bool runsBack = timed && m_latestMs != INT64_MIN && h.timeMs < m_latestMs - kBackSlackMs;
  const bool renumbered = m_afterZeros && h.sequence <= m_lastSequence;
  const bool starts = m_haveLast && (runsBack || renumbered);
  if (starts) {
    ++m_run;
    m_latestMs = INT64_MIN;
  }
  m_haveLast = true;
  m_afterZeros = false;
  m_lastSequence = h.sequence;
  if (timed) m_latestMs = std::max(m_latestMs, h.timeMs);
  return starts;
}

}  // namespace MARLOK
