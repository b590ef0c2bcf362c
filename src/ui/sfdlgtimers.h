#pragma once
// The caller's timer ids of a dialog or the main window mapped to Qt timer
// ids. Killing a timer removes its entry, so the id can be started again.
//
// Threading: GUI thread only (the owner's thread).

#include <QMap>
#include <QObject>

class CSFDlgTimers {
 public:
  // Returns the Qt timer id; an id already running keeps its timer and
  // interval. Returns 0 when Qt could not start a timer.
  int Set(QObject* owner, unsigned int id, unsigned int ms);
  // 0 for an unknown id; otherwise kills and forgets the timer and returns 1.
  int Kill(QObject* owner, unsigned int id);
  // The caller's id of a Qt timer, 0 when none matches.
  unsigned int Lookup(int qtTimerId) const;
  void KillAll(QObject* owner);
  int Count() const { return m_timers.size(); }

 private:
  QMap<unsigned int, int> m_timers;
};
