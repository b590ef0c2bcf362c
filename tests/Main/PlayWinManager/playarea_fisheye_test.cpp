// The fisheye popup offscreen: the mode table, install types, reported
// states, one display mode checked at a time, and Escape.
#include "playareatestenv.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

using namespace playarea;

namespace {

// Drives the popup through its handlers on a fresh 1280 by 800 screen for each test.
class FishEyeTest : public PlayAreaFixture {
protected:
    void SetUp() override
    {
        PlayAreaFixture::SetUp();
        Build(1, 1280, 800);
        dlg = screen->GetFishEyeDlg();
    }
    std::vector<int> CheckedModes()
    {
        std::vector<int> on;
        // Ids 273 to 296 are the 24 display modes. Ids 271 and 272 pick an install type and stay
        // checked beside a mode, so they are left out.
        for (int id = 273; id <= 296; ++id)
            if (dlg->GetRadio(id)->GetCheck())
                on.push_back(id);
        return on;
    }
    void Click(int id)
    {
        CSFRadioBox* r = dlg->GetRadio(id);
        // The check flips before the handler runs, so a click on a checked radio arrives as 0 and
        // the dialog itself has to put the check back.
        const int now = r->GetCheck() ? 0 : 1;
        r->SetCheck(now);
        dlg->RADIO_OnClicked(now, id, POINT{1, 1});
    }
    std::shared_ptr<CFishEyeDlgEventImp> dlg;
};

}  // namespace

TEST_F(FishEyeTest, ModeTableBothWays)
{
    const int modes[24] = {1, 4, 5, 19, 9, 7, 21, 10, 12, 13, 1, 3, 8, 21, 11, 14, 1, 4, 5, 7, 21, 10, 12, 13};
    for (int k = 0; k < 24; ++k) {
        const int id = 273 + k;
        EXPECT_EQ(CFishEyeDlgEventImp::ModeOfRadio(id), modes[k]) << id;
        // Ten radios belong to install type 1, six to type 2 and eight to type 3. A mode can
        // recur: 21 stands at 279, 286 and 293, so the way back to a radio needs the install type
        // too.
        const int install = id <= 282 ? 1 : (id <= 288 ? 2 : 3);
        EXPECT_EQ(CFishEyeDlgEventImp::ModeOfRadio(CFishEyeDlgEventImp::ModeToRadio(install, modes[k])), modes[k]);
    }
    EXPECT_EQ(CFishEyeDlgEventImp::ModeOfRadio(270), 1);
    // A mode missing from the group falls back to the group's first radio: type 2 has no 4 and
    // gives 283, type 3 has no 19 and gives 289. Install type 0 gives 273, although 4 stands at
    // 274 under type 1.
    EXPECT_EQ(CFishEyeDlgEventImp::ModeToRadio(2, 4), 283);
    EXPECT_EQ(CFishEyeDlgEventImp::ModeToRadio(0, 4), 273);
    EXPECT_EQ(CFishEyeDlgEventImp::ModeToRadio(3, 19), 289);
}

TEST_F(FishEyeTest, OneDisplayModeIsCheckedWhateverTheUserDoes)
{
    EXPECT_EQ(dlg->GetInstallType(), 1);
    EXPECT_EQ(dlg->GetFishEyeMode(), 1);
    EXPECT_EQ(CheckedModes(), std::vector<int>{273});

    // A new install type starts again on the first radio of its group, here 283 with mode 1.
    Click(271);
    EXPECT_EQ(commands->Last(), "SetFisheyeParameter(2,1,0,0)");
    EXPECT_EQ(dlg->GetInstallType(), 2);
    EXPECT_EQ(CheckedModes(), std::vector<int>{283});

    Click(286);
    EXPECT_EQ(commands->Last(), "SetFisheyeParameter(2,21,0,0)");
    EXPECT_EQ(CheckedModes(), std::vector<int>{286});

    // The checked radio clicked again stays checked and sends nothing.
    commands->calls.clear();
    Click(286);
    EXPECT_TRUE(commands->calls.empty());
    EXPECT_EQ(CheckedModes(), std::vector<int>{286});
    Click(271);
    EXPECT_TRUE(commands->calls.empty());
    EXPECT_EQ(dlg->GetRadio(271)->GetCheck(), 1);

    Click(272);
    Click(293);
    EXPECT_EQ(commands->Last(), "SetFisheyeParameter(3,21,0,0)");
    EXPECT_EQ(dlg->GetInstallType(), 3);
    EXPECT_EQ(CheckedModes(), std::vector<int>{293});

    // Reported states: the radio by the table, the reported values sent.
    dlg->SetFishEyeState(2, 4, 640, 480);
    EXPECT_EQ(CheckedModes(), std::vector<int>{283});
    EXPECT_EQ(commands->Last(), "SetFisheyeParameter(2,4,640,480)");
    dlg->SetFishEyeState(0, 5, 320, 240);
    // Install type 0 is sent on as reported, but the dialog keeps type 2 and its checked radio.
    EXPECT_EQ(CheckedModes(), std::vector<int>{283});
    EXPECT_EQ(dlg->GetInstallType(), 2);
    EXPECT_EQ(commands->Last(), "SetFisheyeParameter(0,5,320,240)");
    dlg->ApplyFishEyeMode(0, 100, 80);
    EXPECT_EQ(commands->Last(), "SetFisheyeParameter(2,1,100,80)");
}

TEST_F(FishEyeTest, EscapeHidesThePopupAndUnchecksItsButton)
{
    screen->EnableFishEyeButton(1);
    CSFRadioBox* button = screen->GetRadio(CPlayWinManagerEventImp::kFishEye);
    button->SetCheck(1);
    screen->RADIO_OnClicked(1, CPlayWinManagerEventImp::kFishEye, POINT{1, 1});
    // Without this the hidden check below would also pass for a popup that never opened.
    ASSERT_TRUE(dlg->GetDlg()->IsDlgVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(static_cast<QWidget*>(dlg->GetDlg()->GetUIWnd()), &esc);
    EXPECT_FALSE(dlg->GetDlg()->IsDlgVisible());
    EXPECT_EQ(button->GetCheck(), 0);
}
