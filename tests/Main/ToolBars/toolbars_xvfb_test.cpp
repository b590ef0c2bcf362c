// The tool bars and popups on a display at both screen scales, saved as PNGs
// into the build's artifacts folder for a person to look at: the top tool
// bar, the tool-box popup over its button, the colour and split popups and
// the information dialog, over a plain stand-in of the play area.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "services/uisizescale.h"
#include "showsettingdlgeventimp.h"
#include "splitdlgeventimp.h"
#include "toolbarstestenv.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "toptoolbareventimp.h"
#include "ui/sfdialog.h"
#include "ui/sfsliderctrl.h"
#include "videoinfodlgeventimp.h"

using namespace tbtest;

namespace {

// The folder comes from ORVANE_ARTIFACTS; when that is unset or empty, a folder below the system's
// temporary one is used. mkpath also makes missing parents and is content with a folder that
// exists, so both scales can write to the same place.
QString Artifacts()
{
    QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/orvane-artifacts");
    QDir().mkpath(dir);
    return dir;
}

// GetUIWnd returns an untyped pointer, so the cast is right only as long as the window behind the
// dialog is a QWidget.
QWidget* WidgetOf(CSFDialog* dialog) { return static_cast<QWidget*>(dialog->GetUIWnd()); }

// The host's picture with every shown popup drawn where it stands.
QImage Compose(QWidget* host, const std::vector<QWidget*>& popups)
{
    QImage image = host->grab().toImage();
    QPainter p(&image);
    // Popup positions are taken as screen coordinates, so the host's own screen origin is
    // subtracted. With the host at (100, 50), a popup at (300, 250) is painted at (200, 200) in
    // the picture.
    const QPoint origin = host->mapToGlobal(QPoint(0, 0));
    for (QWidget* popup : popups) {
        if (popup->isVisible())
            p.drawImage(popup->pos() - origin, popup->grab().toImage());
    }
    return image;
}

// Share of pixels that differ from the background colour.
double Drawn(const QImage& image, QRgb background)
{
    // Every second pixel in both directions is sampled, about a quarter of the image. The mask
    // drops the alpha byte so that only the colour counts, and an image without pixels gives 0.0
    // instead of a division by zero.
    int drawn = 0, total = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            ++total;
            if ((image.pixel(x, y) & 0xffffff) != (background & 0xffffff))
                ++drawn;
        }
    }
    return total ? static_cast<double>(drawn) / total : 0.0;
}

class ToolBarsXvfbTest : public ToolBarsFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ToolBarsXvfbTest, ScreensAtScale)
{
    const int s = GetParam();
    const int w = 1280 * s, h = 800 * s;
    // Scale and skin are set before the bars and dialogs are created, so that these are built with
    // the sizes and images of the scale under test.
    SetUiSizeScale(s);
    UseTestSkin(s);
    QWidget* host = screen->widget.get();
    QPalette dark = host->palette();
    dark.setColor(QPalette::Window, QColor(0x10, 0x10, 0x10));
    host->setPalette(dark);
    host->setAutoFillBackground(true);
    host->setGeometry(0, 0, w, h);
    host->show();
    _QUERY_FILE_INFO record;
    record.path = L"/data/Recordings/2024-05-06/ch03_20240506070809.dav";
    record.channel = 3;
    // Windows 0 to 3 all hold the same recording, so a lookup for one of these four finds a
    // record.
    for (int i = 0; i < 4; ++i)
        screen->records[i] = record;

    auto top = CreateTopToolBar(screen);
    ToolDialogFactories factories;
    factories.mapView = [](QWidget* parent, int) -> IMapPageView* { return new NullMapView(parent); };
    auto box = CreateToolBoxBar(screen, &factories);
    auto colour = CreateShowSettingDlg(screen);
    auto split = CreateSplitDlg(screen);
    auto info = CreateVideoInfoDlg(screen);
    ASSERT_TRUE(top && box && colour && split && info);
    top->GetView()->MoveWindow(0, 0, w, 40 * s);
    top->GetView()->ShowWindow(1);
    top->EnableButtons(true);
    top->SetPlayState(L"ch03_20240506070809.dav", 0, 1, 0);
    // The file list takes the left of the main window; the play area and its
    // tool-box bar start right of it.
    const int left = 240 * s;
    // At scale 1 the bar lies at x 240, y 760 and is 1040 wide and 40 high, which ends it at the
    // host's right and bottom edges.
    box->GetView()->MoveWindow(left, h - 40 * s, w - left, 40 * s);
    box->GetView()->ShowWindow(1);
    QApplication::processEvents();

    const QString dir = Artifacts();
    const QString tag = QStringLiteral("%1x%2").arg(w).arg(h);
    QImage bar = host->grab(QRect(0, 0, w, 40 * s)).toImage();
    EXPECT_TRUE(bar.save(dir + QStringLiteral("/toolbars_top_%1.png").arg(tag)));
    // At scale 1 and a device pixel ratio of 1, the 1280 x 40 strip gives 640 x 20 = 12800
    // samples, so more than 64 of them must differ from the background.
    EXPECT_GT(Drawn(bar, 0x181818), 0.005) << "the bar shows its texts and tools";

    box->OnToolBoxClicked();
    QApplication::processEvents();
    QWidget* popup = WidgetOf(box->GetToolBoxDlg()->GetDialog());
    ASSERT_TRUE(popup->isVisible());
    // The crop starts 100 scaled pixels left of the bar and reaches down to the host's bottom
    // edge: (140, 600) with 400 x 200 at scale 1. The second click below hides the popup again
    // before the next pictures.
    QImage boxPicture = Compose(host, {popup}).copy(left - 100 * s, h - 200 * s, 400 * s, 200 * s);
    EXPECT_TRUE(boxPicture.save(dir + QStringLiteral("/toolbars_toolbox_%1.png").arg(tag)));
    box->OnToolBoxClicked();

    QWidget* colourWnd = WidgetOf(colour->GetDialog());
    QWidget* splitWnd = WidgetOf(split->GetDialog());
    // Both popups are placed in screen coordinates. At scale 1 they cover x 1050 to 1260 and x 900
    // to 1030 of the host, inside the combined crop that starts at (860, 560).
    colour->GetDialog()->MoveWindow(host->mapToGlobal(QPoint(w - 230 * s, h - 220 * s)).x(),
                                    host->mapToGlobal(QPoint(0, h - 220 * s)).y(), 210 * s, 160 * s);
    colour->GetDialog()->ShowWindow(1);
    split->GetDialog()->MoveWindow(host->mapToGlobal(QPoint(w - 380 * s, 0)).x(),
                                   host->mapToGlobal(QPoint(0, h - 120 * s)).y(), 130 * s, 46 * s);
    split->GetDialog()->ShowWindow(1);
    colour->GetSlider(1)->SetPos(90);
    colour->SF_OnSliderPos(CShowSettingDlgEventImp::kIdContrast, 90);
    QApplication::processEvents();
    EXPECT_TRUE(colourWnd->grab().save(dir + QStringLiteral("/toolbars_colour_%1.png").arg(tag)));
    EXPECT_TRUE(splitWnd->grab().save(dir + QStringLiteral("/toolbars_split_%1.png").arg(tag)));
    EXPECT_TRUE(Compose(host, {colourWnd, splitWnd})
                    .copy(w - 420 * s, h - 240 * s, 420 * s, 240 * s)
                    .save(dir + QStringLiteral("/toolbars_popups_%1.png").arg(tag)));
    colour->GetDialog()->ShowWindow(0);
    split->GetDialog()->ShowWindow(0);

    // The information dialog runs modally: picture it while it runs.
    bool grabbed = false;
    QWidget* infoWnd = WidgetOf(info->GetDialog());
    auto* timer = new QTimer();
    // The timer must run before SetVideoInfo, which blocks in the modal loop. The lambda holds
    // locals by reference, so the test pumps until the picture is taken before it goes on to
    // release them.
    QObject::connect(timer, &QTimer::timeout, [&, timer]() {
        if (!infoWnd->isVisible())
            return;
        // Stopped before processEvents, as that call could otherwise deliver another timeout and
        // enter this handler again.
        timer->stop();
        timer->deleteLater();
        QApplication::processEvents();
        grabbed = infoWnd->grab().save(dir + QStringLiteral("/toolbars_info_%1.png").arg(tag));
        // Ends the modal run, so that SetVideoInfo returns to the test.
        info->GetDialog()->MFCCancel();
    });
    timer->start(20);
    info->SetVideoInfo(L"1920*1080", L"25", L"00:10:00", L"512.00MB",
                       L"/data/Recordings/2024-05-06/a very long folder name/ch03_20240506070809.dav");
    PumpUntil([&] { return grabbed; });
    EXPECT_TRUE(grabbed);

    info.reset();
    split.reset();
    colour.reset();
    auto popupOwner = box->GetToolBoxDlg();
    // The list is emptied first so that the wait counts just the two close answers of this
    // shutdown. Both must be in before the popup and its bar are released.
    screen->closed.clear();
    popupOwner->ShutdownToolDialogs();
    PumpUntil([&] { return screen->closed.size() == 2; });
    popupOwner.reset();
    box.reset();
    top.reset();
    Drain();
}

// The parameter multiplies all sizes: 1 gives a 1280 x 800 host, 2 gives 2560 x 1600. The size is
// part of the PNG names, so the two runs don't overwrite each other.
INSTANTIATE_TEST_SUITE_P(Scales, ToolBarsXvfbTest, ::testing::Values(1, 2));

}  // namespace
