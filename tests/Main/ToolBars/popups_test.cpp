// The colour and split popups and the video-information dialog, offscreen
// against a recording play-window screen.
#include <QApplication>
#include <QTextDocument>
#include <QWidget>
#include <gtest/gtest.h>

#include "services/configmanager.h"
#include "showsettingdlgeventimp.h"
#include "splitdlgeventimp.h"
#include "toolbarstestenv.h"
#include "ui/sfdialog.h"
#include "ui/sfsliderctrl.h"
#include "ui/sfstatic.h"
#include "videoinfodlgeventimp.h"

using namespace tbtest;

namespace {

// The buffer starts zeroed, so a label that writes nothing reads as an empty string rather than
// garbage.
std::wstring Text(CSFStatic* label)
{
    wchar_t text[256] = {};
    label->GetStaticText(text, 256);
    return text;
}

using PopupsTest = ToolBarsFixture;

// The steps share one popup and build on each other, so their order matters: each expected call
// also carries the values earlier steps left. All four values start at 64, which is why moving
// slider 1 to 0 gives 64:0:64:64.
TEST_F(PopupsTest, ColourSlidersSendAllFourValues)
{
    auto popup = CreateShowSettingDlg(screen);
    ASSERT_TRUE(popup);
    struct Step {
        UINT id;  // 127: Reset
        int pos;
        const char* call;
    } steps[] = {
        {124, 0, "SetPlayColor:64:0:64:64"},
        {123, 100, "SetPlayColor:100:0:64:64"},
        {125, 128, "SetPlayColor:100:0:128:64"},
        {126, 3, "SetPlayColor:100:0:128:3"},
        {127, 0, "SetPlayColor:64:64:64:64"},
        {124, 10, "SetPlayColor:64:10:64:64"},
    };
    for (const Step& s : steps) {
        screen->calls.clear();
        if (s.id == CShowSettingDlgEventImp::kIdReset) {
            popup->OnReset();
        } else {
            // Ids 123 to 126 map to sliders 0 to 3: id 124 is slider 1, the second number in the
            // call. The slider is moved first, then its handler is called directly with the same
            // position.
            popup->GetSlider(static_cast<int>(s.id - 123))->SetPos(s.pos);
            popup->SF_OnSliderPos(s.id, s.pos);
        }
        EXPECT_EQ(Join(screen->calls), s.call) << s.id;
    }
    // Reset put all four values back to 64 and the last step moved only slider 1, so its label
    // reads 10 and label 0 still reads 64.
    EXPECT_EQ(Text(popup->GetValueLabel(1)), L"10");
    EXPECT_EQ(Text(popup->GetValueLabel(0)), L"64");
    EXPECT_EQ(popup->GetSlider(1)->GetPos(), 10);

    // Hiding and showing keeps the values; Escape hides only, Hide unchecks.
    CSFDialog* dlg = popup->GetDialog();
    dlg->ShowWindow(1);
    screen->calls.clear();
    // The key code is Qt::Key_Escape. No call may be recorded here, unlike Hide on a visible
    // popup, which sends UncheckPopupButtons.
    popup->OnDlgKeyDown(0, 0x1000000);
    EXPECT_FALSE(dlg->IsDlgVisible());
    EXPECT_TRUE(screen->calls.empty());
    popup->Hide();
    EXPECT_TRUE(screen->calls.empty()) << "Hide on a hidden popup does nothing";
    dlg->ShowWindow(1);
    popup->Hide();
    EXPECT_FALSE(dlg->IsDlgVisible());
    EXPECT_EQ(Join(screen->calls), "UncheckPopupButtons");
    EXPECT_EQ(popup->GetSlider(1)->GetPos(), 10);
    EXPECT_EQ(popup->GetValue(1), 10);
}

TEST_F(PopupsTest, ColourLayoutAtScaleOne)
{
    auto popup = CreateShowSettingDlg(screen);
    ASSERT_TRUE(popup);
    popup->GetDialog()->ShowWindow(1);  // the layout runs when shown
    const QRect size = static_cast<QWidget*>(popup->GetDialog()->GetUIWnd())->geometry();
    EXPECT_EQ(size.size(), QSize(210, 160));
    // Rows are 27 pixels apart. Each slider sits 3 pixels below its caption's top: row 1 has its
    // caption at 43 and its slider at 46.
    const int tops[4] = {16, 43, 70, 97};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dynamic_cast<QWidget*>(popup->GetCaption(i))->geometry(), QRect(12, tops[i], 60, 20)) << i;
        EXPECT_EQ(dynamic_cast<QWidget*>(popup->GetSlider(i))->geometry().topLeft(), QPoint(82, tops[i] + 3)) << i;
        EXPECT_EQ(dynamic_cast<QWidget*>(popup->GetValueLabel(i))->geometry().topLeft(), QPoint(182, tops[i])) << i;
    }
    // The button is centred: 71 + 68 + 71 makes the popup's width of 210.
    EXPECT_EQ(dynamic_cast<QWidget*>(popup->GetResetButton())->geometry(), QRect(71, 128, 68, 22));
}

TEST_F(PopupsTest, SplitTogglesChooseModeAndTrack)
{
    auto popup = CreateSplitDlg(screen);
    ASSERT_TRUE(popup);
    // A nonzero value lets the last step tell the configured track setting from the 0 sent in the
    // other steps.
    g_config.ShowTrace = 5;
    const int savedTrace = g_config.ShowTrace;
    EXPECT_EQ(popup->GetSplitMode(), 0);
    EXPECT_TRUE(popup->GetRadio(310)->GetCheck());
    struct Step {
        int id;
        int newCheck;  // the box's own toggle
        // The configured ShowTrace value is sent only on a return to mode 0 while this is true;
        // the fourth step returns to mode 0 without it and sends 0.
        bool canTrace;
        // UncheckPopupButtons is expected just in the steps that start with the popup visible.
        bool shown;
        const char* calls;
        int mode;
    } steps[] = {
        {311, 1, true, true, "ShowTrace:0 ChangeSplitMode:1 UncheckPopupButtons", 1},
        {311, 0, true, true, "UncheckPopupButtons", 1},  // the selected one again: nothing sent
        {312, 1, true, false, "ShowTrace:0 ChangeSplitMode:2", 2},
        {310, 1, false, false, "ShowTrace:0 ChangeSplitMode:0", 0},
        {311, 1, true, false, "ShowTrace:0 ChangeSplitMode:1", 1},
        {310, 1, true, true, "ShowTrace:5 ChangeSplitMode:0 UncheckPopupButtons", 0},
    };
    for (const Step& s : steps) {
        screen->calls.clear();
        screen->canShowTrace = s.canTrace;
        popup->GetDialog()->ShowWindow(s.shown ? 1 : 0);
        // Puts the box in the state a click would leave before the handler runs. In the second
        // step that clears the selected box, and the handler has to check it again for the count
        // below to be 1.
        popup->GetRadio(s.id)->SetCheck(s.newCheck);
        popup->RADIO_OnClicked(s.newCheck, s.id, POINT{0, 0});
        EXPECT_EQ(Join(screen->calls), s.calls) << s.id;
        EXPECT_EQ(popup->GetSplitMode(), s.mode) << s.id;
        EXPECT_EQ(popup->GetSelection(), s.mode) << s.id;
        EXPECT_FALSE(popup->GetDialog()->IsDlgVisible());
        int checked = 0;
        for (int id : {310, 311, 312})
            checked += popup->GetRadio(id)->GetCheck() ? 1 : 0;
        EXPECT_EQ(checked, 1) << "exactly one toggle is checked";
    }
    EXPECT_EQ(popup->GetRadio(309), nullptr);
    g_config.ShowTrace = savedTrace;
}

TEST_F(PopupsTest, InformationOpensOnTheNextLoopTurn)
{
    auto info = CreateVideoInfoDlg(screen);
    ASSERT_TRUE(info);
    const std::wstring path = L"/rec/<i>long</i> & folder/2024-05-06/ch01_20240506070809.dav";
    bool seen = false;
    // Armed before the request, because the modal run starts later, from inside the event loop
    // that PumpUntil turns.
    EndNextModal(2, &seen);
    info->SetVideoInfo(L"1920*1080", L"25", L"00:01:00", L"12.50MB", path);
    EXPECT_FALSE(seen) << "not inside SetVideoInfo";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    PumpUntil([&] { return seen; });
    EXPECT_TRUE(seen);
    EXPECT_EQ(Text(info->GetValue(0)), L"1920*1080");
    EXPECT_EQ(Text(info->GetValue(3)), L"12.50MB");
    wchar_t text[256] = {};
    info->GetPathField()->GetWindowTextW(text, 256);
    EXPECT_EQ(std::wstring(text), path);
    // The path holds a tag and an ampersand. Rendering the tooltip as HTML gives the same path
    // back only if both were escaped; otherwise the tags would vanish from the plain text.
    QTextDocument tip;
    tip.setHtml(dynamic_cast<QWidget*>(info->GetPathField())->toolTip());
    EXPECT_EQ(tip.toPlainText().toStdWString(), path);
    EXPECT_TRUE(notes.empty());

    // A modal run that cannot start.
    EndNextModal(-1);
    info->SetVideoInfo(L"", L"", L"", L"", L"");
    PumpUntil([&] { return !notes.empty(); });
    EXPECT_EQ(notes, std::vector<std::wstring>{L"There is not enough system resource!"});
    EXPECT_EQ(Text(info->GetCaption(0)), L"Resolution:");
    // The empty text replaced 1920*1080 even though the dialog could not open.
    EXPECT_EQ(Text(info->GetValue(0)), L"");
}

TEST_F(PopupsTest, InformationLayoutAtScaleOne)
{
    auto info = CreateVideoInfoDlg(screen);
    ASSERT_TRUE(info);
    info->GetDialog()->ShowWindow(1);
    EXPECT_EQ(static_cast<QWidget*>(info->GetDialog()->GetUIWnd())->size(), QSize(300, 200));
    EXPECT_EQ(dynamic_cast<QWidget*>(info->GetCloseButton())->geometry(), QRect(273, 10, 15, 15));
    // Rows are 30 pixels apart. The path field shares the last row at 165 and starts at 80, where
    // the captions end.
    const int tops[5] = {45, 75, 105, 135, 165};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dynamic_cast<QWidget*>(info->GetCaption(i))->geometry(), QRect(0, tops[i], 80, 20)) << i;
    EXPECT_EQ(dynamic_cast<QWidget*>(info->GetPathField())->geometry(), QRect(80, 165, 200, 20));
}

}  // namespace
