// RENDER_VIDEOINFO: one decoded picture handed by a play object to the GUI
// loop for drawing.
//
// Threading: a plain value; copied across loops, never shared.
#pragma once

#include <cstddef>
#include <cstdint>

struct RENDER_VIDEOINFO {
    // I420 picture: the Y plane (width x height bytes) followed by the U and V
    // planes (width/2 x height/2 bytes each), contiguous. Null stands for the
    // absence of a second picture.
    const uint8_t* pData = nullptr;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    // 1 = the second picture's inset sits at the bottom of the play window,
    // anything else = vertically centred.
    int32_t nInsetPos = 0;
};

static_assert(offsetof(RENDER_VIDEOINFO, pData) == 0, "picture pointer first");
static_assert(offsetof(RENDER_VIDEOINFO, nWidth) == sizeof(void*), "width follows the pointer");
static_assert(offsetof(RENDER_VIDEOINFO, nInsetPos) == sizeof(void*) + 8, "three 32-bit fields");
