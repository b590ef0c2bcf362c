#pragma once
// Value types and constants that the framework's interface carries. They keep
// the layouts and values that screens and stored data expect: 32-bit fields,
// never `long`, so a RECT is 16 bytes on every platform.
//
// Threading: plain values, no shared state.

#include <cstddef>
#include <cstdint>

using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using COLORREF = uint32_t;   // 0x00BBGGRR
// Message parameters are wide enough to carry a pointer.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
struct POINT {
  int32_t x;
  int32_t y;
};
struct SIZE {
  int32_t cx;
  int32_t cy;
};

// Header of a control's notification record (message 78).
struct NMHDR {
  void* hwndFrom;
  uintptr_t idFrom;
  uint32_t code;
};

// Record handed to the main window's sink when another start of the program
// passes it a path. lpData holds cbData bytes: the path in the local 8-bit
// encoding, zero-terminated.
struct COPYDATASTRUCT {
  uintptr_t dwData;
  uint32_t cbData;
  void* lpData;
};

static_assert(sizeof(RECT) == 16 && offsetof(RECT, left) == 0 && offsetof(RECT, top) == 4 &&
                  offsetof(RECT, right) == 8 && offsetof(RECT, bottom) == 12,
              "RECT layout");
static_assert(sizeof(POINT) == 8 && offsetof(POINT, x) == 0 && offsetof(POINT, y) == 4, "POINT layout");
static_assert(sizeof(SIZE) == 8 && offsetof(SIZE, cx) == 0 && offsetof(SIZE, cy) == 4, "SIZE layout");

// Style bit of Create: the control is shown right away.
constexpr uint32_t WS_VISIBLE = 0x10000000u;

// Text alignment bits.
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;

// Messages carried by custom events.
constexpr uint32_t WM_CLOSE = 16;
constexpr uint32_t WM_NOTIFY = 78;
constexpr uint32_t WM_COMMAND = 273;
constexpr uint32_t WM_USER_MESSAGE = 275;

// Results of the main window's border hit test.
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;

inline constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

// A list control's notification record (message 78): the header, then the
// row, column and item data of the event.
struct NMLISTVIEW {
  NMHDR hdr;
  int32_t iItem;
  int32_t iSubItem;
  uint32_t uNewState;
  uint32_t uOldState;
  uint32_t uChanged;
  POINT ptAction;
  LPARAM lParam;
};

// A tree control's item: an opaque handle. The root and "append last" are
// the reserved handle values below.
struct _TREEITEM;
using HTREEITEM = _TREEITEM*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(-0x0FFFE));
