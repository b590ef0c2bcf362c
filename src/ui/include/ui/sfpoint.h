#pragma once
// A point with the layout of POINT. Plain value; default construction leaves
// the fields unset.

#include "ui/sfwintypes.h"

class CSFSize;
class CSFRect;

class CSFPoint : public POINT {
 public:
  CSFPoint() noexcept {}  // fields unset
  CSFPoint(int32_t initX, int32_t initY) noexcept;
  CSFPoint(POINT initPt) noexcept;
  CSFPoint(SIZE initSize) noexcept;
  // x = low 16 bits, y = high 16 bits, each sign-extended.
  explicit CSFPoint(uint32_t packed) noexcept;

  void Offset(int32_t dx, int32_t dy) noexcept;
  void Offset(POINT pt) noexcept;
  void Offset(SIZE size) noexcept;
  void SetPoint(int32_t newX, int32_t newY) noexcept;

  BOOL operator==(POINT pt) const noexcept;
  BOOL operator!=(POINT pt) const noexcept;
  void operator+=(SIZE size) noexcept;
  void operator-=(SIZE size) noexcept;
  void operator+=(POINT pt) noexcept;
  void operator-=(POINT pt) noexcept;

  CSFPoint operator+(SIZE size) const noexcept;
  CSFPoint operator-(SIZE size) const noexcept;
  CSFPoint operator-() const noexcept;
  CSFPoint operator+(POINT pt) const noexcept;
  CSFSize operator-(POINT pt) const noexcept;
  CSFRect operator+(const RECT* rect) const noexcept;
  CSFRect operator-(const RECT* rect) const noexcept;
};
