// The runs of a file's records of the own format: each one recording's
// records in time order.
//
// Recorders reuse their pre-allocated files in place, writing a new
// recording from the start and leaving the older one's records behind its
// end; their clocks are set back; a file may hold two recordings with zeros
// between. So every reader that tells where a recording's records run (the
// record walk of cuts and of the conversion engine, play's reader for its
// index) feeds the records it finds, in file order, through this one rule:
//  - a picture or sound record whose time runs back starts another run: a
//    picture (or the stream description of a key frame) more than
//    kReorderFrames picture intervals behind the latest picture of its run
//    (as far as pictures reordered for B-frames lie; at most kBackSlackMs),
//    a sound record more than kBackSlackMs behind the latest sound: a clock
//    set back by less than a second starts another run too. Side records
//    (GPS, intelligent video) are stamped by their own sources, often late:
//    their times never decide a run;
//  - after a long run of zeros, or bytes read over as damage, a record whose
//    sequence number does not go on from the records before it starts
//    another run (a new recording numbers its records afresh);
//  - after damage read over (a recording cut off mid-record), the first
//    picture or sound record stays in the run only when its time, too, goes
//    on from the run's as far as the records lost between (by their
//    numbers) can account for: at most one picture interval each, and
//    kBackSlackMs more. Records are numbered per file, so a recorder file
//    written over an older recording at a lower bit rate leaves the older
//    records behind the newer one's end numbered on from its last: in
//    number order, but half an hour later. Damage inside one recording
//    loses a few records and keeps its run.
// A time outside any real recording (a damaged one) tells nothing of the
// runs: such a record neither starts a run by its time nor moves its run's
// latest time.
//
// Threading: not thread-safe; an instance belongs to one reader on one
// thread.
#pragma once

#include <cstdint>

#include "marlok/davformat.h"

namespace MARLOK {

class CRecordRuns {
 public:
  // Time a record may lie behind the latest of its run without starting a
  // new one, at most.
  static constexpr int64_t kBackSlackMs = 1000;

  // The interval of the recording's pictures, from its stream
  // description's frame rate as play takes it (25 fps when it tells none).
  static int64_t FrameMsOf(uint32_t frameRateMilli);
  // The interval the pictures are judged by (0, at first: kBackSlackMs).
  void SetFrameMs(int64_t frameMs) { m_frameMs = frameMs; }

  // The next record, in file order: true when another run starts at it
  // (never at the first record).
  bool Add(const DavRecordHeader& h);
  // A long run of zeros, or damage, was passed since the last record.
  void ZerosPassed() { m_afterBreak = true; }
  void DamagePassed();
  // The run of the last record added: 0 for the first, +1 for each new one.
  uint32_t Run() const { return m_run; }

 private:
  bool m_haveLast = false;
  bool m_afterBreak = false;
  uint32_t m_lastSequence = 0;
  // Damage read over since the run's last picture or sound record, and the
  // number of the last record before it.
  bool m_afterDamage = false;
  uint32_t m_damageSequence = 0;
  int64_t m_frameMs = 0;
  // Latest plausible times of the run's pictures and sound records.
  int64_t m_latestPictureMs = INT64_MIN;
  int64_t m_latestSoundMs = INT64_MIN;
  uint32_t m_run = 0;
};

}  // namespace MARLOK
