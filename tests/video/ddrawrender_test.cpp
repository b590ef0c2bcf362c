#include "video/ddrawrender.h"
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
std::atomic<bool> g_countAllocations{false};
std::atomic<int> g_allocations{0};
}  // namespace

void* operator new(std::size_t size)
{
    if (g_countAllocations.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

class StubWindow : public ISoftRenderWindow
{
public:
    QRect WindowRect() const override { return rect; }
    QSize ClientSize() const override { return client; }
    void Present() override { ++presents; }

    QRect rect{100, 100, 320, 240};
    QSize client{320, 240};
    int presents = 0;
};

class RecordingCallback : public ISFVideoRenderCallback
{
public:
    void OnRenderCallback(const QRect* rect, QPainter* dc) override
    {
        calls.push_back(rect ? "render-rect" : "render");
        if (onRender)
            onRender(dc);
    }
    void DrawOverlays(const QRect* insetRect, QPainter* dc) override
    {
        calls.push_back("overlays");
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
    std::vector<uint8_t> f(size_t(width) * height * 3 / 2);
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

std::vector<uint8_t> RandomFrame(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> f(size_t(width) * height * 3 / 2);
    for (auto& b : f)
        b = uint8_t(rng());
    return f;
}

const uint32_t kRed = YuvTables::Pixel(81, 90, 240);
const uint32_t kWhite = YuvTables::Pixel(235, 128, 128);

struct Fixture {
    std::shared_ptr<CSoftDisplay> display = std::make_shared<CSoftDisplay>(QSize(1920, 1080));
    StubWindow window;
    CDDrawRender render;
    Fixture() { EXPECT_EQ(render.Init(&window, display), 0); }
};

}  // namespace

TEST(SoftRender, SurfacesAreMadeOnceAndAgainForANewSize)
{
    Fixture f;
    EXPECT_EQ(f.display->SurfacesCreated(SSF_PRIMARY), 1);
    const auto frame = RandomFrame(64, 48, 1);
    ASSERT_EQ(f.render.Render(frame.data(), 64, 48, nullptr, 0, 0), 1);
    EXPECT_EQ(f.display->SurfacesCreated(SSF_YV12), 1);
    EXPECT_EQ(f.render.BackSurfaceSize(), QSize(320, 240));
    const int made = f.display->SurfacesCreated();
    ASSERT_EQ(f.render.Render(frame.data(), 64, 48, nullptr, 0, 0), 1);
    EXPECT_EQ(f.display->SurfacesCreated(), made);
    EXPECT_EQ(f.window.presents, 2);

    const auto bigger = RandomFrame(80, 60, 2);
    ASSERT_EQ(f.render.Render(bigger.data(), 80, 60, nullptr, 0, 0), 1);
    EXPECT_EQ(f.display->SurfacesCreated(SSF_YV12), 2);
    EXPECT_EQ(f.display->SurfacesCreated(SSF_RGB32), 2);
}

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
    struct Case {
        uint32_t mask;
        SoftSurfaceFormat format;
        I420Converter converter;
    } cases[] = {{SSF_YV12 | SSF_UYVY | SSF_YUY2, SSF_YV12, &I420ToYv12},
                 {SSF_UYVY | SSF_YUY2, SSF_UYVY, &I420ToUyvy},
                 {SSF_YUY2, SSF_YUY2, &I420ToYuy2}};
    for (const Case& c : cases) {
        Fixture f;
        f.display->SetAcceptedFormats(c.mask);
        ASSERT_EQ(f.render.Render(frame.data(), 70, 38, nullptr, 0, 0), 1);
        EXPECT_EQ(f.render.VideoFormat(), c.format);
        EXPECT_EQ(f.render.Converter(), c.converter);
        std::shared_ptr<CSoftSurface> surface;
        I420Converter converter = nullptr;
        ASSERT_EQ(f.render.GetSurfaceConverter(&surface, &converter, 32, 16), 1);
        EXPECT_EQ(surface->Format(), c.format);
        EXPECT_EQ(converter, c.converter);
        const QImage back = f.render.BackSurfaceCopy();
        if (reference.isNull())
            reference = back;
        else
            EXPECT_EQ(back, reference) << c.mask;
    }
    Fixture none;
    none.display->SetAcceptedFormats(0);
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
    const auto frame = TwoColourFrame(64, 32, 81, 90, 240, 235, 128, 128);
    ASSERT_EQ(f.render.Render(frame.data(), 64, 32, nullptr, 0, 0), 1);
    QImage back = f.render.BackSurfaceCopy();
    ASSERT_EQ(back.size(), QSize(200, 100));
    for (int yy : {0, 50, 99}) {
        EXPECT_EQ(back.pixel(0, yy), kRed);
        EXPECT_EQ(back.pixel(99, yy), kRed);
        EXPECT_EQ(back.pixel(100, yy), kWhite);
        EXPECT_EQ(back.pixel(199, yy), kWhite);
    }
    // The right half zoomed: all white.
    const QRect right(32, 0, 32, 32);
    ASSERT_EQ(f.render.Render(frame.data(), 64, 32, &right, 0, 0), 1);
    back = f.render.BackSurfaceCopy();
    EXPECT_EQ(back.pixel(0, 0), kWhite);
    EXPECT_EQ(back.pixel(199, 99), kWhite);
}

TEST(SoftRender, OverlaysDrawOnTheBackSurfaceOnlyWithACallback)
{
    Fixture f;
    int drawerCalls = 0;
    f.render.SetOverlayDrawer([&](int port, QPainter& painter, int flag) {
        ++drawerCalls;
        EXPECT_EQ(port, 7);
        EXPECT_EQ(flag, 3);
        painter.fillRect(QRect(0, 0, 4, 4), QColor(0, 255, 0));
    });
    const auto frame = TwoColourFrame(32, 32, 81, 90, 240, 81, 90, 240);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 7, 3), 1);
    EXPECT_EQ(drawerCalls, 0);
    EXPECT_EQ(f.render.BackSurfaceCopy().pixel(0, 0), kRed);

    RecordingCallback callback;
    callback.onRender = [](QPainter* dc) { dc->fillRect(QRect(10, 10, 2, 2), QColor(0, 0, 255)); };
    f.render.SetRenderCallback(nullptr, &callback);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 7, 3), 1);
    EXPECT_EQ(drawerCalls, 1);
    EXPECT_EQ(callback.calls, std::vector<std::string>{"render"});
    const QImage back = f.render.BackSurfaceCopy();
    EXPECT_EQ(back.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(back.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(back.pixel(20, 20), kRed);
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
    const QRect inset(100, 100, 50, 40);
    ASSERT_EQ(f.render.RenderFE(&mainInfo, nullptr, 0, 0, &secondInfo, &inset), 1);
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
    ASSERT_EQ(f.render.RenderFE(&mainInfo, nullptr, 0, 0, &empty, &inset), 1);
    EXPECT_EQ(callback.calls, std::vector<std::string>{"render"});
}

TEST(SoftRender, LostSurfacesAreRestoredBeforeDrawing)
{
    Fixture f;
    const auto frame = TwoColourFrame(32, 32, 81, 90, 240, 81, 90, 240);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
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

    f.window.rect.translate(10, 0);
    f.window.client = QSize(100, 50);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
    ASSERT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
    EXPECT_EQ(f.display->SurfacesCreated(SSF_RGB32), backs + 1);
    EXPECT_EQ(f.render.BackSurfaceSize(), QSize(100, 50));

    const int presents = f.window.presents;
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
    EXPECT_EQ(f.render.RenderPlanes(y, y + 1024, y + 1024 + 256, 32, 32), 0);
    EXPECT_EQ(f.render.BackSurfaceCopy().pixel(3, 3), kRed);
    EXPECT_EQ(f.render.Refresh(), 0);
    EXPECT_EQ(f.render.EnableVerticalSync(1), 1);
    EXPECT_EQ(f.render.Render(frame.data(), 32, 32, nullptr, 0, 0), 1);
}

TEST(SoftRender, SteadyStateFramesAllocateNothing)
{
    Fixture f;
    f.window.client = QSize(352, 288);
    const auto frame = RandomFrame(704, 576, 8);
    const QRect zoom(100, 100, 300, 200);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(f.render.Render(frame.data(), 704, 576, nullptr, 0, 0), 1);
        ASSERT_EQ(f.render.Render(frame.data(), 704, 576, &zoom, 0, 0), 1);
    }
    g_allocations = 0;
    g_countAllocations = true;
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
    const int w = 35, h = 19;
    const I420Layout l = I420LayoutOf(w, h);
    std::vector<uint8_t> frame(l.size);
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
    EXPECT_EQ(px[size_t(h - 1) * w], kWhite);
    EXPECT_EQ(px[size_t(h) * w - 1], kWhite);
}
