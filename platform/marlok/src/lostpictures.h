// Frames of the index whose pictures are lost, placed back on the recording's
// frame grid, so that every picture after them keeps the recording's number.
//
// A reader that meets damage resyncs to the next record: nothing of a
// picture lost whole is read, not even its time, and the pictures after it
// would take numbers one below the recording's. Three things tell where such
// a picture was:
//  - the start of the recording, when its first bytes are lost: the open
//    reckons it from the records' sequence numbers (demuxer.cpp), and every
//    place on the frame grid from there up to the first key frame read that
//    no picture holds was a picture of the lost first group or groups;
//  - a key frame lost with its header (or with the stream description
//    before it): its group's pictures are read, and it was the earliest of
//    them, one frame before them where the grid has a free place;
//  - the records' sequence numbers tell how many records are missing at
//    each place, and the presentation times of the pictures read tell where
//    on the frame grid a picture is missing. Only where both agree does a
//    frame without picture take the free place.
//
// Threading: pure function; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "marlok/indexblob.h"

namespace MARLOK {

// The pictures of a group whose key frame is lost with its header (nothing
// tells its time): entries [first, end) in decode order, up to the next key
// frame.
struct LostKeyGroup {
  size_t first = 0;
  size_t end = 0;
};

// No start given: the recording starts with its first picture read.
constexpr int64_t kNoStartMs = INT64_MAX;

// entries: the index in decode order (times set, numbers not yet);
// missingBefore[i]: records missing from the sequence just before entry i
// (any record type); lostKeyGroups: in decode order; startMs: where the
// recording starts when that is before its first picture read (its first
// bytes are lost), else kNoStartMs. In this order:
//  1. every place on the frame grid (frameMs) from startMs up to the first
//     key frame that no picture holds (within a quarter interval) gets a
//     frame without picture, in front of the first entry in decode order;
//  2. the key frame of each lost group after the first key frame takes the
//     first free place of the grid among its neighbours' times where the
//     group starts in presentation order (or one frame before its earliest
//     picture), in front of the group in decode order; it is one of the
//     records missing there;
//  3. every hole between neighbouring times (in presentation order) that is
//     a whole number of frame intervals wide (tolerance a quarter interval),
//     and that records missing within kReorderFrames decode positions of
//     both its neighbours can fill, gets one frame without picture per
//     missing interval, at the grid times, placed in decode order where the
//     records went missing. A hole wider than the missing records can fill
//     is left as it is (a pause, or a source of variable frame rate), and
//     every missing record fills at most one frame.
// The index grows to at most maxEntries.
void PlaceLostPictures(std::vector<IndexEntry>* entries, std::vector<uint32_t> missingBefore,
                       const std::vector<LostKeyGroup>& lostKeyGroups, int64_t startMs, double frameMs,
                       size_t maxEntries);

}  // namespace MARLOK
