// The times a conversion writes: recorder times made to go on in an output.
//
// A recorder's clock steps back and forward while it records, and a file
// may hold several runs of records one after the other. In an output the
// pictures' times always increase: a picture whose time runs back (a key
// frame at or before the latest picture so far, or any picture further
// behind it than pictures reordered for B-frames lie, kReorderFrames as in
// play's timeline) goes on one frame interval after the latest picture, and
// so does everything after it. A smaller step back inside a group is told
// from reordering by the pictures' places: a reordered picture fills a
// place left open among those shown so far, whereas after a clock set back
// the first picture read lies at or before a place already shown. From that
// picture on, the times move on by as much as puts the earliest of it and
// the pictures after it in its group at the first open place: the step
// itself, for a recorder that stamps one picture per interval. A step back
// by no more than pictures are reordered (a P picture read before the B
// pictures shown ahead of it lies up to three intervals after the first
// open place) is found only at the first picture that lies before it. A
// container that keeps no presentation times and stores a gap as skipped
// frames (an AVI) closes a forward jump too: a picture more than kGapFrames
// intervals after the latest (play's timeline closes such a gap up as well)
// goes on one interval after it. Smaller gaps, pictures lost, stay gaps;
// so does a gap after pictures a loss hid (KeepNextGap): their places are
// the records' own, up to kKeptGapFrames (a loss hides no more than a
// group; a longer jump is the clock's).
//
// Sound and other records keep the shift of the pictures before them.
//
// Threading: not thread-safe; an instance belongs to one writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "timeline.h"

namespace MARLOK {

class COutputClock {
 public:
  COutputClock(int64_t frameMs, bool closeForwardJumps)
      : m_frameMs(std::max<int64_t>(1, frameMs)), m_closeForward(closeForwardJumps) {}

  // The longest gap kept after pictures lost, in frame intervals.
  static constexpr int64_t kKeptGapFrames = 250;

  // Pictures read ahead that Picture looks at.
  static constexpr size_t kLookAhead = kReorderFrames;

  // A picture at ms (any origin, the same for every call): its time in the
  // output. next: the times of the pictures read after it, in file order,
  // up to the next key frame (at most kLookAhead).
  int64_t Picture(int64_t ms, bool key, const std::vector<int64_t>& next = {}) {
    int64_t t = ms + m_shift;
    const int64_t open = m_have && !key ? FirstOpenPlace() : t;
    if (t < open - m_frameMs / 2) {
      // A place shown already: the clock was set back at this picture. The
      // earliest of it and the ones after it goes to the first open place.
      int64_t earliest = t;
      for (int64_t a : next) earliest = std::min(earliest, a + m_shift);
      m_shift += open - earliest;
      t += open - earliest;
    }
    if (m_have) {
      const bool back = t < m_latest - kReorderFrames * m_frameMs || (key && t <= m_latest);
      const bool ahead = m_closeForward && t > m_latest + (m_keepGap ? kKeptGapFrames : kGapFrames) * m_frameMs;
      if (back || ahead) {
        m_shift += m_latest + m_frameMs - t;
        t = m_latest + m_frameMs;
      }
    }
    m_have = true;
    m_keepGap = false;
    m_latest = std::max(m_latest, t);
    m_recent.push_back(t);
    if (m_recent.size() > 2 * kLookAhead) m_recent.pop_front();
    return t;
  }
  // Sound or another record at ms.
  int64_t Other(int64_t ms) const { return ms + m_shift; }
  // Pictures were lost (or hidden by a loss) before the next picture: a
  // forward gap there is theirs and stays.
  void KeepNextGap() { m_keepGap = true; }

 private:
  int64_t m_frameMs;
  bool m_closeForward;
  bool m_have = false;
  bool m_keepGap = false;
  // One interval after the last of the pictures shown that follow on with
  // no place open between (one and a half intervals at most apart) from the
  // earliest of them that reordering may still lie before, kReorderFrames
  // intervals behind the latest: the recent pictures hold all of those.
  int64_t FirstOpenPlace() const {
    std::vector<int64_t> shown;
    for (int64_t t : m_recent)
      if (t >= m_latest - kReorderFrames * m_frameMs) shown.push_back(t);
    if (shown.empty()) return m_latest + m_frameMs;
    std::sort(shown.begin(), shown.end());
    size_t k = 0;
    while (k + 1 < shown.size() && shown[k + 1] - shown[k] <= m_frameMs * 3 / 2) ++k;
    return shown[k] + m_frameMs;
  }

  int64_t m_latest = 0;
  int64_t m_shift = 0;
  std::deque<int64_t> m_recent;  // times of the last pictures, at most 2 * kLookAhead
};

}  // namespace MARLOK
