#pragma once
// The Windows-style DT_ text-format bits that screens pass to controls (1
// centre, 2 right, 4 vertical centre, 0x10 word break, 0x20 single line),
// turned into Qt alignment and wrapping flags. The one place that reads them.
//
// Threading: pure functions.

#include <Qt>
#include <cstdint>

#include "ui/sfwintypes.h"

// Horizontal part: right for DT_RIGHT, else centre for DT_CENTER, else left.
// DT_VCENTER adds vertical centring. DT_WORDBREAK adds `wrapFlag` (Qt's
// word wrap unless the caller asks for wrapping anywhere) and no clipping,
// and drops the single-line flag; DT_SINGLELINE adds the single-line flag and
// drops word wrapping. Returns a Qt::Alignment / Qt::TextFlag combination.
int SFTextFormatToQt(UINT fmt, int wrapFlag = Qt::TextWordWrap);

// The alignment part alone.
Qt::Alignment SFTextFormatToAlignment(uint32_t dtFormat);
// True when the text breaks at words: 0x10 without 0x20.
bool SFTextFormatWraps(uint32_t dtFormat);
