/*
 * Implements arithmetic on half-open integer rectangles: right and bottom lie just outside, so
 * width is right - left. The named methods do the work and the operators forward to them, often on
 * a copy. A point or size operand moves the rectangle, while a rectangle operand is read as four
 * margins that grow or shrink its sides. Intersection and union return 0 and reset to all zeros
 * when nothing is left. CenterPoint and MulDiv widen to 64 bits; the other edge sums stay in 32
 * bits, so their callers must keep coordinates within range.
 */
#include "ui/sfrect.h"

#include <algorithm>
#include <limits>

// The corner accessors below reinterpret pairs of edges as points, so these classes must add no
// data member or virtual method.
static_assert(sizeof(CSFRect) == sizeof(RECT), "CSFRect keeps the RECT layout");
static_assert(sizeof(CSFPoint) == sizeof(POINT), "CSFPoint keeps the POINT layout");
static_assert(sizeof(CSFSize) == sizeof(SIZE), "CSFSize keeps the SIZE layout");

namespace {
// Inverted edges count as empty too, so a rectangle may need NormalizeRect before the set
// operations.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
}  // namespace

CSFRect::CSFRect(int32_t l, int32_t t, int32_t r, int32_t b) noexcept { SetRect(l, t, r, b); }
CSFRect::CSFRect(const RECT& srcRect) noexcept { CopyRect(&srcRect); }
CSFRect::CSFRect(const RECT* srcRect) noexcept { CopyRect(srcRect); }
CSFRect::CSFRect(POINT topLeft, POINT bottomRight) noexcept { SetRect(topLeft, bottomRight); }
CSFRect::CSFRect(POINT point, SIZE size) noexcept {
  SetRect(point.x, point.y, point.x + size.cx, point.y + size.cy);
}

int32_t CSFRect::Width() const noexcept { return right - left; }
int32_t CSFRect::Height() const noexcept { return bottom - top; }
CSFSize CSFRect::Size() const noexcept { return CSFSize(Width(), Height()); }
// Refers to left and top in place, so a write through the result moves this corner and leaves the
// opposite one where it is.
CSFPoint& CSFRect::TopLeft() noexcept { return *reinterpret_cast<CSFPoint*>(&left); }
CSFPoint& CSFRect::BottomRight() noexcept { return *reinterpret_cast<CSFPoint*>(&right); }
const CSFPoint& CSFRect::TopLeft() const noexcept { return *reinterpret_cast<const CSFPoint*>(&left); }
const CSFPoint& CSFRect::BottomRight() const noexcept { return *reinterpret_cast<const CSFPoint*>(&right); }
CSFPoint CSFRect::CenterPoint() const noexcept {
  // Sums in 64 bits; C++ division truncates toward zero.
  return CSFPoint(static_cast<int32_t>((int64_t{left} + right) / 2),
                  static_cast<int32_t>((int64_t{top} + bottom) / 2));
}

BOOL CSFRect::IsRectEmpty() const noexcept { return Empty(*this); }
// Stricter than empty: {5, 5, 5, 5} is empty but not null.
BOOL CSFRect::IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
BOOL CSFRect::PtInRect(POINT p) const noexcept {
  // With left 0 and right 10, x 9 is inside and x 10 is not; an empty rectangle contains no point.
  return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

void CSFRect::SetRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) noexcept {
  left = x1;
  top = y1;
  right = x2;
  bottom = y2;
}
void CSFRect::SetRect(POINT tl, POINT br) noexcept { SetRect(tl.x, tl.y, br.x, br.y); }
void CSFRect::SetRectEmpty() noexcept { SetRect(0, 0, 0, 0); }
void CSFRect::CopyRect(const RECT* src) noexcept {
  // A null source leaves the current edges unchanged.
  if (src) SetRect(src->left, src->top, src->right, src->bottom);
}
BOOL CSFRect::EqualRect(const RECT* r) const noexcept {
  return r && left == r->left && top == r->top && right == r->right && bottom == r->bottom;
}

// The amount applies to both sides: {0, 0, 10, 10} inflated by 2 and 3 becomes {-2, -3, 12, 13},
// so the width grows by 4. Negative amounts shrink.
void CSFRect::InflateRect(int32_t x, int32_t y) noexcept { InflateRect(x, y, x, y); }
void CSFRect::InflateRect(SIZE s) noexcept { InflateRect(s.cx, s.cy); }
void CSFRect::InflateRect(const RECT* r) noexcept {
  // The four members are margins for the matching sides, not a position; null changes nothing.
  if (r) InflateRect(r->left, r->top, r->right, r->bottom);
}
void CSFRect::InflateRect(int32_t l, int32_t t, int32_t r, int32_t b) noexcept {
  left -= l;
  top -= t;
  right += r;
  bottom += b;
}
void CSFRect::DeflateRect(int32_t x, int32_t y) noexcept { DeflateRect(x, y, x, y); }
void CSFRect::DeflateRect(SIZE s) noexcept { DeflateRect(s.cx, s.cy); }
void CSFRect::DeflateRect(const RECT* r) noexcept {
  if (r) DeflateRect(r->left, r->top, r->right, r->bottom);
}
void CSFRect::DeflateRect(int32_t l, int32_t t, int32_t r, int32_t b) noexcept {
  left += l;
  top += t;
  right -= r;
  bottom -= b;
}
void CSFRect::NormalizeRect() noexcept {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
}

void CSFRect::OffsetRect(int32_t x, int32_t y) noexcept {
  left += x;
  right += x;
  top += y;
  bottom += y;
}
void CSFRect::OffsetRect(POINT p) noexcept { OffsetRect(p.x, p.y); }
void CSFRect::OffsetRect(SIZE s) noexcept { OffsetRect(s.cx, s.cy); }
void CSFRect::MoveToY(int32_t y) noexcept {
  // The far edge is set first because Height() still needs the old top: top 10 and bottom 30 moved
  // to y 5 give bottom 25, then top 5.
  bottom = Height() + y;
  top = y;
}
void CSFRect::MoveToX(int32_t x) noexcept {
  right = Width() + x;
  left = x;
}
void CSFRect::MoveToXY(int32_t x, int32_t y) noexcept {
  MoveToX(x);
  MoveToY(y);
}
void CSFRect::MoveToXY(POINT p) noexcept { MoveToXY(p.x, p.y); }

BOOL CSFRect::IntersectRect(const RECT* a, const RECT* b) noexcept {
  if (!a || !b || Empty(*a) || Empty(*b)) {
    SetRectEmpty();
    return 0;
  }
  // Built in a local, so a or b may point at this rectangle.
  const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
  // Rectangles that merely touch end here: {0, 0, 10, 10} and {10, 0, 20, 10} give left 10 and
  // right 10.
  if (Empty(r)) {
    SetRectEmpty();
    return 0;
  }
  CopyRect(&r);
  return 1;
}

BOOL CSFRect::UnionRect(const RECT* a, const RECT* b) noexcept {
  // An empty operand is left out, so its coordinates cannot stretch the union.
  const bool ea = !a || Empty(*a);
  const bool eb = !b || Empty(*b);
  if (ea && eb) {
    SetRectEmpty();
    return 0;
  }
  if (ea) {
    CopyRect(b);
  } else if (eb) {
    CopyRect(a);
  } else {
    SetRect(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom));
  }
  return 1;
}

// The result must stay one rectangle, so a part is cut off only where b spans the full height or
// width of a and reaches one of its edges. From {0, 0, 10, 10}, taking {6, -5, 20, 20} leaves {0,
// 0, 6, 10}; taking the middle strip {3, 0, 6, 10} would leave two parts, so a is kept whole.
BOOL CSFRect::SubtractRect(const RECT* a, const RECT* b) noexcept {
  if (!a) {
    SetRectEmpty();
    return 0;
  }
  RECT dest = *a;
  CSFRect overlap;
  if (b && overlap.IntersectRect(a, b)) {
    // b covers a completely. Past this test, an overlap of full height cannot touch both the left
    // and right edges, so the branches below cut one side.
    if (overlap.EqualRect(a)) {
      SetRectEmpty();
      return 0;
    }
    if (overlap.top == dest.top && overlap.bottom == dest.bottom) {
      if (overlap.left == dest.left)
        dest.left = overlap.right;
      else if (overlap.right == dest.right)
        dest.right = overlap.left;
    } else if (overlap.left == dest.left && overlap.right == dest.right) {
      if (overlap.top == dest.top)
        dest.top = overlap.bottom;
      else if (overlap.bottom == dest.bottom)
        dest.bottom = overlap.top;
    }
  }
  CopyRect(&dest);
  // An empty a is copied with its coordinates as they are, and 0 is returned.
  return Empty(dest) ? 0 : 1;
}

namespace {
// Computes v * num / den and returns false if the result does not fit in 32 bits; den must not be
// 0. For 7 * 1 / 2 the sum is (7 + 1) / 2 = 4, and for -7 it is -4.
bool MulDivOne(int32_t v, int32_t num, int32_t den, int32_t* out) {
  const int64_t p = int64_t{v} * num;
  // Round half away from zero: |p| / |d| with half of |d| added, then the sign.
  const bool negative = (p < 0) != (den < 0);
  const uint64_t ap = p < 0 ? static_cast<uint64_t>(-(p + 1)) + 1u : static_cast<uint64_t>(p);
  // Widened before negation, as the lowest 32-bit value has no positive counterpart in 32 bits.
  const uint64_t ad = den < 0 ? static_cast<uint64_t>(-(int64_t{den})) : static_cast<uint64_t>(den);
  const uint64_t q = (ap + ad / 2) / ad;
  // A negative result may be one larger in magnitude, which admits -2147483648.
  if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + (negative ? 1u : 0u)) return false;
  *out = negative ? static_cast<int32_t>(-static_cast<int64_t>(q)) : static_cast<int32_t>(q);
  return true;
}
}  // namespace

CSFRect CSFRect::MulDiv(int32_t num, int32_t den) const noexcept {
  // Returned unchanged for a zero divisor or if any edge overflows, so the result is never partly
  // scaled.
  CSFRect r(-1, -1, -1, -1);
  if (den == 0) return r;
  int32_t v[4];
  if (!MulDivOne(left, num, den, &v[0]) || !MulDivOne(top, num, den, &v[1]) ||
      !MulDivOne(right, num, den, &v[2]) || !MulDivOne(bottom, num, den, &v[3]))
    return r;
  r.SetRect(v[0], v[1], v[2], v[3]);
  return r;
}

// Exchanges the edges unconditionally, unlike NormalizeRect; a second call restores them.
void CSFRect::SwapLeftRight() noexcept { SwapLeftRight(this); }
void CSFRect::SwapLeftRight(RECT* r) noexcept {
  if (r) std::swap(r->left, r->right);
}

CSFRect& CSFRect::operator=(const RECT& src) noexcept {
  CopyRect(&src);
  return *this;
}
BOOL CSFRect::operator==(const RECT& r) const noexcept { return EqualRect(&r); }
BOOL CSFRect::operator!=(const RECT& r) const noexcept { return !EqualRect(&r); }
void CSFRect::operator+=(POINT p) noexcept { OffsetRect(p); }
void CSFRect::operator+=(SIZE s) noexcept { OffsetRect(s); }
void CSFRect::operator+=(const RECT* r) noexcept { InflateRect(r); }
// Moves by the negated offset rather than shrinking.
void CSFRect::operator-=(POINT p) noexcept { OffsetRect(-p.x, -p.y); }
void CSFRect::operator-=(SIZE s) noexcept { OffsetRect(-s.cx, -s.cy); }
void CSFRect::operator-=(const RECT* r) noexcept { DeflateRect(r); }
void CSFRect::operator&=(const RECT& r) noexcept {
  // The copy keeps the input intact while this rectangle is overwritten.
  const CSFRect self(*this);
  IntersectRect(&self, &r);
}
void CSFRect::operator|=(const RECT& r) noexcept {
  const CSFRect self(*this);
  UnionRect(&self, &r);
}

CSFRect CSFRect::operator+(POINT p) const noexcept {
  CSFRect r(*this);
  r.OffsetRect(p);
  return r;
}
CSFRect CSFRect::operator-(POINT p) const noexcept {
  CSFRect r(*this);
  r.OffsetRect(-p.x, -p.y);
  return r;
}
CSFRect CSFRect::operator+(const RECT* rect) const noexcept {
  CSFRect r(*this);
  r.InflateRect(rect);
  return r;
}
CSFRect CSFRect::operator+(SIZE s) const noexcept {
  CSFRect r(*this);
  r.OffsetRect(s);
  return r;
}
CSFRect CSFRect::operator-(SIZE s) const noexcept {
  CSFRect r(*this);
  r.OffsetRect(-s.cx, -s.cy);
  return r;
}
CSFRect CSFRect::operator-(const RECT* rect) const noexcept {
  CSFRect r(*this);
  r.DeflateRect(rect);
  return r;
}
CSFRect CSFRect::operator&(const RECT& rect) const noexcept {
  // The BOOL result is dropped; a caller recognises no overlap by the empty rectangle.
  CSFRect r;
  r.IntersectRect(this, &rect);
  return r;
}
CSFRect CSFRect::operator|(const RECT& rect) const noexcept {
  CSFRect r;
  r.UnionRect(this, &rect);
  return r;
}
