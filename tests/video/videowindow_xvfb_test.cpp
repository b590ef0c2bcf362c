// Pictures for a person to look at: a 16-window grid showing test frames on
// both paths, and the timeline panel with three channels. Saved into
// $ORVANE_ARTIFACTS.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QPainter>

#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "csfqtplayprogresspanel.h"
#include "mydateedit.h"
#include "sfqtplayprogresspanel.h"
#include "sfqtvideowindow.h"
#include "sfqtvideowindowsubwnd.h"
#include "ui/sfapp.h"
#include "video/sfvideofactory.h"
#include "videoappenv.h"

namespace {

// A test card: colour bars, a grey ramp and the cell's number.
std::vector<uint32_t> TestCard(int width, int height, int number)
{
    // At 352x288, the size used below, the bars take the top 192 rows and the ramp the rest, with
    // the number drawn last so that it lies over both.
    QImage card(width, height, QImage::Format_RGB32);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    QPainter p(&card);
    // Integer division leaves gaps, so each bar is one pixel wider than width / 7. At width 352
    // the bars start at 0, 50, 100, 150, 201, 251 and 301 and are 51 wide, which ends the last one
    // at 352.
    for (int i = 0; i < 7; ++i)
        p.fillRect(QRect(i * width / 7, 0, width / 7 + 1, height * 2 / 3), bars[i]);
    for (int x = 0; x < width; ++x)
        p.fillRect(QRect(x, height * 2 / 3, 1, height / 3 + 1), QColor::fromHsv(0, 0, 255 * x / width));
    QFont font = p.font();
    font.setPixelSize(height / 4);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(card.rect(), Qt::AlignCenter, QString::number(number));
    p.end();
    std::vector<uint32_t> out(size_t(width) * height);
    // Rows are copied one at a time because QImage defines its own stride, while the returned
    // buffer is packed with exactly width pixels to a row.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + size_t(y) * width, card.constScanLine(y), size_t(width) * 4);
    return out;
}

// An I420 frame: a luma ramp across, a chroma pair per cell.
std::vector<uint8_t> RampI420(int width, int height, int number)
{
    // The pair stays inside a byte for the ids used here: cell 15 gets 184 and 80.
    std::vector<uint8_t> f = videotest::SolidI420(width, height, 0, uint8_t(64 + number * 8), uint8_t(200 - number * 8));
    // The luma plane is the first width * height bytes, so the chroma set above is left alone. At
    // width 352 the values run from 16 at the left edge to 234 at the right.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f[size_t(y) * width + x] = uint8_t(16 + 219 * x / width);
    return f;
}

TEST(VideoWindowPictures, SixteenWindowGridAndTimeline)
{
    QWidget top;
    top.resize(960, 540);
    auto* vw = static_cast<CSFQTVideoWindow*>(SFCreateVideoWindow(0, nullptr, 8, 8));
    vw->Create(L"VideoWindow", RECT{0, 0, 960, 540}, &top, 102);
    vw->SetDefaultLayout(LAYOUT_16, nullptr);
    top.show();
    QApplication::processEvents();
    // Even cells take RGB32 cards through RenderSubWin and odd cells take I420 frames through
    // RenderOffScreenSurface, so neighbours in the grid show the two paths side by side.
    for (int id = 0; id < 16; ++id) {
        vw->SetSubWinVideoByID(id, 1);
        if (id % 2 == 0) {
            std::vector<uint32_t> card = TestCard(352, 288, id);
            vw->RenderSubWin(id, RENDER_DATA_RGB32, reinterpret_cast<unsigned char*>(card.data()), 352, 288,
                             nullptr, 0, 0, 0);
        } else {
            std::vector<uint8_t> frame = RampI420(352, 288, id);
            EXPECT_EQ(vw->RenderOffScreenSurface(id, frame.data(), 352, 288, -1, -1), 1);
        }
    }
    // Pending paint events are handled before the window is grabbed.
    QApplication::processEvents();
    const QString dir = videotest::ArtifactsDir();
    const QImage grid = top.grab().toImage();
    EXPECT_TRUE(grid.save(dir + QStringLiteral("/videowindow_grid16.png")));
    // The I420 ramp is dark on the left of its cell and light on the right.
    const QWidget* play1 = reinterpret_cast<QWidget*>(vw->GetSubWinHandle(1));
    // A fatal check, since the pointer is dereferenced on the next line.
    ASSERT_NE(play1, nullptr);
    // The grab covers the whole top window, so the cell's rectangle has to be mapped into that
    // window's coordinates before pixels are read from it.
    const QRect picture(play1->mapTo(&top, QPoint(0, 0)), play1->size());
    // Samples are taken 5 pixels inside the left and right edges at mid height. The margin of 60
    // grey levels leaves room for scaling and colour conversion while still catching a flat or
    // mirrored picture.
    EXPECT_LT(qGray(grid.pixel(picture.left() + 5, picture.center().y())) + 60,
              qGray(grid.pixel(picture.right() - 5, picture.center().y())));

    // The timeline at both size scales, on the dark play screen it sits on in
    // the program, its day picker below the channel names with the picker's
    // skin pictures (a dark field and the calendar button).
    const QString skin = videotest::TempDir(QStringLiteral("timeline-skin"));
    QImage field(60, 24, QImage::Format_RGB32);
    field.fill(QColor(42, 47, 55));
    QImage calendar(20, 24, QImage::Format_RGB32);
    calendar.fill(QColor(161, 161, 161));
    {
        // The inner scope ends the painter before the image is saved.
        QPainter p(&calendar);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        const QPointF arrow[3] = {QPointF(5, 9), QPointF(15, 9), QPointF(10, 15)};
        p.drawPolygon(arrow, 3);
    }
    ASSERT_TRUE(field.save(skin + QStringLiteral("/bg_time_noal.png")));
    ASSERT_TRUE(calendar.save(skin + QStringLiteral("/Calendar-n.png")));
    SFSetSkinDir((skin + QLatin1Char('/')).toStdWString().c_str());
    // k multiplies the holder, its font, the panel rectangle and the layout strings together, so
    // the second picture is the first at double size.
    for (int k : {1, 2}) {
        QWidget holder;
        holder.setAutoFillBackground(true);
        QPalette pal = holder.palette();
        pal.setColor(QPalette::Window, QColor(29, 29, 29));
        holder.setPalette(pal);
        QFont font = holder.font();
        font.setPixelSize(12 * k);
        holder.setFont(font);
        holder.resize(820 * k, 220 * k);
        auto* panel = static_cast<CSFQTPlayProgressPanel*>(SFCreatePlayProgressPanel(nullptr));
        RECT rect{0, 0, 820 * k, 220 * k};
        panel->Create(0, L"progress", 0, &rect, &holder, 1);
        // Builds an "x,y,w,h" string in scaled pixels. With k = 2, scaled(120, 10, 680, 170) gives
        // "240,20,1360,340".
        auto scaled = [k](int x, int y, int w, int h) {
            return (std::to_wstring(x * k) + L"," + std::to_wstring(y * k) + L"," + std::to_wstring(w * k) + L"," +
                    std::to_wstring(h * k));
        };
        PlayProgressPanelLayout layout;
        layout.items[0] = scaled(120, 10, 680, 170);
        layout.items[1] = scaled(0, 40, 120, 140);
        layout.items[2] = scaled(4, 188, 112, 24);
        layout.items[3] = scaled(0, 0, 820, 216);
        layout.items[4] = scaled(4, 0, 116, 200);
        panel->SetSkin(&layout, 0);
        panel->SetPanelFlag(static_cast<float>(k));
        PlayProgressPanelImages images;
        panel->SetButtonSkin(&images);
        const QDate day = QDate::currentDate();
        // Turns a local time on the captured day into epoch seconds. The day is read once for each
        // scale, so the segments and channel times of one picture share a date.
        const auto at = [day](int h, int m) {
            return static_cast<int>(QDateTime(day, QTime(h, m)).toSecsSinceEpoch());
        };
        PlayProgressChannel rows[3];
        const int spans[3][4] = {{1, 30, 5, 0}, {7, 15, 13, 45}, {20, 0, 23, 59}};
        for (int i = 0; i < 3; ++i) {
            rows[i].channelId = i + 1;
            rows[i].name = L"Channel " + std::to_wstring(i + 1);
            // Hours and minutes of the span become a start and an end. The third row runs from
            // 20:00 to 23:59 and so stays within the day.
            rows[i].segments.push_back({i, at(spans[i][0], spans[i][1]), at(spans[i][2], spans[i][3]), 0});
            panel->AddChannel(&rows[i], 0);
        }
        panel->SetChannelTime(1, at(3, 0));
        panel->SetChannelTime(2, at(9, 30));
        panel->SetChannelTime(3, at(21, 15));
        holder.show();
        QApplication::processEvents();
        const QImage shown = holder.grab().toImage();
        EXPECT_TRUE(shown.save(dir + QStringLiteral("/timeline_panel_s%1.png").arg(k)));
        // The names column (white names) sits on a dark ground.
        EXPECT_LT(qGray(shown.pixel(2 * k, 100 * k)), 80);
        // The day picker lies wholly inside the drawn timeline.
        const QWidget* picker = panel->Timeline()->DayPicker();
        EXPECT_TRUE(panel->Timeline()->rect().contains(picker->geometry())) << k;
    }
    // The checks made since the temporary directory was set are EXPECTs, which do not leave the
    // test, so this call is reached even when one of them fails.
    SFSetSkinDir(L"");
}

}  // namespace
