#pragma once
// The built-in layouts of the video window and the choice of the smallest one
// that holds a number of windows.
//
// Threading: pure functions over constant data; callable from any thread.

// Layout kinds: 0..9 the default grids of 1, 4, 6, 8, 9, 13, 16, 20, 25 and 36
// windows, 10 a custom layout string given by the caller.
enum LAYOUT_TYPE : int {
    LAYOUT_1 = 0,
    LAYOUT_4 = 1,
    LAYOUT_6 = 2,
    LAYOUT_8 = 3,
    LAYOUT_9 = 4,
    LAYOUT_13 = 5,
    LAYOUT_16 = 6,
    LAYOUT_20 = 7,
    LAYOUT_25 = 8,
    LAYOUT_36 = 9,
    LAYOUT_CUSTOM = 10,
};

// The layout string of a default layout type, null for any other value
// (LAYOUT_CUSTOM included). The strings are static and never freed.
const char* VideoWindowDefaultLayout(int type);

// Number of windows of a default layout type; 0 for any other value.
int VideoWindowDefaultLayoutWindows(int type);

// The smallest default layout with at least n windows (the 20-window layout is
// never chosen; more than 36 windows falls back to the 4-window layout).
// Returns the type and stores its window count in *windows; returns -1 and
// stores 0 for n < 1. windows may be null.
int VideoWindowLayoutForAtLeast(int n, int* windows);

// The layout text SetDefaultLayout applies: the caller's text for
// LAYOUT_CUSTOM, else the default string of the type. Null when there is
// nothing to apply (an unknown type, or a custom type without text).
const char* VideoWindowLayoutText(int type, const char* customText);
