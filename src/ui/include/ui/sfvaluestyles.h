#pragma once
// Style records of the value, picture, text and date controls: plain records
// of wide strings (and a few integers) that screens fill field by field and
// pass to the control's SetSkin. The field order is part of the interface.
// Image fields name files in the skin folder; an empty field is not given.
//
// Threading: plain values.

#include <cstdint>
#include <string>

// Slider: one image strip and the rectangles ("x,y,w,h", both edges inside,
// so each image is w + 1 by h + 1 pixels) of its six images.
struct ImageSliderStyle {
  std::wstring strImage;          // 0 the strip
  std::wstring strGrooveBefore;   // 1 groove before the handle
  std::wstring strGrooveAfter;    // 2 groove after the handle
  std::wstring strHandleNormal;   // 3
  std::wstring strHandleHover;    // 4
  std::wstring strHandlePressed;  // 5
  std::wstring strHandleDisabled; // 6
};

// Number spinner.
struct ImageNumSpinerStyle {
  std::wstring strBackground;      // 0
  std::wstring strDownNormal;      // 1
  std::wstring strDownHover;       // 2
  std::wstring strDownPressed;     // 3
  std::wstring strDownDisabled;    // 4
  std::wstring strReserved5;       // 5-7 not read
  std::wstring strReserved6;
  std::wstring strReserved7;
  std::wstring strUpNormal;        // 8
  std::wstring strUpHover;         // 9
  std::wstring strUpPressed;       // 10
  std::wstring strUpDisabled;      // 11
};

// Date-time edit.
struct ImageDateTimeStyle {
  std::wstring strReserved0;       // 0 not read
  std::wstring strBackground;      // 1
  std::wstring strDownNormal;      // 2
  std::wstring strReserved3;       // 3 not read
  std::wstring strDownHover;       // 4 hover and pressed
  std::wstring strDownDisabled;    // 5
  std::wstring strUpNormal;        // 6
  std::wstring strReserved7;       // 7 not read
  std::wstring strUpHover;         // 8 hover and pressed
  std::wstring strUpDisabled;      // 9
};

// The dark time field with the skin's spin arrows, as the dialogs' date-time
// fields show it.
inline ImageDateTimeStyle SpinArrowDateTimeStyle()
{
  ImageDateTimeStyle s;
  s.strReserved0 = L"bg_time_noal.png";
  s.strBackground = L"bg_time_noal.png";
  s.strUpNormal = L"spiner_up_n.png";
  s.strUpHover = L"spiner_up_h.png";
  s.strUpDisabled = L"spiner_up_d.png";
  s.strDownNormal = L"spiner_down_n.png";
  s.strDownHover = L"spiner_down_h.png";
  s.strDownDisabled = L"spiner_down_d.png";
  return s;
}

// Progress bar: the bar's look is fixed; no field is read.
struct ImageProgressCtrlStyle {
  std::wstring strBackground;
  std::wstring strChunk;
};

// Record panel: sixteen strings, then five integers.
struct UIImagePanelStyle {
  std::wstring str0;
  std::wstring str1;
  std::wstring str2;
  std::wstring str3;
  std::wstring str4;
  std::wstring str5;
  std::wstring str6;
  std::wstring str7;
  std::wstring str8;
  std::wstring strTypeValue;      // 9-12 initial value texts (cleared when painted)
  std::wstring strNameValue;
  std::wstring strStartValue;
  std::wstring strEndValue;
  std::wstring strBgColor;        // 13 "RRGGBB"
  std::wstring str14;
  std::wstring str15;
  std::wstring strSecondColor;    // 16 "RRGGBB", kept only
  int32_t nPicHeight = 0;
  int32_t nPicWidth = 0;
  int32_t nMarginWidth = 0;
  int32_t nMarginHeight = 0;
  int32_t nSpacing = 0;
};

// Scroll area: the first string is the content's background image.
struct ScrollAreaStyle {
  std::wstring strBackground;
  std::wstring strReserved1;
  std::wstring strReserved2;
  std::wstring strReserved3;
};
