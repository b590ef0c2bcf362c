// The frame skin shared by the recorder-disk tool dialogs (screenshot
// download, download progress, disk format) and the list skin of their lists.
//
// Threading: the fillers are pure (any thread); the others on the GUI thread.
#pragma once

#include <cstdint>

class CSFButton;
class CSFDialog;
class CSFListCtrl;
class ISFDialogEvent;
struct DialogStyle;
struct ImageComboBoxStyle;
struct ListCtrlStyle;

// scaledBottom: at size scale 2 the bottom edge takes the 2x rectangles (the
// screenshot dialog); the other dialogs keep the 1x ones.
void FillToolDialogStyle(DialogStyle& style, int scale, bool scaledBottom);
void FillToolListStyle(ListCtrlStyle& style, int scale);

// Sets a list column's width (the list facade's own setter keeps its equal
// shares).
void SetListColumnWidth(CSFListCtrl* list, int column, int width);

// The combo-box sprite of the tool dialogs ("ComboBox.png").
void FillToolComboStyle(ImageComboBoxStyle& style);

// A button with the four images "<stem>_n/_h/_p/_d.png" and the text colour.
void SkinToolButton(CSFButton* button, const wchar_t* stem, uint32_t textColor = 0xFFFFFF);

// Creates a tool dialog for the sink, hidden and centred: the tool skin, the
// title key translated as window text, width x height pixels. titleDistance
// < 0 keeps the framework's distance. Null when it cannot be made.
CSFDialog* CreateToolDialog(ISFDialogEvent* sink, void* parentWnd, const wchar_t* titleKey, const wchar_t* createTitle,
                            int width, int height, bool scaledBottom, int titleDistance);
