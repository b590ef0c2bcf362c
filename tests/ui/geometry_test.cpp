/*
 * Checks the arithmetic of the rectangle, point and size classes against results worked out by
 * hand. Rectangles are compared edge by edge through Is, points and sizes with their own
 * operators. Several tests carry one object through a chain of mutating calls, so an expectation
 * there depends on the steps before it and their order matters. Intersection, union and
 * subtraction run from tables that pair the inputs with the return value and the output rectangle.
 */
#include <gtest/gtest.h>

#include "ui/sfrect.h"
#include "ui/sfsystemtime.h"

namespace {

::testing::AssertionResult Is(const RECT& r, int l, int t, int rr, int b) {
  // Returning an AssertionResult instead of a bool lets EXPECT_TRUE print both sets of edges on a
  // mismatch.
  if (r.left == l && r.top == t && r.right == rr && r.bottom == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom
                                       << ") != (" << l << "," << t << "," << rr << "," << b << ")";
}

TEST(Geometry, RectBasics) {
  CSFRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_TRUE((r.CenterPoint() == POINT{60, 45}));
  EXPECT_TRUE((r.Size() == SIZE{100, 50}));
  // Moving keeps the size: left goes from 10 to 0, so right goes from 110 to 100.
  r.MoveToX(0);
  EXPECT_TRUE((Is(r, 0, 20, 100, 70)));
  r.MoveToXY(POINT{5, 6});
  EXPECT_TRUE((Is(r, 5, 6, 105, 56)));

  // Truncation toward zero.
  EXPECT_TRUE((CSFRect(-3, -3, 0, 0).CenterPoint() == POINT{-1, -1}));

  // TopLeft and BottomRight are views into the rectangle itself.
  r.TopLeft().x = 1;
  // Writes right and bottom only; left and top stay at 1 and 6, so this resizes the rectangle and
  // does not move it.
  r.BottomRight() = CSFPoint(7, 8);
  EXPECT_TRUE((Is(r, 1, 6, 7, 8)));
  RECT* raw = r;
  EXPECT_EQ(raw, static_cast<RECT*>(&r));

  // The second argument's type decides its meaning: a SIZE is added to the origin (1+3, 2+4), a
  // POINT is the opposite corner as given.
  EXPECT_TRUE((Is(CSFRect(POINT{1, 2}, SIZE{3, 4}), 1, 2, 4, 6)));
  EXPECT_TRUE((Is(CSFRect(POINT{1, 2}, POINT{3, 4}), 1, 2, 3, 4)));
}

TEST(Geometry, PointAndSizeTables) {
  // The low 16 bits become x and the high 16 bits y, each sign-extended: 0xFFFF reads as -1,
  // 0x8000 as -32768.
  EXPECT_TRUE((CSFPoint(0xFFFF0005u) == POINT{5, -1}));
  EXPECT_TRUE((CSFSize(0x8000FFFFu) == SIZE{-1, -32768}));

  const CSFPoint p(10, 20);
  EXPECT_TRUE((p + SIZE{1, 2} == POINT{11, 22}));
  EXPECT_TRUE((p - SIZE{1, 2} == POINT{9, 18}));
  EXPECT_TRUE((-p == POINT{-10, -20}));
  EXPECT_TRUE(((p - POINT{4, 5}) == SIZE{6, 15}));
  const RECT base{0, 0, 10, 10};
  // With a RECT pointer the operators return that rectangle shifted by the point, or by its
  // negation for minus; base itself is const and unchanged.
  EXPECT_TRUE((Is(p + &base, 10, 20, 20, 30)));
  EXPECT_TRUE((Is(p - &base, -10, -20, 0, -10)));
  CSFPoint q(1, 1);
  q += POINT{1, 2};
  q -= SIZE{3, 3};
  EXPECT_TRUE((q == POINT{-1, 0}));
  EXPECT_TRUE((q != POINT{-1, 1}));

  const CSFSize s(3, 4);
  EXPECT_TRUE((s + SIZE{1, 1} == SIZE{4, 5}));
  EXPECT_TRUE((-s == SIZE{-3, -4}));
  EXPECT_TRUE(((s + POINT{1, 1}) == POINT{4, 5}));
  EXPECT_TRUE(((s - POINT{1, 1}) == POINT{2, 3}));
  EXPECT_TRUE((Is(s - &base, -3, -4, 7, 6)));
}

TEST(Geometry, PtInRectEdges) {
  const CSFRect r(0, 0, 10, 10);
  // Left and top edges belong to the rectangle, right and bottom do not, so 9 is the last
  // coordinate inside a width of 10.
  EXPECT_TRUE((r.PtInRect(POINT{0, 0})));
  EXPECT_TRUE((r.PtInRect(POINT{9, 9})));
  EXPECT_FALSE(r.PtInRect(POINT{10, 5}));
  EXPECT_FALSE(r.PtInRect(POINT{5, 10}));
  // One zero extent is enough to be empty, while null needs all four edges to be zero.
  EXPECT_TRUE((CSFRect(0, 0, 0, 5).IsRectEmpty()));
  EXPECT_TRUE((CSFRect(0, 0, 0, 0).IsRectNull()));
  EXPECT_FALSE(CSFRect(0, 0, 0, 1).IsRectNull());
}

TEST(Geometry, InflateDeflateNormalizeOffset) {
  CSFRect r(10, 10, 20, 20);
  r.InflateRect(1, 2);
  EXPECT_TRUE((Is(r, 9, 8, 21, 22)));
  r.DeflateRect(SIZE{1, 2});
  EXPECT_TRUE((Is(r, 10, 10, 20, 20)));
  // Four arguments push each side out separately: 10-1, 10-2, 20+3, 20+4.
  r.InflateRect(1, 2, 3, 4);
  EXPECT_TRUE((Is(r, 9, 8, 23, 24)));
  const RECT d{1, 2, 3, 4};
  r.DeflateRect(&d);
  EXPECT_TRUE((Is(r, 10, 10, 20, 20)));
  // A RECT pointer inflates or deflates a copy side by side, whereas a POINT or SIZE below shifts
  // the whole rectangle.
  EXPECT_TRUE((Is(r + &d, 9, 8, 23, 24)));
  EXPECT_TRUE((Is(r - &d, 11, 12, 17, 16)));
  r += POINT{1, 1};
  EXPECT_TRUE((Is(r, 11, 11, 21, 21)));
  r -= SIZE{1, 1};
  EXPECT_TRUE((Is(r, 10, 10, 20, 20)));

  CSFRect n(100, 50, 10, 20);
  n.NormalizeRect();
  EXPECT_TRUE((Is(n, 10, 20, 100, 50)));
  // Swaps without comparing, so a normalized rectangle ends up with left greater than right.
  n.SwapLeftRight();
  EXPECT_TRUE((Is(n, 100, 20, 10, 50)));
}

TEST(Geometry, IntersectUnionSubtract) {
  struct Case {
    RECT a, b;
    BOOL inter;
    RECT interRect;
    BOOL uni;
    RECT uniRect;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, 1, {5, 5, 10, 10}, 1, {0, 0, 15, 15}},
      // Touching at an edge does not overlap.
      {{0, 0, 10, 10}, {10, 0, 20, 10}, 0, {0, 0, 0, 0}, 1, {0, 0, 20, 10}},
      // An empty rectangle does not count in the union.
      {{0, 0, 10, 10}, {50, 50, 50, 60}, 0, {0, 0, 0, 0}, 1, {0, 0, 10, 10}},
      {{0, 0, 0, 0}, {3, 3, 3, 3}, 0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Starting from a non-zero rectangle shows that a result of 0 also clears the output to zeros.
    CSFRect r(1, 1, 1, 1);
    EXPECT_EQ(r.IntersectRect(&c.a, &c.b), c.inter);
    EXPECT_TRUE((r.EqualRect(&c.interRect)));
    EXPECT_TRUE(((CSFRect(c.a) & c.b) == c.interRect));
    CSFRect u(1, 1, 1, 1);
    EXPECT_EQ(u.UnionRect(&c.a, &c.b), c.uni);
    EXPECT_TRUE((u == c.uniRect));
    EXPECT_TRUE(((CSFRect(c.a) | c.b) == c.uniRect));
  }

  const RECT a{0, 0, 10, 10};
  // The remainder is a single rectangle only if b spans the full width or height of a; otherwise a
  // comes back whole. The result is 0 when nothing is left.
  struct Sub {
    RECT b;
    BOOL result;
    RECT out;
  } subs[] = {
      {{0, 0, 4, 10}, 1, {4, 0, 10, 10}},     // full height from the left
      {{6, -5, 20, 20}, 1, {0, 0, 6, 10}},    // full height from the right
      {{-1, 7, 11, 12}, 1, {0, 0, 10, 7}},    // full width from the bottom
      {{2, 2, 5, 5}, 1, {0, 0, 10, 10}},      // a hole: unchanged
      {{-1, -1, 11, 11}, 0, {0, 0, 0, 0}},    // covered
  };
  for (const Sub& s : subs) {
    CSFRect r;
    EXPECT_EQ(r.SubtractRect(&a, &s.b), s.result);
    EXPECT_TRUE((r == s.out)) << s.b.left << "," << s.b.top;
  }
}

TEST(Geometry, MulDivRoundsHalfAwayFromZero) {
  // Halves move away from zero: 3*3/2 = 4.5 gives 5, and -4.5 in the next case gives -5.
  EXPECT_TRUE((Is(CSFRect(1, 1, 3, 5).MulDiv(3, 2), 2, 2, 5, 8)));
  EXPECT_TRUE((Is(CSFRect(-1, -3, 1, 3).MulDiv(3, 2), -2, -5, 2, 5)));
  EXPECT_TRUE((Is(CSFRect(1, 1, 3, 5).MulDiv(3, 0), -1, -1, -1, -1)));
  // One overflowing edge turns all four into -1, although the other three would scale to 0.
  EXPECT_TRUE((Is(CSFRect(0x7fffffff, 0, 0, 0).MulDiv(2, 1), -1, -1, -1, -1)));
  // The product 2^32 exceeds 32 bits but the quotient fits, so the intermediate value must be
  // wider than an edge.
  EXPECT_TRUE((Is(CSFRect(0x40000000, 0, 0, 0).MulDiv(4, 4), 0x40000000, 0, 0, 0)));
}

TEST(Geometry, LayoutsMatchTheInterface) {
  static_assert(sizeof(CSFRect) == 16, "");
  static_assert(sizeof(_SF_SYSTEMTIME) == 16, "");
  // Read as 16-bit words, the fourth initializer must sit at index 3, byte offset 6.
  _SF_SYSTEMTIME t{2024, 2, 0, 29, 23, 59, 58, 999};
  EXPECT_EQ(reinterpret_cast<uint16_t*>(&t)[3], 29);
}

}  // namespace
