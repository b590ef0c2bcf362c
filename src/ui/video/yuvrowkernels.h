#pragma once
// Row kernels shared by the converters and the renderer's blit. Vectorised
// with SSE2, and with AVX2 or AVX-512 where the processor has them, with a
// scalar tail that gives the same result.
// Internal to orvane_video.

#include <cstdint>

namespace YuvRows {

// The vector widths of Row420, narrowest first. Every kernel gives the same
// pixels; the wider ones do the leading multiples of their step and leave the
// rest to the narrower ones.
enum class Kernel420 { Scalar, Sse2, Avx2, Avx512 };

// The widest kernel this processor runs.
Kernel420 Widest420Kernel();

// How Row420 walks its two rows. Together: across both at once, each chroma
// sample loaded and weighed once for both; the fastest while the picture is
// in the caches. OneByOne: the whole first row and then the second, for
// pictures coming from memory: input and output then run as single
// sequential streams, which the processor's prefetchers keep up with, where
// two rows at once leave it waiting on memory. Both give the same pixels.
enum class RowOrder { Together, OneByOne };

// Two output rows from one chroma row: pixels 0 .. 2*pairs-1 of each row.
// y1/out1 may be null for a single row. A kernel wider than the processor
// runs is narrowed to the widest it runs.
void Row420(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* out0,
            uint32_t* out1, int pairs, Kernel420 kernel = Widest420Kernel(), RowOrder order = RowOrder::Together);

// One output row from full-resolution samples.
void Row444(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t* out, int width);

}  // namespace YuvRows
