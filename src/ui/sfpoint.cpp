/*
 * Does integer point arithmetic on the Windows POINT, SIZE and RECT types. The compound operators
 * go through Offset and change the point in place; the binary ones leave it alone and return a new
 * value.
 */
#include "ui/sfpoint.h"

#include "ui/sfrect.h"
#include "ui/sfsize.h"

CSFPoint::CSFPoint(int32_t initX, int32_t initY) noexcept { x = initX; y = initY; }
CSFPoint::CSFPoint(POINT initPt) noexcept { x = initPt.x; y = initPt.y; }
CSFPoint::CSFPoint(SIZE initSize) noexcept { x = initSize.cx; y = initSize.cy; }
CSFPoint::CSFPoint(uint32_t packed) noexcept {
  // The low half is x and the high half y. The int16_t casts keep the sign, so 0xffff0005 gives x
  // = 5 and y = -1.
  x = static_cast<int16_t>(packed & 0xffffu);
  y = static_cast<int16_t>((packed >> 16) & 0xffffu);
}

void CSFPoint::Offset(int32_t dx, int32_t dy) noexcept { x += dx; y += dy; }
void CSFPoint::Offset(POINT pt) noexcept { Offset(pt.x, pt.y); }
void CSFPoint::Offset(SIZE size) noexcept { Offset(size.cx, size.cy); }
void CSFPoint::SetPoint(int32_t newX, int32_t newY) noexcept { x = newX; y = newY; }

BOOL CSFPoint::operator==(POINT pt) const noexcept { return x == pt.x && y == pt.y; }
BOOL CSFPoint::operator!=(POINT pt) const noexcept { return x != pt.x || y != pt.y; }
// The compound operators return nothing, so they cannot be chained.
void CSFPoint::operator+=(SIZE size) noexcept { Offset(size); }
void CSFPoint::operator-=(SIZE size) noexcept { Offset(-size.cx, -size.cy); }
void CSFPoint::operator+=(POINT pt) noexcept { Offset(pt); }
void CSFPoint::operator-=(POINT pt) noexcept { Offset(-pt.x, -pt.y); }

CSFPoint CSFPoint::operator+(SIZE size) const noexcept { return CSFPoint(x + size.cx, y + size.cy); }
CSFPoint CSFPoint::operator-(SIZE size) const noexcept { return CSFPoint(x - size.cx, y - size.cy); }
CSFPoint CSFPoint::operator-() const noexcept { return CSFPoint(-x, -y); }
CSFPoint CSFPoint::operator+(POINT pt) const noexcept { return CSFPoint(x + pt.x, y + pt.y); }
// The distance between two points is a size, while a point less a size is again a point.
CSFSize CSFPoint::operator-(POINT pt) const noexcept { return CSFSize(x - pt.x, y - pt.y); }
// The rectangle is copied first and the copy is combined with this point, so the caller's
// rectangle stays unchanged.
CSFRect CSFPoint::operator+(const RECT* rect) const noexcept { return CSFRect(rect) + *this; }
CSFRect CSFPoint::operator-(const RECT* rect) const noexcept { return CSFRect(rect) - *this; }
