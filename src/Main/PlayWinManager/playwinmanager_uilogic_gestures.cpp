// CPlayManagerUILogic: fisheye drag and wheel gestures turned into the
// playback layer's pan/tilt/zoom requests.
//
// A drag is followed incrementally: each gesture family remembers where its
// drag was pressed and where it was last seen, so every movement sends only
// the change since the previous one. A drag is new when its press point
// differs from the remembered one. The memory is shared by all windows and
// lives for the program (ML_MAIN only).
#include "PlayWinManager/playwinmanager_uilogic.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalfPi = 4.71238898038469;
constexpr double kTwoPi = 6.283185307179586;
// In modes 4 and 12, view moves inside the main window that come sooner than this many
// milliseconds after the last accepted one are dropped.
constexpr unsigned kThrottleMs = 40;

// One family's memory: the press position and the last position seen.
struct DragMemory {
    bool used = false;
    int pressX = 0, pressY = 0;
    int lastX = 0, lastY = 0;
};

struct GestureMemory {
    // Each family has its own memory, so a drag of one kind is not measured from where a drag of
    // another kind ended. Mode 21 keeps separate turn memories from the other modes for the same
    // reason.
    DragMemory verticalTurn, horizontalTurn, angleTurn;
    DragMemory verticalTurn21, angleTurn21;
    DragMemory panoMove, circleMove, viewMove, move21Side, move21Other;
    DragMemory subViewMove;
    unsigned throttleTick = 0;
};

GestureMemory& Memory()
{
    static GestureMemory memory;
    return memory;
}

// The press coordinates that are compared to recognise a new drag. Both steps are computed in any
// case.
enum class Axis { X, Y, Both };

// Starts a new drag when the press position changed (for one coordinate or
// both), then gives the step since the last position and moves it on.
void Step(DragMemory& m, const FISHEYE_EPTZ_INFO& g, Axis axis, int& dx, int& dy)
{
    const bool moved = axis == Axis::X   ? m.pressX != g.startX
                       : axis == Axis::Y ? m.pressY != g.startY
                                         : (m.pressX != g.startX || m.pressY != g.startY);
    if (!m.used || moved) {
        m.used = true;
        m.pressX = m.lastX = g.startX;
        m.pressY = m.lastY = g.startY;
    }
    // For a press at (100, 100) seen at (110, 100) and then at (115, 98), the steps are (10, 0)
    // and (5, -2). The last position must move on after the subtraction, or each step would come
    // out as zero.
    dx = g.currentX - m.lastX;
    dy = g.currentY - m.lastY;
    m.lastX = g.currentX;
    m.lastY = g.currentY;
}

// a * b / c in 64 bits, truncated toward zero (c != 0).
int32_t MulDiv(int64_t a, int64_t b, int64_t c) { return static_cast<int32_t>(a * b / c); }

bool IsAny(int mode, std::initializer_list<int> modes)
{
    for (int m : modes) {
        if (m == mode)
            return true;
    }
    return false;
}

void VerticalTurn(DragMemory& m, const FISHEYE_EPTZ_INFO& g, int height, MARLOK::FISHEYE_EPTZPARAM* r)
{
    int dx = 0, dy = 0;
    Step(m, g, Axis::Y, dx, dy);
    // A step of zero falls to command 4, with an amount of 0.
    r->command = dy > 0 ? 3 : 4;
    r->windowId = g.region;
    // The command carries the direction, so the amount is unsigned: 90 pixels over a height of 360
    // give 90 * 11520 / 360 = 2880. The caller must have checked that the height is above zero.
    r->amount = MulDiv(std::abs(dy), 11520, height);
}

void AngleTurn(DragMemory& m, const FISHEYE_EPTZ_INFO& g, MARLOK::FISHEYE_EPTZPARAM* r)
{
    int dx = 0, dy = 0;
    // The previous position has to be read before Step overwrites it. The test mirrors the one in
    // Step: on a new drag the press point stands in for the last position, so the first angle is
    // measured from the press.
    const int lastX = m.used && m.pressX == g.startX && m.pressY == g.startY ? m.lastX : g.startX;
    const int lastY = m.used && m.pressX == g.startX && m.pressY == g.startY ? m.lastY : g.startY;
    Step(m, g, Axis::Both, dx, dy);
    r->command = 13;
    r->windowId = g.region;
    r->amount = CPlayManagerUILogic::GetDragAngle(g.currentX, g.currentY, lastX, lastY, g.centreX, g.centreY);
}

void MoveView(DragMemory& m, const FISHEYE_EPTZ_INFO& g, int width, int height, int amount, int scale, int addX,
              int addY, MARLOK::FISHEYE_EPTZPARAM* r)
{
    int dx = 0, dy = 0;
    Step(m, g, Axis::Both, dx, dy);
    r->command = 32;
    r->windowId = g.outlineRegion;
    r->amount = amount;
    // With scale 8191, 40 pixels over a width of 400 give 819 after truncation. The added offsets
    // go into each request, even when the step is zero.
    r->moveX = MulDiv(dx, scale, width) + addX;
    r->moveY = MulDiv(dy, scale, height) + addY;
}

int32_t Limit(int32_t v) { return v < -8191 ? -8191 : v > 8191 ? 8191 : v; }

unsigned NowTick()
{
    using namespace std::chrono;
    // The steady clock is not moved by changes of the system time. The count is cut to unsigned
    // and wraps, which the throttle tolerates because it compares unsigned differences.
    return static_cast<unsigned>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int CPlayManagerUILogic::IsMainFisheyeWindow(int index, int mode)
{
    // Region -1 counts as the main window in every mode, and modes 19 and 21 have no other one.
    // Mode 5 has two main windows, 0 and 1.
    if (index == -1)
        return 1;
    switch (mode) {
    case 4:
        return index == 1 ? 1 : 0;
    case 5:
        return index == 0 || index == 1 ? 1 : 0;
    case 12:
        return index == 6 ? 1 : 0;
    case 13:
    case 14:
        return index == 4 ? 1 : 0;
    case 19:
    case 21:
        return 0;
    default:
        return index == 0 ? 1 : 0;
    }
}

double CPlayManagerUILogic::GetPointAngle(int dx, int dy)
{
    // The angle runs clockwise from straight up, with dy positive upwards: (0, 1) gives 0, (1, 0)
    // a quarter turn, (0, -1) a half turn and (-1, 0) three quarters. The points on the axes are
    // settled first, so the divisions below never have a zero divisor.
    if (dx == 0 && dy == 0)
        return 0.0;
    if (dx == 0)
        return dy < 0 ? kPi : 0.0;
    if (dy == 0)
        return dx < 0 ? kThreeHalfPi : kHalfPi;
    const float fx = static_cast<float>(dx);
    const float fy = static_cast<float>(dy);
    if (dx > 0 && dy > 0)
        return static_cast<double>(std::atan(fx / fy));
    // Each remaining quadrant takes its arc tangent from a fixed axis: (-1, 1) gives 270 + 45 =
    // 315 degrees.
    if (dx < 0 && dy > 0)
        return kThreeHalfPi - static_cast<double>(std::atan(fy / fx));
    if (dx < 0 && dy < 0)
        return static_cast<double>(std::atan(fx / fy)) + kPi;
    return kHalfPi - static_cast<double>(std::atan(fy / fx));
}

int CPlayManagerUILogic::GetDragAngle(int px, int py, int lx, int ly, int cx, int cy)
{
    // Screen y grows downwards, so it is subtracted from the centre to make up positive, as
    // GetPointAngle expects.
    const double g = GetPointAngle(px - cx, cy - py);
    const double h = GetPointAngle(lx - cx, cy - ly);
    double d = h - g;
    // When the drag crosses straight up, the plain difference is nearly a full turn. From 350 to
    // 10 degrees d is 340, and taking off 360 leaves -20.
    if (g >= 0 && g <= kHalfPi && h >= kThreeHalfPi && h < kTwoPi)
        d -= kTwoPi;
    else if (h >= 0 && h <= kHalfPi && g >= kThreeHalfPi && g < kTwoPi)
        d += kTwoPi;
    // The unit is 1/128 degree and clockwise is positive, hence the sign change: a d of -20
    // degrees gives about 2560.
    return static_cast<int>(-d * 180.0 * 128.0 / kPi);
}

void CPlayManagerUILogic::ResetFisheyeGestures() { Memory() = GestureMemory(); }

int CPlayManagerUILogic::OnFisheyeDrag(FISHEYE_EPTZ_INFO& gesture, MARLOK::FISHEYE_EPTZPARAM* request)
{
    // Without an owner the mode is 0, which none of the drag branches lists.
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    const int mode = owner ? owner->GetFishEyeMode() : 0;
    const int install = owner ? owner->GetFishEyeInstallType() : 0;
    return FisheyeDragRequest(mode, install, gesture, request, NowTick());
}

int CPlayManagerUILogic::FisheyeDragRequest(int mode, int installType, const FISHEYE_EPTZ_INFO& g,
                                            MARLOK::FISHEYE_EPTZPARAM* r, unsigned tick)
{
    if (!r)
        return 0;
    // The request is cleared before the checks, so a caller that gets 0 back finds an empty
    // request and not an old one. A return of 1 means it may be sent.
    std::memset(r, 0, sizeof(*r));
    GestureMemory& mem = Memory();
    const bool main = IsMainFisheyeWindow(g.region, mode) == 1;
    const int width = g.right - g.left;
    const int height = g.bottom - g.top;
    // Every conversion that scales by the area needs both sides: a gesture
    // over an empty area sends nothing.
    const bool area = width > 0 && height > 0;

    if (g.wheel != 0) {
        // On the main window the wheel needs a view outline to act on. A wheel value other than 1
        // or -1 also sends nothing.
        if (main && g.outlineRegion < 0)
            return 0;
        if (g.wheel == -1)
            r->command = 2;
        else if (g.wheel == 1)
            r->command = 1;
        else
            return 0;
        r->windowId = g.region;
        r->amount = 4;
    } else if (main && g.outlineRegion == -1) {
        // Turning the picture.
        if (IsAny(mode, {3, 8, 11, 14}) || (mode == 21 && installType == 2)) {
            if (!area)
                return 0;
            // In mode 21 the mounting chooses the movement: install type 2 turns vertically, types
            // 1 and 3 turn by angle around the centre.
            VerticalTurn(mode == 21 ? mem.verticalTurn21 : mem.verticalTurn, g, height, r);
        } else if (IsAny(mode, {4, 5, 12})) {
            if (!area)
                return 0;
            int dx = 0, dy = 0;
            Step(mem.horizontalTurn, g, Axis::X, dx, dy);
            r->command = dx >= 0 ? 6 : 5;
            r->windowId = g.region;
            // The horizontal step is scaled by the height: 100 pixels over a height of 400 give
            // 11520.
            r->amount = MulDiv(std::abs(dx), 46080, height);
        } else if (IsAny(mode, {7, 9, 10, 13, 19}) || (mode == 21 && (installType == 1 || installType == 3))) {
            AngleTurn(mode == 21 ? mem.angleTurn21 : mem.angleTurn, g, r);
        }
    } else if (main) {
        // Moving a view inside the main window.
        if (IsAny(mode, {4, 12})) {
            // A dropped movement does not reach Step, so the remembered position stays and the
            // next accepted request carries the whole change. The unsigned subtraction stays right
            // when the tick wraps.
            if (tick - mem.throttleTick < kThrottleMs)
                return 0;
            mem.throttleTick = tick;
            if (!area)
                return 0;
            MoveView(mem.panoMove, g, width, height, 1, 8191, 0, 0, r);
        } else if (IsAny(mode, {7, 9, 10, 13, 19})) {
            if (!area)
                return 0;
            MoveView(mem.circleMove, g, width, height, 0, 8191, 0, 0, r);
        } else if (IsAny(mode, {8, 11, 14})) {
            if (!area)
                return 0;
            MoveView(mem.viewMove, g, width, height, 1, 16382, 50, 25, r);
        } else if (mode == 21) {
            if (!area)
                return 0;
            MoveView(installType == 2 ? mem.move21Side : mem.move21Other, g, width, height, 0, 8191, 0, 0, r);
        }
    } else {
        // Dragging inside another view.
        if (IsAny(mode, {8, 11, 14})) {
            if (!area)
                return 0;
            int dx = 0, dy = 0;
            Step(mem.subViewMove, g, Axis::Both, dx, dy);
            r->command = 32;
            r->windowId = g.region;
            r->amount = 2;
            // 40955 is five times 8191, so a step here counts five times as much as in MoveView
            // with scale 8191.
            r->moveX = MulDiv(dx, 40955, width);
            r->moveY = MulDiv(dy, 40955, height);
        } else if (IsAny(mode, {4, 7, 9, 10, 12, 13, 19, 21})) {
            if (!area)
                return 0;
            // This branch keeps no memory and sends the whole offset from the press point each
            // time. 200 pixels over a width of 400 give 4095, divided by 5 is 819; the limit takes
            // effect once the drag is longer than about five widths.
            const int ox = g.currentX - g.startX;
            const int oy = g.currentY - g.startY;
            r->command = 32;
            r->windowId = g.region;
            r->amount = 18;
            r->moveX = Limit(MulDiv(ox, 8191, width) / 5);
            r->moveY = Limit(MulDiv(oy, 8191, height) / 5);
        }
    }
    // Region -1 is no real window, so the request goes to the outlined view, or to window 0 when
    // there is none.
    if (g.region == -1)
        r->windowId = g.outlineRegion >= 0 ? g.outlineRegion : 0;
    return 1;
}
