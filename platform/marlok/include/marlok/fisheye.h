// Fisheye recordings: the lens descriptor of the stream description (tag 3),
// the layouts of the display modes, dewarping, view outlines and gestures.
//
// Descriptor value, little endian: u8 mount (1 top, 2 side, 3 floor), u8
// default display mode, u16 reserved, u16 lens centre x, u16 lens centre y,
// u16 radius (source pixels; 0 = the largest circle the picture holds, centre
// then the picture's centre), u16 field of view in degrees (1..360).
//
// Display modes and their views (region index = view index; "circle" is the
// fisheye picture itself, turnable; "panorama" a 360 degree strip, or a 180
// degree strip pair in mode 5; "view" a perspective pan/tilt/zoom view):
//   1  the source picture            3  panorama
//   4  view 0 below, panorama 1      5  two half panoramas 0, 1
//   7  circle 0 + 3 views            8  one view
//   9  circle 0 + 4 views            10 circle 0 + 5 views
//   11 4 views                       12 6 views + panorama 6 on top
//   13 4 views + circle 4            14 4 views + panorama 4 on top
//   19 4 views, the source as a centred inset
//   21 panorama, the source as an inset at the bottom
// Outlines of the views are given on the panorama (modes 4, 12, 14; in output
// pixels), on the circle (7, 9, 10, 13; output pixels) or on the inset (19,
// 21; per mille of the source picture). A panorama and a circle have none.
// The rectangle of a region is its cell in the output picture.
//
// Threading: FisheyeState is a value; the functions on it are pure. A
// CFisheyeRenderer is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "marlok/marlok.h"

namespace MARLOK {

struct FisheyeLens {
  uint8_t mount = 1;
  uint8_t defaultMode = 1;
  uint16_t cx = 0, cy = 0, radius = 0;
  uint16_t fovDeg = 180;
};

bool ParseFisheyeDescriptor(const uint8_t* data, size_t size, FisheyeLens* out);
bool IsFisheyeMode(int mode);

enum class FisheyeViewKind { Source, Circle, Panorama, HalfPanoramaA, HalfPanoramaB, Ptz };

struct FisheyeView {
  FisheyeViewKind kind = FisheyeViewKind::Ptz;
  double x0 = 0, y0 = 0, x1 = 1, y1 = 1;  // cell, fractions of the output
  double pan = 0, tilt = 0, hfov = 0;     // radians
};

struct FisheyeState {
  FisheyeLens lens;
  int srcW = 0, srcH = 0;
  double lensCx = 0, lensCy = 0, lensR = 1, thetaMax = 1.5707963;
  int mount = 1, mode = 1;
  int outW = 0, outH = 0;
  double rotation = 0;   // of the whole picture, radians
  int inset = 0;         // 0 none, 1 bottom, 2 centred
  int reference = -1;    // panorama region the hit test refers to
  std::vector<FisheyeView> views;
};

// Lays out a display mode; false for an unknown mode or mount. Output size
// 0 x 0 means the source size; sizes are made even and at most 4096.
bool MakeFisheyeState(const FisheyeLens& lens, int srcW, int srcH, int mount, int mode, int outW, int outH,
                      FisheyeState* out);
// Applies a gesture; false when it changes nothing.
bool ApplyFisheyeEptz(FisheyeState* st, const FISHEYE_EPTZPARAM& p, bool onSource);
// Outlines and rectangles of the views; cx, cy the size the rectangles and
// pixel outlines refer to; value the inset placement (0 = pixels).
void FisheyeRegions(const FisheyeState& st, std::vector<FISHEYE_SUBWIN_REGION>* out, int* cx, int* cy, int* value);
// Whether the point (0..8191 across the reference panorama) lies in the view
// of region; the reference region itself contains every such point.
bool FisheyePointInRegion(const FisheyeState& st, int region, int x, int y);

// Dewarps I420 pictures through lookup tables built once per state: luma
// interpolated between four samples, chroma the nearest sample.
class CFisheyeRenderer {
 public:
  // out holds outW * outH * 3 / 2 bytes; version changes whenever st does.
  void Render(const FisheyeState& st, uint64_t version, const uint8_t* src, uint8_t* out);

 private:
  void Build(const FisheyeState& st);
  uint64_t m_version = ~0ull;
  int m_srcW = 0, m_srcH = 0, m_outW = 0, m_outH = 0;
  std::vector<int32_t> m_y;   // source offset of each output luma sample, -1 black
  std::vector<uint32_t> m_w;  // its interpolation weights: x in bits 0..15, y in 16..31 (of 256)
  std::vector<int32_t> m_c;   // same for chroma
};

}  // namespace MARLOK
