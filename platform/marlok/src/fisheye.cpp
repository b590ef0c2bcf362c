/*
 * Maps a round lens picture onto an output picture of one or more views, and back.
 * MakeFisheyeState lays out the views and ApplyFisheyeEptz moves them; FisheyeRegions and
 * FisheyePointInRegion derive outlines and hit tests from the same state. Most mappings meet in a
 * lens ray whose z is the optical axis, with x to the right and y down in the source picture.
 * CFisheyeRenderer turns a state into lookup tables and applies them to frames; it rebuilds them
 * only for a new version or size, so a changed state needs a new version number.
 */
#include "marlok/fisheye.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "byteorder.h"

namespace MARLOK {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// On overhead mounts the strip leaves out the inner 15 percent around the optical axis, where a
// whole row would shrink to one point. The same 15 percent is the room a panorama has to tilt.
constexpr double kBand = 0.85;  // share of the lens angle a panorama spans
constexpr int kOutlinePoints = 156;

struct Vec {
  double x, y, z;
};

// A positive angle turns the forward ray (0, 0, 1) towards negative y, which is up in the picture.
Vec RotX(const Vec& v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}
Vec RotY(const Vec& v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}
Vec RotZ(const Vec& v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// Mounts 1 and 3 pan around the optical axis, mount 2 around the picture's vertical axis.
bool Overhead(const FisheyeState& st) { return st.mount != 2; }

// View orientation: camera ray -> lens ray, and back.
Vec PtzToLens(const FisheyeState& st, const FisheyeView& v, const Vec& cam) {
  // Tilt comes before pan. On an overhead mount the tilt is then the angle between the view's
  // centre and the optical axis, and pan carries that centre around the axis without changing the
  // angle.
  return Overhead(st) ? RotZ(RotX(cam, v.tilt), v.pan) : RotY(RotX(cam, v.tilt), v.pan);
}
// Undoes PtzToLens, so the turns run in reverse order with negated angles; the two must change
// together.
Vec LensToPtz(const FisheyeState& st, const FisheyeView& v, const Vec& lens) {
  return Overhead(st) ? RotX(RotZ(lens, -v.pan), -v.tilt) : RotX(RotY(lens, -v.pan), -v.tilt);
}

// Height over width of the cell in output pixels. Scaling the vertical extent by it keeps shapes
// undistorted in cells that are not square; an empty cell counts as square.
double CellAspect(const FisheyeState& st, const FisheyeView& v) {
  const double w = (v.x1 - v.x0) * st.outW, h = (v.y1 - v.y0) * st.outH;
  return w > 0 ? h / w : 1.0;
}

// Lens ray -> source pixel; false outside the lens's field.
bool LensToSource(const FisheyeState& st, const Vec& d, double* sx, double* sy) {
  const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (n <= 0) return false;
  // The clamp keeps rounding from pushing the cosine past 1, where acos gives NaN.
  const double theta = std::acos(std::clamp(d.z / n, -1.0, 1.0));
  if (theta > st.thetaMax) return false;
  const double phi = std::atan2(d.y, d.x) + st.rotation;
  // The distance from the lens centre grows in proportion to the angle: with thetaMax 90 degrees
  // and lensR 500, a ray 45 degrees off the axis lands 250 pixels out.
  const double r = st.lensR * theta / st.thetaMax;
  *sx = st.lensCx + r * std::cos(phi);
  *sy = st.lensCy + r * std::sin(phi);
  return true;
}

// Panorama cell fraction (u, v) -> lens ray.
Vec PanoToLens(const FisheyeState& st, const FisheyeView& v, double u, double w) {
  double span = 2 * kPi, origin = -kPi;
  // Around an overhead lens, half A covers the angles from -180 to 0 degrees and half B those from
  // 0 to 180. LensToPano has to use the same spans and origins.
  if (v.kind == FisheyeViewKind::HalfPanoramaA) span = kPi, origin = -kPi;
  if (v.kind == FisheyeViewKind::HalfPanoramaB) span = kPi, origin = 0;
  if (Overhead(st)) {
    const double phi = origin + span * u + v.pan;
    const double down = st.mount == 3 ? w : 1 - w;  // floor mounts look up
    // With thetaMax 90 degrees, no tilt and mount 1, the top row looks 90 degrees off the axis and
    // the bottom row 13.5; mount 3 has them the other way round. Tilt can push rows past thetaMax,
    // and LensToSource then rejects them.
    const double theta = st.thetaMax * (1 - kBand) + st.thetaMax * kBand * down + v.tilt;
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
  }
  // A full panorama spans thetaMax to either side of the pan, and its height covers 45 degrees up
  // and down. With thetaMax 90 degrees and no pan, u = 0.75 looks 45 degrees to the right.
  const double lon = (u - 0.5) * 2 * st.thetaMax * (span / (2 * kPi)) + v.pan;
  const double lat = (0.5 - w) * kPi / 2 + v.tilt;
  return {std::sin(lon) * std::cos(lat), -std::sin(lat), std::cos(lon) * std::cos(lat)};
}

// Lens ray -> panorama cell fraction; false when it lies outside the strip.
bool LensToPano(const FisheyeState& st, const FisheyeView& v, const Vec& d, double* u, double* w) {
  double span = 2 * kPi, origin = -kPi;
  if (v.kind == FisheyeViewKind::HalfPanoramaA) span = kPi, origin = -kPi;
  if (v.kind == FisheyeViewKind::HalfPanoramaB) span = kPi, origin = 0;
  const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (n <= 0) return false;
  if (Overhead(st)) {
    const double theta = std::acos(std::clamp(d.z / n, -1.0, 1.0));
    double rel = std::atan2(d.y, d.x) - v.pan - origin;
    // Brings the angle into one turn from the strip's left edge; fmod keeps the sign, hence the
    // added turn for negatives. For a half panorama u can reach almost 2, and the range check at
    // the end drops what belongs to the other half.
    rel = std::fmod(rel, 2 * kPi);
    if (rel < 0) rel += 2 * kPi;
    *u = rel / span;
    const double down = (theta - v.tilt - st.thetaMax * (1 - kBand)) / (st.thetaMax * kBand);
    *w = st.mount == 3 ? down : 1 - down;
  } else {
    const double lat = std::asin(std::clamp(-d.y / n, -1.0, 1.0));
    const double lon = std::atan2(d.x, d.z);
    *u = (lon - v.pan) / (2 * st.thetaMax * (span / (2 * kPi))) + 0.5;
    *w = 0.5 - (lat - v.tilt) / (kPi / 2);
  }
  return *u >= 0 && *u <= 1 && *w >= 0 && *w <= 1;
}

// Source pixel shown at cell fraction (u, v) of a view; false for black.
bool ViewToSource(const FisheyeState& st, const FisheyeView& v, double u, double w, double* sx, double* sy) {
  // Fractions run from the cell's top left corner. The pan/tilt/zoom and panorama views get the
  // picture rotation inside LensToSource, the circle applies it itself, and the source view shows
  // the picture unrotated.
  switch (v.kind) {
    case FisheyeViewKind::Source:
      *sx = u * st.srcW;
      *sy = w * st.srcH;
      return true;
    case FisheyeViewKind::Circle: {
      // The lens circle fitted into the cell, turned by the picture rotation.
      const double cw = (v.x1 - v.x0) * st.outW, ch = (v.y1 - v.y0) * st.outH;
      const double side = std::min(cw, ch);
      if (side <= 0) return false;
      // Position in units of the circle's radius, from the cell's centre. A 1280 x 720 cell holds
      // a circle of radius 360 around (640, 360), and what lies outside it stays black.
      const double a = (u * cw - cw / 2) / (side / 2), b = (w * ch - ch / 2) / (side / 2);
      if (a * a + b * b > 1) return false;
      const double c = std::cos(st.rotation), s = std::sin(st.rotation);
      *sx = st.lensCx + st.lensR * (a * c - b * s);
      *sy = st.lensCy + st.lensR * (a * s + b * c);
      return true;
    }
    case FisheyeViewKind::Ptz: {
      const double t = std::tan(v.hfov / 2);
      // The picture plane lies at distance 1, so its half width is the tangent of half the view
      // angle. At 70 degrees in a 16:9 cell it reaches about 0.70 sideways and 0.39 up and down.
      const Vec cam{(2 * u - 1) * t, (2 * w - 1) * t * CellAspect(st, v), 1};
      return LensToSource(st, PtzToLens(st, v, cam), sx, sy);
    }
    default:
      return LensToSource(st, PanoToLens(st, v, u, w), sx, sy);
  }
}

// Where a lens ray appears inside a view's cell (fractions); false if not.
bool LensToView(const FisheyeState& st, const FisheyeView& v, const Vec& d, double* u, double* w) {
  // Only panoramas and circles can host outlines; a pan/tilt/zoom or source view gives false.
  if (v.kind == FisheyeViewKind::Panorama || v.kind == FisheyeViewKind::HalfPanoramaA ||
      v.kind == FisheyeViewKind::HalfPanoramaB)
    return LensToPano(st, v, d, u, w);
  if (v.kind == FisheyeViewKind::Circle) {
    double sx, sy;
    if (!LensToSource(st, d, &sx, &sy)) return false;
    const double cw = (v.x1 - v.x0) * st.outW, ch = (v.y1 - v.y0) * st.outH;
    const double side = std::min(cw, ch);
    // LensToSource added the picture rotation, and the circle cell shows the picture with it taken
    // out again, so the outline has to be turned back by the same angle.
    const double c = std::cos(-st.rotation), s = std::sin(-st.rotation);
    const double ax = (sx - st.lensCx) / st.lensR, ay = (sy - st.lensCy) / st.lensR;
    const double a = ax * c - ay * s, b = ax * s + ay * c;
    *u = (a * side / 2 + cw / 2) / cw;
    *w = (b * side / 2 + ch / 2) / ch;
    return true;
  }
  return false;
}

// Border of a pan/tilt/zoom view as lens rays, clockwise.
std::vector<Vec> PtzBorder(const FisheyeState& st, const FisheyeView& v) {
  std::vector<Vec> out;
  const double t = std::tan(v.hfov / 2), ta = t * CellAspect(st, v);
  // Gives 39 points a side. Each side starts at its corner and stops one step before the next, so
  // no corner comes twice; FisheyeRegions adds the closing point, which makes at most 157.
  const int per = kOutlinePoints / 4;
  for (int side = 0; side < 4; ++side) {
    for (int i = 0; i < per; ++i) {
      const double f = -1 + 2.0 * i / per;
      double a = 0, b = 0;
      switch (side) {
        case 0: a = f, b = -1; break;
        case 1: a = 1, b = f; break;
        case 2: a = -f, b = 1; break;
        default: a = -1, b = -f; break;
      }
      out.push_back(PtzToLens(st, v, Vec{a * t, b * ta, 1}));
    }
  }
  return out;
}

// A view's place in a layout, as fractions of the output picture.
struct Cell {
  FisheyeViewKind kind;
  double x0, y0, x1, y1;
};

using K = FisheyeViewKind;

// Fills row by row from the left; this order becomes the window numbers.
std::vector<Cell> Grid(double x0, double y0, double x1, double y1, int cols, int rows) {
  std::vector<Cell> v;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      v.push_back(Cell{K::Ptz, x0 + (x1 - x0) * c / cols, y0 + (y1 - y0) * r / rows, x0 + (x1 - x0) * (c + 1) / cols,
                       y0 + (y1 - y0) * (r + 1) / rows});
  return v;
}

// The order of the cells is an interface: a cell's index is the window id in ApplyFisheyeEptz and
// the region number in the outlines and hit tests. *reference is the index of the panorama that
// hit-test points refer to, or -1, and is written by hand, so it must follow any reordering. In
// mode 12 the grid takes 0 to 5 and the panorama is 6. A nonzero *inset makes FisheyeRegions give
// outlines on the source picture. An unknown mode returns false and adds no cells.
bool Layout(int mode, std::vector<Cell>* cells, int* inset, int* reference) {
  const double a = 1.0 / 3, b = 2.0 / 3;
  std::vector<Cell>& c = *cells;
  *inset = 0;
  *reference = -1;
  switch (mode) {
    case 1: c = {{K::Source, 0, 0, 1, 1}}; break;
    case 3: c = {{K::Panorama, 0, 0, 1, 1}}; *reference = 0; break;
    case 4: c = {{K::Ptz, 0, 0.5, 1, 1}, {K::Panorama, 0, 0, 1, 0.5}}; *reference = 1; break;
    case 5: c = {{K::HalfPanoramaA, 0, 0, 1, 0.5}, {K::HalfPanoramaB, 0, 0.5, 1, 1}}; break;
    case 7: c = {{K::Circle, 0, 0, b, 1}, {K::Ptz, b, 0, 1, a}, {K::Ptz, b, a, 1, b}, {K::Ptz, b, b, 1, 1}}; break;
    case 8: c = {{K::Ptz, 0, 0, 1, 1}}; break;
    case 9:
      c = {{K::Circle, 0, 0, 0.5, 1}};
      for (const Cell& g : Grid(0.5, 0, 1, 1, 2, 2)) c.push_back(g);
      break;
    case 10:
      c = {{K::Circle, 0, 0, b, b}, {K::Ptz, b, 0, 1, a}, {K::Ptz, b, a, 1, b},
           {K::Ptz, 0, b, a, 1},    {K::Ptz, a, b, b, 1}, {K::Ptz, b, b, 1, 1}};
      break;
    case 11: c = Grid(0, 0, 1, 1, 2, 2); break;
    case 12:
      c = Grid(0, 0.5, 1, 1, 3, 2);
      c.push_back({K::Panorama, 0, 0, 1, 0.5});
      *reference = 6;
      break;
    case 13:
      c = Grid(0.5, 0, 1, 1, 2, 2);
      c.push_back({K::Circle, 0, 0, 0.5, 1});
      break;
    case 14:
      c = Grid(0, 0.5, 1, 1, 4, 1);
      c.push_back({K::Panorama, 0, 0, 1, 0.5});
      *reference = 4;
      break;
    case 19: c = Grid(0, 0, 1, 1, 2, 2); *inset = 2; break;
    case 21: c = {{K::Panorama, 0, 0, 1, 1}}; *inset = 1; break;
    default: return false;
  }
  return true;
}

void SetPoint(FISHEYE_SUBWIN_REGION* r, int i, double x, double y) {
  r->points[i].x = static_cast<int32_t>(std::lround(x));
  r->points[i].y = static_cast<int32_t>(std::lround(y));
  if (r->points[i].x == 0 && r->points[i].y == 0) r->points[i].x = 1;  // (0, 0) would read as a gap
}

}  // namespace

// Needs at least 12 bytes and leaves *out untouched on failure. The circle's centre and radius are
// not checked here, since the picture size is not known yet; MakeFisheyeState does that.
bool ParseFisheyeDescriptor(const uint8_t* d, size_t n, FisheyeLens* out) {
  if (!d || n < 12) return false;
  FisheyeLens l;
  l.mount = d[0];
  l.defaultMode = d[1];
  l.cx = Get16(d + 4);
  l.cy = Get16(d + 6);
  l.radius = Get16(d + 8);
  l.fovDeg = Get16(d + 10);
  if (l.mount < 1 || l.mount > 3 || l.fovDeg < 1 || l.fovDeg > 360) return false;
  *out = l;
  return true;
}

// Asks Layout itself, so the modes accepted here are those MakeFisheyeState can build.
bool IsFisheyeMode(int mode) {
  std::vector<Cell> c;
  int i, r;
  return Layout(mode, &c, &i, &r);
}

// The mount that counts is the argument, not the one in the lens description. *out is written only
// on success.
bool MakeFisheyeState(const FisheyeLens& lens, int srcW, int srcH, int mount, int mode, int outW, int outH,
                      FisheyeState* out) {
  if (srcW <= 0 || srcH <= 0 || mount < 1 || mount > 3) return false;
  std::vector<Cell> cells;
  FisheyeState st;
  if (!Layout(mode, &cells, &st.inset, &st.reference)) return false;
  st.lens = lens;
  st.srcW = srcW;
  st.srcH = srcH;
  st.mount = mount;
  st.mode = mode;
  if (outW <= 0 || outH <= 0) outW = srcW, outH = srcH;
  // Sizes are made even because the chroma planes have half the width and height: 1081 becomes
  // 1080, and 5001 ends at the limit of 4096.
  st.outW = std::clamp(outW & ~1, 2, 4096);
  st.outH = std::clamp(outH & ~1, 2, 4096);
  // A circle without radius, or with its centre outside the picture, is replaced by one in the
  // middle: for 1920 x 1080 the centre is (960, 540) and the radius 540.
  const bool fits = lens.radius > 0 && lens.cx < srcW && lens.cy < srcH;
  st.lensCx = fits ? lens.cx : srcW / 2.0;
  st.lensCy = fits ? lens.cy : srcH / 2.0;
  st.lensR = fits ? lens.radius : std::min(srcW, srcH) / 2.0;
  // Half the field of view, capped at 90 degrees, so no accepted ray points behind the lens.
  st.thetaMax = std::min(180, static_cast<int>(lens.fovDeg)) / 2.0 * kDeg;
  int ptz = 0, ptzCount = 0;
  for (const Cell& c : cells) ptzCount += c.kind == K::Ptz;
  for (const Cell& c : cells) {
    FisheyeView v;
    v.kind = c.kind;
    v.x0 = c.x0, v.y0 = c.y0, v.x1 = c.x1, v.y1 = c.y1;
    if (c.kind == K::Ptz) {
      v.hfov = 70 * kDeg;
      if (mount != 2) {
        // Overhead views start evenly spaced around the axis: four of them at pans of 0, 90, 180
        // and 270 degrees, each tilted 54 degrees when thetaMax is 90.
        v.tilt = 0.6 * st.thetaMax;
        v.pan = 2 * kPi * ptz / std::max(1, ptzCount);
      } else {
        // Wall views start side by side: four of them at -54, -18, 18 and 54 degrees when thetaMax
        // is 90. A single view looks straight ahead, which also avoids dividing by zero.
        v.pan = ptzCount > 1 ? -0.6 * st.thetaMax + 1.2 * st.thetaMax * ptz / (ptzCount - 1) : 0;
      }
      ++ptz;
    }
    st.views.push_back(v);
  }
  *out = std::move(st);
  return true;
}

// Returns false for an unknown command, a bad window id or a view the command does not fit. A true
// result does not promise a change: a zoom or tilt already at its limit returns it too. Angles
// move by amount / 128 degrees, so 128 is one degree.
bool ApplyFisheyeEptz(FisheyeState* st, const FISHEYE_EPTZPARAM& p, bool onSource) {
  const double step = p.amount / 128.0 * kDeg;
  // Rotation belongs to the whole picture, so it is handled before the window id is looked at.
  if (p.command == 13) {
    st->rotation = std::remainder(st->rotation + step, 2 * kPi);
    return p.amount != 0;
  }
  const int id = p.windowId;
  if (id < 0 || id >= static_cast<int>(st->views.size())) return false;
  FisheyeView& v = st->views[static_cast<size_t>(id)];
  const bool ptz = v.kind == K::Ptz;
  const bool pano = !ptz && v.kind != K::Circle && v.kind != K::Source;
  switch (p.command) {
    case 1:
    case 2:
      if (!ptz) return false;
      // Command 1 narrows the view and command 2 widens it: from 70 degrees one step gives about
      // 63.6 or 77. The upper limit also keeps the tangent of half the angle well away from
      // infinity.
      v.hfov = std::clamp(v.hfov * (p.command == 1 ? 1 / 1.1 : 1.1), 15 * kDeg, 110 * kDeg);
      return true;
    case 3:
    case 4: {
      if (!ptz && !pano) return false;
      // With thetaMax 90 degrees a panorama tilts up to 13.5 degrees either way, while a
      // pan/tilt/zoom view goes from 0 to 90.
      const double lim = pano ? st->thetaMax * (1 - kBand) : st->thetaMax;
      v.tilt = std::clamp(v.tilt + (p.command == 3 ? step : -step), pano ? -lim : 0.0, lim);
      return true;
    }
    case 5:
    case 6:
      if (!ptz && !pano) return false;
      // Wrapped to half a turn either way, so repeated commands never let the angle grow.
      v.pan = std::remainder(v.pan + (p.command == 6 ? step : -step), 2 * kPi);
      return true;
    case 32: {
      if (!ptz) return false;
      // A move of 8191 counts as 1. In modes 8, 11 and 14 the values are taken from an origin of
      // (50, 25) and at half that scale.
      double fx = p.moveX / 8191.0, fy = p.moveY / 8191.0;
      if (st->mode == 8 || st->mode == 11 || st->mode == 14) fx = (p.moveX - 50) / 16382.0, fy = (p.moveY - 25) / 16382.0;
      if (onSource || p.amount == 0) {
        // On a circle: the view follows the point, the radius is the tilt.
        v.pan += fx * kPi;
        v.tilt = std::clamp(v.tilt + fy * st->thetaMax, 0.0, st->thetaMax);
      } else {
        // On a panorama the full width is one whole turn, twice the pan the same move gives on a
        // circle.
        v.pan += fx * 2 * kPi;
        v.tilt = std::clamp(v.tilt + fy * st->thetaMax * kBand, 0.0, st->thetaMax);
      }
      v.pan = std::remainder(v.pan, 2 * kPi);
      return p.moveX != 0 || p.moveY != 0;
    }
    default:
      return false;
  }
}

// Gives one region for each view, in view order, so a region's index is its window id; mode 1
// gives none. Points are output pixels, or per mille of the source picture when the layout has an
// inset. *value receives the inset number.
void FisheyeRegions(const FisheyeState& st, std::vector<FISHEYE_SUBWIN_REGION>* out, int* cx, int* cy, int* value) {
  static const uint32_t kColours[] = {0x0000FF, 0x00F0FF, 0xFF00C8, 0xFFDE00, 0x00008C, 0x007EFF, 0x00FF00};
  out->clear();
  *cx = st.outW;
  *cy = st.outH;
  *value = st.inset;
  if (st.mode == 1) return;
  // The view the outlines are drawn on: the panorama or circle of the layout.
  int host = -1;
  for (size_t i = 0; i < st.views.size(); ++i)
    if (st.views[i].kind != K::Ptz) host = static_cast<int>(i);
  for (size_t i = 0; i < st.views.size(); ++i) {
    const FisheyeView& v = st.views[i];
    FISHEYE_SUBWIN_REGION r;
    std::memset(&r, 0, sizeof(r));
    r.colour = kColours[i % 7];
    r.rect.left = static_cast<int32_t>(v.x0 * st.outW);
    r.rect.top = static_cast<int32_t>(v.y0 * st.outH);
    r.rect.right = static_cast<int32_t>(v.x1 * st.outW);
    r.rect.bottom = static_cast<int32_t>(v.y1 * st.outH);
    // Stays (-1, -1) when the view gets no outline; the zeroed points after the last one written
    // are gaps.
    r.points[0].x = r.points[0].y = -1;
    int n = 0;
    if (st.inset != 0) {
      // On the inset: per mille of the source picture.
      std::vector<std::pair<double, double>> pts;
      if (v.kind == K::Ptz) {
        for (const Vec& d : PtzBorder(st, v)) {
          double sx, sy;
          if (LensToSource(st, d, &sx, &sy)) pts.emplace_back(sx, sy);
        }
      } else {
        for (int k = 0; k < kOutlinePoints; ++k) {
          // Dividing by one less than the count puts the last point back on the first, so the
          // circle is complete.
          const double a = 2 * kPi * k / (kOutlinePoints - 1);
          pts.emplace_back(st.lensCx + st.lensR * std::cos(a), st.lensCy + st.lensR * std::sin(a));
        }
      }
      for (const auto& p : pts) SetPoint(&r, n++, p.first * 1000.0 / st.srcW, p.second * 1000.0 / st.srcH);
    } else if (v.kind == K::Ptz && host >= 0) {
      const FisheyeView& h = st.views[static_cast<size_t>(host)];
      const double hx = h.x0 * st.outW, hy = h.y0 * st.outH;
      const double hw = (h.x1 - h.x0) * st.outW, hh = (h.y1 - h.y0) * st.outH;
      for (const Vec& d : PtzBorder(st, v)) {
        // A border ray beyond the lens (a view at its edge) has no place on
        // the host view: the outline follows the part that is on it.
        double u = 0, w = 0;
        if (!LensToView(st, h, d, &u, &w)) continue;
        u = std::clamp(u, 0.0, 1.0);
        w = std::clamp(w, 0.0, 1.0);
        SetPoint(&r, n++, hx + u * hw, hy + w * hh);
      }
    }
    // Copies the first point as already rounded, so the outline ends exactly where it began.
    if (n > 0) SetPoint(&r, n++, r.points[0].x, r.points[0].y);  // closed
    out->push_back(r);
  }
}

// The point is given in 0 to 8191 across the reference panorama, so layouts without one always
// answer false. It becomes a lens ray and then a ray of the region's own camera, where it is
// compared with the view's half width and half height.
bool FisheyePointInRegion(const FisheyeState& st, int region, int x, int y) {
  if (st.reference < 0 || region < 0 || region >= static_cast<int>(st.views.size())) return false;
  if (x < 0 || y < 0 || x > 8191 || y > 8191) return false;
  if (region == st.reference) return true;
  const FisheyeView& v = st.views[static_cast<size_t>(region)];
  if (v.kind != K::Ptz) return false;
  const Vec d = PanoToLens(st, st.views[static_cast<size_t>(st.reference)], x / 8191.0, y / 8191.0);
  const Vec c = LensToPtz(st, v, d);
  // A ray behind the camera must go first: dividing by a negative z would mirror it into the view.
  if (c.z <= 1e-9) return false;
  const double t = std::tan(v.hfov / 2);
  return std::fabs(c.x / c.z) <= t && std::fabs(c.y / c.z) <= t * CellAspect(st, v);
}

// Fills three tables: for each output pixel the index of the upper left of four luma samples and
// their packed weights, and for each 2 x 2 block one chroma index. An index of -1 means black, so
// pixels that no view reaches need no further care.
void CFisheyeRenderer::Build(const FisheyeState& st) {
  const int ow = st.outW, oh = st.outH, sw = st.srcW, sh = st.srcH;
  m_y.assign(static_cast<size_t>(ow) * oh, -1);
  m_w.assign(static_cast<size_t>(ow) * oh, 0);
  m_c.assign(static_cast<size_t>(ow / 2) * (oh / 2), -1);
  for (const FisheyeView& v : st.views) {
    // Even edges keep each chroma sample within a single view.
    const int x0 = static_cast<int>(v.x0 * ow) & ~1, x1 = static_cast<int>(v.x1 * ow) & ~1;
    const int y0 = static_cast<int>(v.y0 * oh) & ~1, y1 = static_cast<int>(v.y1 * oh) & ~1;
    if (x1 <= x0 || y1 <= y0) continue;
    const double cw = x1 - x0, ch = y1 - y0;
    // The mapping is smooth: it is evaluated on a grid of every kGrid-th
    // pixel and interpolated in between; cells of the grid touching the edge
    // of what the view shows are evaluated pixel by pixel.
    constexpr int kGrid = 4;
    // One node more than the blocks need, so every pixel has a node on both sides; the last is
    // pulled back onto the last pixel. A width of 10 gives nodes at 0, 4, 8 and 9.
    const int gw = (x1 - x0 - 1) / kGrid + 2, gh = (y1 - y0 - 1) / kGrid + 2;
    std::vector<double> gx(static_cast<size_t>(gw) * gh), gy(gx.size());
    std::vector<uint8_t> ok(gx.size());
    auto gridX = [&](int i) { return std::min(x0 + i * kGrid, x1 - 1); };
    auto gridY = [&](int j) { return std::min(y0 + j * kGrid, y1 - 1); };
    for (int j = 0; j < gh; ++j)
      for (int i = 0; i < gw; ++i) {
        const size_t k = static_cast<size_t>(j) * gw + i;
        // The half pixel asks for the position at the pixel's centre.
        ok[k] = ViewToSource(st, v, (gridX(i) - x0 + 0.5) / cw, (gridY(j) - y0 + 0.5) / ch, &gx[k], &gy[k]);
      }
    for (int y = y0; y < y1; ++y) {
      const int j = (y - y0) / kGrid;
      const int ya = gridY(j), yb = gridY(j + 1);
      const double fy = yb > ya ? static_cast<double>(y - ya) / (yb - ya) : 0;
      for (int x = x0; x < x1; ++x) {
        const int i = (x - x0) / kGrid;
        const int xa = gridX(i), xb = gridX(i + 1);
        const double fx = xb > xa ? static_cast<double>(x - xa) / (xb - xa) : 0;
        const size_t k00 = static_cast<size_t>(j) * gw + i, k10 = k00 + 1, k01 = k00 + gw, k11 = k01 + 1;
        double sx, sy;
        // A corner outside the view has no usable source position, so the block is interpolated
        // only when all four have one.
        if (ok[k00] && ok[k10] && ok[k01] && ok[k11]) {
          sx = (gx[k00] * (1 - fx) + gx[k10] * fx) * (1 - fy) + (gx[k01] * (1 - fx) + gx[k11] * fx) * fy;
          sy = (gy[k00] * (1 - fx) + gy[k10] * fx) * (1 - fy) + (gy[k01] * (1 - fx) + gy[k11] * fx) * fy;
        } else if (!ViewToSource(st, v, (x - x0 + 0.5) / cw, (y - y0 + 0.5) / ch, &sx, &sy)) {
          continue;
        }
        // Luma is interpolated between the four samples around (sx, sy).
        const double px = sx - 0.5, py = sy - 0.5;
        if (px < 0 || py < 0 || px > sw - 1 || py > sh - 1) continue;
        // Stops one short of the last column and row because Render also reads the sample to the
        // right and the row below. At px = 1919 in a picture 1920 wide, ix is 1918 and wx 256,
        // which puts all the weight on the last column.
        const int ix = std::min(static_cast<int>(px), sw - 2), iy = std::min(static_cast<int>(py), sh - 2);
        const int wx = std::clamp(static_cast<int>((px - ix) * 256), 0, 256);
        const int wy = std::clamp(static_cast<int>((py - iy) * 256), 0, 256);
        m_y[static_cast<size_t>(y) * ow + x] = iy * sw + ix;
        // The weights run from 0 to 256, one more than a byte holds, so each gets 16 bits.
        m_w[static_cast<size_t>(y) * ow + x] = static_cast<uint32_t>(wx | (wy << 16));
        // The pixel at even x and y decides the chroma of its whole block.
        if (!(x & 1) && !(y & 1))
          m_c[static_cast<size_t>(y / 2) * (ow / 2) + x / 2] = (iy / 2) * (sw / 2) + ix / 2;
      }
    }
  }
}

// Both pictures are a luma plane followed by two chroma planes of a quarter its size, without row
// padding; out needs outW * outH * 3 / 2 bytes. Only the version and the sizes are compared, so a
// changed pan, mode or rotation under an old version would still be drawn with the old tables.
void CFisheyeRenderer::Render(const FisheyeState& st, uint64_t version, const uint8_t* src, uint8_t* out) {
  if (version != m_version || st.srcW != m_srcW || st.srcH != m_srcH || st.outW != m_outW || st.outH != m_outH) {
    Build(st);
    m_version = version;
    m_srcW = st.srcW, m_srcH = st.srcH, m_outW = st.outW, m_outH = st.outH;
  }
  const size_t ySize = static_cast<size_t>(st.outW) * st.outH, cSize = ySize / 4;
  const size_t srcY = static_cast<size_t>(st.srcW) * st.srcH, srcC = srcY / 4;
  const uint8_t* su = src + srcY;
  const uint8_t* sv = su + srcC;
  uint8_t* ou = out + ySize;
  uint8_t* ov = ou + cSize;
  const int32_t* ty = m_y.data();
  const uint32_t* tw = m_w.data();
  const size_t sw = static_cast<size_t>(st.srcW);
  for (size_t i = 0; i < ySize; ++i) {
    if (ty[i] < 0) {
      // Black in video range is luma 16 with both chroma values at 128.
      out[i] = 16;
      continue;
    }
    const uint8_t* p = src + ty[i];
    const uint32_t wx = tw[i] & 0xFFFF, wy = tw[i] >> 16;
    const uint32_t top = p[0] * (256 - wx) + p[1] * wx;
    const uint32_t bottom = p[sw] * (256 - wx) + p[sw + 1] * wx;
    // The four weights add up to 65536, so the shift restores the scale and 32768 rounds. Samples
    // 100 and 200 with wx 128 and wy 0 give 150.
    out[i] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
  }
  const int32_t* tc = m_c.data();
  // Chroma takes the one sample the table names, without interpolation.
  for (size_t i = 0; i < cSize; ++i) {
    const int32_t o = tc[i];
    ou[i] = o >= 0 ? su[o] : 128;
    ov[i] = o >= 0 ? sv[o] : 128;
  }
}

}  // namespace MARLOK
