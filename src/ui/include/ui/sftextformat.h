#pragma once
// The Windows-style DT_ text-format bits that screens pass to controls,
// turned into Qt alignment and wrapping flags.
//
// Threading: pure function.

#include "ui/sfwintypes.h"

// Horizontal part: right for DT_RIGHT, else centre for DT_CENTER, else left.
// DT_VCENTER adds vertical centring. DT_WORDBREAK adds `wrapFlag` (Qt's
// word wrap unless the caller asks for wrapping anywhere) and no clipping,
// and drops the single-line flag; DT_SINGLELINE adds the single-line flag and
// drops word wrapping. Returns a Qt::Alignment / Qt::TextFlag combination.
int SFTextFormatToQt(UINT fmt, int wrapFlag = 0x1000 /* Qt::TextWordWrap */);
