// The times a conversion writes: recorder times made to go on in an output.
//
// A recorder's clock steps back and forward while it records, and a file
// may hold several runs of records one after the other. In an output the
// pictures' times always increase: a picture whose time runs back (a key
// frame at or before the latest picture so far, or any picture further
// behind it than pictures reordered for B-frames lie, kReorderFrames as in
// play's timeline) goes on one frame interval after the latest picture, and
// so does everything after it. A step back of fewer intervals inside a
// group cannot be told from reordering: it is taken up at the next key
// frame. A
// container that keeps no presentation times and stores a gap as skipped
// frames (an AVI) closes a forward jump too: a picture more than kGapFrames
// intervals after the latest (play's timeline closes such a gap up as well)
// goes on one interval after it. Smaller gaps, pictures lost, stay gaps.
//
// Sound and other records keep the shift of the pictures before them.
//
// Threading: not thread-safe; an instance belongs to one writer.
#pragma once

#include <algorithm>
#include <cstdint>

#include "timeline.h"

namespace MARLOK {

class COutputClock {
 public:
  COutputClock(int64_t frameMs, bool closeForwardJumps)
      : m_frameMs(std::max<int64_t>(1, frameMs)), m_closeForward(closeForwardJumps) {}

  // A picture at ms (any origin, the same for every call): its time in the output.
  int64_t Picture(int64_t ms, bool key) {
    int64_t t = ms + m_shift;
    if (m_have) {
      const bool back = t < m_latest - kReorderFrames * m_frameMs || (key && t <= m_latest);
      const bool ahead = m_closeForward && t > m_latest + kGapFrames * m_frameMs;
      if (back || ahead) {
        m_shift += m_latest + m_frameMs - t;
        t = m_latest + m_frameMs;
      }
    }
    m_have = true;
    m_latest = std::max(m_latest, t);
    return t;
  }
  // Sound or another record at ms.
  int64_t Other(int64_t ms) const { return ms + m_shift; }
  bool HasPicture() const { return m_have; }

 private:
  int64_t m_frameMs;
  bool m_closeForward;
  bool m_have = false;
  int64_t m_latest = 0;
  int64_t m_shift = 0;
};

}  // namespace MARLOK
