#pragma once
// Reading of the binary inputs: tracked-object blocks, typed-record blocks and
// text-item arrays. Records are copied out of the caller's bytes (which need
// not be aligned); only whole records are read and counts are capped.
//
// Threading: pure functions, callable from any thread.

#include "overlayitems.h"

#include <cstddef>

namespace Brisel {
namespace detail {

// Objects of a block of TrackObjectRecord: at most kMaxObjects, objects
// without a rectangle skipped, rectangles normalised and clamped to 0..8191.
// Each object's trail holds the centre of its first rectangle only.
ObjectList ReadTrackObjects(const void* block, size_t length);

// Carries the trails of previous objects over to the objects of a new block
// with the same id, adding the new centre (unless it repeats the last one) and
// keeping the last kMaxTrackPoints centres.
void ContinueTrails(const ObjectList& previous, ObjectList& current);

// Shapes of a typed block. False for a type other than the TypedDataType
// values; a block shorter than one record gives true with no shapes.
bool ReadTypedRecords(int32_t type, const void* block, size_t length, ShapeList& shapes);

// Labels of a text-item array: at most kMaxTextItems, items without text
// skipped, texts cut to kMaxTextBytes, colour components clamped to 0..255,
// font sizes to 1..1024.
TextList ReadTextItems(const TextItem* items, size_t count);

}  // namespace detail
}  // namespace Brisel
