/*
 * Draws small I420 pictures through the software renderer into a stub window and reads back the
 * back surface, the surface counters and the return codes. A typical test builds a Fixture, calls
 * Render with a two-colour or random frame, then compares single pixels with colours computed from
 * the conversion tables. Window geometry, accepted formats, surface loss and callbacks are changed
 * between frames, or from inside a frame, to see what the next call rebuilds, redraws or refuses.
 * The global allocation functions are replaced as well, so a pair of shared counters can measure
 * heap use during a stretch of frames.
 */
#include "video/ddrawrender.h"
#include "brisel/brisel.h"
#include "video/rgbframebuffer.h"
#include "video/yuvtorgb.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <vector>

// Counts allocations while armed, to show that a steady-state frame makes none.
namespace {
// Process-wide, so an allocation made on another thread while the flag is set is counted too;
// atomics keep that free of data races.
std::atomic<bool> g_countAllocations{false};
std::atomic<int> g_allocations{0};
}  // namespace

// Replaces the global operator new for the whole test program. The default array form calls this
// one, so vectors, strings and new[] are counted, while direct malloc calls are not.
void* operator new(std::size_t size)
{
    if (g_countAllocations.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhaustion below, so a request for 0
    // bytes asks for 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Must stay paired with the operator new above: its memory comes from malloc and so has to go back
// through free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized form, which the compiler may call when it knows the object size. free does not need
// the size, so it is ignored.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Stands in for the play window. Tests write rect and client directly between frames, and presents
// shows whether a frame reached the window, which the return code alone does not prove.
class StubWindow : public ISoftRenderWindow
{
public:
    QRect WindowRect() const override { return rect; }
    QSize ClientSize() const override { return client; }
    void Present() override { ++presents; }

    // Position and client size are independent here. The back surface takes its size from client,
    // while rect decides whether the window is on the screen, so a test may change one and leave
    // the other.
    QRect rect{100, 100, 320, 240};
    QSize client{320, 240};
    int presents = 0;
};

// Logs the callbacks in the order they arrive, so a test can compare the whole sequence. The
// optional onRender hook runs inside the renderer's frame, which lets a test paint or disturb the
// display at that moment.
class RecordingCallback : public ISFVideoRenderCallback
{
public:
    void OnRenderCallback(const QRect* rect, QPainter* dc) override
    {
        // The two spellings tell a call with a rectangle from one without; the tests here expect
        // the plain "render".
        calls.push_back(rect ? "render-rect" : "render");
        if (onRender)
            onRender(dc);
    }
    void DrawOverlays(const QRect* insetRect, QPainter* dc) override
    {
        calls.push_back("overlays");
        // A null rectangle is stored as an empty QRect, so lastInset never keeps a value from an
        // earlier call.
        lastInset = insetRect ? *insetRect : QRect();
        (void)dc;
    }
    std::vector<std::string> calls;
    QRect lastInset;
    std::function<void(QPainter*)> onRender;
};

// An I420 picture whose left half and right half have their own colour.
std::vector<uint8_t> TwoColourFrame(int width, int height, uint8_t yl, uint8_t ul, uint8_t vl, uint8_t yr,
                                    uint8_t ur, uint8_t vr)
{
    // Expects even sizes, and a width divisible by 4 so that the luma and chroma edges meet. For
    // 64 x 32, U starts at 2048 and V at 2048 + 32 * 16 = 2560; luma changes at column 32 and
    // chroma at column 16, which covers luma columns 32 and 33.
    std::vector<uint8_t> f(I420LayoutOf(width, height).size);
    uint8_t* u = f.data() + size_t(width) * height;
    uint8_t* v = u + size_t(width / 2) * (height / 2);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x)
            f[size_t(r) * width + x] = x < width / 2 ? yl : yr;
    for (int r = 0; r < height / 2; ++r) {
        for (int x = 0; x < width / 2; ++x) {
            u[size_t(r) * (width / 2) + x] = x < width / 4 ? ul : ur;
            v[size_t(r) * (width / 2) + x] = x < width / 4 ? vl : vr;
        }
    }
    return f;
}

// The same seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> RandomFrame(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> f(I420LayoutOf(width, height).size);
    for (auto& b : f)
        b = uint8_t(rng());
    return f;
}

// Expected colours come from the per-pixel table model, which allows exact comparison with what
// the converters write.
const uint32_t kRed = YuvTables::Pixel(81, 90, 240);
// Luma 235 with neutral chroma comes out as 254 in each channel, not 255, so tests compare with
// this constant and not with pure white.
const uint32_t kWhite = YuvTables::Pixel(235, 128, 128);

// A renderer that is ready to draw. The display and the window are declared before render, so they
// are destroyed after it; render is given a plain pointer to the window.
struct Fixture {
    std::shared_ptr<CSoftDisplay> display = std::make_shared<CSoftDisplay>(QSize(1920, 1080));
    StubWindow window;
    CDDrawRender render;
    // Uses EXPECT because gtest's fatal ASSERT macros cannot be used in a constructor. Init
    // reports success as 0, unlike Render, which returns 1.
    Fixture() { EXPECT_EQ(render.Init(&window, display), 0); }
};

}  // namespace

TEST(SoftRender, SurfacesAreMadeOnceAndAgainForANewSize)
{
    Fixture f;
    // The primary surface exists straight after Init, before any frame; the YV12 surface is
    // counted below only once a frame has been drawn.
    EXPECT_EQ(f.display->SurfacesCreated(SSF_PRIMARY), 1);
    const auto frame = RandomFrame(64, 48, 1);
    ASSERT_EQ(f.render.Render(frame.data(), 64, 48, nullptr, 0, 0), 1);
    EXPECT_EQ(f.display->SurfacesCreated(SSF_YV12), 1);
    EXPECT_EQ(f.render.BackSurfaceSize(), QSize(320, 240));
    // Without an argument the counter covers all formats, so the second frame of the same size is
    // shown to create no surface of any kind.
    const int made = f.display->SurfacesCreated();
    ASSERT_EQ(f.render.Render(frame.data(), 64, 48, nullptr, 0, 0), 1);
    EXPECT_EQ(f.display->SurfacesCreated(), made);
    EXPECT_EQ(f.window.presents, 2);

    const auto bigger = RandomFrame(80, 60, 2);
    ASSERT_EQ(f.render.Render(bigger.data(), 80, 60, nullptr, 0, 0), 1);
    EXPECT_EQ(f.display->SurfacesCreated(SSF_YV12), 2);
    // The window has not changed, yet the new picture size brings a second RGB32 surface along
    // with the new YV12 one.
    EXPECT_EQ(f.display->SurfacesCreated(SSF_RGB32), 2);
}

// The calls report failure differently: Render returns 0, while RenderPlanes, Refresh and Init
// return -1. A caller cannot use one test for all of them.
TEST(SoftRender, WithoutDeviceOrWindowNothingIsDrawn)
{
    CDDrawRender render;
    const auto frame = RandomFrame(16, 16, 3);
    EXPECT_EQ(render.Render(frame.data(), 16, 16, nullptr, 0, 0), 0);
    EXPECT_EQ(render.RenderPlanes(frame.data(), frame.data(), frame.data(), 16, 16), -1);
    EXPECT_EQ(render.Refresh(), -1);
    EXPECT_EQ(render.Init(nullptr), -1);
    Fixture f;
    EXPECT_EQ(f.render.Render(nullptr, 16, 16, nullptr, 0, 0), 0);
    EXPECT_EQ(f.render.Render(frame.data(), 0, 16, nullptr, 0, 0), 0);
}

// Whatever YUV format the display accepts, the picture on the back surface
// is the same; a display that accepts none draws nothing.
TEST(SoftRender, FormatMaskChoosesTheSurfaceAndConverter)
{
    const auto frame = RandomFrame(70, 38, 4);
    QImage reference;
    // Each case removes the format preferred before it, which shows the order of choice: YV12,
    // then UYVY, then YUY2.
    struct Case {
        uint32_t mask;
        SoftSurfaceFormat format;
        I420Converter converter;
    } cases[] = {{SSF_YV12 | SSF_UYVY | SSF_YUY2, SSF_YV12, &I420ToYv12},
                 {SSF_UYVY | SSF_YUY2, SSF_UYVY, &I420ToUyvy},
                 {SSF_YUY2, SSF_YUY2, &I420ToYuy2}};
    for (const Case& c : cases) {
        Fixture f;
        // The mask is set after Init has run and still takes effect, so the format is settled no
        // earlier than the first frame.
        f.display->SetAcceptedFormats(c.mask);
        ASSERT_EQ(f.render.Render(frame.data(), 70, 38, nullptr, 0, 0), 1);
        EXPECT_EQ(f.render.VideoFormat(), c.format);
        EXPECT_EQ(f.render.Converter(), c.converter);
        std::shared_ptr<CSoftSurface> surface;
        I420Converter converter = nullptr;
        ASSERT_EQ(f.render.GetSurfaceConverter(&surface, &converter, 32, 16), 1);
        EXPECT_EQ(surface->Format(), c.format);
        EXPECT_EQ(converter, c.converter);
        // The first case supplies the reference and the later ones must equal it pixel for pixel,
        // scaling to the 320 x 240 window included.
        const QImage back = f.render.BackSurfaceCopy();
        if (reference.isNull())
            reference = back;
        else
            EXPECT_EQ(back, reference) << c.mask;
    }
    Fixture none;
    none.display->SetAcceptedFormats(0);
    // Repeated so that a failed attempt is also shown not to leave something behind that makes a
    // later frame report success.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(none.render.Render(frame.data(), 70, 38, nullptr, 0, 0), 0);
    std::shared_ptr<CSoftSurface> surface;
    I420Converter converter = nullptr;
    EXPECT_EQ(none.render.GetSurfaceConverter(&surface, &converter, 32, 16), 0);
}

TEST(SoftRender, BlitScalesTheSourceRectangleToTheWindow)
{
    Fixture f;
    f.window.client = QSize(200, 100);
    f.window.rect = QRect(0, 0, 200, 100);
    // The colour edge at source column 32 lands on window column 32 * 200 / 64 = 100, so the
    // columns 90 and 110 checked below are ten pixels clear of the blended part.
    const auto frame = TwoColourFrame(64, 32, 81, 90, 240, 235, 128, 128);
    ASSERT_EQ(f.render.Render(frame.data(), 64, 32, nullptr, 0, 0), 1);
    QImage back = f.render.BackSurfaceCopy();
    ASSERT_EQ(back.size(), QSize(200, 100));
    // Each half keeps its colour away from the edge, where the two blend.
    for (int yy : {0, 50, 99}) {
        EXPECT_EQ(back.pixel(0, yy), kRed);
        EXPECT_EQ(back.pixel(90, yy), kRed);
        EXPECT_EQ(back.pixel(110, yy), kWhite);
        EXPECT_EQ(back.pixel(199, yy), kWhite);
    }
    // The right half zoomed: all white.
    const QRect right(32, 0, 32, 32);
    // Only the source rectangle changes. Both corners must now be white, so the crop fills the
    // window and no red from the left half bleeds in at its edge.
    ASSERT_EQ(f.render.Render(frame.data(), 64, 32, &right, 0, 0), 1);
    back = f.render.BackSurfaceCopy();
    EXPECT_EQ(back.pixel(0, 0), kWhite);
    EXPECT_EQ(back.pixel(199, 99), kWhite);
}

// Odd crops and odd destination sizes: every source format gives the same
// picture, and nothing outside the destination rectangle is written.
TEST(SoftSurfaceBlit, OddRectanglesStayInsideAndFormatsAgree)
{
    // The null rectangle stands for the whole source. (37, 23) is the last pixel of the 38 x 24
    // picture but lies outside the two smaller ones, and 38 x 24 is one too large for 37 x 23, so
    // both a partly and a wholly outside crop occur.
    const QRect srcCases[] = {QRect(), QRect(5, 3, 17, 11), QRect(1, 1, 1, 1), QRect(0, 0, 38, 24), QRect(37, 23, 1, 1)};
    const QRect dstCases[] = {QRect(3, 5, 61, 33), QRect(0, 0, 101, 57), QRect(7, 9, 1, 1), QRect(100, 56, 1, 1)};
    const uint32_t marker = 0xFF123456u;
    for (QSize size : {QSize(38, 24), QSize(37, 23), QSize(1, 1)}) {
        const auto frame = RandomFrame(size.width(), size.height(), 11);
        for (const QRect& sr : srcCases) {
            for (const QRect& dr : dstCases) {
                QImage reference;
                for (SoftSurfaceFormat format : {SSF_YV12, SSF_UYVY, SSF_YUY2}) {
                    CSoftSurface src(format, size.width(), size.height());
                    SoftSurfaceDesc desc;
                    // The converter needs the address and pitch that Lock fills in; the surface is
                    // unlocked again before it serves as a blit source.
                    ASSERT_EQ(src.Lock(&desc), SS_OK);
                    const I420Layout l = I420LayoutOf(size.width(), size.height());
                    I420Converter convert = format == SSF_YV12   ? &I420ToYv12
                                            : format == SSF_UYVY ? &I420ToUyvy
                                                                 : &I420ToYuy2;
                    convert(frame.data(), frame.data() + l.uOffset, frame.data() + l.vOffset, desc.surface,
                            desc.pitch, desc.width, desc.height);
                    src.Unlock();
                    CSoftSurface dst(SSF_RGB32, 101, 57);
                    dst.Image().fill(marker);
                    const int32_t hr = dst.BltFrom(src, sr.isNull() ? nullptr : &sr, &dr);
                    // A crop that misses the picture altogether must be refused. One that overlaps
                    // it in part, such as 38 x 24 on the 1 x 1 picture, goes on to the checks
                    // below and must succeed.
                    if (!sr.isNull() && sr.intersected(QRect(QPoint(0, 0), size)).isEmpty()) {
                        EXPECT_EQ(hr, SS_ERR_INVALIDPARAMS);
                        continue;
                    }
                    ASSERT_EQ(hr, SS_OK);
                    const QImage& out = dst.Image();
                    for (int yy = 0; yy < out.height(); ++yy) {
                        for (int xx = 0; xx < out.width(); ++xx) {
                            // Together with the two corner checks after the loops, this pins the
                            // written area from both sides: the marker survives outside the
                            // rectangle and is gone at its corners.
                            if (!dr.contains(xx, yy)) {
                                ASSERT_EQ(out.pixel(xx, yy), marker) << xx << "," << yy;
                            }
                        }
                    }
                    EXPECT_NE(out.pixel(dr.topLeft()), marker);
                    // QRect's bottomRight is inclusive, so for (3, 5, 61, 33) this is pixel (63,
                    // 37), the last one the blit has to write.
                    EXPECT_NE(out.pixel(dr.bottomRight()), marker);
                    // The formats are compared with each other only for the 38 x 24 picture; the
                    // odd sizes are checked for bounds and corners alone.
                    if (size.width() % 2 == 0 && size.height() % 2 == 0) {
                        if (reference.isNull())
                            reference = out.copy();
                        else
                            EXPECT_EQ(out, reference) << format;
                    }
                }
            }
        }
    }
}

// An enlarged picture is filtered: a hard black-to-white edge becomes an even
// ramp of greys, not the single step of the nearest sample (which the
// display still offers for comparison).
TEST(SoftRender, EnlargedEdgeIsFilteredBilinearly)
{
    for (SoftScaling scaling : {SoftScaling::Bilinear, SoftScaling::Nearest}) {
        Fixture f;
        f.display->SetScaling(scaling);
        f.window.client = QSize(640, 100);
        f.window.rect = QRect(0, 0, 640, 100);
        const auto frame = TwoColourFrame(64, 32, 16, 128, 128, 235, 128, 128);
        ASSERT_EQ(f.render.Render(frame.data(), 64, 32, nullptr, 0, 0), 1);
        const QImage back = f.render.BackSurfaceCopy();
        ASSERT_EQ(back.size(), QSize(640, 100));
        std::vector<int> greys;
        for (int x = 0; x < 640; ++x) {
            const QRgb p = back.pixel(x, 50);
            EXPECT_EQ(qRed(p), qGreen(p));
            EXPECT_EQ(qGreen(p), qBlue(p));
            // Adjacent equal values are merged, so greys holds the sequence of levels across the
            // row. A hard edge gives just {0, 254}.
            if (greys.empty() || greys.back() != qGreen(p))
                greys.push_back(qGreen(p));
        }
        ASSERT_GE(greys.size(), 2u);
        EXPECT_EQ(greys.front(), 0);
        EXPECT_EQ(greys.back(), qGreen(kWhite));
        if (scaling == SoftScaling::Nearest) {
            EXPECT_EQ(greys.size(), 2u);
            continue;
        }
        // Ten times enlarged: about ten steps between the two samples.
        EXPECT_GE(greys.size(), 8u);
        for (size_t i = 1; i < greys.size(); ++i) {
            // Equal neighbours were merged above, so this rejects any step back down. An even ramp
            // over ten pixels rises about 254 / 10 = 25 a step, and the limit of 40 leaves room
            // for rounding while still ruling out a jump.
            EXPECT_GT(greys[i], greys[i - 1]);
            EXPECT_LE(greys[i] - greys[i - 1], 40);
        }
    }
}

TEST(SoftRender, OverlaysDrawOnTheBackSurfaceOnlyWithACallback)
{
    // Port 7 holds a filled green rectangle over the picture's top-left quarter.
    ASSERT_TRUE(Brisel::Init());
    ASSERT_TRUE(Brisel::OpenPort(7));
    const Brisel::TypedRectRecord quarter{0, 0, 4095, 4095, 0x00FF00, 1};
    ASSERT_TRUE(Brisel::InputTypedData(7, Brisel::TypedRects, &quarter, sizeof quarter, 3));

    Fixture f;
    const auto frame = TwoColourFrame(32, 32, 81, 90, 240, 81, 90, 240);
    // The last two arguments match the port and the number given to InputTypedData, so overlay
    // data is available here and only the missing callback keeps it off the picture.
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 7, 3), 1);
    EXPECT_EQ(f.render.BackSurfaceCopy().pixel(40, 40), kRed);  // no callback: no overlay

    RecordingCallback callback;
    callback.onRender = [](QPainter* dc) { dc->fillRect(QRect(10, 10, 2, 2), QColor(0, 0, 255)); };
    f.render.SetRenderCallback(nullptr, &callback);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 7, 3), 1);
    // A single picture brings one render callback and no DrawOverlays call, even though the port's
    // rectangle is drawn.
    EXPECT_EQ(callback.calls, std::vector<std::string>{"render"});
    QImage back = f.render.BackSurfaceCopy();
    // The red picture has no green at all, so a green value above 60 can only come from the
    // overlay. Pixel (10, 10) also lies in the overlay's quarter, and finding pure blue there
    // shows that the callback paints after it.
    EXPECT_GT(qGreen(back.pixel(40, 40)), 60);  // the overlay, under...
    EXPECT_EQ(back.pixel(10, 10), qRgb(0, 0, 255));  // ...the play window's drawing
    EXPECT_EQ(back.pixel(300, 200), kRed);

    // A port that is not open draws nothing.
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 8, 3), 1);
    EXPECT_EQ(f.render.BackSurfaceCopy().pixel(40, 40), kRed);
    // Ports are addressed by number through free functions and do not belong to the fixture, so
    // the port has to be closed by hand.
    Brisel::ClosePort(7);
}

TEST(SoftRender, SecondPictureGoesIntoItsRectangle)
{
    Fixture f;
    RecordingCallback callback;
    f.render.SetRenderCallback(nullptr, &callback);
    auto mainFrame = TwoColourFrame(32, 32, 81, 90, 240, 81, 90, 240);
    auto secondFrame = TwoColourFrame(16, 16, 235, 128, 128, 235, 128, 128);
    RENDER_VIDEOINFO mainInfo{mainFrame.data(), 32, 32, 1};
    RENDER_VIDEOINFO secondInfo{secondFrame.data(), 16, 16, 0};
    // Covers columns 100 to 149 and rows 100 to 139; the four pixels below sit just inside and
    // just outside two opposite corners.
    const QRect inset(100, 100, 50, 40);
    ASSERT_EQ(f.render.RenderFE(&mainInfo, nullptr, 0, 0, &secondInfo, &inset), 1);
    // The render callback comes first and DrawOverlays second, once each, and the latter is handed
    // the inset rectangle.
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"render", "overlays"}));
    EXPECT_EQ(callback.lastInset, inset);
    const QImage back = f.render.BackSurfaceCopy();
    EXPECT_EQ(back.pixel(99, 99), kRed);
    EXPECT_EQ(back.pixel(100, 100), kWhite);
    EXPECT_EQ(back.pixel(149, 139), kWhite);
    EXPECT_EQ(back.pixel(150, 140), kRed);

    // Without second data only the main picture is drawn.
    RENDER_VIDEOINFO empty;
    callback.calls.clear();
    // The inset rectangle is still passed, so it is the missing picture data that leaves out the
    // second picture and its DrawOverlays call. The frame still counts as drawn.
    ASSERT_EQ(f.render.RenderFE(&mainInfo, nullptr, 0, 0, &empty, &inset), 1);
    EXPECT_EQ(callback.calls, std::vector<std::string>{"render"});
}

TEST(SoftRender, LostSurfacesAreRestoredBeforeDrawing)
{
    Fixture f;
    const auto frame = TwoColourFrame(32, 32, 81, 90, 240, 81, 90, 240);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
    // The loss happens between frames, so the next Render can recover at its start and still
    // return 1; a loss in the middle of a frame costs that frame, as the next test shows.
    f.display->LoseSurfaces();
    EXPECT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
    EXPECT_EQ(f.render.BackSurfaceCopy().pixel(5, 5), kRed);
}

// A surface lost while the frame is drawn drops that frame; a changed screen
// size makes a new primary. The next frame draws again, with or without a
// callback.
TEST(SoftRender, LossDuringAFrameDropsOnlyThatFrame)
{
    for (bool screenChange : {false, true}) {
        Fixture f;
        RecordingCallback callback;
        bool loseNow = false;
        // Runs in the middle of Render, after the frame has begun. loseNow is cleared on the first
        // hit, so the following frame goes through undisturbed.
        callback.onRender = [&](QPainter*) {
            if (!loseNow)
                return;
            loseNow = false;
            if (screenChange)
                f.display->ChangeScreen(QSize(1280, 720));
            else
                f.display->LoseSurfaces();
        };
        f.render.SetRenderCallback(nullptr, &callback);
        const auto frame = RandomFrame(32, 32, 5);
        ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
        const int primaries = f.display->SurfacesCreated(SSF_PRIMARY);
        loseNow = true;
        EXPECT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 0);
        // Lost surfaces are brought back without creating a primary, whereas a changed screen size
        // adds exactly one. This is checked before the next frame is drawn.
        EXPECT_EQ(f.display->SurfacesCreated(SSF_PRIMARY), primaries + (screenChange ? 1 : 0));
        EXPECT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
        f.render.SetRenderCallback(nullptr, nullptr);
        EXPECT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
    }
}

TEST(SoftRender, MovedOrHiddenWindow)
{
    Fixture f;
    const auto frame = RandomFrame(32, 32, 6);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
    const int backs = f.display->SurfacesCreated(SSF_RGB32);

    // The move and the new client size come together. Two frames follow, and only one more RGB32
    // surface may appear: the resize costs a surface once, not on each frame.
    f.window.rect.translate(10, 0);
    f.window.client = QSize(100, 50);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
    EXPECT_EQ(f.display->SurfacesCreated(SSF_RGB32), backs + 1);
    EXPECT_EQ(f.render.BackSurfaceSize(), QSize(100, 50));

    const int presents = f.window.presents;
    // Far outside the 1920 x 1080 screen. Render must return 0 and leave the present count alone,
    // and the same renderer must draw again once the window is back, without a new Init.
    f.window.rect = QRect(QPoint(-32000, -32000), QPoint(-31800, -31900));
    EXPECT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 0);
    EXPECT_EQ(f.window.presents, presents);

    f.window.rect = QRect(0, 0, 100, 50);
    EXPECT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
    EXPECT_EQ(f.window.presents, presents + 1);
}

TEST(SoftRender, PlanesAndRefreshShowThePicture)
{
    Fixture f;
    const auto frame = TwoColourFrame(32, 32, 81, 90, 240, 81, 90, 240);
    const uint8_t* y = frame.data();
    // For 32 x 32 the luma plane takes 1024 bytes and each chroma plane 16 * 16 = 256, which gives
    // the two offsets. Success is 0 here, not the 1 that Render returns.
    EXPECT_EQ(f.render.RenderPlanes(y, y + 1024, y + 1024 + 256, 32, 32), 0);
    EXPECT_EQ(f.render.BackSurfaceCopy().pixel(3, 3), kRed);
    EXPECT_EQ(f.render.Refresh(), 0);
    EXPECT_EQ(f.render.EnableVerticalSync(1), 1);
    EXPECT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
}

// A paused window gets no new frame: Refresh draws the last frame again for
// the window's new size, from the decoded picture and with the part of the
// frame the last render showed (a zoom stays a zoom), overlays included.
TEST(SoftRender, RefreshDrawsTheLastFrameForTheResizedWindow)
{
    Fixture f;
    RecordingCallback callback;
    f.render.SetRenderCallback(nullptr, &callback);
    // Makes the back surface smaller than the 64 x 64 frame, so the later redraw at 400 x 300
    // starts with a back surface of the wrong size.
    f.window.client = QSize(32, 32);
    const auto frame = TwoColourFrame(64, 64, 81, 90, 240, 235, 128, 128);
    // This half is white throughout. A Refresh that forgot the crop and drew the whole frame would
    // show red at (0, 0).
    const QRect rightHalf(32, 0, 32, 64);
    ASSERT_EQ(f.render.Render(frame.data(), 64, 64, &rightHalf, 0, 0), 1);
    ASSERT_EQ(f.render.BackSurfaceSize(), QSize(32, 32));

    f.window.client = QSize(400, 300);
    f.window.rect = QRect(0, 0, 400, 300);
    const int presents = f.window.presents;
    ASSERT_EQ(f.render.Refresh(), 0);
    EXPECT_EQ(f.window.presents, presents + 1);
    const QImage back = f.render.BackSurfaceCopy();
    ASSERT_EQ(back.size(), QSize(400, 300));
    for (const QPoint& at : {QPoint(0, 0), QPoint(200, 150), QPoint(399, 299)})
        EXPECT_EQ(back.pixel(at), kWhite) << at.x() << "," << at.y();
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"render", "render"}));
    f.render.SetRenderCallback(nullptr, nullptr);

    // A stopped window has no frame to draw again.
    f.render.ReleaseVideoSurface();
    EXPECT_EQ(f.render.Refresh(), -1);
}

TEST(SoftRender, SteadyStateFramesAllocateNothing)
{
    Fixture f;
    f.window.client = QSize(352, 288);
    const auto frame = RandomFrame(704, 576, 8);
    const QRect zoom(100, 100, 300, 200);
    // Warm-up: both the whole picture and the zoom are drawn twice, so surfaces and buffers made
    // on first use exist before counting starts.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(f.render.Render(frame.data(), 704, 576, nullptr, 0, 0), 1);
        ASSERT_EQ(f.render.Render(frame.data(), 704, 576, &zoom, 0, 0), 1);
    }
    g_allocations = 0;
    g_countAllocations = true;
    // Only Render runs while counting is on. An assertion in this loop could allocate by itself
    // and spoil the count, so the results are not checked here, and the flag is cleared before the
    // EXPECT below.
    for (int i = 0; i < 10; ++i)
        f.render.Render(frame.data(), 704, 576, &zoom, 0, 0);
    g_countAllocations = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

// A picture of odd size (chroma (w+1)/2 x (h+1)/2) is shown whole through
// every surface format and the RGB frame buffer: its last row and column are
// white, the rest red.
TEST(SoftRender, OddSizedPicturesAreShownWhole)
{
    // Chroma is 18 x 10 here. Rounding down to 17 x 9 would lose the samples that serve only the
    // last column and the last row.
    const int w = 35, h = 19;
    const I420Layout l = I420LayoutOf(w, h);
    std::vector<uint8_t> frame(l.size);
    // Luma turns white from column 32 and row 16, chroma below from column 16 and row 8. As each
    // chroma sample serves two pixels each way, both edges coincide and no pixel mixes the two
    // colours.
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            frame[size_t(r) * w + x] = (x >= 32 || r >= 16) ? 235 : 81;
    for (int r = 0; r < l.chromaHeight; ++r) {
        for (int x = 0; x < l.chromaWidth; ++x) {
            const bool white = x >= 16 || r >= 8;
            frame[l.uOffset + size_t(r) * l.chromaWidth + x] = white ? 128 : 90;
            frame[l.vOffset + size_t(r) * l.chromaWidth + x] = white ? 128 : 240;
        }
    }
    for (uint32_t mask : {uint32_t(SSF_YV12), uint32_t(SSF_UYVY), uint32_t(SSF_YUY2)}) {
        Fixture f;
        f.display->SetAcceptedFormats(mask);
        // The window has exactly the picture's size, so nothing is scaled and single pixels can be
        // compared right up to the edge; (31, 15) is the last red one.
        f.window.client = QSize(w, h);
        f.window.rect = QRect(0, 0, w, h);
        ASSERT_EQ(f.render.Render(frame.data(), w, h, nullptr, 0, 0), 1);
        const QImage back = f.render.BackSurfaceCopy();
        ASSERT_EQ(back.size(), QSize(w, h));
        EXPECT_EQ(back.pixel(0, 0), kRed) << mask;
        EXPECT_EQ(back.pixel(31, 15), kRed) << mask;
        EXPECT_EQ(back.pixel(w - 1, 0), kWhite) << mask;
        EXPECT_EQ(back.pixel(0, h - 1), kWhite) << mask;
        EXPECT_EQ(back.pixel(w - 1, h - 1), kWhite) << mask;
    }
    CRgbFrameBuffer rgb;
    const uint32_t* px = reinterpret_cast<const uint32_t*>(rgb.ConvertI420(frame.data(), w, h));
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], kRed);
    EXPECT_EQ(px[w - 1], kWhite);
    // The rows follow one another without padding, top row first: the last row starts at 18 * 35 =
    // 630 and the final pixel is 19 * 35 - 1 = 664.
    EXPECT_EQ(px[size_t(h - 1) * w], kWhite);
    EXPECT_EQ(px[size_t(h) * w - 1], kWhite);
}
