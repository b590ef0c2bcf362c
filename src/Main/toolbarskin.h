// Skin records and sizes shared by the tool bars and popups of the play area:
// the dialog frames of the colour and split popups, the tool-box popup and the
// video-information dialog, the image sets of their buttons and toggles, and
// the size scale.
//
// Threading: pure functions (any thread), except PlainToolTip's Qt text
// helpers, which need no GUI.
#pragma once

#include <string>
#include <vector>

#include "ui/sfwintypes.h"

struct DialogStyle;
struct ImageButtonStyle;
struct ImageRadioBox;

enum class PopupSkin { Frame, ToolBox, VideoInfo };

// The dialog record of a popup at size scale 1 or 2.
void FillPopupDialogStyle(DialogStyle& style, PopupSkin kind, int scale);

// A toggle drawn from "<stem>_n/_h/_p/_d.png": checked looks pressed
// (P, H, P, N, H, P, D, D); the ninth image stays empty.
void FillToggleImages(ImageRadioBox& style, const std::wstring& stem);
// A push button from "<stem>_n/_h/_p[/_d].png".
void FillButtonImages(ImageButtonStyle& style, const std::wstring& stem, bool withDisabled = true);

// trunc(base * scale).
inline int ScaledSize(double base, int scale) { return static_cast<int>(base * scale); }

// The Qt key code of Escape as OnDlgKeyDown delivers it.
constexpr UINT kKeyEscape = 0x1000000;

class CSFDialog;
class ISFDialogEvent;

// The colour and split popups' window: the frame skin, background drawing,
// no title, width x height pixels (already scaled), rounded corners, hidden.
// Null when it cannot be made.
CSFDialog* CreateFramePopup(ISFDialogEvent* sink, void* parentWnd, int width, int height);

// A tooltip that shows text as it stands (no rich-text markup).
std::wstring PlainToolTip(const std::wstring& text);
