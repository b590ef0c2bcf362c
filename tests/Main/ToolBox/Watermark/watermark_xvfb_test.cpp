// The watermark window on a display: five recordings of the verdict table
// checked from the window, and the detail window of a falsified one. Saves
// PNGs into the build's artifacts folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>
#include <QWidget>

#include "Watermark/watermarkdetaileventimp.h"
#include "Watermark/watermarkdlgeventimp.h"
#include "mediagen.h"
#include "ui/sfapp.h"
#include "wmtestenv.h"

using namespace wmtest;

namespace {

// The pointer is cast to QWidget unchecked, so callers must pass a window's GetUIWnd() result. A
// failed ASSERT here returns from this helper only: the test is marked failed but carries on.
void Save(void* widget, const std::string& name)
{
    QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS");
    if (dir.isEmpty())
        dir = QString::fromStdString(mediagen::TempDir() + "/artifacts");
    QDir().mkpath(dir);
    auto* w = static_cast<QWidget*>(widget);
    // Pending layout and paint events are handled first, so that the grabbed picture shows the
    // window's present state.
    QCoreApplication::processEvents();
    const QImage img = w->grab().toImage();
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save(dir + QLatin1Char('/') + QString::fromStdString(name)));
}

class WatermarkOnScreen : public Fixture {
protected:
    void SetUp() override
    {
        // Qt reads this variable when the application object is built, so it is set before the
        // base SetUp runs.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        Fixture::SetUp();
        SFSetSkinDir(W(std::string(ORVANE_SOURCE_DIR) + "/resources/Skin/").c_str());
    }
};

}  // namespace

TEST_F(WatermarkOnScreen, FiveVerdictsAndADetail)
{
    const std::vector<uint8_t> good = Bytes(SignedDav());
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 100);
    std::vector<uint8_t> joined = Bytes(SignedText("wm_depot_a.dav", "Depot A", "2024-05-01 12:00:00"));
    const std::vector<uint8_t> second = Bytes(SignedText("wm_depot_b.dav", "Depot B", "2024-05-01 12:00:10"));
    joined.insert(joined.end(), second.begin(), second.end());
    // The order here fixes the row numbers used below: the rows are read as At(0) to At(4), and
    // ShowDetail(3) means the truncated recording.
    const std::vector<std::wstring> paths = {W(SignedDav()), W(UnsignedDav()), W(Variant("wm_joined.dav", joined)),
                                             W(Variant("wm_truncated.dav", truncated)),
                                             W(TestDir() + "/wm_gone.dav")};
    auto dlg = CWaterMarkDlgEventImp::Create(nullptr, host, keyServer);
    ASSERT_NE(dlg, nullptr);
    dlg->GetDialog()->ShowWindow(1);
    dlg->InsertFileList(CPathList::Of(paths));
    Drain();
    // Ticks the whole page, which holds all five names.
    dlg->RADIO_OnClicked(1, 366, POINT{});
    dlg->OnBtnStartCheck();
    // The check runs on while events are pumped. Drain then delivers what is still queued, so the
    // rows are complete when read.
    PumpUntil([&] { return dlg->IsChecking() == 0; });
    Drain();
    const CWaterMarkResults& r = dlg->GetResults();
    ASSERT_EQ(r.Count(), 5);
    EXPECT_EQ(r.At(0)->result, L"Original");
    EXPECT_EQ(r.At(1)->result, L"Not signed");
    EXPECT_EQ(r.At(2)->signCell, L"Watermark sign falsified");
    EXPECT_EQ(r.At(3)->result, L"Falsified");
    EXPECT_EQ(r.At(4)->result, L"Open the video file unsuccessfully");
    Save(dlg->GetUIWnd(), "watermark_results.png");

    bool shown = false;
    // ShowDetail returns only after its window closes, so this timer is armed beforehand and fires
    // while the window is up. It notes the visibility, takes the picture and sends Escape; without
    // that key the test would hang.
    QTimer::singleShot(200, [&] {
        shown = dlg->GetDetailDlg()->GetDialog()->IsDlgVisible() != 0;
        Save(dlg->GetDetailDlg()->GetUIWnd(), "watermark_detail.png");
        dlg->GetDetailDlg()->OnDlgKeyDown(0, 0x1000000);
    });
    dlg->ShowDetail(3);
    EXPECT_TRUE(shown);
    dlg.reset();
}
