// Skin records of the watermark windows: the frame of the check window and
// its detail window, and the skin of their result lists. The transcode and
// map windows take the same records.
//
// Threading: pure functions; any thread.
#pragma once

#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

// The frame of the watermark windows for size scale 1 or 2.
void InitWaterMarkDialogStyle(DialogStyle& style, int scale);
// The result and detail lists; sizes multiplied by scale.
void InitWaterMarkListStyle(ListCtrlStyle& style, int scale);
