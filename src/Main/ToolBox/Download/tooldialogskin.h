// The frame skin shared by the recorder-disk tool dialogs (screenshot
// download, download progress, disk format) and the list skin of their lists.
//
// Threading: the fillers are pure (any thread); SetListColumnWidth on the GUI
// thread.
#pragma once

class CSFListCtrl;
struct DialogStyle;
struct ListCtrlStyle;

// scaledBottom: at size scale 2 the bottom edge takes the 2x rectangles (the
// screenshot dialog); the other dialogs keep the 1x ones.
void FillToolDialogStyle(DialogStyle& style, int scale, bool scaledBottom);
void FillToolListStyle(ListCtrlStyle& style, int scale);

// Sets a list column's width (the list facade's own setter keeps its equal
// shares).
void SetListColumnWidth(CSFListCtrl* list, int column, int width);
