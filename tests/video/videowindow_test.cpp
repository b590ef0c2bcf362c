// The video window on the offscreen platform: cells placed by every default
// layout, frames shown by cell ID on both paths (pixels checked), exchange
// and enlargement through the mouse, floating buttons, and the editor mode.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brisel/brisel.h"
#include "sfqtvideowindow.h"
#include "sfqtvideowindowplaywnd.h"
#include "sfqtvideowindowsubwnd.h"
#include "ui/sfapp.h"
#include "video/defaultlayouts.h"
#include "video/playwindowgeometry.h"
#include "video/softdisplay.h"
#include "video/sfvideofactory.h"
#include "video/yuvtorgb.h"
#include "videoappenv.h"

namespace {

// Records every notification by name with its integer arguments.
class RecordingSink : public ISFVideoWindowEvent
{
public:
    using Args = std::vector<int>;
    // Kept in order of arrival and never cleared during a test, so counts are totals since the
    // window was created and tests compare against earlier totals.
    std::vector<std::pair<std::string, Args>> events;

    int Count(const std::string& name) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.first == name;
        return n;
    }
    // Searches from the newest event back. An empty list means either that no such event came or
    // that it carries no arguments, so events such as "layout" and "cancel" have to be checked
    // with Count.
    Args Last(const std::string& name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == name)
                return it->second;
        return {};
    }

    void OnLayoutChanged() override { events.push_back({"layout", {}}); }
    void OnBnClickedVideoClose(int index, int id) override { events.push_back({"close", {index, id}}); }
    void OnBnClickedVideoSnap(int index, int id) override { events.push_back({"snap", {index, id}}); }
    void OnBnClickedVideoRecord(int index, int id, int s) override { events.push_back({"record", {index, id, s}}); }
    void OnBnClickedVideoProperty(int index, int id) override { events.push_back({"property", {index, id}}); }
    void OnSubWndExchanged(int a, int b) override { events.push_back({"exchanged", {a, b}}); }
    void OnSubWinZoom(int index, int id, int up) override { events.push_back({"zoom", {index, id, up}}); }
    void OnSubWinOccupyRoom(int index, int id, int o) override { events.push_back({"occupy", {index, id, o}}); }
    void VideoWidow_OnLButtonDown(int index, int id, POINT) override { events.push_back({"down", {index, id}}); }
    void VideoWidow_OnLButtonUp(int index, int id, POINT) override { events.push_back({"up", {index, id}}); }
    void VideoWidow_OnMouseWheel(int index, int id, int d) override { events.push_back({"wheel", {index, id, d}}); }
    void VideoWidow_OnAmplifyCancel() override { events.push_back({"cancel", {}}); }
    void OnRightBtnClick(int index, int id, int, int) override { events.push_back({"right", {index, id}}); }
    void OnFocusWndChanged(int now, int old) override { events.push_back({"focus", {now, old}}); }
    // The window index is dropped here, so the recorded arguments are ID, region and wheel, unlike
    // most other events, which start with the index.
    void VideoWidow_OnFishEyeEptz(int, int id, FISHEYE_EPTZ_INFO& info) override
    {
        events.push_back({"eptz", {id, info.region, info.wheel}});
    }
    // Records the ID and the first rectangle; a test that needs the others reads them back with
    // GetInnerSplitRect.
    void VideoWidow_OnSplitRectChanged(int id, CSFRect* rects) override
    {
        events.push_back({"split", {id, rects[0].left, rects[0].top, rects[0].right, rects[0].bottom}});
    }
};

// Delivers the event synchronously, so its effects can be checked on the next line. As in Qt,
// button is the one that changed and buttons are those held afterwards: a drag move passes
// NoButton with LeftButton, and a left release passes LeftButton with NoButton. The global
// position comes from where the target is now, which matters when a drag moves the target itself.
void Send(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void Click(QWidget* target, const QPoint& local)
{
    Send(target, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
    Send(target, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
}

// Gives each test a fresh 400 x 300 parent and an empty sink. Members are destroyed in reverse
// order, so m_parent and its child widgets go while m_sink, which the window reports to, still
// exists.
class VideoWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(400, 300);
    }

    // Builds and shows a window that fills the parent. Mode 0 has cells and mode 1 is the editor;
    // the 8 by 8 arguments give the 64 cells, with IDs 0 to 63, that the tests count on. A skin
    // has to be passed here to be in place before Create.
    CSFQTVideoWindow* Make(int mode = 0, ImageVideoWindowStyle* style = nullptr)
    {
        auto* facade = SFCreateVideoWindow(mode, &m_sink, 8, 8);
        auto* window = static_cast<CSFQTVideoWindow*>(facade);
        if (style)
            window->SetSkin(style);
        // Without animation a cell's geometry can be compared directly after the call that changes
        // it, with no waiting.
        window->EnableSubWinAnimation(0);
        window->Create(L"VideoWindow", RECT{0, 0, 400, 300}, m_parent.get(), 102);
        m_parent->show();
        // Delivers the pending show and resize events, so tests start from a window that has been
        // laid out.
        QApplication::processEvents();
        return window;
    }

    // The centre of the layout rectangle of an index, in window coordinates.
    static QPoint CentreOf(CSFQTVideoWindow* vw, int index) { return vw->Layout().CellRect(index).center(); }

    RecordingSink m_sink;
    std::unique_ptr<QWidget> m_parent;
};

TEST_F(VideoWindowTest, CreateShowsOnlyTheFirstCell)
{
    CSFQTVideoWindow* vw = Make();
    EXPECT_EQ(vw->Layout().Size(), QSize(400, 300));
    // The cells exist from creation whatever the layout; a layout decides which of them are
    // visible.
    ASSERT_EQ(vw->CellCount(), 64);
    // A cell sits one pixel inside its layout rectangle. QRect corners are inclusive, so 0 to 399
    // by 0 to 299 becomes 1 to 398 by 1 to 298.
    EXPECT_EQ(vw->CellById(0)->geometry(), QRect(QPoint(1, 1), QPoint(398, 298)));
    int shown = 0;
    for (int id = 0; id < 64; ++id)
        shown += vw->CellById(id)->isVisible();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(vw->GetCurrentSubWinID(), 0);
    EXPECT_EQ(vw->GetCurrentSubWinIndex(), 0);
    EXPECT_EQ(vw->GetCurrentSubWinCount(), 1);
}

TEST_F(VideoWindowTest, EveryDefaultLayoutPlacesItsCells)
{
    CSFQTVideoWindow* vw = Make();
    // Walks the types in ascending order in one window, so cells left over from the previous
    // layout would show up as wrong visibility or geometry.
    for (int type = LAYOUT_1; type <= LAYOUT_36; ++type) {
        SCOPED_TRACE(type);
        // Creation and earlier rounds may already have reported layouts, so the check below looks
        // for growth. It accepts more than one report for a single change.
        const int events = m_sink.Count("layout");
        ASSERT_EQ(vw->SetDefaultLayout(static_cast<LAYOUT_TYPE>(type), nullptr), 1);
        QApplication::processEvents();
        const int count = VideoWindowDefaultLayoutWindows(type);
        EXPECT_EQ(vw->GetCurrentSubWinCount(), count);
        EXPECT_GT(m_sink.Count("layout"), events);
        for (int index = 0; index < 64; ++index) {
            CSFQTVideoWindowSubWnd* cell = vw->CellAt(index);
            ASSERT_NE(cell, nullptr);
            // The loop runs over the 64 cells, not just the first count, because cells beyond the
            // layout must be hidden as well.
            EXPECT_EQ(cell->isVisible(), index < count) << index;
            if (index < count) {
                EXPECT_EQ(cell->geometry(), PlayWindowGeometry::CellGeometry(vw->Layout().CellRect(index)));
            }
        }
    }
    // The layout keeps the window's size whatever size the string was written for.
    EXPECT_EQ(vw->Layout().Size(), QSize(400, 300));
    // The loop ends on LAYOUT_36. A sixth of 400 is 66 whole pixels and a sixth of 300 is 50, so
    // the first rectangle covers 0 to 65 by 0 to 49; the one-pixel margin leaves 1 to 64 by 1 to
    // 48.
    EXPECT_EQ(vw->CellAt(0)->geometry(), QRect(QPoint(1, 1), QPoint(64, 48)));
}

// A refused request returns 0 and must leave the current layout in place, which is why nine cells
// are still counted after three refusals: custom with a null text, custom with an empty text, and
// a number that is no default layout.
TEST_F(VideoWindowTest, LayoutRequestsWithoutTextOrTypeApplyNothing)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_9, nullptr);
    EXPECT_EQ(vw->SetDefaultLayout(LAYOUT_CUSTOM, nullptr), 0);
    EXPECT_EQ(vw->SetDefaultLayout(LAYOUT_CUSTOM, ""), 0);
    EXPECT_EQ(vw->SetDefaultLayout(static_cast<LAYOUT_TYPE>(11), nullptr), 0);
    EXPECT_EQ(vw->GetCurrentSubWinCount(), 9);

    EXPECT_EQ(vw->SetDefaultLayout(LAYOUT_CUSTOM, "1/2/2/400:300/65536:1:195:0:205:300/"), 1);
    EXPECT_EQ(vw->GetCurrentSubWinCount(), 2);

    // Pairs of requested cells and the result. A layout with enough room is chosen, so 5 gives 6
    // and 20 gives 25. A request above the largest layout, such as 40, falls back to four cells,
    // while zero and negative requests apply nothing and return 0.
    const struct {
        int n, windows;
    } atLeast[] = {{1, 1}, {5, 6}, {20, 25}, {36, 36}, {40, 4}, {0, 0}, {-3, 0}};
    for (const auto& c : atLeast) {
        EXPECT_EQ(vw->SHowSubWinAtLeast(c.n), c.windows) << c.n;
        if (c.windows) {
            EXPECT_EQ(vw->GetCurrentSubWinCount(), c.windows) << c.n;
        }
    }

    QString text;
    vw->Layout().Serialize(text);
    const QByteArray expected = text.toUtf8();
    // One byte more than the text for its terminator, filled with 'x' so that a write by the
    // refused call below can be seen.
    std::vector<char> buffer(size_t(expected.size()) + 1, 'x');
    // The size passed must include the terminating zero. The bare text length is one byte short,
    // so the call returns 0 and leaves the first byte as it was; one more byte makes it succeed.
    EXPECT_EQ(vw->GetLayout(buffer.data(), expected.size()), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(vw->GetLayout(buffer.data(), expected.size() + 1), 1);
    EXPECT_STREQ(buffer.data(), expected.constData());
}

TEST_F(VideoWindowTest, DraggedCellExchangesAndFramesFollowTheId)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_4, nullptr);
    vw->EableSubWinExchange(1);
    // The play window belongs to the cell with ID 0 and travels with it, so this pointer stays
    // right after the exchange although index 0 then holds another cell.
    CSFQTVideoWindowPlayWnd* play0 = vw->CellAt(0)->PlayWnd();

    // Both screen points are taken before the drag. Once the cell starts to move, mapping the play
    // window's centre would give a different place on the screen.
    const QPoint pressGlobal = play0->mapToGlobal(play0->rect().center());
    const QPoint targetGlobal = vw->mapToGlobal(CentreOf(vw, 1));
    Send(play0, QEvent::MouseButtonPress, play0->rect().center(), Qt::LeftButton, Qt::LeftButton);
    Send(play0, QEvent::MouseMove, play0->mapFromGlobal(targetGlobal), Qt::NoButton, Qt::LeftButton);
    // The held cell moves by exactly the distance the pointer has travelled, so its centre is the
    // old centre plus that difference, which need not be the exact centre of the target.
    EXPECT_EQ(vw->CellById(0)->geometry().center(), CentreOf(vw, 0) + (targetGlobal - pressGlobal));
    // The target is mapped again because the play window moved with the drag: the same screen
    // point now has other local coordinates than it had for the move.
    Send(play0, QEvent::MouseButtonRelease, play0->mapFromGlobal(targetGlobal), Qt::LeftButton, Qt::NoButton);

    ASSERT_EQ(m_sink.Count("exchanged"), 1);
    // Exchange events carry the two indexes, from and to. The press was reported earlier with
    // index 0 and ID 0, the place the cell held before the exchange.
    EXPECT_EQ(m_sink.Last("exchanged"), (RecordingSink::Args{0, 1}));
    EXPECT_EQ(m_sink.Last("down"), (RecordingSink::Args{0, 0}));
    EXPECT_EQ(m_sink.Count("up"), 1);
    // An exchange swaps the two cells' indexes and leaves their IDs alone: index 0 now holds ID 1
    // and ID 0 sits at index 1. The geometry checks confirm that both cells also took each other's
    // rectangles.
    EXPECT_EQ(vw->GetSubWinIDByIndex(0), 1);
    EXPECT_EQ(vw->GetSubWinIndexByID(0), 1);
    EXPECT_EQ(vw->CellById(0)->geometry(), PlayWindowGeometry::CellGeometry(vw->Layout().CellRect(1)));
    EXPECT_EQ(vw->CellById(1)->geometry(), PlayWindowGeometry::CellGeometry(vw->Layout().CellRect(0)));

    // ID 0 gets an RGB32 frame, ID 1 an I420 frame: each shows where its
    // cell now sits.
    vw->SetSubWinVideoByID(0, 1);
    vw->SetSubWinVideoByID(1, 1);
    const QRgb red = qRgb(200, 20, 30);
    std::vector<uint32_t> rgb = videotest::SolidRgb32(64, 48, red);
    EXPECT_EQ(vw->RenderSubWin(0, RENDER_DATA_RGB32, reinterpret_cast<unsigned char*>(rgb.data()), 64, 48,
                               nullptr, 0, 0, 0),
              1);
    std::vector<uint8_t> i420 = videotest::SolidI420(64, 48, 145, 54, 34);
    EXPECT_EQ(vw->RenderOffScreenSurface(1, i420.data(), 64, 48, -1, -1), 1);
    // The shown window takes the renderer's path; the cell keeps no RGB buffer.
    EXPECT_EQ(vw->CellById(1)->PlayWnd()->Mode(), CSFQTVideoWindowPlayWnd::RenderSurface);
    EXPECT_EQ(vw->CellById(1)->RgbBuffer().Data(), nullptr);

    // Grabbing the whole window checks position as well as colour: red must appear at index 1 and
    // the I420 colour at index 0, the reverse of where those IDs started.
    const QImage shot = vw->grab().toImage();
    EXPECT_TRUE(videotest::Near(shot.pixel(CentreOf(vw, 1)), red));
    EXPECT_TRUE(videotest::Near(shot.pixel(CentreOf(vw, 0)), YuvTables::Pixel(145, 54, 34)))
        << std::hex << shot.pixel(CentreOf(vw, 0));
    // The other two cells have no video and show their background.
    EXPECT_FALSE(videotest::Near(shot.pixel(CentreOf(vw, 2)), red));
    // ID 7 is hidden in a four-cell layout but exists, and this call accepts an empty RGB frame
    // for it. ID 99 lies beyond the 64 cells and is refused. RenderOffScreenSurface differs: it
    // returns 0 for a null frame.
    EXPECT_EQ(vw->RenderSubWin(7, RENDER_DATA_RGB32, nullptr, 0, 0, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(vw->RenderSubWin(99, RENDER_DATA_RGB32, nullptr, 0, 0, nullptr, 0, 0, 0), 0);
}

// Covers the exchange made by the timer while the button is still down, as opposed to the one made
// on release.
TEST_F(VideoWindowTest, ExchangePollSwapsWhileTheCellIsHeld)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_9, nullptr);
    vw->EableSubWinExchange(1);
    CSFQTVideoWindowPlayWnd* play = vw->CellAt(4)->PlayWnd();
    const QPoint targetGlobal = vw->mapToGlobal(CentreOf(vw, 5));
    Send(play, QEvent::MouseButtonPress, play->rect().center(), Qt::LeftButton, Qt::LeftButton);
    Send(play, QEvent::MouseMove, play->mapFromGlobal(targetGlobal), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(vw->PressedIndex(), 4);
    // Calling the poll directly spares the test a wait on the clock. It exchanges at once and the
    // pressed index follows the held cell from 4 to 5, so the later release finds that cell
    // already at its new place.
    vw->OnTimeOutExchangeSubwin();  // the poll 100 ms after the last move
    EXPECT_EQ(m_sink.Last("exchanged"), (RecordingSink::Args{4, 5}));
    EXPECT_EQ(vw->PressedIndex(), 5);
    // The displaced cell moves into the freed rectangle right away. The held cell's final geometry
    // is checked after the release.
    EXPECT_EQ(vw->CellById(5)->geometry(), PlayWindowGeometry::CellGeometry(vw->Layout().CellRect(4)));
    Send(play, QEvent::MouseButtonRelease, play->mapFromGlobal(targetGlobal), Qt::LeftButton, Qt::NoButton);
    // The count is still 1: the release must not exchange the two cells a second time, which would
    // put them back.
    EXPECT_EQ(m_sink.Count("exchanged"), 1);
    EXPECT_EQ(vw->GetSubWinIDByIndex(5), 4);
    EXPECT_EQ(vw->GetSubWinIDByIndex(4), 5);
    EXPECT_EQ(vw->CellById(4)->geometry(), PlayWindowGeometry::CellGeometry(vw->Layout().CellRect(5)));
    EXPECT_EQ(vw->PressedIndex(), -1);
}

TEST_F(VideoWindowTest, FailedRendererFallsBackToQtPaintingWithoutNewBuffers)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_4, nullptr);
    vw->SetSubWinVideoByID(2, 1);
    // A display that takes no YUV surface makes every renderer frame fail.
    auto display = CSoftDisplay::Default();
    const uint32_t formats = display->AcceptedFormats();
    display->SetAcceptedFormats(0);
    // Restoring in a destructor also covers the early return of a failed ASSERT, which would
    // otherwise leave later tests with a display that accepts nothing.
    struct Restore {
        std::shared_ptr<CSoftDisplay> d;
        uint32_t f;
        ~Restore() { d->SetAcceptedFormats(f); }
    } restore{display, formats};
    CSFQTVideoWindowSubWnd* cell = vw->CellById(2);
    std::vector<uint8_t> i420 = videotest::SolidI420(96, 64, 81, 90, 240);

    ASSERT_EQ(vw->RenderOffScreenSurface(2, i420.data(), 96, 64, -1, -1), 1);
    // These addresses identify the memory in use: if they are unchanged after more frames, nothing
    // was reallocated. constBits is used because, unlike bits, it never detaches the image and so
    // cannot itself cause a copy.
    const uint8_t* buffer = cell->RgbBuffer().Data();
    const uchar* picture = cell->PlayWnd()->Picture().constBits();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(cell->PlayWnd()->Mode(), CSFQTVideoWindowPlayWnd::RenderQt);
    // Tolerance 0, because the picture must hold exactly the value the conversion tables give. The
    // grabbed widget further down is compared with the usual tolerance of 3.
    EXPECT_TRUE(videotest::Near(cell->PlayWnd()->Picture().pixel(10, 10), YuvTables::Pixel(81, 90, 240), 0));

    // Steady frames reuse the cell's buffer and the play window's picture.
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(vw->RenderOffScreenSurface(2, i420.data(), 96, 64, -1, -1), 1);
    EXPECT_EQ(cell->RgbBuffer().Data(), buffer);
    EXPECT_EQ(cell->PlayWnd()->Picture().constBits(), picture);

    const QImage shot = cell->PlayWnd()->grab().toImage();
    EXPECT_TRUE(videotest::Near(shot.pixel(shot.rect().center()), YuvTables::Pixel(81, 90, 240)));

    // Clearing the video flag frees the buffer; bad frames are dropped.
    vw->SetSubWinVideoByID(2, 0);
    EXPECT_EQ(cell->RgbBuffer().Data(), nullptr);
    // A null frame, a zero width and an ID one past the last cell each return 0.
    EXPECT_EQ(vw->RenderOffScreenSurface(2, nullptr, 96, 64, -1, -1), 0);
    EXPECT_EQ(vw->RenderOffScreenSurface(2, i420.data(), 0, 64, -1, -1), 0);
    EXPECT_EQ(vw->RenderOffScreenSurface(64, i420.data(), 96, 64, -1, -1), 0);
}

TEST_F(VideoWindowTest, ShownWindowRendererPathMakesNoSurfacePerFrame)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_1, nullptr);
    vw->SetSubWinVideoByID(0, 1);
    std::vector<uint8_t> i420 = videotest::SolidI420(128, 96, 145, 54, 34);
    ASSERT_EQ(vw->RenderOffScreenSurface(0, i420.data(), 128, 96, -1, -1), 1);
    auto display = vw->CellById(0)->PlayWnd()->Renderer().Display();
    ASSERT_NE(display, nullptr);
    // The first frame may create surfaces, so the count is read after it. Five more frames of the
    // same size must add none.
    const int made = display->SurfacesCreated();
    for (int n = 0; n < 5; ++n)
        ASSERT_EQ(vw->RenderOffScreenSurface(0, i420.data(), 128, 96, -1, -1), 1);
    EXPECT_EQ(display->SurfacesCreated(), made);
}

// A frame with an overlay port: the port's intelligent-video overlays are
// painted into the picture before the play window shows it.
TEST_F(VideoWindowTest, FrameOfAWindowWithAnOverlayPortShowsTheOverlays)
{
    ASSERT_TRUE(Brisel::Init());
    ASSERT_TRUE(Brisel::OpenPort(9));
    const Brisel::TypedRectRecord quarter{0, 0, 4095, 4095, 0xFF0000, 1};  // top-left quarter, red
    // The frame rendered below passes the same 9 and 5 as its last two arguments, which ties it to
    // this overlay.
    ASSERT_TRUE(Brisel::InputTypedData(9, Brisel::TypedRects, &quarter, sizeof quarter, 5));

    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_1, nullptr);
    vw->SetSubWinVideoByID(0, 1);
    CSFQTVideoWindowPlayWnd* play = vw->CellById(0)->PlayWnd();
    const std::vector<uint8_t> grey = videotest::SolidI420(128, 96, 128, 128, 128);
    // Asks for red to lead both other channels by more than 40 instead of for pure red, so an
    // overlay that lets some of the picture through still passes. Plain grey has equal channels
    // and fails.
    auto reddish = [](QRgb c) { return qRed(c) > qGreen(c) + 40 && qRed(c) > qBlue(c) + 40; };

    ASSERT_EQ(vw->RenderOffScreenSurface(0, const_cast<uint8_t*>(grey.data()), 128, 96, 9, 5), 1);
    QApplication::processEvents();
    const QImage back = play->Renderer().BackSurfaceCopy();
    ASSERT_FALSE(back.isNull());
    // One eighth in from the top-left corner lies inside the marked quarter, and seven eighths
    // lies well outside it, so both tests stay clear of the overlay's edge at any surface size.
    EXPECT_TRUE(reddish(back.pixel(back.width() / 8, back.height() / 8)));
    EXPECT_FALSE(reddish(back.pixel(back.width() * 7 / 8, back.height() * 7 / 8)));
    const QImage shown = play->grab().toImage();
    EXPECT_TRUE(reddish(shown.pixel(shown.width() / 8, shown.height() / 8)));

    // Without a port the same frame shows no overlay.
    ASSERT_EQ(vw->RenderOffScreenSurface(0, const_cast<uint8_t*>(grey.data()), 128, 96, -1, 5), 1);
    // The same grey buffer is used for both frames, so this also shows that the overlay was not
    // painted into the caller's picture: red would still be there otherwise.
    const QImage plain = play->Renderer().BackSurfaceCopy();
    EXPECT_FALSE(reddish(plain.pixel(plain.width() / 8, plain.height() / 8)));
    // The port is opened independently of the window, so destroying the window is not relied on to
    // close it.
    Brisel::ClosePort(9);
}

// Repeats the drag of the exchange test without enabling exchange. Press and release are still
// reported once each, one cancel notification arrives, and the cell ends in its own rectangle
// under its old index.
TEST_F(VideoWindowTest, ExchangeOffStillReportsPressAndRelease)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_4, nullptr);
    CSFQTVideoWindowPlayWnd* play0 = vw->CellAt(0)->PlayWnd();
    const QPoint target = play0->mapFromGlobal(vw->mapToGlobal(CentreOf(vw, 1)));
    Send(play0, QEvent::MouseButtonPress, play0->rect().center(), Qt::LeftButton, Qt::LeftButton);
    Send(play0, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    Send(play0, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m_sink.Count("exchanged"), 0);
    EXPECT_EQ(m_sink.Count("down"), 1);
    EXPECT_EQ(m_sink.Count("up"), 1);
    EXPECT_EQ(m_sink.Count("cancel"), 1);
    EXPECT_EQ(vw->GetSubWinIDByIndex(0), 0);
    EXPECT_EQ(vw->CellById(0)->geometry(), PlayWindowGeometry::CellGeometry(vw->Layout().CellRect(0)));
}

TEST_F(VideoWindowTest, DoubleClickEnlargesAndRestoresACell)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_9, nullptr);
    CSFQTVideoWindowSubWnd* cell = vw->CellAt(4);
    const QRect home = cell->geometry();
    // The double-click event is sent alone, without the press and release that come before it from
    // a real mouse.
    Send(cell->PlayWnd(), QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
    // The last argument is 1 when the cell is enlarged and 0 when it returns to normal.
    EXPECT_EQ(m_sink.Last("occupy"), (RecordingSink::Args{4, 4, 1}));
    // An enlarged cell covers the full window, without the one-pixel margin it has inside a
    // layout.
    EXPECT_EQ(cell->geometry(), vw->rect());
    for (int index = 0; index < 9; ++index)
        EXPECT_EQ(vw->CellAt(index)->isVisible(), index == 4) << index;
    Send(cell->PlayWnd(), QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(m_sink.Last("occupy"), (RecordingSink::Args{4, 4, 0}));
    EXPECT_EQ(cell->geometry(), home);
    for (int index = 0; index < 9; ++index)
        EXPECT_TRUE(vw->CellAt(index)->isVisible()) << index;
    // A new layout returns an occupying cell to normal.
    Send(cell->PlayWnd(), QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
    // The enlarged cell is at index 4 and the new layout shows 0 to 3, so its state must be
    // cleared although it is no longer visible.
    vw->SetDefaultLayout(LAYOUT_4, nullptr);
    EXPECT_EQ(vw->Occupied(), 0);
    EXPECT_EQ(cell->Occupying(), 0);
}

// The floating buttons: the play window draws none of them, even with skin
// pictures and the mouse over them, and their strip answers a release.
TEST_F(VideoWindowTest, FloatingButtonsAreNotDrawnAndTheirStripAnswers)
{
    const QString skin = videotest::TempDir(QStringLiteral("videowindow-skin"));
    // White pictures stand out against the dark frame used later, so a button that was drawn would
    // push the pixel under it far above the limit of 128.
    QImage close(16, 16, QImage::Format_RGB32);
    close.fill(Qt::white);
    for (const char* name : {"close.png", "close_h.png", "snap.png", "snap_h.png"})
        ASSERT_TRUE(close.save(skin + QLatin1Char('/') + QLatin1String(name)));
    SFSetSkinDir((skin + QLatin1Char('/')).toStdWString().c_str());
    ImageVideoWindowStyle style;
    style.strCloseNormal = L"close.png";
    style.strCloseHover = L"close_h.png";
    style.strSnapNormal = L"snap.png";
    style.strSnapHover = L"snap_h.png";
    style.strButtonSize = L"16,16";
    style.strFocusFrame = L"00a335";
    style.strWindowBackground = L"313131";
    CSFQTVideoWindow* vw = Make(0, &style);
    EXPECT_EQ(vw->ButtonSize(), QSize(16, 16));
    // Skin colours are hexadecimal in red, green, blue order: 00a335 gives 0, 163, 53, and 313131
    // gives 49 in each channel.
    EXPECT_EQ(vw->ColourOf(CSFQTVideoWindow::FocusFrame), QColor(0, 163, 53));
    EXPECT_EQ(vw->ColourOf(CSFQTVideoWindow::WindowBackground), QColor(49, 49, 49));

    CSFQTVideoWindowPlayWnd* play = vw->CellAt(0)->PlayWnd();
    // The centre of button n, counted from 1 at the right edge. Each button takes 16 pixels plus a
    // gap of 1, so in a play window 398 wide button 1 is centred at x = 389 and button 2 at 372.
    auto button = [play](int n) { return QPoint(play->width() - 1 - (n - 1) * 17 - 8, 9); };
    // Without video nothing answers.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(play, &enter);
    Click(play, button(1));
    EXPECT_EQ(m_sink.Count("close"), 0);

    vw->SetSubWinVideoByID(0, 1);
    const std::vector<uint8_t> dark = videotest::SolidI420(64, 48, 40, 128, 128);
    ASSERT_EQ(vw->RenderOffScreenSurface(0, const_cast<uint8_t*>(dark.data()), 64, 48, -1, -1), 1);
    for (int n : {1, 2}) {
        // A move with no button held is a hover, the state in which the hover pictures would be
        // used.
        Send(play, QEvent::MouseMove, button(n), Qt::NoButton, Qt::NoButton);
        // ButtonAt takes screen coordinates. Asserting the hit first proves that the pixel checked
        // next really belongs to the button's strip.
        ASSERT_EQ(play->ButtonAt(play->mapToGlobal(button(n))), n);
        const QImage shown = play->grab().toImage();
        EXPECT_LT(qGray(shown.pixel(button(n))), 128) << "button " << n << " drawn";
    }
    Click(play, button(1));
    EXPECT_EQ(m_sink.Last("close"), (RecordingSink::Args{0, 0}));
    Click(play, button(2));
    EXPECT_EQ(m_sink.Last("snap"), (RecordingSink::Args{0, 0}));
    Click(play, button(3));
    EXPECT_EQ(m_sink.Last("record"), (RecordingSink::Args{0, 0, 1}));
    Click(play, button(4));
    EXPECT_EQ(m_sink.Count("property"), 1);
    // Controls off: nothing answers.
    vw->SetSubWinCtrlsVisible(0);
    Click(play, button(1));
    // The single close event is the one from the earlier click, so the click with the controls
    // hidden added nothing.
    EXPECT_EQ(m_sink.Count("close"), 1);
    // The skin folder is set through a free function, not on this window, so it is cleared for the
    // tests that follow.
    SFSetSkinDir(L"");
}

TEST_F(VideoWindowTest, WheelOverACellWithVideoAsksForZoom)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_4, nullptr);
    CSFQTVideoWindowPlayWnd* play = vw->CellAt(3)->PlayWnd();
    // Only spontaneous wheel events travel up to the parent, so the cell and
    // the window each get theirs.
    const auto wheel = [vw, play](int delta) {
        // Sends one event to the cell and one to the window at the same spot. The cell's geometry
        // is in window coordinates, so its centre there matches the centre of the cell's own
        // rectangle.
        QWidget* cell = play->parentWidget();
        const QPoint p = cell->rect().center();
        QWheelEvent event(QPointF(p), QPointF(cell->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(cell, &event);
        const QPoint w = cell->geometry().center();
        QWheelEvent toWindow(QPointF(w), QPointF(vw->mapToGlobal(w)), QPoint(), QPoint(0, delta), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vw, &toWindow);
    };
    wheel(120);
    // Without video the turn is reported as a wheel event, but no zoom is asked for.
    EXPECT_EQ(m_sink.Last("wheel"), (RecordingSink::Args{3, 3, 120}));
    EXPECT_EQ(m_sink.Count("zoom"), 0);
    vw->SetSubWinVideoByIndex(3, 1);
    wheel(-120);
    // The cell now has video, so a zoom request follows. Its last argument is 0 for a negative
    // delta. One cancel notification is expected over both turns.
    EXPECT_EQ(m_sink.Last("zoom"), (RecordingSink::Args{3, 3, 0}));
    EXPECT_EQ(m_sink.Count("cancel"), 1);
}

TEST_F(VideoWindowTest, ProportionWithAZeroSideFillsTheTarget)
{
    CSFQTVideoWindow* vw = Make();
    CSFQTVideoWindowPlayWnd* play = vw->CellById(0)->PlayWnd();
    vw->SetSubWinProportion(0, 9, 0);
    EXPECT_EQ(play->geometry(), play->TargetRect());
    // Set to -1 so that the check fails if GetSubWinSize leaves its outputs unwritten.
    int w = -1, h = -1;
    vw->GetSubWinSize(0, w, h);
    EXPECT_EQ(QSize(w, h), play->TargetRect().size());
    // An ID of -1 addresses the cells in general, so hidden cell 5 takes the proportion too. It is
    // stored in lowest terms: 1280 and 720 divided by 80 give 16 and 9.
    vw->SetSubWinProportion(1280, 720, -1);
    EXPECT_EQ(vw->CellById(5)->PlayWnd()->GetProportion(), QSize(16, 9));
    // ID 64 is one past the last cell; the outputs are set to zero instead of keeping the previous
    // size.
    vw->GetSubWinSize(64, w, h);
    EXPECT_EQ(QSize(w, h), QSize(0, 0));
}

TEST_F(VideoWindowTest, SplitSelectionsFollowTheMouseInFramePixels)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetSubWinVideoByID(0, 1);
    std::vector<uint32_t> rgb = videotest::SolidRgb32(640, 480, qRgb(10, 10, 10));
    vw->RenderSubWin(0, RENDER_DATA_RGB32, reinterpret_cast<unsigned char*>(rgb.data()), 640, 480, nullptr, 0, 0, 0);
    vw->SetInnerSplitMode(INNER_SPLIT_1P3, 0);
    CSFQTVideoWindowPlayWnd* play = vw->CellById(0)->PlayWnd();
    // Copied by value, so it still holds the old width when the rectangle is compared after the
    // wheel turn.
    const SplitRect before = play->Split().GroupFor(1).small[0];
    // The middle of the small rectangle in play window coordinates, used for both the wheel and
    // the press so that they hit the same selection.
    const QPoint inside((before.left + before.right) / 2, (before.top + before.bottom) / 2);

    QWheelEvent wheel(QPointF(inside), QPointF(play->mapToGlobal(inside)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(play, &wheel);
    ASSERT_EQ(m_sink.Count("split"), 1);
    EXPECT_GT(play->Split().GroupFor(1).small[0].Width(), before.Width());

    Send(play, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    Send(play, QEvent::MouseMove, inside + QPoint(7, 3), Qt::NoButton, Qt::LeftButton);
    Send(play, QEvent::MouseButtonRelease, inside + QPoint(7, 3), Qt::LeftButton, Qt::NoButton);
    // Press, move and release together add one report, bringing the total to two.
    ASSERT_EQ(m_sink.Count("split"), 2);
    CSFRect rects[5];
    vw->GetInnerSplitRect(0, rects);
    const RecordingSink::Args last = m_sink.Last("split");
    // The reported rectangle must equal the one the getter returns, so a listener and a caller
    // that polls see the same selection. The fourth entry is unused in this split and its right
    // side reads zero.
    EXPECT_EQ((RecordingSink::Args{0, rects[0].left, rects[0].top, rects[0].right, rects[0].bottom}), last);
    EXPECT_EQ(rects[3].right, 0);

    // A play window without room for a split: nothing moves, nothing is reported.
    vw->SetSubWinVideoByID(9, 1);
    vw->SetInnerSplitMode(INNER_SPLIT_1P5, 9);
    QWheelEvent small(QPointF(0, 0), QPointF(0, 0), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(vw->CellById(9)->PlayWnd(), &small);
    // Cell 9 is hidden in the one-cell layout, so the count stays at two.
    EXPECT_EQ(m_sink.Count("split"), 2);
}

// A cell first shown by a later layout (made at 1 x 1, sized 0 x 0 while
// hidden) lays its split out at its own size: its views show parts of the
// frame, not the whole frame each.
TEST_F(VideoWindowTest, ACellShownByALaterLayoutSplitsIntoPartsOfTheFrame)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetDefaultLayout(LAYOUT_4, nullptr);
    QApplication::processEvents();
    const int id = vw->GetSubWinIDByIndex(1);
    ASSERT_TRUE(vw->CellById(id)->PlayWnd()->isVisible());
    vw->SetSubWinVideoByID(id, 1);
    std::vector<uint32_t> rgb = videotest::SolidRgb32(640, 480, qRgb(10, 10, 10));
    vw->RenderSubWin(id, RENDER_DATA_RGB32, reinterpret_cast<unsigned char*>(rgb.data()), 640, 480, nullptr, 0, 0, 0);
    vw->SetInnerSplitMode(INNER_SPLIT_1P3, static_cast<unsigned>(id));
    CSFRect rects[5];
    vw->GetInnerSplitRect(id, rects);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(rects[i].IsRectEmpty());
        // The limits are 480 by 360. A view that wrongly covered the whole frame would measure 640
        // by 480 and fail, while the empty check above rejects views with no area.
        EXPECT_LT(rects[i].right - rects[i].left, 640 * 3 / 4);
        EXPECT_LT(rects[i].bottom - rects[i].top, 480 * 3 / 4);
    }
}

TEST_F(VideoWindowTest, FisheyeDragsReportOnlyFromARegion)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetSubWinVideoByID(0, 1);
    vw->SetSubWinFishEyeMode(0, 2);
    // The region covers 320 x 240 of a 640 x 480 source, its top-left quarter when the unset sides
    // are zero. Points near the play window's bottom-right corner are therefore outside it and
    // (10, 10) is inside.
    FISHEYE_VIDEO_REGION set;
    set.sourceWidth = 640;
    set.sourceHeight = 480;
    set.localTest = 1;
    FISHEYE_REGION region;
    region.right = 320;
    region.bottom = 240;
    set.regions.push_back(region);
    ASSERT_EQ(vw->SetFeRegionLocal(0, &set), 1);
    // A null set is refused; the regions given just before stay in force, as the check on Scaled
    // shows.
    EXPECT_EQ(vw->SetFeRegionLocal(0, nullptr), 0);
    CSFQTVideoWindowPlayWnd* play = vw->CellById(0)->PlayWnd();
    ASSERT_NE(play->Regions().Scaled(), nullptr);

    const QPoint outside(play->width() - 5, play->height() - 5);
    Send(play, QEvent::MouseButtonPress, outside, Qt::LeftButton, Qt::LeftButton);
    Send(play, QEvent::MouseMove, outside - QPoint(20, 20), Qt::NoButton, Qt::LeftButton);
    Send(play, QEvent::MouseButtonRelease, outside - QPoint(20, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m_sink.Count("eptz"), 0);

    const QPoint inRegion(10, 10);
    Send(play, QEvent::MouseButtonPress, inRegion, Qt::LeftButton, Qt::LeftButton);
    Send(play, QEvent::MouseMove, inRegion + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    Send(play, QEvent::MouseButtonRelease, inRegion + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    // Two reports come from the three mouse events of the drag. The last carries ID 0, region 0
    // and no wheel movement.
    EXPECT_EQ(m_sink.Count("eptz"), 2);
    EXPECT_EQ(m_sink.Last("eptz"), (RecordingSink::Args{0, 0, 0}));
    play->grab();  // draws the region's frame
    vw->RemoveFeRegionLocal(0);
    EXPECT_EQ(play->Regions().Scaled(), nullptr);
}

TEST_F(VideoWindowTest, SelectionZoomAndRightClickReset)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetFrameZoomMode(1);
    vw->SetSubWinVideoByID(0, 1);
    std::vector<uint32_t> rgb = videotest::SolidRgb32(640, 480, qRgb(90, 90, 90));
    vw->RenderSubWin(0, RENDER_DATA_RGB32, reinterpret_cast<unsigned char*>(rgb.data()), 640, 480, nullptr, 0, 0, 0);
    CSFQTVideoWindowPlayWnd* play = vw->CellById(0)->PlayWnd();
    ASSERT_EQ(play->SourceRect(), QRect(0, 0, 640, 480));

    // A selection of 9 px or less does nothing.
    Send(play, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
    // This selection is 8 wide and 40 tall: one side that is too small is enough to reject it.
    Send(play, QEvent::MouseMove, QPoint(28, 60), Qt::NoButton, Qt::LeftButton);
    Send(play, QEvent::MouseButtonRelease, QPoint(28, 60), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(vw->IsZooming(), 0);

    Send(play, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
    Send(play, QEvent::MouseMove, QPoint(140, 110), Qt::NoButton, Qt::LeftButton);
    // The selection exists while the button is down. The release turns it into a narrower source
    // rectangle and clears it.
    EXPECT_TRUE(play->Selection().isValid());
    Send(play, QEvent::MouseButtonRelease, QPoint(140, 110), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(vw->IsZooming(), 1);
    EXPECT_LT(play->SourceRect().width(), 640);
    EXPECT_FALSE(play->Selection().isValid());

    // A frame of the same size keeps the zoom; a right click leaves it.
    vw->RenderSubWin(0, RENDER_DATA_RGB32, reinterpret_cast<unsigned char*>(rgb.data()), 640, 480, nullptr, 0, 0, 0);
    EXPECT_LT(play->SourceRect().width(), 640);
    Send(play, QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
    Send(play, QEvent::MouseButtonRelease, QPoint(50, 50), Qt::RightButton, Qt::NoButton);
    // The right click restores the full frame as the source and ends zooming, and is still
    // reported to the sink with index and ID.
    EXPECT_EQ(play->SourceRect(), QRect(0, 0, 640, 480));
    EXPECT_EQ(vw->IsZooming(), 0);
    EXPECT_EQ(m_sink.Last("right"), (RecordingSink::Args{0, 0}));
}

TEST_F(VideoWindowTest, CellPaintsFocusFrameAndBackground)
{
    ImageVideoWindowStyle style;
    style.strCellBackground = L"203040";
    style.strFocusFrame = L"00ff00";
    CSFQTVideoWindow* vw = Make(0, &style);
    vw->SetDefaultLayout(LAYOUT_4, nullptr);
    CSFQTVideoWindowSubWnd* focused = vw->CellAt(0);
    CSFQTVideoWindowSubWnd* other = vw->CellAt(1);
    ASSERT_EQ(vw->Focused(), focused);
    const QImage a = focused->grab().toImage();
    // Column 1 lies on the focus frame and column 3 past it, on the cell background. Row 20 keeps
    // both samples away from the frame's horizontal sides.
    EXPECT_EQ(QColor(a.pixel(1, 20)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(a.pixel(3, 20)), QColor(0x20, 0x30, 0x40));
    vw->SetSubWinVideoByID(1, 1);
    const QImage b = other->grab().toImage();
    // A cell marked as having video but with no frame yet is black at its edge, not the configured
    // background colour.
    EXPECT_EQ(QColor(b.pixel(1, 20)), QColor(Qt::black));

    EXPECT_EQ(vw->SetFocusSubWin(0), 0);  // already the focused cell
    EXPECT_EQ(vw->SetFocusSubWin(40), 0); // not shown
    // Sent directly, so the result does not depend on the platform giving this window the focus.
    // The event lists the new index first, then the old one.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(other, &in);
    EXPECT_EQ(m_sink.Last("focus"), (RecordingSink::Args{1, 0}));
    EXPECT_EQ(vw->GetCurrentSubWinIndex(), 1);
}

TEST_F(VideoWindowTest, FisheyeFramesTakeEitherPath)
{
    CSFQTVideoWindow* vw = Make();
    vw->SetSubWinVideoByID(0, 1);
    CSFQTVideoWindowSubWnd* cell = vw->CellById(0);
    std::vector<uint8_t> main = videotest::SolidI420(320, 240, 145, 54, 34);
    std::vector<uint8_t> inset = videotest::SolidI420(160, 160, 81, 90, 240);
    RENDER_VIDEOINFO first{main.data(), 320, 240, 1};
    RENDER_VIDEOINFO second{inset.data(), 160, 160, 0};

    // No surface can be made: the frames are converted and painted by Qt.
    auto display = CSoftDisplay::Default();
    const uint32_t formats = display->AcceptedFormats();
    display->SetAcceptedFormats(0);
    EXPECT_EQ(vw->RenderOffScreenSurfaceFE(0, &first, -1, -1, &second), 1);
    // Restored before the second render below, which needs a working renderer. The checks in
    // between read state the failed render left behind.
    display->SetAcceptedFormats(formats);
    EXPECT_EQ(cell->PlayWnd()->Mode(), CSFQTVideoWindowPlayWnd::RenderQt);
    // The second frame is converted into its own buffer, separate from the one used for the main
    // picture.
    ASSERT_NE(cell->RgbBuffer2().Data(), nullptr);
    EXPECT_EQ(cell->PlayWnd()->InsetRect(), PlayWindowGeometry::InsetRect(cell->PlayWnd()->size(), 1));
    // The mouse is not over the inset: no inset picture is kept.
    EXPECT_TRUE(cell->PlayWnd()->InsetPicture().isNull());

    EXPECT_EQ(vw->RenderOffScreenSurfaceFE(0, &first, -1, -1, &second), 1);
    EXPECT_EQ(cell->PlayWnd()->Mode(), CSFQTVideoWindowPlayWnd::RenderSurface);
    // Once the renderer works again, both buffers from the Qt path must be released, not kept
    // beside the surfaces.
    EXPECT_EQ(cell->RgbBuffer().Data(), nullptr);
    EXPECT_EQ(cell->RgbBuffer2().Data(), nullptr);
    RENDER_VIDEOINFO empty;
    EXPECT_EQ(vw->RenderOffScreenSurfaceFE(0, &empty, -1, -1, nullptr), 0);
    EXPECT_EQ(vw->RenderOffScreenSurfaceFE(0, nullptr, -1, -1, nullptr), 0);
}

TEST_F(VideoWindowTest, EditorModeHasNoCells)
{
    CSFQTVideoWindow* vw = Make(1);
    EXPECT_EQ(vw->CellCount(), 0);
    // Lookups of an ID or index answer -1 without cells, while calls that act on a cell or ask for
    // its state answer 0.
    EXPECT_EQ(vw->GetSubWinIDByIndex(0), -1);
    EXPECT_EQ(vw->GetSubWinIndexByID(0), -1);
    EXPECT_EQ(vw->GetCurrentSubWinIndex(), -1);
    EXPECT_EQ(vw->GetCurrentSubWinID(), -1);
    EXPECT_EQ(vw->IsPlayVideo(0), 0);
    EXPECT_EQ(vw->SHowSubWinAtLeast(4), 0);
    EXPECT_EQ(vw->RenderOffScreenSurface(0, nullptr, 0, 0, 0, 0), 0);
    // Hovering a bar and clicking it toggles it and reports the new layout.
    ASSERT_EQ(vw->SetRows(2), 1);
    EXPECT_EQ(vw->Layout().Count(), 2);
    // Two rows are divided by one horizontal bar, and this is its centre.
    const QPoint onBar = vw->Layout().BarRect(CQTVideoWindowLayout::HorizontalKey(0, 0)).center();
    Send(vw, QEvent::MouseMove, onBar, Qt::NoButton, Qt::NoButton);
    Click(vw, onBar);
    // Toggling the bar merges the two rows, so the count falls from 2 to 1.
    EXPECT_EQ(vw->Layout().Count(), 1);
    EXPECT_GE(m_sink.Count("layout"), 2);
}

}  // namespace
