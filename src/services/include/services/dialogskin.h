// What the message dialog, the notification popup, the password dialog and
// the tool windows share: the frame and list skins, the making of a skinned
// window, the OK/Cancel button pair and the GUI-thread check.
//
// Threading: the fillers and OnGuiThread run on any thread;
// CreateSkinnedDialog and CreateOkCancelButtons on the GUI thread only.
#pragma once

#include "ui/sfbutton.h"
#include "ui/sfwintypes.h"

class CSFDialog;
class CSFEditCtrl;
class CSFTreeCtrl;
class ISFDialogEvent;
struct DialogStyle;
struct ListCtrlStyle;
struct UITreeCtrlStyle;

// Fills the style for the size scale (1 or 2); fields it does not name are
// left as they are.
void FillCommonDialogStyle(DialogStyle& style, int scale);

// The file tree of the tool windows' left column (preview, transcode): sizes,
// scroll bar, check-box images and colours for the size scale.
void FillFileTreeStyle(UITreeCtrlStyle& style, int scale);
// Gives a created file tree of a tool window the record's dark ground and
// text colour (the facade draws the items, not the ground) and cuts long
// names in the middle. GUI thread.
void DarkenFileTree(CSFTreeCtrl* tree);
// The same for a tool window's small edit (the page number): light text on
// the dark ground, which the program's light text colour needs. GUI thread.
void DarkenToolEdit(CSFEditCtrl* edit);
// The drop-down list of a tool window's choice button (split count, output
// format): one colour, 36-pixel rows for the size scale.
void FillDropListStyle(ListCtrlStyle& style, int scale);

// The skin of the tool windows' lists ("ListCtrlnew.png"), header 36 and rows
// 27 pixels high; sizes multiplied by scale.
void FillCommonListStyle(ListCtrlStyle& style, int scale);

// Creates a window for the sink, hidden and centred: the style, createTitle
// as the framework's title, the translated titleKey as window text, width x
// height pixels. titleDistance < 0 keeps the framework's distance. Null when
// the framework gives no dialog.
CSFDialog* CreateSkinnedDialog(ISFDialogEvent* sink, void* parentWnd, DialogStyle& style, const wchar_t* titleKey,
                               const wchar_t* createTitle, int width, int height, int titleDistance);

// True on the thread of the running application object; false when there is
// none.
bool OnGuiThread();

// Text alignment of a password prompt's hint: vertically centred, broken into
// lines (a reason, the recording, the server).
constexpr UINT kPromptHintAlignment = 0x14;

// Creates the skinned OK (id 1) and Cancel (id 2) buttons of a dialog, both
// with the given window style and rectangle, white text and the sink as their
// event receiver.
void CreateOkCancelButtons(ISFButtonEvent* sink, void* parent, DWORD style, const RECT& rect,
                           CSFButton*& ok, CSFButton*& cancel);
