// The size scale of the screens (1, or 2 on dense displays): every dialog
// multiplies its designed sizes by it. The program entry sets it once before
// any screen is built.
//
// Threading: any thread; the value is atomic.
#pragma once

// Returns 1 or 2.
int GetUiSizeScale();
// Values other than 2 are taken as 1.
void SetUiSizeScale(int scale);
