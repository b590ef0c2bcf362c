// The two screen scales of the program, written once by the entry before any
// screen is built and read by every screen.
//
// g_fLayoutScale: the main window's initial and minimum size factor: the
// screen factor s = min(W / 1280, H / 800) when s < 1, 2.0 when s >= 2, else
// 1.0. g_fSizeScale: the factor of every other pixel size: 1.0 or 2.0, the
// larger of g_fLayoutScale and 1.0.
//
// Threading: written on the GUI thread before the workers start; read-only
// afterwards.
#pragma once

extern float g_fLayoutScale;
extern float g_fSizeScale;

struct ScreenScales {
    float screen = 1.0f;  // s
    float layout = 1.0f;
    float size = 1.0f;
    bool dense = false;   // s >= 2: the 4K style sheet and skin folder
};

// The scales for an available area of width x height pixels (a zero or
// negative side counts as 1280 x 800).
ScreenScales ComputeScreenScales(int width, int height);
// Stores the scales in the globals (and the services' size scale).
void ApplyScreenScales(const ScreenScales& scales);
