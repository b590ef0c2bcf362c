/*
 * Tables of inputs and expected results pin down how skin text becomes colours, rectangles and
 * sizes, how Windows values convert to Qt ones, and how a point maps to a hit-test code.
 * Unreadable text is expected to give black or zeros, and huge numbers are held at a bound. No
 * window or skin folder is needed.
 */
#include <gtest/gtest.h>

#include "ui/sfhittest.h"
#include "ui/sfskin.h"

namespace {

// Six characters are read as three pairs, and a pair that is not hexadecimal counts as 0: "#FFFFF"
// splits into #F, FF, FF. Texts of 7, 3 or 0 characters give black.
TEST(SkinParse, Colors) {
  struct {
    const wchar_t* text;
    QColor expect;
  } cases[] = {
      {L"333333", QColor(51, 51, 51)},
      {L"FFFFFF", QColor(255, 255, 255)},
      {L"ff8000", QColor(255, 128, 0)},
      {L"#FFFFF", QColor(0, 255, 255)},  // "#F" is not hexadecimal
      {L"#FFFFFF", QColor(0, 0, 0)},
      {L"FFF", QColor(0, 0, 0)},
      {L"", QColor(0, 0, 0)},
      {L"zz8040", QColor(0, 128, 64)},  // a pair that is not hexadecimal
  };
  for (const auto& c : cases) {
    const QColor got = SFParseColor(std::wstring(c.text));
    EXPECT_EQ(got, c.expect) << QString::fromWCharArray(c.text).toStdString();
    EXPECT_EQ(got.alpha(), 255);
  }
  EXPECT_EQ(SFParseColor("336699"), QColor(0x33, 0x66, 0x99));
}

TEST(SkinParse, Rects) {
  struct {
    const wchar_t* text;
    QRect expect;
  } cases[] = {
      {L"0,20,119,19", QRect(0, 20, 119, 19)},
      {L"5,7", QRect(5, 7, 0, 0)},
      {L"0,0,-1,-1", QRect(0, 0, -1, -1)},
      {L"", QRect(0, 0, 0, 0)},
      {L"junk", QRect(0, 0, 0, 0)},
      // Numbers past any screen are held at the bound instead of overflowing.
      {L"3333333333333333333,2147483647,2147483647,-99999999999", QRect(1 << 20, 1 << 20, 1 << 20, -(1 << 20))},
  };
  for (const auto& c : cases) EXPECT_EQ(SFParseRect(std::wstring(c.text)), c.expect);
  RECT r;
  // This overload stores right as x + width, 10 + 30 = 40. SFRectToQRect, tested below, takes
  // right as the last pixel, 109 - 10 + 1 = 100, so the two conventions must not be mixed.
  SFParseRect(std::wstring(L"10,20,30,40"), &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 60);
  SFParseRect(std::wstring(), &r);
  EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
}

// One field or three give 0,0, while a single unreadable field becomes 0 alone. A number too long
// for 64 bits counts as unreadable, hence the 0 in the last row.
TEST(SkinParse, Sizes) {
  struct {
    const char* text;
    QSize expect;
  } cases[] = {
      {"1280,800", QSize(1280, 800)},
      {"  1280,800 ", QSize(1280, 800)},
      {"1280", QSize(0, 0)},
      {"1,2,3", QSize(0, 0)},
      {"", QSize(0, 0)},
      {"x,800", QSize(0, 800)},
      // Held at the rectangle bound, so placing a window of this size cannot overflow.
      {"-2147483648,99999999999", QSize(-(1 << 20), 1 << 20)},
      {"99999999999999999999999,7", QSize(0, 7)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SFParseSize(c.text), c.expect) << c.text;
    EXPECT_EQ(SFParseSize(QString::fromUtf8(c.text)), c.expect);
  }
}

TEST(SkinParse, Conversions) {
  // A COLORREF keeps red in its lowest byte: 0x40 is red, 0x80 green and 0xFF blue.
  EXPECT_EQ(SFColorRefToQColor(0x00FF8040u), QColor(0x40, 0x80, 0xFF));
  const RECT r{10, 20, 109, 49};
  const QRect q = SFRectToQRect(r);
  EXPECT_EQ(q, QRect(10, 20, 100, 30));
  const RECT back = SFQRectToRect(q);
  EXPECT_EQ(back.right, 109);
  EXPECT_EQ(back.bottom, 49);
}

// The left border covers x 0 to 2, and 3 is already caption. Borders win over a child control; the
// child flag only chooses between client and caption inside them.
TEST(HitTest, BordersAndCorners) {
  const int w = 200, h = 100;
  struct {
    int x, y;
    bool child;
    int code;
  } cases[] = {
      {50, 50, false, HTCAPTION},      {50, 50, true, HTCLIENT},
      {0, 50, true, HTLEFT},           {2, 50, false, HTLEFT},
      {3, 50, false, HTCAPTION},       {w - 1, 50, true, HTRIGHT},
      {w - 2, 50, true, HTRIGHT},      {50, 1, true, HTTOP},
      {50, h - 1, true, HTBOTTOM},     {1, 1, false, HTTOPLEFT},
      {w - 1, 1, false, HTTOPRIGHT},   {1, h - 1, false, HTBOTTOMLEFT},
      {w - 1, h - 1, false, HTBOTTOMRIGHT},
  };
  for (const auto& c : cases) EXPECT_EQ(SFHitTest(w, h, c.x, c.y, c.child), c.code) << c.x << "," << c.y;
  EXPECT_EQ(SFHitTestEdges(HTTOPRIGHT), Qt::TopEdge | Qt::RightEdge);
  EXPECT_EQ(SFHitTestEdges(HTBOTTOMLEFT), Qt::BottomEdge | Qt::LeftEdge);
  EXPECT_EQ(SFHitTestEdges(HTCAPTION), Qt::Edges());
}

}  // namespace
