#pragma once
// The DT_ text-format bits of the interface (1 centre, 2 right, 4 vertical
// centre, 0x10 word break, 0x20 single line) read as Qt alignment and
// wrapping. Pure functions.

#include <Qt>
#include <cstdint>

// 2 gives right, else 1 centre, else left; 4 adds vertical centring.
Qt::Alignment SFTextFormatToAlignment(uint32_t dtFormat);
// True when the text breaks at words: 0x10 without 0x20.
bool SFTextFormatWraps(uint32_t dtFormat);
