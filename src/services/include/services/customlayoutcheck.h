// Checks of layout strings read from outside, and the ten default layouts.
//
// Threading: pure functions; any thread.
#pragma once

#include <string>

// The default layout string of a slot (0..9 give the layouts of 1, 4, 6, 8,
// 9, 13, 16, 20, 25 and 36 windows); null for any other slot.
const char* DefaultLayoutString(int slot);

// True when text (without its line end) is a layout string the video
// window's layout engine reads (CQTVideoWindowLayout::Parse) and that keeps to
// the file's limits: rows and columns 1..36, count at least 1, width and
// height at least 1.
bool IsValidLayoutString(const std::string& text);
