#pragma once
// Style records of the list, tree, combo and radio controls: plain values
// that screens fill field by field, in this order, and hand to SetSkin.
// Image fields name files in the skin folder; rectangle and colour fields
// use the text forms of ui/sfskin.h.

#include <cstdint>
#include <string>

// Drop-down list: a sprite and the rectangles of its looks.
struct ImageComboBoxStyle {
  std::wstring strImage;        // 1 sprite image
  std::wstring strNormalRect;   // 2 closed box
  std::wstring strHoverRect;    // 3 hover look
  std::wstring strDownRect;     // 4 open, list below
  std::wstring strUpRect;       // 5 open, list above
  std::wstring strDisableRect;  // 6 disabled look
  std::wstring strRect7;        // 7 stored
  std::wstring strRect8;        // 8 stored
  std::wstring strMode2;        // 9-15 fill modes of rectangles 2-8 ("stretch" or another word)
  std::wstring strMode3;
  std::wstring strMode4;
  std::wstring strMode5;
  std::wstring strMode6;
  std::wstring strMode7;
  std::wstring strMode8;
};

// Image toggle button: eight state pictures and an icon.
struct ImageRadioBox {
  std::wstring strCheckedNormal;      // 1
  std::wstring strCheckedHover;       // 2
  std::wstring strCheckedPressed;     // 3
  std::wstring strUncheckedNormal;    // 4
  std::wstring strUncheckedHover;     // 5
  std::wstring strUncheckedPressed;   // 6
  std::wstring strCheckedDisabled;    // 7
  std::wstring strUncheckedDisabled;  // 8
  std::wstring strIcon;               // 9 drawn over the state picture
};

// Report-style list: 46 strings and 4 integers. The list reads the row
// colours (42, 43) and the header and row heights (49, 50).
struct ListCtrlStyle {
  std::wstring strImage;       // 1 sprite (not read)
  std::wstring strRect[20];    // 2-21 sprite rectangles (not read)
  std::wstring strMode[20];    // 22-41 fill modes (not read)
  std::wstring strEvenColor;   // 42 background of rows 0, 2, 4, ...
  std::wstring strOddColor;    // 43 background of rows 1, 3, 5, ...
  std::wstring strColor44;     // 44-46 not read
  std::wstring strColor45;
  std::wstring strColor46;
  int32_t nValue47 = 0;        // 47, 48 not read
  int32_t nValue48 = 0;
  int32_t nHeaderHeight = 0;   // 49
  int32_t nRowHeight = 0;      // 50
};

// Tree: six integers and nine strings; the tree reads integer 2 and strings
// 6 to 9, and an empty colour gives black, an empty icon name a null icon.
struct UITreeCtrlStyle {
  int32_t nValue1 = 0;  // 1, 3-6 sizes (not read)
  int32_t nValue2 = 0;  // the check boxes' side (0: the style's own)
  int32_t nValue3 = 0;
  int32_t nValue4 = 0;
  int32_t nValue5 = 0;
  int32_t nValue6 = 0;
  std::wstring strScrollBar;   // 1 not read
  std::wstring strCheckBox;    // 2 not read
  std::wstring strState;       // 3 not read
  std::wstring strColor4;      // 4 not read
  std::wstring strColor5;      // 5 not read
  std::wstring strTextColor;   // 6
  std::wstring strHilightColor;// 7
  std::wstring strOnIcon;      // 8
  std::wstring strOffIcon;     // 9
};
