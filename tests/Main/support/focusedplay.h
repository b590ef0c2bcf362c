// The focused play window as the user sees it and drives it from the play
// bar: its recording, its picture, a click on a play bar button, a pause
// that waits for the picture to stand still, and a click on the main
// timeline.
#pragma once

#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "countervideo.h"
#include "inprocessprogram.h"
#include "ui/sfsliderctrl.h"
#include "video/sfvideowindow.h"

namespace progtest {

// The focused window's play record; false when it plays nothing.
inline bool FocusedRecord(CPlayWinManagerEventImp& screen, _QUERY_FILE_INFO& out)
{
    return screen.GetPlayManagerUILogic()->FindWindowPlayRecord(screen.GetVideoWindow()->GetCurrentSubWinID(), out);
}

// The picture of the focused window as the user sees it.
inline QImage FocusedPicture(CPlayWinManagerEventImp& screen)
{
    CSFVideoWindow* video = screen.GetVideoWindow();
    auto* cell = static_cast<QWidget*>(video->GetSubWinHandle(video->GetCurrentSubWinIndex()));
    return cell ? cell->grab().toImage() : QImage();
}

// A mouse click on a play bar button (Play/Pause and Reverse are radio buttons).
inline void ClickPlayBar(CPlayWinManagerEventImp& screen, int id)
{
    auto bar = screen.GetPlayBar();
    QWidget* w = id == CPlayBarEventImp::kPlay || id == CPlayBarEventImp::kReverse
                     ? dynamic_cast<QWidget*>(bar->GetRadio(id))
                                               : dynamic_cast<QWidget*>(bar->GetButton(id));
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
}

// A press and release of the main timeline's slider at fraction f of its width.
inline void ClickMainTimeLine(CPlayWinManagerEventImp& screen, double f)
{
    auto* slider = dynamic_cast<QWidget*>(screen.GetMainTimeLinePanel()->GetSlider());
    ASSERT_NE(slider, nullptr);
    const QPoint at(static_cast<int>(std::lround(slider->width() * f)), slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
}

// Clicks Play/Pause to pause a counter recording; the frame shown once the
// picture stands still.
inline int PauseWhenStill(CPlayWinManagerEventImp& screen, int waitMs)
{
    ClickPlayBar(screen, CPlayBarEventImp::kPlay);
    int frame = -1;
    EXPECT_TRUE(PumpUntil(
        [&] {
            const int before = FrameShown(FocusedPicture(screen));
            Pump(300);
            frame = FrameShown(FocusedPicture(screen));
            return before >= 0 && frame == before;
        },
        waitMs))
        << "the picture does not stand still";
    return frame;
}

}  // namespace progtest
