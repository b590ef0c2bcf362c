#pragma once
// Reading of the analysis-rule description (JSON text) into shapes.
//
// Threading: pure function, callable from any thread.

#include "overlayitems.h"

#include <cstddef>

namespace Brisel {
namespace detail {

// Parses up to length bytes of text (stopping at a NUL) and fills shapes with
// the lines, regions, direction arrows and event shapes it describes, at most
// kMaxRuleShapes shapes of at most kMaxShapePoints points, coordinates clamped
// to 0..8191. False, leaving shapes empty, when the text is longer than
// kMaxRuleJsonBytes, does not parse, is not an object, has a
// "VideoAnalyseRule" that is neither an array nor null, or has neither
// "VideoAnalyseRule" nor "Event". Never throws.
bool ParseRuleDescription(const char* text, size_t length, ShapeList& shapes);

}  // namespace detail
}  // namespace Brisel
