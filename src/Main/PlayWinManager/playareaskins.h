// Skin records of the play area's controls, built from image stems: a push
// button's four states and a toggle's eight pictures.
//
// Threading: pure functions.
#pragma once

#include "ui/sfliststyles.h"
#include "ui/sfview.h"
#include "ui/sfstyles.h"

#include <initializer_list>
#include <string>

// stem_n, stem_h, stem_p, stem_d (".png").
ImageButtonStyle PlayAreaButtonSkin(const std::wstring& stem);
// The eight pictures in the style's order, as given.
ImageRadioBox PlayAreaRadioSkin(std::initializer_list<const wchar_t*> names);
// The usual toggle: checked stem_p, stem_h, stem_p; unchecked stem_n, stem_h,
// stem_p; disabled stem_d twice.
ImageRadioBox PlayAreaToggleSkin(const std::wstring& stem);

// A dialog skin from its first 55 texts in field order (null: empty), the
// flag and the rectangle text that follows them.
DialogStyle PlayAreaDialogSkin(std::initializer_list<const wchar_t*> texts, int flag, const wchar_t* rect);

// A bar's view in the bars' colour (0x1D1D1D, frame alike), created with the
// name and id in parent; creating it runs the sink's OnCreate.
CSFView* PlayAreaMakeBarView(ISFViewEvent* sink, const wchar_t* name, const RECT& rect, void* parent, UINT id);
