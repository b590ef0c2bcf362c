// Inner split of an ordinary recording: the output picture keeps the source
// size and holds the whole picture in the picture cell big[0] and, in view
// cell big[i + 1], the source rectangle i given by the player (source pixels).
// Mode 1: picture + 3 views, mode 2: picture + 5 views.
//
// Cells, with w, h the picture size (integer arithmetic):
//   mode 1: w1 = w - 2(w/4), h1 = h - 2(h/4); big[0] = (0, 0, w1, h1),
//           big[1] = (w1, 0, 2w1, h1), big[2] = (0, h1, w1, 2h1),
//           big[3] = (w1, h1, 2w1, 2h1)
//   mode 2: big[0] = (0, 0, 2w/3, 2h/3); big[1], big[2] the right column of
//           w/3 x h/3 cells from (w - w/3, 0); big[3..5] the bottom row from
//           (0, 2h/3), w/3 apart
// The default rectangles are the selections the player starts with, in
// source pixels.
//
// Threading: pure functions.
#pragma once

#include <cstdint>

#include "marlok/marlok.h"

namespace MARLOK {

struct SplitLayout {
  int views = 0;          // 3 or 5
  MARLOK_RECT big[6] = {};
  MARLOK_RECT defaults[5] = {};
};

bool MakeSplitLayout(int mode, int w, int h, SplitLayout* out);
// Composes the split picture (I420, w x h, chroma (w+1)/2 x (h+1)/2; out of
// the same size). Empty
// or inverted rectangles leave their cell black; others are clipped to the
// picture.
void ComposeSplit(const uint8_t* src, int w, int h, const SplitLayout& layout, const MARLOK_RECT* rects,
                  uint8_t* out);

}  // namespace MARLOK
