// A picture for a person to look at: four generated recordings (two .dav,
// one MP4, one AVI) playing side by side in a real video window through the
// play UI logic, the play logic, the play manager and the playback layer.
// Saved into $ORVANE_ARTIFACTS as playwin_four_recordings.png.
#include "uilogictestenv.h"

#include "pmtestenv.h"

#include "mediagen.h"
#include "video/sfvideofactory.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

using namespace uitest;

namespace {

class PicturesTest : public UiLogicFixture {
protected:
    // Widgets are painted by Qt's raster engine; without the GL integration
    // Mesa's GLX is not loaded (it keeps a block LeakSanitizer reports).
    std::unique_ptr<QGuiApplication> MakeApp() override
    {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        return UiLogicFixture::MakeApp();
    }
};

// Spread of grey values over a rectangle of the picture: a cell that shows
// video has many; an empty cell has one.
int GreySpread(const QImage& image, const QRect& area)
{
    int lo = 255, hi = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            const int g = qGray(image.pixel(x, y));
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    }
    return hi - lo;
}

TEST_F(PicturesTest, FourRecordingsSideBySide)
{
    const std::string dir = pmtest::TempDir() + "/four";
    QDir().mkpath(QString::fromStdString(dir));
    const std::string front = dir + "/front.dav", rear = dir + "/rear.dav", cabin = dir + "/cabin.mp4",
                      side = dir + "/side.avi";
    const std::string bars = dir + "/bars.mp4", src = dir + "/src.mp4";
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(352, 288, 25, 6), src)));
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(src, front)));
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
        "-f lavfi -i smptehdbars=size=352x288:rate=25:duration=6 -c:v libx264 -g 25 -pix_fmt yuv420p", bars)));
    ASSERT_TRUE(mediagen::Run(mediagen::Davwrite(bars, rear, "--channel 1")));
    ASSERT_TRUE(mediagen::Run(mediagen::Ffmpeg(
        "-f lavfi -i mandelbrot=size=352x288:rate=25 -t 6 -c:v libx264 -g 25 -pix_fmt yuv420p", cabin)));
    ASSERT_TRUE(mediagen::Run(
        mediagen::Ffmpeg("-f lavfi -i testsrc=size=352x288:rate=25:duration=6 -c:v mpeg4 -q:v 3", side)));

    QWidget top;
    top.resize(960, 600);
    CSFVideoWindow* grid = SFCreateVideoWindow(0, nullptr, 6, 6);
    ASSERT_NE(grid, nullptr);
    grid->Create(L"VideoWindow", RECT{0, 0, 960, 600}, &top, 102);
    grid->SetDefaultLayout(LAYOUT_4, nullptr);
    top.show();
    QApplication::processEvents();

    // The logic draws into the real grid.
    ui.reset();
    screen->grid = grid;
    ui = CPlayManagerUILogic::Create(screen);
    PumpUntil([this] { return ui->GetPlayLogic()->GetPlayManager() != nullptr; });

    const std::string files[] = {front, rear, cabin, side};
    for (int w = 0; w < 4; ++w)
        Play(files[w], w);
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    for (int w = 0; w < 4; ++w)
        ASSERT_EQ(ui->IsWindowPlaying(w), 1) << files[w];
    // Two position reports per window: every window has shown frames for a second.
    PumpUntil([&] {
        for (int w = 0; w < 4; ++w) {
            const auto it = screen->mainLine->ranges.find(w);
            const auto at = screen->mainLine->times.find(w);
            if (it == screen->mainLine->ranges.end() || at == screen->mainLine->times.end() ||
                at->second < it->second.start + 2)
                return false;
        }
        return true;
    });
    QApplication::processEvents();

    const QImage shot = top.grab().toImage();
    const QString artifacts = ArtifactsDir();
    EXPECT_TRUE(shot.save(artifacts + QStringLiteral("/playwin_four_recordings.png")));

    for (int w = 0; w < 4; ++w) {
        const QWidget* cell = reinterpret_cast<QWidget*>(grid->GetSubWinHandle(w));
        ASSERT_NE(cell, nullptr);
        const QRect area(cell->mapTo(&top, QPoint(0, 0)), cell->size());
        EXPECT_GT(GreySpread(shot, area.adjusted(8, 8, -8, -8)), 60) << "window " << w << " shows a picture";
    }
    ui->CloseFiles(nullptr, -1);
    Settle();
    // The grid goes with `top`: so does the logic that draws into it.
    ui.reset();
    screen->grid = &fakeGrid;
    Settle();
}

}  // namespace
