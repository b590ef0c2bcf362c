// Reading for play, timed on the play's pacing clock: the time the readers
// of one play spend reading, so that a read that stalls (a slow card, a busy
// machine, a stretch without records) pauses the play clock instead of
// making the pictures after it late. Also where the test hooks of slow reads
// and of a reader's end of file sit (CMarlok::SetReadHookForTest,
// SetReadEndHookForTest).
//
// A read of a member of a play group holds the group's clock for every
// member while it lasts, so that the others wait for a stalled one.
//
// Threading: Read is called by the play's readers, each on its own thread
// (the decoding thread, the read-ahead threads), with no lock of the play
// held; TotalMs from any thread. The clock and group functions are called
// without any lock of the meter held.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "demuxer.h"
#include "groupclock.h"

namespace MARLOK {

class CMarlok;

class CReadMeter {
 public:
  // clock: the play's pacing clock in microseconds (reads mostly take less
  // than a millisecond); owner: the object the reads are for; group: the
  // play group's clock the object plays in (null: none), which each read
  // holds while it lasts (GroupClock::BeginRead).
  CReadMeter(CMarlok* owner, std::function<int64_t()> clock,
             std::function<std::shared_ptr<GroupClock>()> group = nullptr)
      : m_owner(owner), m_clock(std::move(clock)), m_group(std::move(group)) {}
  CReadMeter(const CReadMeter&) = delete;
  CReadMeter& operator=(const CReadMeter&) = delete;

  // reader.Read(out), its time added to the total.
  int Read(CDemuxer& reader, DemuxPacket* out);
  // Time spent reading so far (ms on the pacing clock).
  int64_t TotalMs() const { return m_totalUs.load(std::memory_order_acquire) / 1000; }

 private:
  CMarlok* const m_owner;
  const std::function<int64_t()> m_clock;
  const std::function<std::shared_ptr<GroupClock>()> m_group;
  std::atomic<int64_t> m_totalUs{0};
};

}  // namespace MARLOK
