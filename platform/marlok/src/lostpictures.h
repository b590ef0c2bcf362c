// Frames of the index whose records are lost whole (header and all, or cut
// out of the file), placed back on the recording's frame grid.
//
// A reader that meets such damage resyncs to the next record: nothing of the
// lost picture is read, not even its time, and the pictures after it would
// take numbers one below the recording's. The records' sequence numbers tell
// how many records are missing at each place; the presentation times of the
// pictures read tell where on the frame grid a picture is missing. Only where
// both agree does a frame without picture take the free place.
//
// Threading: pure function; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "marlok/indexblob.h"

namespace MARLOK {

// entries: the index in decode order (times set, numbers not yet);
// missingBefore[i]: records missing from the sequence just before entry i
// (any record type). Every hole between neighbouring times (in presentation
// order) that is a whole number of frame intervals (frameMs, tolerance a
// quarter interval) wide, and that records missing within kReorderFrames
// decode positions of both its neighbours can fill, gets one frame without
// picture per missing interval, at the grid times, placed in decode order
// where the records went missing. A hole wider than the missing records
// can fill is left as it is (a pause, or a source of variable frame rate),
// and every missing record fills at most one frame. The index grows to at
// most maxEntries.
void PlaceLostPictures(std::vector<IndexEntry>* entries, const std::vector<uint32_t>& missingBefore, double frameMs,
                       size_t maxEntries);

}  // namespace MARLOK
