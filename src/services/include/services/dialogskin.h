// The frame skin shared by the message dialog, the notification popup and
// the password dialog.
//
// Threading: a pure function over a plain value; any thread.
#pragma once

struct DialogStyle;

// Fills the style for the size scale (1 or 2); fields it does not name are
// left as they are.
void FillCommonDialogStyle(DialogStyle& style, int scale);
