// The play area on a display with four recordings playing, then with the
// layout chooser and with the fisheye popup open, at 1280x800 and 2560x1600.
// Saves PNGs into the artifacts folder for a person to look at.
#include "playareatestenv.h"

#include "PlayWinManager/playwinmanager_uilogic.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

using namespace playarea;

namespace {

// Each run gets a scale as its parameter and drives the real play logic on a shown holder; Shot()
// turns what is on display into one image and Save() writes it out.
class PlayAreaDisplayTest : public PlayAreaFixture, public ::testing::WithParamInterface<int> {
protected:
    // The holder with every visible popup painted where it stands.
    QImage Shot()
    {
        // Handling one event can post others, such as a layout followed by a repaint, so several
        // rounds run before the picture is taken.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        // grab() renders the holder and its child widgets only; popups are windows of their own,
        // so the loop below paints each visible one over the picture.
        QImage img = holder->grab().toImage();
        QPainter p(&img);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == holder.get() || !w->isVisible())
                continue;
            // Goes through global coordinates because a popup's position isn't relative to the
            // holder: with their corners at 300,250 and 100,50 on the display, the popup is
            // painted at 200,200.
            const QPoint at = holder->mapFromGlobal(w->mapToGlobal(QPoint(0, 0)));
            p.drawPixmap(at, w->grab());
        }
        return img;
    }

    // The size in the name keeps the scales apart, as in playarea_chooser_1280x800.png and
    // playarea_chooser_2560x1600.png. A failed ASSERT leaves only this helper; the test goes on.
    void Save(const QImage& img, const char* what)
    {
        const QString file = QStringLiteral("playarea_%1_%2x%3.png").arg(QLatin1String(what)).arg(img.width()).arg(
            img.height());
        ASSERT_TRUE(img.save(uitest::ArtifactsDir() + QLatin1Char('/') + file)) << file.toStdString();
    }
};

}  // namespace

TEST_P(PlayAreaDisplayTest, FourRecordingsChooserAndFisheyePopup)
{
    const int s = GetParam();
    const int W = 1280 * s, H = 800 * s;
    // The false leaves out the fake commands, so clicks act on real playback, and makes Build wait
    // for the play manager.
    Build(s, W, H, false);
    holder->move(0, 0);
    holder->show();
    auto ui = screen->GetPlayManagerUILogic();
    screen->EnableToolButtons(true);
    screen->GetPlayBar()->EnableControls(true);
    screen->GetLayoutBar()->SelectLayoutByCount(4);
    CSFVideoWindow* grid = screen->GetVideoWindow();
    const char* files[] = {"clip.dav", "second.dav", "gps.dav", "ivs.dav"};
    for (int i = 0; i < 4; ++i) {
        const int window = grid->GetSubWinIDByIndex(i);
        // Counted up before the request goes out, so the wait for zero below covers this file too.
        ui->AddOpeningCount(1);
        ui->PlayFileInWindow(uitest::MakeRequest(pmtest::Media(files[i]), window), 0);
    }
    PumpUntil([&] { return ui->GetOpeningCount() == 0; });
    EXPECT_EQ(ui->GetWindowPlayRecords().size(), 4u);
    // Frames reach every cell.
    PumpUntil([&] {
        for (int i = 0; i < 4; ++i)
            if (!grid->IsPlayVideo(i))
                return false;
        return true;
    });
    grid->SetFocusSubWin(grid->GetSubWinIDByIndex(0));
    screen->OnFocusWndChanged(grid->GetSubWinIDByIndex(0), -1);
    // The play bar reaches the real play UI logic: pause and speed land in
    // the focused window's record.
    auto bar = screen->GetPlayBar();
    const int focused = grid->GetCurrentSubWinID();
    ASSERT_EQ(bar->IsPlayChecked(), 1);
    // The handler is called directly, so the check is set first, as a click would have left it.
    bar->GetRadio(CPlayBarEventImp::kPlay)->SetCheck(0);
    bar->RADIO_OnClicked(0, CPlayBarEventImp::kPlay, POINT{1, 1});
    bar->Dlg_OnCommand(CPlayBarEventImp::kSpeedUp);
    Settle();
    _QUERY_FILE_INFO record;
    ASSERT_TRUE(ui->FindWindowPlayRecord(focused, record));
    EXPECT_EQ(record.paused, 1);
    EXPECT_EQ(record.speedIndex, 7);
    EXPECT_EQ(bar->GetSpeedLabelText(), L"2X");
    bar->GetRadio(CPlayBarEventImp::kPlay)->SetCheck(1);
    bar->RADIO_OnClicked(1, CPlayBarEventImp::kPlay, POINT{1, 1});
    Settle();
    const QImage playing = Shot();
    EXPECT_EQ(playing.size(), QSize(W, H));
    Save(playing, "playing");

    screen->GetLayoutBar()->OnBtnSwitchLayout();
    ASSERT_TRUE(screen->GetLayoutBar()->GetMultiLayoutDlg()->GetDlg()->IsDlgVisible());
    Save(Shot(), "chooser");
    // Hidden first, since Shot() paints each visible top-level window and the chooser would also
    // land in the fisheye picture.
    screen->GetLayoutBar()->HideMultiLayoutDlg();

    screen->EnableFishEyeButton(1);
    screen->GetRadio(CPlayWinManagerEventImp::kFishEye)->SetCheck(1);
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kFishEye, POINT{1, 1});
    ASSERT_TRUE(screen->GetFishEyeDlg()->GetDlg()->IsDlgVisible());
    Save(Shot(), "fisheye");
    holder->hide();
}

INSTANTIATE_TEST_SUITE_P(Scales, PlayAreaDisplayTest, ::testing::Values(1, 2));
