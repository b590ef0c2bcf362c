/*
 * Declares a rectangle value that measures, moves, resizes, combines and compares the four edges
 * inherited from RECT, which are its only state. Compound operators change the object in place,
 * while the binary operators are const and return a new value. Corners and extents travel as
 * CSFPoint and CSFSize, and the pointer conversions let the same object go to calls that take a
 * RECT pointer.
 */
#pragma once
// A rectangle with the layout of RECT; right and bottom lie outside it
// (width = right - left). Plain value; default construction leaves the fields
// unset.

#include "ui/sfpoint.h"
#include "ui/sfsize.h"
#include "ui/sfwintypes.h"

// Adding a field or a virtual method here would break the layout shared with RECT.
class CSFRect : public RECT {
 public:
  // Because this constructor is user-provided, even CSFRect{} leaves the edges indeterminate; set
  // them before reading.
  CSFRect() noexcept {}  // fields unset
  CSFRect(int32_t l, int32_t t, int32_t r, int32_t b) noexcept;
  CSFRect(const RECT& srcRect) noexcept;
  CSFRect(const RECT* srcRect) noexcept;
  CSFRect(POINT topLeft, POINT bottomRight) noexcept;
  CSFRect(POINT point, SIZE size) noexcept;

  int32_t Width() const noexcept;
  int32_t Height() const noexcept;
  CSFSize Size() const noexcept;
  // Yields a reference, not a copy, so a caller that needs the corner after the rectangle is gone
  // must copy it.
  CSFPoint& TopLeft() noexcept;
  CSFPoint& BottomRight() noexcept;
  const CSFPoint& TopLeft() const noexcept;
  const CSFPoint& BottomRight() const noexcept;
  CSFPoint CenterPoint() const noexcept;

  // Points at this object, so a callee such as SFParseRect writes straight into its edges. The
  // pointer is never null: testing a rectangle as a condition says nothing about emptiness.
  operator RECT*() noexcept { return this; }
  operator const RECT*() const noexcept { return this; }

  BOOL IsRectEmpty() const noexcept;
  BOOL IsRectNull() const noexcept;
  // With edges 0, 0, 10, 10, x = 9 is inside and x = 10 is outside.
  BOOL PtInRect(POINT point) const noexcept;

  void SetRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) noexcept;
  void SetRect(POINT topLeft, POINT bottomRight) noexcept;
  void SetRectEmpty() noexcept;
  void CopyRect(const RECT* src) noexcept;
  BOOL EqualRect(const RECT* rect) const noexcept;

  void InflateRect(int32_t x, int32_t y) noexcept;
  void InflateRect(SIZE size) noexcept;
  void InflateRect(const RECT* rect) noexcept;
  void InflateRect(int32_t l, int32_t t, int32_t r, int32_t b) noexcept;
  void DeflateRect(int32_t x, int32_t y) noexcept;
  void DeflateRect(SIZE size) noexcept;
  void DeflateRect(const RECT* rect) noexcept;
  void DeflateRect(int32_t l, int32_t t, int32_t r, int32_t b) noexcept;
  void NormalizeRect() noexcept;

  void OffsetRect(int32_t x, int32_t y) noexcept;
  void OffsetRect(POINT point) noexcept;
  void OffsetRect(SIZE size) noexcept;
  void MoveToY(int32_t y) noexcept;
  void MoveToX(int32_t x) noexcept;
  void MoveToXY(int32_t x, int32_t y) noexcept;
  void MoveToXY(POINT point) noexcept;

  BOOL IntersectRect(const RECT* a, const RECT* b) noexcept;
  BOOL UnionRect(const RECT* a, const RECT* b) noexcept;
  BOOL SubtractRect(const RECT* a, const RECT* b) noexcept;

  // Each value x num / den in 64 bits, rounded half away from zero; a zero
  // denominator (or a result outside 32 bits) gives -1.
  CSFRect MulDiv(int32_t num, int32_t den) const noexcept;

  void SwapLeftRight() noexcept;
  // Needs no CSFRect, so it also serves a plain RECT.
  static void SwapLeftRight(RECT* rect) noexcept;

  CSFRect& operator=(const RECT& src) noexcept;
  BOOL operator==(const RECT& rect) const noexcept;
  BOOL operator!=(const RECT& rect) const noexcept;
  void operator+=(POINT point) noexcept;
  void operator+=(SIZE size) noexcept;
  void operator+=(const RECT* rect) noexcept;
  void operator-=(POINT point) noexcept;
  void operator-=(SIZE size) noexcept;
  void operator-=(const RECT* rect) noexcept;
  void operator&=(const RECT& rect) noexcept;
  void operator|=(const RECT& rect) noexcept;

  CSFRect operator+(POINT point) const noexcept;
  CSFRect operator-(POINT point) const noexcept;
  // A CSFRect operand reaches this overload through the pointer conversion.
  CSFRect operator+(const RECT* rect) const noexcept;
  CSFRect operator+(SIZE size) const noexcept;
  CSFRect operator-(SIZE size) const noexcept;
  CSFRect operator-(const RECT* rect) const noexcept;
  CSFRect operator&(const RECT& rect) const noexcept;
  CSFRect operator|(const RECT& rect) const noexcept;
};
