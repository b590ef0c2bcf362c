// The panel against a recording fake of the main window: the source switch,
// the keys and the search, the date pickers, the open-file filter, the page
// checks and the drop.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QTest>
#include <QWidget>

#include "channelselecteventimp.h"
#include "filelisttestsupport.h"
#include "ui/sfcombobox.h"

namespace {

// Gives these tests a suite name of their own. Googletest builds a fresh fixture for each test, so
// the counts kept by host, hooks and manager run on within one test but do not carry over to the
// next.
class FileListPanel : public FileListFixture {};

// Runs the event loop several times over, so that work queued by a handler in one pass is done as
// well before the test looks at the result.
void Pump()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A void pointer is cast back without any adjustment, so the caller must pass a real QWidget
// pointer, such as the result of W, and not the facade itself. Null counts as not visible.
// isHidden reads the widget's own state, so the answer does not depend on the panel's window being
// on screen.
bool Visible(void* facade)
{
    auto* w = static_cast<QWidget*>(facade);
    return w && !w->isHidden();
}

// Crosses from a facade type to the QWidget side of the same object. This needs the run-time type,
// so the result is null for an object that is no widget as well as for a null facade.
template <class T>
QWidget* W(T* facade)
{
    return dynamic_cast<QWidget*>(facade);
}

TEST_F(FileListPanel, StartsLocalWithThumbnailsAndHiddenDiskControls)
{
    EXPECT_EQ(panel->m_pSourceCombo->GetCurSel(), 0);
    EXPECT_TRUE(W(panel->m_pTreeCtrl)->isHidden());
    EXPECT_FALSE(W(panel->m_pGraphicList)->isHidden());
    EXPECT_TRUE(W(panel->m_pPlayModeBtn)->isHidden());
    EXPECT_TRUE(W(panel->m_pSearchEdit)->isHidden());
    for (QWidget* w : {W(panel->m_pDiskCombo), W(panel->m_pRecordList), W(panel->m_pFilterTabBtn),
                       W(panel->m_pPositionTabBtn), W(panel->m_pCalendar)}) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isHidden());
    }
    EXPECT_EQ(panel->IsSingleFileListMode(), 1);
}

TEST_F(FileListPanel, SourceSwitchTable)
{
    // The switch asks for confirmation when thumbnails are listed, so one recording is put in the
    // list first to reach both the Cancel and the OK path.
    Touch("Car01_ch1_main_20230105100000_20230105101000.dav");
    ScanAndList();
    ASSERT_EQ(ThumbnailCount(), 1);

    // Files still opening: refused, back on "Local Disk", nothing else.
    host->openingCount = 1;
    // The combo is moved to 1 as a user's pick would do. Otherwise it would stand at 0 already,
    // and the check that the handler puts it back would show nothing.
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    EXPECT_EQ(panel->m_pSourceCombo->GetCurSel(), 0);
    ASSERT_EQ(hooks->notices.size(), 1u);
    EXPECT_TRUE(host->closeAll.empty());
    EXPECT_EQ(g_bExternDiskMode, 0);
    host->openingCount = 0;

    // Thumbnails present, Cancel: the list and the windows stay.
    hooks->answers = {2};
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    // The refusal above gave a notice and not a question, so this is the first box of the test.
    EXPECT_EQ(hooks->boxes.size(), 1u);
    EXPECT_EQ(panel->m_pSourceCombo->GetCurSel(), 0);
    EXPECT_EQ(ThumbnailCount(), 1);
    EXPECT_TRUE(host->closeAll.empty());
    EXPECT_EQ(g_bExternDiskMode, 0);

    // OK: switched; the local list is emptied, every window closed, the disk
    // count asked.
    hooks->answers = {1};
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    EXPECT_EQ(g_bExternDiskMode, 1);
    // closeAll is a running total from here on: the refused and the cancelled switch left it
    // empty, and the four accepted picks below bring it to 1, 2, 3 and 4.
    EXPECT_EQ(host->closeAll.size(), 1u);
    EXPECT_EQ(ThumbnailCount(), 0);
    EXPECT_EQ(host->groupPlayStates, std::vector<bool>{true});
    EXPECT_EQ(host->detailTimeline, 1);
    EXPECT_EQ(host->videoAreaShown, 1);
    EXPECT_TRUE(Visible(W(panel->m_pRecordList)));
    EXPECT_TRUE(Visible(W(panel->m_pFilterTabBtn)));
    EXPECT_TRUE(W(panel->m_pPositionTabBtn)->isHidden());
    EXPECT_TRUE(W(panel->m_pGraphicList)->isHidden());
    EXPECT_TRUE(W(panel->m_pAddRadio)->isHidden());
    Pump();
    // Compared after the event loop has run. Equality with a list of one entry also shows that no
    // other request reached the disk manager.
    EXPECT_EQ(manager->calls, std::vector<std::string>{"count"});
    EXPECT_EQ(panel->GetDiskCount(), 0);

    // Picking "Extern Disk" again runs the switch again (empty list: no box).
    const size_t boxes = hooks->boxes.size();
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    EXPECT_EQ(hooks->boxes.size(), boxes);
    EXPECT_EQ(host->closeAll.size(), 2u);

    // Back to local: the disk lists cleared, every window closed.
    panel->m_pSourceCombo->SetCurSel(0);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 0);
    EXPECT_EQ(g_bExternDiskMode, 0);
    EXPECT_EQ(host->closeAll.size(), 3u);
    EXPECT_EQ(host->changeButtonHidden.back(), false);
    EXPECT_TRUE(W(panel->m_pRecordList)->isHidden());
    EXPECT_FALSE(W(panel->m_pGraphicList)->isHidden());
    // "Local Disk" while already local still closes every window.
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 0);
    EXPECT_EQ(host->closeAll.size(), 4u);
    // Other combos only re-arm the disk failure check.
    panel->SetDiskFailureCheck(0);
    panel->OnSelectChangedEx(CFileListEventImp::ID_TYPECOMBO, 1);
    EXPECT_TRUE(panel->IsDiskFailureCheckOn());
    EXPECT_EQ(host->closeAll.size(), 4u);
}

TEST_F(FileListPanel, SpaceInTheSearchEditNeverReachesThePlayBarAndABurstGivesOneSearch)
{
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_SEARCH, POINT{0, 0});
    EXPECT_EQ(panel->IsSearchMode(), 1);
    auto* edit = dynamic_cast<QLineEdit*>(panel->m_pSearchEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isHidden());

    // Four keystrokes, a space and three letters, must end in one search. The leading space stays
    // part of the text, hence " car" below.
    QTest::keyClick(edit, Qt::Key_Space);
    QTest::keyClicks(edit, QStringLiteral("car"));
    EXPECT_TRUE(host->keys.empty()) << "a plain key reached the main window";
    EXPECT_TRUE(host->searches.empty()) << "a search ran before the typing paused";
    EXPECT_TRUE(panel->IsSearchPending());
    // Stands in for the end of the typing pause, so the test need not wait for it.
    panel->RunPendingSearch();
    ASSERT_EQ(host->searches.size(), 1u);
    EXPECT_EQ(host->searches[0], L" car");
    EXPECT_FALSE(panel->IsSearchPending());

    // Return searches at once, with the edit's text.
    QTest::keyClicks(edit, QStringLiteral("x"));
    // The "x" has left a search pending. Return takes its place, so the total goes from 1 to 2 and
    // not to 3, and nothing stays pending.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(host->searches.size(), 2u);
    EXPECT_EQ(host->searches[1], L" carx");
    EXPECT_FALSE(panel->IsSearchPending());

    // Leaving the search row empties the edit and lists everything again.
    panel->RADIO_OnClicked(0, CFileListEventImp::ID_SEARCH, POINT{0, 0});
    EXPECT_TRUE(edit->isHidden());
    ASSERT_EQ(host->searches.size(), 3u);
    EXPECT_EQ(host->searches[2], L"");
    // Emptying the edit is itself a text change, but it must not leave a second, delayed search
    // behind the one just made.
    EXPECT_FALSE(panel->IsSearchPending());
    // Two usage entries stand against three searches, so the entry is not written once per search.
    EXPECT_EQ(std::count(host->usage.begin(), host->usage.end(), std::string("LocalSearch")), 2);
}

TEST_F(FileListPanel, TheTreeKeepsItsNavigationKeysAndHandsOnTheRest)
{
    // Space (play/pause) and Backspace (play back/forward) are shortcuts
    // without a modifier; letters and function keys go on as well.
    auto* tree = W(panel->m_pTreeCtrl);
    host->keys.clear();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Home}) QTest::keyClick(tree, key);
    EXPECT_TRUE(host->keys.empty());
    // Modifiers come first and the key second, in the order the host records them.
    const std::vector<std::pair<UINT, UINT>> handed = {
        {0, Qt::Key_Space}, {0, Qt::Key_Backspace}, {0, Qt::Key_A}, {0, Qt::Key_F1}, {Qt::ControlModifier, Qt::Key_O}};
    for (const auto& k : handed) {
        QKeyEvent press(QEvent::KeyPress, static_cast<int>(k.second), static_cast<Qt::KeyboardModifiers>(k.first));
        QApplication::sendEvent(tree, &press);
    }
    // Compares the whole list, so a key handed on twice, lost or out of order fails, as does a
    // modifier dropped from Ctrl+O.
    EXPECT_EQ(host->keys, handed);
}

TEST_F(FileListPanel, TypingWhenTheMainWindowIsGoneSearchesNothing)
{
    panel->ToggleSearchMode();
    // Search mode is entered while the host still exists. After this reset the test can no longer
    // read the host's records and looks at the panel's own state instead.
    host.reset();
    wchar_t text[] = L"abc";
    panel->EDIT_OnTextChange(CFileListEventImp::ID_SEARCHEDIT, text);
    EXPECT_FALSE(panel->IsSearchPending());
    panel->ToggleSearchMode();  // no crash, nothing to ask
    panel->OpenFileDialog();    // nothing happens
}

TEST_F(FileListPanel, CalendarWritesTheDateAndOnlyARealDatePresetsIt)
{
    // The click opens the calendar and settles which edit the next picked date goes to. Year 2024,
    // month 3, day 5 is written day first and padded with zeros, as 05-03-2024, and the pick
    // closes the calendar.
    panel->EDIT_OnEditclicked(CFileListEventImp::ID_BEGINDATE);
    EXPECT_FALSE(W(panel->m_pCalendar)->isHidden());
    panel->SelectionChanged(CFileListEventImp::ID_CALENDAR, 2024, 3, 5);
    wchar_t buf[31] = {};
    panel->m_pBeginDateEdit->GetWindowTextW(buf, 31);
    EXPECT_EQ(std::wstring(buf), L"05-03-2024");
    EXPECT_TRUE(W(panel->m_pCalendar)->isHidden());

    // The end edit: another id is ignored, the end edit gets its date.
    panel->EDIT_OnEditclicked(CFileListEventImp::ID_ENDDATE);
    // Besides writing no date, the ignored id must leave the end edit as the target, or the real
    // pick on the next line would not land there.
    panel->SelectionChanged(999, 2020, 1, 1);
    panel->SelectionChanged(CFileListEventImp::ID_CALENDAR, 2024, 12, 31);
    panel->m_pEndDateEdit->GetWindowTextW(buf, 31);
    EXPECT_EQ(std::wstring(buf), L"31-12-2024");

    struct Case {
        const wchar_t* text;
        bool presets;
    } cases[] = {
        {L"05-03-2024", true}, {L"31-02-2024", false}, {L"00-01-2024", false}, {L"5-3-2024x", false},
        {L"abc", false},       {L"29-02-2023", false}, {L"29-02-2024", true},  {L"", false},
    };
    for (const Case& c : cases) {
        // The year 2000 serves as a marker, as no case uses it: a different year after the click
        // means the text was taken over. A text that is no real date must leave the calendar as it
        // was, so 29-02-2024 presets it and 29-02-2023 does not.
        panel->m_pCalendar->SetDate(2000, 1, 1, 1);
        panel->m_pBeginDateEdit->SetWindowTextW(c.text);
        panel->EDIT_OnEditclicked(CFileListEventImp::ID_BEGINDATE);
        UINT y = 0, m = 0, d = 0;
        panel->m_pCalendar->GetDate(y, m, d);
        EXPECT_EQ(y != 2000, c.presets) << QString::fromWCharArray(c.text).toStdString();
    }
}

TEST(FileListHelpers, DateTextParsingAndTheOpenFilter)
{
    int d = 0, m = 0, y = 0;
    EXPECT_TRUE(ParseDateEditText(L"05-03-2024", &d, &m, &y));
    EXPECT_EQ(d, 5);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(y, 2024);
    // April has 30 days, so the right shape of the text is not enough.
    EXPECT_FALSE(ParseDateEditText(L"31-04-2024", &d, &m, &y));
    // The .dav pattern is there even for an empty list and is not repeated when the list names it.
    // Other extensions follow in lower and upper case.
    EXPECT_EQ(FileDialogFilter({L".dav"}), L"DAV Video File(*.dav *.DAV)");
    EXPECT_EQ(FileDialogFilter({}), L"DAV Video File(*.dav *.DAV)");
    EXPECT_EQ(FileDialogFilter({L".dav", L".mp4"}), L"DAV Video File(*.dav *.DAV *.mp4 *.MP4)");
}

TEST_F(FileListPanel, PageChecksFollowThePage)
{
    // The record list needs rows for the checks to land on.
    panel->m_pRecordList->InsertRow(32);
    for (int r = 0; r < 32; ++r) panel->m_pRecordList->SetItemCheckBox(r);
    // Pages count from 0 and hold 32 records, so page 1 shows records 32 to 63. Record 40 lands on
    // row 40 - 32 = 8, while record 31 belongs to page 0 and must not tick row 31 here.
    panel->SetCurPage(1);
    panel->CheckedRecords() = {{40, 1}, {31, 1}};
    panel->RestorePageChecks();
    EXPECT_TRUE(panel->m_pRecordList->GetCheck(8));
    EXPECT_FALSE(panel->m_pRecordList->GetCheck(31));
    EXPECT_FALSE(panel->m_pRecordList->GetCheck(0));
    panel->CheckedRecords().clear();
    // Fills the page from its first record to its last, which covers both ends of the row range.
    for (int k = 32; k < 64; ++k) panel->CheckedRecords()[k] = 1;
    panel->RestorePageChecks();
    for (int r = 0; r < 32; ++r) EXPECT_TRUE(panel->m_pRecordList->GetCheck(r)) << r;
}

TEST_F(FileListPanel, ClicksElsewhereHideThePopupsAndADropOpensThePath)
{
    panel->OnLBtnDown(0, POINT{1, 1});
    panel->OnGraphicLBtnDown(0, POINT{1, 1});
    EXPECT_EQ(host->popupsHidden, 2);
    // Shown beforehand, so that the click has an open dialog to close.
    panel->GetChannelSelect()->GetDialog()->ShowWindow(1);
    panel->OnLButtonDown(0, POINT{1, 1});
    EXPECT_EQ(host->popupsHidden, 3);
    EXPECT_FALSE(panel->GetChannelSelect()->GetDialog()->IsDlgVisible());
    panel->OnListDragEnterEvent(L"/tmp/some folder");
    ASSERT_EQ(host->drops.size(), 1u);
    EXPECT_EQ(host->drops[0], L"/tmp/some folder");
}

TEST_F(FileListPanel, NothingHappensOnDragEnterAPathOpensOnDrop)
{
    auto* view = qobject_cast<QAbstractScrollArea*>(W(panel->m_pGraphicList));
    ASSERT_NE(view, nullptr);
    // A scroll area receives its drag and drop events through the viewport, so they are sent there
    // and not to the list widget itself.
    QWidget* list = view->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/rec folder"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &enter);
    // Qt delivers no drop to a widget that did not accept the drag, so the enter event has to be
    // accepted although nothing is opened yet.
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(host->drops.empty());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &drop);
    ASSERT_EQ(host->drops.size(), 1u);
    // The host gets a plain local path: the file URL's scheme is gone and the space is not
    // percent-encoded.
    EXPECT_EQ(host->drops[0], L"/tmp/rec folder");
}

TEST_F(FileListPanel, ViewRadiosAndPlayModeMenu)
{
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    EXPECT_EQ(panel->IsSingleFileListMode(), 0);
    EXPECT_FALSE(W(panel->m_pTreeCtrl)->isHidden());
    EXPECT_TRUE(W(panel->m_pGraphicList)->isHidden());
    // The choice survives a trip to the recorder disk.
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 0);
    EXPECT_FALSE(W(panel->m_pTreeCtrl)->isHidden());
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_LISTMODE, POINT{0, 0});
    EXPECT_EQ(panel->IsSingleFileListMode(), 1);

    bool order = false, repeat = false;
    panel->SetPlayModeMenuCheck(150, 1);
    panel->m_pPlayModeMenu->IsActionChecked(149, order);
    panel->m_pPlayModeMenu->IsActionChecked(150, repeat);
    EXPECT_FALSE(order);
    EXPECT_TRUE(repeat);
    // Clearing one entry must not move the check to or from the other: 150 stays ticked. The id 7
    // below, which is neither of the two, must leave it alone too.
    panel->SetPlayModeMenuCheck(149, 0);
    panel->m_pPlayModeMenu->IsActionChecked(149, order);
    panel->m_pPlayModeMenu->IsActionChecked(150, repeat);
    EXPECT_FALSE(order);
    EXPECT_TRUE(repeat);
    panel->SetPlayModeMenuCheck(7, 1);
    panel->m_pPlayModeMenu->IsActionChecked(150, repeat);
    EXPECT_TRUE(repeat);
}

}  // namespace
