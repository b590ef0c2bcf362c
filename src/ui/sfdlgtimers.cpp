/*
 * Maps a dialog's own timer ids to Qt timer ids, so that Lookup can translate a fired timer back.
 * The same owner must be passed throughout, since it starts and kills the timers.
 */
#include "sfdlgtimers.h"

int CSFDlgTimers::Set(QObject* owner, unsigned int id, unsigned int ms) {
  auto it = m_timers.constFind(id);
  // An id already set keeps its running timer, and the new ms is ignored.
  if (it != m_timers.constEnd()) return it.value();
  const int qtId = owner->startTimer(static_cast<int>(ms), Qt::CoarseTimer);
  if (qtId == 0) return 0;
  m_timers.insert(id, qtId);
  return qtId;
}

int CSFDlgTimers::Kill(QObject* owner, unsigned int id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return 0;
  if (it.value() != 0) owner->killTimer(it.value());
  m_timers.erase(it);
  return 1;
}

unsigned int CSFDlgTimers::Lookup(int qtTimerId) const {
  for (auto it = m_timers.constBegin(); it != m_timers.constEnd(); ++it) {
    if (it.value() == qtTimerId) return it.key();
  }
  return 0;
}

void CSFDlgTimers::KillAll(QObject* owner) {
  for (auto it = m_timers.constBegin(); it != m_timers.constEnd(); ++it) {
    if (it.value() != 0) owner->killTimer(it.value());
  }
  m_timers.clear();
}
