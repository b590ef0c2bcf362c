// The frame index of a recording, built from the packets of one reader that
// reads the whole file from its start (the scanning thread of a player).
//
// Every video packet read takes a place; pictures that cannot be shown (a
// lost record, the group of a lost key frame) take theirs without picture;
// pictures an edit list leaves out take none; pictures lost whole are placed
// back on the frame grid at the end (lostpictures.h). The frames are then
// numbered in presentation order, so that every picture keeps the number
// the recording gives it.
//
// Threading: used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "demuxer.h"
#include "lostpictures.h"
#include "marlok/indexblob.h"
#include "timeline.h"

namespace MARLOK {

class CIndexBuilder {
 public:
  // info: the reader's stream (its start, frame rate and kind); maxEntries:
  // the index's bound.
  CIndexBuilder(const StreamInfo& info, size_t maxEntries);
  // Each packet the reader gives, in file order.
  void Add(const DemuxPacket& p);
  // The index, numbered; the timeline's segments (own format: where the
  // recorder's clock steps). Without a key frame nothing can be shown: no
  // frames.
  void Finish(FrameIndex* index, std::vector<TimelineSegment>* segments);

 private:
  void CloseHiddenGroup();
  void CloseLostGroup();

  const StreamInfo m_info;
  const size_t m_max;
  FrameIndex m_idx;
  std::vector<TimelineSegment> m_segs;
  int64_t m_delta = 0;
  // Records missing from the sequence just before each entry; the counts of
  // packets left out of the index go with the next entry.
  std::vector<uint32_t> m_missingBefore;
  uint64_t m_missing = 0;
  // Pictures an edit list leaves out (an MP4 cut inside a key-frame group)
  // are decoded but never shown, so they get no frame number: the first
  // picture shown of their group stands for its key frame, which a reader
  // reaches from the key frame's position.
  size_t m_hiddenGroup = SIZE_MAX;  // first entry after a key frame left out
  uint64_t m_hiddenKeyOffset = 0;
  // The groups whose key frame is lost with its header, and the first entry
  // of the one open (SIZE_MAX: none).
  std::vector<LostKeyGroup> m_lostGroups;
  size_t m_lostGroup = SIZE_MAX;
  bool m_lostKeyPlaced = false;  // the lost key frame's record told its time
  // A run of records (DemuxPacket::runStart) started since the last entry:
  // the next one is marked (kIndexRunStart).
  bool m_runStart = false;
};

}  // namespace MARLOK
