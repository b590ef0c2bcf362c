// Skin records of the watermark windows: the frame of the check window and
// its detail window, and the skin of their result lists. The transcode and
// map windows take the same records.
//
// Threading: the style fillers are pure (any thread); CreateWaterMarkWindow
// runs on the GUI thread.
#pragma once

#include "ui/sfdialog.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

// The frame of the watermark windows for size scale 1 or 2.
void InitWaterMarkDialogStyle(DialogStyle& style, int scale);
// The result and detail lists; sizes multiplied by scale.
void InitWaterMarkListStyle(ListCtrlStyle& style, int scale);

// Builds the hidden, skinned window of a watermark dialog: title (translated
// key), size at scale 1 (multiplied by the size scale). GUI thread. Null when
// the framework gives no dialog.
CSFDialog* CreateWaterMarkWindow(ISFDialogEvent* sink, void* parentWnd, const wchar_t* titleKey, int width,
                                 int height);
