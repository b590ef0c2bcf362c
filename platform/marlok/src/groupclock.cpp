/*
 * Maps clock time to a position on a straight line from a base point, and leaves out stretches in
 * which long reads hold it. BeginRead only notes a start; calls that work out a position or due
 * time settle later whether a hold has begun, and EndRead shifts the base by its length once no
 * long read is left. In simulated time, members and sleepers state what they wait for, and Advance
 * jumps to the earliest such time. Wake functions are copied under m and called after its release.
 */
#include "groupclock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "timeline.h"

namespace MARLOK {

int64_t GroupClock::WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t GroupClock::ClockMsLocked() const { return m_simulated ? m_simNowMs : WallMs(); }

int64_t GroupClock::ClockMs() {
  std::lock_guard<std::mutex> lk(m);
  return ClockMsLocked();
}

void GroupClock::AnchorLocked(int64_t absMs) {
  baseAbsMs = absMs;
  baseWallMs = ClockMsLocked();
  // A hold in force moves along to the new base. Left at its older time it would lie before
  // baseWallMs, and the negative elapsed time would throw the position back.
  if (m_frozenFrom != INT64_MIN) m_frozenFrom = baseWallMs;
}

// No timer starts a hold: it is worked out from the oldest read's start, so a late look gives the
// same result as a prompt one. A wall-clock read begun at 1000 and first looked at at 1100 holds
// from 1040.
void GroupClock::SettleLocked(int64_t now) {
  if (m_frozenFrom != INT64_MIN || m_reads.empty()) return;
  // The simulated time has no jitter of reads: any time a read takes holds.
  const int64_t grace = m_simulated ? 0 : kReadGraceMs;
  int64_t oldest = INT64_MAX;
  for (const auto& r : m_reads) oldest = std::min(oldest, r.second);
  const int64_t from = SatAdd(oldest, grace);
  if (from <= now) m_frozenFrom = from;
}

int64_t GroupClock::NowAbsLocked() {
  if (paused) return baseAbsMs;
  const int64_t now = ClockMsLocked();
  SettleLocked(now);
  const int64_t wall = m_frozenFrom != INT64_MIN ? std::min(now, m_frozenFrom) : now;
  // Base 5000 at clock time 1000, speed 2, direction -1: at clock time 1500 the position is 5000 -
  // 500 x 2 = 4000.
  return baseAbsMs + static_cast<int64_t>(std::llround(static_cast<double>(wall - baseWallMs) * speed * direction));
}

int64_t GroupClock::NowAbsMs() {
  std::lock_guard<std::mutex> lk(m);
  return NowAbsLocked();
}

int64_t GroupClock::DueWallMs(int64_t absMs) {
  std::lock_guard<std::mutex> lk(m);
  if (paused) return INT64_MAX;
  SettleLocked(ClockMsLocked());
  // Inverse of NowAbsLocked; as direction is 1 or -1, multiplying by it undoes it. In the example
  // there, 4000 is due at 1000 + 1000 / 2 = 1500.
  const int64_t due =
      SatAdd(baseWallMs,
             static_cast<int64_t>(std::llround(static_cast<double>(SatSub(absMs, baseAbsMs)) * direction / speed)));
  // While a read holds the clock only what was due before it is due.
  if (m_frozenFrom != INT64_MIN && due > m_frozenFrom) return INT64_MAX;
  return due;
}

void GroupClock::HoldBack(int64_t ms) {
  std::lock_guard<std::mutex> lk(m);
  if (!paused && ms > 0) baseWallMs = SatAdd(baseWallMs, ms);
}

std::vector<std::function<void()>> GroupClock::WakesLocked() const {
  std::vector<std::function<void()>> wakes;
  wakes.reserve(m_members.size());
  for (const auto& mb : m_members) wakes.push_back(mb.second.wake);
  return wakes;
}

void GroupClock::Changed() {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard<std::mutex> lk(m);
    m_epoch.fetch_add(1, std::memory_order_acq_rel);
    // Every waiting member looks at its picture's time again before the
    // simulated time may move on.
    for (auto& mb : m_members) {
      // Idle members stay unmarked: they wait for a request, and marking them busy would stop the
      // simulated time.
      if (!mb.second.idle) mb.second.busy = true;
    }
    wakes = WakesLocked();
  }
  m_cv.notify_all();
  for (const auto& w : wakes) w();
}

uint64_t GroupClock::BeginRead() {
  std::lock_guard<std::mutex> lk(m);
  const uint64_t ticket = m_nextTicket++;
  m_reads[ticket] = ClockMsLocked();
  return ticket;
}

void GroupClock::EndRead(uint64_t ticket) {
  bool released = false;
  {
    std::lock_guard<std::mutex> lk(m);
    const int64_t now = ClockMsLocked();
    // Settles before the erase, or a long read during which nobody looked at the clock would leave
    // no trace. Run from 1000 to 1100, it sets the hold at 1040, and the base then moves on by 60.
    SettleLocked(now);
    m_reads.erase(ticket);
    if (m_frozenFrom == INT64_MIN) return;
    // Still held while another read has been running past the grace.
    const int64_t grace = m_simulated ? 0 : kReadGraceMs;
    for (const auto& r : m_reads) {
      // The hold keeps its first start, so overlapping long reads are added to the base once, as
      // one stretch.
      if (SatAdd(r.second, grace) <= now) return;
    }
    if (!paused) baseWallMs = SatAdd(baseWallMs, std::max<int64_t>(0, SatSub(now, m_frozenFrom)));
    m_frozenFrom = INT64_MIN;
    released = true;
  }
  if (released) Changed();
}

void GroupClock::Join(const void* member, std::function<void()> wake) {
  std::lock_guard<std::mutex> lk(m);
  Member& mb = m_members[member];
  mb.wake = std::move(wake);
  mb.busy = true;
  mb.idle = false;
  mb.dueMs = INT64_MAX;
}

void GroupClock::Leave(const void* member) {
  {
    std::lock_guard<std::mutex> lk(m);
    m_members.erase(member);
  }
  // The leaving member may have been the last one holding the simulated time.
  Advance();
}

void GroupClock::SetState(const void* member, bool busy, bool idle, int64_t dueMs) {
  std::lock_guard<std::mutex> lk(m);
  auto it = m_members.find(member);
  // A report that arrives after Leave must not create the entry anew.
  if (it == m_members.end()) return;
  it->second.busy = busy;
  it->second.idle = idle;
  it->second.dueMs = dueMs;
}

void GroupClock::SetBusy(const void* member) { SetState(member, true, false, INT64_MAX); }

void GroupClock::SetWaiting(const void* member, int64_t dueMs) { SetState(member, false, false, dueMs); }

void GroupClock::SetIdle(const void* member) { SetState(member, false, true, INT64_MAX); }

bool GroupClock::Busy(const void* member) {
  std::lock_guard<std::mutex> lk(m);
  auto it = m_members.find(member);
  return it != m_members.end() && it->second.busy;
}

void GroupClock::SetSimulated(bool on) {
  {
    std::lock_guard<std::mutex> lk(m);
    if (on == m_simulated) return;
    // The simulated time starts where the wall clock is, so that the base
    // set meanwhile stays meaningful.
    if (on) m_simNowMs = WallMs();
    m_simulated = on;
  }
  Changed();
}

bool GroupClock::Simulated() {
  std::lock_guard<std::mutex> lk(m);
  return m_simulated;
}

void GroupClock::Advance() {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard<std::mutex> lk(m);
    if (!m_simulated) return;
    int64_t next = INT64_MAX;
    for (const auto& mb : m_members) {
      // A member that works, or whose time has come and that has not
      // looked yet, holds the simulated time where it is.
      if (mb.second.busy || mb.second.dueMs <= m_simNowMs) return;
      next = std::min(next, mb.second.dueMs);
    }
    for (const auto& s : m_sleepers) {
      if (s.first <= m_simNowMs) return;
      next = std::min(next, s.first);
    }
    // Nobody waits for a definite time, so the simulated time stays until a request or change.
    if (next == INT64_MAX) return;
    m_simNowMs = next;
    for (auto& mb : m_members) {
      if (mb.second.dueMs <= m_simNowMs) mb.second.busy = true;
    }
    wakes = WakesLocked();
  }
  m_cv.notify_all();
  for (const auto& w : wakes) w();
}

void GroupClock::SleepSimulated(int64_t ms) {
  std::multimap<int64_t, int>::iterator self;
  int64_t until;
  {
    std::lock_guard<std::mutex> lk(m);
    if (!m_simulated) return;
    until = SatAdd(m_simNowMs, std::max<int64_t>(0, ms));
    // Equal times may stand side by side, and the iterator stays valid while other sleepers come
    // and go.
    self = m_sleepers.emplace(until, 0);
  }
  Advance();
  {
    std::unique_lock<std::mutex> lk(m);
    // Turning simulation off also ends the wait, through the notify in Changed.
    m_cv.wait(lk, [&] { return !m_simulated || m_simNowMs >= until; });
    m_sleepers.erase(self);
  }
  // While its time had come, this sleeper held the simulated time: the
  // members may all wait meanwhile, for later times.
  Advance();
}

}  // namespace MARLOK
