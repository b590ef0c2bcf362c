#pragma once
// A size with the layout of SIZE. Plain value; default construction leaves
// the fields unset.

#include "ui/sfwintypes.h"

class CSFPoint;
class CSFRect;

class CSFSize : public SIZE {
 public:
  CSFSize() noexcept {}  // fields unset
  CSFSize(int32_t initCX, int32_t initCY) noexcept;
  CSFSize(SIZE initSize) noexcept;
  CSFSize(POINT initPt) noexcept;
  // cx = low 16 bits, cy = high 16 bits, each sign-extended.
  explicit CSFSize(uint32_t packed) noexcept;

  void SetSize(int32_t newCX, int32_t newCY) noexcept;

  BOOL operator==(SIZE size) const noexcept;
  BOOL operator!=(SIZE size) const noexcept;
  void operator+=(SIZE size) noexcept;
  void operator-=(SIZE size) noexcept;

  CSFSize operator+(SIZE size) const noexcept;
  CSFSize operator-(SIZE size) const noexcept;
  CSFSize operator-() const noexcept;
  CSFPoint operator+(POINT pt) const noexcept;
  CSFPoint operator-(POINT pt) const noexcept;
  CSFRect operator+(const RECT* rect) const noexcept;
  CSFRect operator-(const RECT* rect) const noexcept;
};
