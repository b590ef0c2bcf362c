#pragma once
// Row kernels shared by the converters and the renderer's blit. Vectorised
// with SSE2 where available, with a scalar tail that gives the same result.
// Internal to orvane_video.

#include <cstdint>

namespace YuvRows {

// Two output rows from one chroma row: pixels 0 .. 2*pairs-1 of each row.
// y1/out1 may be null for a single row.
void Row420(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* out0,
            uint32_t* out1, int pairs);

// One output row from full-resolution samples.
void Row444(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t* out, int width);

}  // namespace YuvRows
