#pragma once
// Style records: plain values of wide strings that screens fill field by
// field and hand to a control's SetSkin. The field order is an interface.
// Image fields name files relative to the skin folder (the check box uses its
// names as given); an empty field leaves what the control had.

#include <cstdint>
#include <string>

// Dialogs and the main window: 70 strings and one integer after string 54.
struct DialogStyle {
  std::wstring strBgImage;          // 0 background image: frame pieces, title-button faces
  std::wstring strFillImage;        // 1 stretched over the window
  std::wstring strFillMode;         // 2 not read
  std::wstring strFillColor;        // 3 "RRGGBB" when the fill image does not load
  std::wstring strTopLeft;          // 4 source rectangles of the frame, each followed by a mode word
  std::wstring strTopLeftMode;      // 5
  std::wstring strTop;              // 6
  std::wstring strTopMode;          // 7
  std::wstring strTopRight;         // 8
  std::wstring strTopRightMode;     // 9
  std::wstring strLeftUpper;        // 10
  std::wstring strLeftUpperMode;    // 11
  std::wstring strLeft;             // 12
  std::wstring strLeftMode;         // 13
  std::wstring strLeftLower;        // 14
  std::wstring strLeftLowerMode;    // 15
  std::wstring strBottomLeft;       // 16
  std::wstring strBottomLeftMode;   // 17
  std::wstring strBottom;           // 18
  std::wstring strBottomMode;       // 19
  std::wstring strBottomRight;      // 20
  std::wstring strBottomRightMode;  // 21
  std::wstring strRightLower;       // 22
  std::wstring strRightLowerMode;   // 23
  std::wstring strRight;            // 24
  std::wstring strRightMode;        // 25
  std::wstring strRightUpper;       // 26
  std::wstring strRightUpperMode;   // 27
  std::wstring strBtn4Normal;       // 28 source rectangles of title button 4: normal, over, down
  std::wstring strBtn4Over;         // 29
  std::wstring strBtn4Down;         // 30
  std::wstring strMinNormal;        // 31 title button 3 (minimise)
  std::wstring strMinOver;          // 32
  std::wstring strMinDown;          // 33
  std::wstring strMaxNormal;        // 34 title button 2 (maximise/restore)
  std::wstring strMaxOver;          // 35
  std::wstring strMaxDown;          // 36
  std::wstring strCloseNormal;      // 37 title button 1 (close)
  std::wstring strCloseOver;        // 38
  std::wstring strCloseDown;        // 39
  std::wstring strText;             // 40 not read
  std::wstring strBtn4Rect;         // 41 window rectangles of title buttons 4, 3, 2, 1;
  std::wstring strMinRect;          // 42   a negative x counts from the right edge
  std::wstring strMaxRect;          // 43
  std::wstring strCloseRect;        // 44
  std::wstring strFontFamily;       // 45 not read
  std::wstring strFontSize;         // 46 not read
  std::wstring strFontStyle;        // 47 not read
  std::wstring strColor1;           // 48 not read
  std::wstring strColor2;           // 49 not read
  std::wstring strText1;            // 50 not read
  std::wstring strText2;            // 51 not read
  std::wstring strText3;            // 52 not read
  std::wstring strTitleAlign;       // 53 "left", "center", "right"
  std::wstring strTitleRect;        // 54 title rectangle: title x, drag area
  int32_t nFlag = 0;                // not read
  std::wstring strRect;             // 55 not read
  std::wstring strRoundCorner;      // 56 "w,h" radii of the window mask
  std::wstring strWindowSize;       // 57 "w,h" design size
  std::wstring strCloseImgNormal;   // 58 images of title button 1: normal, over, down
  std::wstring strCloseImgOver;     // 59
  std::wstring strCloseImgDown;     // 60
  std::wstring strMinImgNormal;     // 61 title button 3
  std::wstring strMinImgOver;       // 62
  std::wstring strMinImgDown;       // 63
  std::wstring strMaxImgNormal;     // 64 title button 2
  std::wstring strMaxImgOver;       // 65
  std::wstring strMaxImgDown;       // 66
  std::wstring strBtn4ImgNormal;    // 67 title button 4
  std::wstring strBtn4ImgOver;      // 68
  std::wstring strBtn4ImgDown;      // 69
};

// Push button (and the thumbnail list's item buttons).
struct ImageButtonStyle {
  std::wstring strNormal;    // 0 *_n.png
  std::wstring strHover;     // 1 *_h.png
  std::wstring strPressed;   // 2 *_p.png
  std::wstring strDisabled;  // 3 *_d.png
  std::wstring strExtra4;    // 4-7 not read by the button
  std::wstring strExtra5;
  std::wstring strExtra6;
  std::wstring strExtra7;
};

// Check box: file names used as given.
struct ImageCheckBox {
  std::wstring strCheckedNormal;     // 0
  std::wstring strCheckedHover;      // 1 also the reference size for resizing
  std::wstring strCheckedPressed;    // 2
  std::wstring strUncheckedNormal;   // 3
  std::wstring strUncheckedHover;    // 4
  std::wstring strUncheckedPressed;  // 5
  std::wstring strCheckedDisabled;   // 6
  std::wstring strUncheckedDisabled; // 7
};

// Month calendar without an implementation: no fields are read.
struct ImageMonthCalStyle {
  std::wstring strReserved;
};
