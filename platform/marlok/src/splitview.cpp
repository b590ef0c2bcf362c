/*
 * Builds one picture that shows a whole frame scaled down next to several enlarged cut-outs of it.
 * MakeSplitLayout works out, from mode and frame size, where each tile goes and a default source
 * rectangle per cut-out. ComposeSplit then takes that layout with the caller's rectangles and
 * draws into a planar buffer of the same size, using ScalePlane for each plane.
 */
#include "marlok/splitview.h"

#include <algorithm>
#include <cstring>

namespace MARLOK {
namespace {

MARLOK_RECT R(int l, int t, int r, int b) { return MARLOK_RECT{l, t, r, b}; }

// Nearest-neighbour scale of source rectangle s into output rectangle d of
// one plane (sizes already in that plane's samples).
void ScalePlane(const uint8_t* src, int sw, const MARLOK_RECT& s, uint8_t* dst, int dw, const MARLOK_RECT& d) {
  const int swd = s.right - s.left, sht = s.bottom - s.top, dwd = d.right - d.left, dht = d.bottom - d.top;
  if (swd <= 0 || sht <= 0 || dwd <= 0 || dht <= 0) return;
  for (int y = 0; y < dht; ++y) {
    // Since y < dht, y * sht / dht stays below sht, so no row outside s is read; 4 rows into 2
    // takes rows 0 and 2.
    const uint8_t* row = src + static_cast<size_t>(s.top + y * sht / dht) * sw + s.left;
    uint8_t* o = dst + static_cast<size_t>(d.top + y) * dw + d.left;
    for (int x = 0; x < dwd; ++x) o[x] = row[x * swd / dwd];
  }
}

}  // namespace

bool MakeSplitLayout(int mode, int w, int h, SplitLayout* out) {
  if (w <= 0 || h <= 0) return false;
  SplitLayout l;
  int bw, bh;
  MARLOK_RECT sel[5];
  if (mode == 1) {
    // Rounds half up, so 2 * w1 passes w by w % 4: w = 6 gives 4 and 8. ComposeSplit clips the
    // excess.
    const int w1 = w - 2 * (w / 4), h1 = h - 2 * (h / 4);
    l.views = 3;
    l.big[0] = R(0, 0, w1, h1);
    l.big[1] = R(w1, 0, 2 * w1, h1);
    l.big[2] = R(0, h1, w1, 2 * h1);
    l.big[3] = R(w1, h1, 2 * w1, 2 * h1);
    bw = w1, bh = h1;
    const int sw = bw - 2 * (bw / 4), sh = bh - 2 * (bh / 4);
    sel[0] = R(bw / 4, 0, bw / 4 + sw, sh);
    sel[1] = R(0, bh / 2, sw, bh / 2 + sh);
    sel[2] = R(bw / 2, bh / 2, bw / 2 + sw, bh / 2 + sh);
  } else if (mode == 2) {
    l.views = 5;
    l.big[0] = R(0, 0, 2 * w / 3, 2 * h / 3);
    l.big[1] = R(w - w / 3, 0, w, h / 3);
    l.big[2] = R(w - w / 3, h / 3, w, 2 * (h / 3));
    for (int i = 0; i < 3; ++i) l.big[3 + i] = R(i * (w / 3), 2 * h / 3, (i + 1) * (w / 3), 2 * h / 3 + h / 3);
    bw = l.big[0].right, bh = l.big[0].bottom;
    const int sw = bw - 2 * (bw / 3), sh = bh - 2 * (bh / 3), d = (bw - 2 * sw) / 3;
    sel[0] = R((bw - sw) / 2, 0, (bw - sw) / 2 + sw, sh);
    sel[1] = R(d, bh / 3, d + sw, bh / 3 + sh);
    sel[2] = R(2 * d + sw, bh / 3, 2 * d + 2 * sw, bh / 3 + sh);
    sel[3] = R(d, bh / 3 + sh, d + sw, bh / 3 + 2 * sh);
    sel[4] = R(2 * d + sw, bh / 3 + sh, 2 * d + 2 * sw, bh / 3 + 2 * sh);
  } else {
    return false;
  }
  // bw and bh divide below; mode 2 with w = 1 makes bw 0.
  if (bw <= 0 || bh <= 0) return false;
  for (int i = 0; i < l.views; ++i) {
    // sel is laid out inside the overview tile, so it is scaled back to frame coordinates: mode 1
    // at w = 1920 has bw = 960, and 240..720 becomes 480..1440.
    l.defaults[i] = R(std::max(0, sel[i].left * w / bw), std::max(0, sel[i].top * h / bh),
                      std::min(w, sel[i].right * w / bw), std::min(h, sel[i].bottom * h / bh));
  }
  *out = l;
  return true;
}

void ComposeSplit(const uint8_t* src, int w, int h, const SplitLayout& l, const MARLOK_RECT* rects, uint8_t* out) {
  // Chroma planes are ((w+1)/2) x ((h+1)/2): an odd last row or column is
  // part of the picture.
  const int cw = (w + 1) / 2;
  const size_t ySize = static_cast<size_t>(w) * h;
  const size_t cSize = static_cast<size_t>(cw) * static_cast<size_t>((h + 1) / 2);
  // Filled first because tiles may leave pixels uncovered: mode 2 at w = 1921 ends at column 1920.
  // src must therefore not overlap out.
  std::memset(out, 16, ySize);
  std::memset(out + ySize, 128, 2 * cSize);
  const uint8_t* su = src + ySize;
  const uint8_t* sv = su + cSize;
  uint8_t* ou = out + ySize;
  uint8_t* ov = ou + cSize;
  // Edges on even pixels, but the picture's own far edge stays where it is.
  auto clip = [](int v, int limit) { return v >= limit ? limit : (std::max(0, v) & ~1); };
  // Rounding the far edge up keeps the last chroma column of an odd size: right = 5 gives 3.
  auto half = [](const MARLOK_RECT& r) { return R(r.left / 2, r.top / 2, (r.right + 1) / 2, (r.bottom + 1) / 2); };
  auto draw = [&](MARLOK_RECT s, MARLOK_RECT d) {
    s = R(clip(s.left, w), clip(s.top, h), clip(s.right, w), clip(s.bottom, h));
    d = R(clip(d.left, w), clip(d.top, h), clip(d.right, w), clip(d.bottom, h));
    ScalePlane(src, w, s, out, w, d);
    ScalePlane(su, cw, half(s), ou, cw, half(d));
    ScalePlane(sv, cw, half(s), ov, cw, half(d));
  };
  draw(R(0, 0, w, h), l.big[0]);
  // rects needs l.views entries; big[0] is the overview, hence the shift by one.
  for (int i = 0; i < l.views; ++i) draw(rects[i], l.big[i + 1]);
}

}  // namespace MARLOK
