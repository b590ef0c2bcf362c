/*
 * Implements component-wise arithmetic on a width and height pair, where the operand's type
 * decides the result: a size gives a size, a point gives a point, and a rectangle gives that
 * rectangle moved.
 */
#include "ui/sfsize.h"

#include "ui/sfpoint.h"
#include "ui/sfrect.h"

CSFSize::CSFSize(int32_t initCX, int32_t initCY) noexcept { cx = initCX; cy = initCY; }
CSFSize::CSFSize(SIZE initSize) noexcept { cx = initSize.cx; cy = initSize.cy; }
// x becomes the width and y the height.
CSFSize::CSFSize(POINT initPt) noexcept { cx = initPt.x; cy = initPt.y; }
// The same split as a packed point.
CSFSize::CSFSize(uint32_t packed) noexcept : CSFSize(static_cast<POINT>(CSFPoint(packed))) {}

void CSFSize::SetSize(int32_t newCX, int32_t newCY) noexcept { cx = newCX; cy = newCY; }

// Both components must match; sizes of equal area still differ.
BOOL CSFSize::operator==(SIZE size) const noexcept { return cx == size.cx && cy == size.cy; }
BOOL CSFSize::operator!=(SIZE size) const noexcept { return cx != size.cx || cy != size.cy; }
void CSFSize::operator+=(SIZE size) noexcept { cx += size.cx; cy += size.cy; }
void CSFSize::operator-=(SIZE size) noexcept { cx -= size.cx; cy -= size.cy; }

CSFSize CSFSize::operator+(SIZE size) const noexcept { return CSFSize(cx + size.cx, cy + size.cy); }
CSFSize CSFSize::operator-(SIZE size) const noexcept { return CSFSize(cx - size.cx, cy - size.cy); }
CSFSize CSFSize::operator-() const noexcept { return CSFSize(-cx, -cy); }
CSFPoint CSFSize::operator+(POINT pt) const noexcept { return CSFPoint(cx + pt.x, cy + pt.y); }
CSFPoint CSFSize::operator-(POINT pt) const noexcept { return CSFPoint(cx - pt.x, cy - pt.y); }
// Forwards to the rectangle's own operator, which shifts all edges and keeps the extent.
CSFRect CSFSize::operator+(const RECT* rect) const noexcept { return CSFRect(rect) + *this; }
// Moves the rectangle back by this size, despite the operand order: size (2, 3) with {10, 10, 20,
// 20} gives {8, 7, 18, 17}.
CSFRect CSFSize::operator-(const RECT* rect) const noexcept { return CSFRect(rect) - *this; }
