// The layout bar, the layout chooser and the custom layout editor offscreen:
// the count mapping, the switch order, the editor's scenarios and its file.
#include "playareatestenv.h"

#include "services/customlayoutfile.h"
#include "ui/sfliststyles.h"
#include "video/defaultlayouts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

using namespace playarea;

namespace {

class LayoutTest : public PlayAreaFixture {
protected:
    // Called by each test rather than from SetUp, so a test can choose the scale; the screen size
    // grows with it.
    void Open(int scale = 1)
    {
        Build(scale, 1280 * scale, 800 * scale);
        bar = screen->GetLayoutBar();
        chooser = bar->GetMultiLayoutDlg();
        editor = chooser->GetCustomLayoutDlg();
        grid = screen->GetVideoWindow();
    }
    int Checked(int id) { return chooser->GetRadio(id)->GetCheck(); }
    std::vector<int> CheckedQuick()
    {
        std::vector<int> on;
        // The bar repeats three of the chooser's radios under the same ids: 210, 211 and 214 for
        // 1, 4 and 9 windows.
        for (int id : {210, 211, 214})
            if (bar->GetRadio(id)->GetCheck())
                on.push_back(id);
        return on;
    }
    // Runs the editor modally and ends the run with a key once it shows.
    void RunEditorWithKey(int key)
    {
        // The timer has to be queued first, because the click below does not return until the
        // editor closes. The editor's own event loop then delivers the key.
        QTimer::singleShot(0, [this, key] {
            auto* w = static_cast<QWidget*>(editor->GetDlg()->GetUIWnd());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &press);
        });
        chooser->RADIO_OnClicked(1, CMultiLayoutDlgEventImp::kCustomRadio, POINT{1, 1});
    }

    std::shared_ptr<CLayoutBarEventImp> bar;
    std::shared_ptr<CMultiLayoutDlgEventImp> chooser;
    std::shared_ptr<CCustomLayoutDlgEventImp> editor;
    CSFVideoWindow* grid = nullptr;
};

}  // namespace

TEST_F(LayoutTest, CountMappingPicksTheSmallestLayout)
{
    Open();
    // The counts sit on both sides of each step: 4 still fits radio 211, while 5 needs the 6
    // windows of 212. Counts above 36, such as 40, stay on the largest layout.
    struct Case {
        int count;
        int radio;
        int windows;
    } cases[] = {{1, 210, 1},   {2, 211, 4},   {4, 211, 4},   {5, 212, 6},   {6, 212, 6},   {7, 213, 8},
                 {8, 213, 8},   {9, 214, 9},   {10, 215, 13}, {13, 215, 13}, {14, 216, 16}, {16, 216, 16},
                 {17, 217, 25}, {25, 217, 25}, {26, 218, 36}, {40, 218, 36}};
    for (const Case& c : cases) {
        EXPECT_EQ(CLayoutBarEventImp::RadioForCount(c.count), c.radio) << c.count;
        bar->SelectLayoutByCount(c.count);
        EXPECT_EQ(grid->GetCurrentSubWinCount(), c.windows) << c.count;
        EXPECT_EQ(Checked(c.radio), 1) << c.count;
        // A layout without a quick button must leave all three unchecked, so a stale check from
        // the case before would show here.
        const bool quick = c.radio == 210 || c.radio == 211 || c.radio == 214;
        EXPECT_EQ(CheckedQuick(), quick ? std::vector<int>{c.radio} : std::vector<int>{}) << c.count;
    }
    EXPECT_EQ(CLayoutBarEventImp::RadioForCount(0), 0);
    bar->SelectLayoutByCount(0);
    // A count of 0 maps to no radio and is ignored, so the grid keeps the 36 windows of the last
    // case, count 40.
    EXPECT_EQ(grid->GetCurrentSubWinCount(), 36);
}

TEST_F(LayoutTest, QuickButtonsChooserAndSwitchOrderAgree)
{
    Open();
    // The first shortcut after start picks 6 windows.
    chooser->SwitchToNextLayout();
    EXPECT_EQ(grid->GetCurrentSubWinCount(), 6);
    EXPECT_EQ(screen->IsVideoAreaShown(), 1);
    // Nine steps from 6 make a full round: up to 36, then over to 1 and back to 6.
    const int order[] = {8, 9, 13, 16, 25, 36, 1, 4, 6};
    for (int windows : order) {
        chooser->SwitchToNextLayout();
        EXPECT_EQ(grid->GetCurrentSubWinCount(), windows);
    }
    // A quick button twice: stays checked, the chooser follows.
    bar->GetRadio(211)->SetCheck(1);
    bar->RADIO_OnClicked(1, 211, POINT{1, 1});
    // The second click reaches the bar with the check already cleared, so the bar has to set it
    // again.
    bar->GetRadio(211)->SetCheck(0);
    bar->RADIO_OnClicked(0, 211, POINT{1, 1});
    EXPECT_EQ(CheckedQuick(), std::vector<int>{211});
    EXPECT_EQ(Checked(211), 1);
    // Switch Layout shows and hides the chooser.
    bar->OnBtnSwitchLayout();
    EXPECT_TRUE(chooser->GetDlg()->IsDlgVisible());
    bar->OnBtnSwitchLayout();
    EXPECT_FALSE(chooser->GetDlg()->IsDlgVisible());
}

TEST_F(LayoutTest, EditorStartsOnTheFourWindowSlotAndStoresEveryChange)
{
    Open();
    // Slot ids run from 221 to 230 and text index k belongs to id 221 + k, so the starting slot
    // 222 is index 1.
    EXPECT_EQ(editor->GetCurrentSlot(), 222);
    EXPECT_EQ(editor->GetSlotRadio(222)->GetCheck(), 1);
    EXPECT_EQ(editor->GetSpinner(CCustomLayoutDlgEventImp::kRowsSpinner)->GetCurrentNum(), 2);
    EXPECT_EQ(editor->GetSpinner(CCustomLayoutDlgEventImp::kColumnsSpinner)->GetCurrentNum(), 2);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(editor->GetSlotText(k), VideoWindowDefaultLayout(k)) << k;

    editor->OnCurrentNumChanged(CCustomLayoutDlgEventImp::kRowsSpinner, 8);
    int rows = 0, cols = 0, cells = 0;
    // The head is parsed back from the stored text, which shows that the spinner change reached
    // the layout and not only the control.
    ASSERT_TRUE(CCustomLayoutDlgEventImp::ReadLayoutHead(editor->GetCurrentLayout(), &rows, &cols, &cells));
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(cols, 2);
    wchar_t label[64] = {};
    editor->GetSlotRadio(222)->GetWindowTextW(label, 64);
    // The label takes the cell count from the layout text, so it is compared with the parsed value
    // and not with rows times columns.
    EXPECT_EQ(std::wstring(label), std::to_wstring(cells) + L"Video");

    // Up on the first slot and Down on the last do nothing.
    editor->OnDlgKeyDown(0, Qt::Key_Up);
    EXPECT_EQ(editor->GetCurrentSlot(), 221);
    editor->OnDlgKeyDown(0, Qt::Key_Up);
    EXPECT_EQ(editor->GetCurrentSlot(), 221);
    // Nine of the twelve presses go from 221 to 230; the other three must leave the selection on
    // the last slot.
    for (int i = 0; i < 12; ++i)
        editor->OnDlgKeyDown(0, Qt::Key_Down);
    EXPECT_EQ(editor->GetCurrentSlot(), 230);
    EXPECT_EQ(editor->GetSlotRadio(230)->GetCheck(), 1);
    EXPECT_EQ(editor->GetSlotRadio(221)->GetCheck(), 0);

    // The eighth slot keeps the 20-window icon.
    ImageRadioBox icon;
    // The index counts from 0, so 7 is the eighth slot.
    CCustomLayoutDlgEventImp::SetSlotIcon(7, icon);
    EXPECT_EQ(icon.strCheckedNormal, L"layout 20_h.png");
    EXPECT_EQ(icon.strUncheckedNormal, L"layout 20_n.png");

    // Default resets all ten slots and keeps the selection.
    editor->OnBtnDefault();
    EXPECT_EQ(editor->GetCurrentSlot(), 230);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(editor->GetSlotText(k), VideoWindowDefaultLayout(k)) << k;
}

TEST_F(LayoutTest, CancelBeforeAnyLayoutStaysWithinTheLayouts)
{
    Open();
    bar->SelectLayoutByCount(9);
    // A fresh start: nothing chosen yet.
    editor->SetRestoreLayout(0);
    const int before = grid->GetCurrentSubWinCount();
    RunEditorWithKey(Qt::Key_Escape);
    EXPECT_EQ(grid->GetCurrentSubWinCount(), before);
    // With nothing to go back to, no radio stays checked, not even the custom one that opened the
    // editor, while the grid still shows its 9 windows.
    for (int id = 210; id <= 219; ++id)
        EXPECT_EQ(Checked(id), 0) << id;
    EXPECT_TRUE(CheckedQuick().empty());
    EXPECT_EQ(frame->activations, 1);

    // With a fixed layout chosen before, cancelling goes back to it.
    bar->SelectLayoutByCount(16);
    RunEditorWithKey(Qt::Key_Escape);
    EXPECT_EQ(Checked(216), 1);
    EXPECT_EQ(Checked(219), 0);
    EXPECT_EQ(grid->GetCurrentSubWinCount(), 16);
}

TEST_F(LayoutTest, ApplySavesAndTheFileIsReadBackChecked)
{
    Open();
    // The slot starts at 2 by 2, so 3 columns give the 2 * 3 = 6 windows expected below.
    editor->OnCurrentNumChanged(CCustomLayoutDlgEventImp::kColumnsSpinner, 3);
    // Taken before the editor runs, so the grid, the file and the checked texts are all compared
    // with what was edited.
    const std::string applied = editor->GetCurrentLayout();
    // Return applies the layout, where Escape cancels it.
    RunEditorWithKey(Qt::Key_Return);
    EXPECT_EQ(Checked(219), 1);
    EXPECT_TRUE(CheckedQuick().empty());
    EXPECT_EQ(editor->GetRestoreLayout(), 219);
    EXPECT_EQ(grid->GetCurrentSubWinCount(), 2 * 3);
    // Saved on Apply, before the program ends.
    std::vector<std::string> stored;
    ASSERT_TRUE(LoadCustomLayouts(stored));
    // The size is asserted before stored[1] is read, which would be out of range in a short list.
    ASSERT_EQ(stored.size(), 10u);
    EXPECT_EQ(CCustomLayoutDlgEventImp::CheckedSlotText(stored[1], 1), applied);
    // Cancelling after an applied layout changes nothing.
    RunEditorWithKey(Qt::Key_Escape);
    // The applied layout is now the one to restore, so a cancel comes back to radio 219 instead of
    // a fixed layout.
    EXPECT_EQ(Checked(219), 1);
    EXPECT_EQ(grid->GetCurrentSubWinCount(), 6);

    // Texts read back: line ends go, bad or oversized texts take the default.
    struct Case {
        std::string text;
        bool kept;
    } cases[] = {{applied + "\r\n", true},
                 {"9/9/81/garbage\r\n", false},
                 {"", false},
                 {std::string(20000, '1'), false},
                 {"%n%n%n%s\r\n", false}};
    for (const Case& c : cases) {
        const std::string got = CCustomLayoutDlgEventImp::CheckedSlotText(c.text, 1);
        // The message shows at most 20 characters, which keeps the 20000-character case readable.
        EXPECT_EQ(got, c.kept ? applied : std::string(VideoWindowDefaultLayout(1))) << c.text.substr(0, 20);
    }
}
