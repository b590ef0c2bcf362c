// Shared clock of a play group: absolute time (ms) = base + clock time elapsed
// x speed x direction. A member's read that takes long holds the clock for
// every member while it lasts: the others wait for the stalled one instead of
// playing on and then standing while it catches up.
//
// The clock's time is the steady wall clock, or, for tests, a simulated time
// that moves on only when every member waits (for its next picture's time,
// for a stalled read, or for nothing while it does not play), to the earliest
// time one of them waits for: group play with stalls runs deterministically
// and without real waiting.
//
// Threading: thread-safe. Every field is guarded by m. Lock order: a member's
// PlayerCore::m, then m. Calls that wake members (EndRead, Advance,
// Leave, Changed, SleepSimulated, and Reanchor) take the members' locks: they are made
// with no member lock and m not held. The wake functions are called with m not
// held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace MARLOK {

struct GroupClock {
  // A read shorter than this never holds a running (wall-clock) group: reads
  // for play take microseconds to a few milliseconds, one frame interval of
  // jitter is no stall.
  static constexpr int64_t kReadGraceMs = 40;

  std::mutex m;
  int64_t baseAbsMs = 0;   // guarded by m
  int64_t baseWallMs = 0;  // guarded by m (clock time)
  double speed = 1.0;      // guarded by m
  int direction = 1;       // guarded by m
  bool paused = false;     // guarded by m

  int64_t NowAbsMs();
  // Re-anchors the clock at its current time and applies change(*this) under
  // m: a new speed or direction takes effect from now on.
  template <class Change>
  void Reanchor(Change change) {
    {
      std::lock_guard<std::mutex> lk(m);
      AnchorLocked(NowAbsLocked());
      change(*this);
    }
    Changed();
  }
  // Clock time (ms) when absMs is due; INT64_MAX while paused, and for a
  // time after the one the clock stands at while a member's read holds it
  // (wait for Epoch to change).
  int64_t DueWallMs(int64_t absMs);
  // Holds the clock back by ms of clock time (a member's picture came late
  // from a read). Wakes nobody: pictures due earlier are later now, and a
  // member looks at its picture's time again when its wait ends. May be
  // called with a member's lock held.
  void HoldBack(int64_t ms);
  // The clock's time (ms): steady wall time, or the simulated time.
  int64_t ClockMs();
  int64_t ClockMsLocked() const;  // m held
  // absMs is the time now (m held); a read that holds the clock holds it
  // from now on.
  void AnchorLocked(int64_t absMs);
  // Changes with every change of the mapping from clock time to absolute time
  // that can make a member's picture due earlier (a held read ends, the
  // clock is re-anchored): a member waiting for INT64_MAX waits for it.
  uint64_t Epoch() const { return m_epoch.load(std::memory_order_acquire); }
  // Call after changing base, speed, direction or paused under m: wakes the
  // members.
  void Changed();
  static int64_t WallMs();

  // ---- reads of the members (any reader thread, no lock held) ----
  // A read for play starts; returns its ticket for EndRead.
  uint64_t BeginRead();
  // The read ends: the time the clock was held by it is added to the base.
  void EndRead(uint64_t ticket);

  // ---- members (under the member's own lock) ----
  // wake: locks the member and wakes its decoding thread.
  void Join(const void* member, std::function<void()> wake);
  void Leave(const void* member);
  // The member's decoding thread works (decodes, presents): the simulated
  // time does not move on. Set by the member, and by every request that makes
  // it work (play, seek, step).
  void SetBusy(const void* member);
  // The member waits until clock time dueMs (INT64_MAX: for nothing but a
  // request or a new Epoch). Then Advance (m and the member's lock not held).
  void SetWaiting(const void* member, int64_t dueMs);
  // The member does not play (paused, stopped, at its end): it waits for a
  // request, which sets it busy.
  void SetIdle(const void* member);
  // The member counts as working: set busy by a request or by the clock
  // (Advance, Changed) since it last said it waits. A member that is still
  // waiting then says so again, or the simulated time stands still.
  bool Busy(const void* member);

  // ---- simulated time (tests) ----
  void SetSimulated(bool on);
  bool Simulated();
  // Moves the simulated time on to the earliest time waited for once no
  // member works, and wakes the members. Nothing in wall-clock mode.
  void Advance();
  // A thread other than a member's decoding thread (a read-ahead) takes ms
  // of simulated time: returns once the simulated time has moved on by ms.
  void SleepSimulated(int64_t ms);

 private:
  struct Member {
    std::function<void()> wake;
    bool busy = true;
    bool idle = false;
    int64_t dueMs = INT64_MAX;
  };
  int64_t NowAbsLocked();
  // What the member does now (m not held): SetBusy, SetWaiting, SetIdle.
  void SetState(const void* member, bool busy, bool idle, int64_t dueMs);
  // A read held the clock as far as it has been running for longer than the
  // grace: from then on (m_frozenFrom) clock time does not count.
  void SettleLocked(int64_t now);
  std::vector<std::function<void()>> WakesLocked() const;

  std::condition_variable m_cv;  // sleepers of SleepSimulated
  bool m_simulated = false;
  int64_t m_simNowMs = 0;
  uint64_t m_nextTicket = 1;
  std::map<uint64_t, int64_t> m_reads;  // ticket -> clock time the read began
  int64_t m_frozenFrom = INT64_MIN;     // INT64_MIN: not held
  std::map<const void*, Member> m_members;
  std::multimap<int64_t, int> m_sleepers;  // simulated time each sleeper waits for
  std::atomic<uint64_t> m_epoch{0};
};

}  // namespace MARLOK
