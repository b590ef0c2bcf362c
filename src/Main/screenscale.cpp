/*
 * Derives the size factors from the available screen area; computing them changes nothing shared,
 * and ApplyScreenScales then stores them for the readers.
 */
#include "screenscale.h"

#include <algorithm>

#include "services/uisizescale.h"

float g_fLayoutScale = 1.0f;
float g_fSizeScale = 1.0f;

ScreenScales ComputeScreenScales(int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = 1280;
        height = 800;
    }
    const float sx = static_cast<float>(width / 1280.0);
    const float sy = static_cast<float>(height / 800.0);
    ScreenScales out;
    // 1024 x 768 gives min(0.8, 0.96) = 0.8, so layout is 0.8 and size 1.0.
    out.screen = std::min(sx, sy);
    if (out.screen < 1.0f)
        out.layout = out.screen;
    else if (out.screen >= 2.0f)
        out.layout = 2.0f;
    else
        out.layout = 1.0f;
    out.size = out.layout < 1.0f ? 1.0f : out.layout;
    out.dense = out.screen >= 2.0f;
    return out;
}

void ApplyScreenScales(const ScreenScales& scales)
{
    g_fLayoutScale = scales.layout;
    g_fSizeScale = scales.size;
    SetUiSizeScale(scales.size >= 2.0f ? 2 : 1);
}
