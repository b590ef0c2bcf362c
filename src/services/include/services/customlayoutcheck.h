// Checks of layout strings read from outside, and the ten default layouts.
//
// Threading: pure functions; any thread.
#pragma once

#include <string>

// The default layout string of a slot (0..9 give the layouts of 1, 4, 6, 8,
// 9, 13, 16, 20, 25 and 36 windows); null for any other slot.
const char* DefaultLayoutString(int slot);

// True when text (without its line end) is a well-formed layout string: six
// "/"-separated parts; rows and columns 1..36; count 1..rows*columns; the size
// as two positive numbers "w:h"; every bar entry six non-negative numbers and
// every cell entry four, ":"-separated, entries "-"-separated.
bool IsValidLayoutString(const std::string& text);
