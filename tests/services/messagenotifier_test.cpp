/*
 * Runs the notification window end to end: lines go in through NotifyMsg, and the tests read back
 * the row count, the list control and the window's visibility, pin state and geometry. The fixture
 * gives each of its tests a newly created window behind the global instance, with the message
 * hooks installed first, so no rows or pin state carry over. Buttons are looked up by numeric id
 * and clicked like a user would, which also covers the window's own message handling.
 */
#include "services/messagenotifier.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include "dialogsupport.h"
#include "services/msgdlgeventimp.h"
#include "services/servicehooks.h"
#include "ui/sflistctrl.h"

namespace {

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_MessageNotifier.reset();
        InstallMessageHooks();
        notifier = CMessageNotifier::GetInstance();
        ASSERT_TRUE(notifier->CreateDlg());
        wnd = static_cast<QWidget*>(notifier->GetUIWnd());
        ASSERT_NE(wnd, nullptr);
    }
    void TearDown() override {
        // The fixture and the global each hold a reference, so both must go before the window can
        // be destroyed; wnd is a plain pointer and dangles from then on.
        notifier.reset();
        g_MessageNotifier.reset();
    }
    std::wstring Row(int row) {
        wchar_t buf[256] = {0};
        notifier->GetList()->GetItemText(row, 0, buf, 256);
        return buf;
    }
    QAbstractButton* Button(UINT id) { return dlgtest::ButtonOf(notifier->GetButton(id)); }

    std::shared_ptr<CMessageNotifier> notifier;
    QWidget* wnd = nullptr;
};

TEST(NotifierLine, TimeStampThenTwoSpacesThenText) {
    EXPECT_EQ(CMessageNotifier::FormatLine(2026, 1, 2, 3, 4, 5, L"Export finished"),
              L"2026/01/02 03:04:05  Export finished");
    // The year is not padded, so 999 stays three digits, and an empty text still leaves the two
    // separating spaces at the end.
    EXPECT_EQ(CMessageNotifier::FormatLine(999, 12, 31, 23, 59, 59, L""), L"999/12/31 23:59:59  ");
}

TEST_F(NotifierTest, LinesAppendQuietlyUntilOneAsksToShow) {
    EXPECT_EQ(notifier, CMessageNotifier::GetInstance());
    NotifyMsg(L"first", false);
    NotifyMsg(L"second", false);
    EXPECT_EQ(notifier->GetRowCount(), 2);
    EXPECT_EQ(notifier->GetList()->GetItemCount(), 2);
    EXPECT_FALSE(wnd->isVisible());

    NotifyMsg(L"third", true);
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_EQ(notifier->GetRowCount(), 3);
    // The stamp comes from the clock, so only its shape can be matched, not its value.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}  third$"));
    EXPECT_TRUE(stamp.match(QString::fromStdWString(Row(2))).hasMatch()) << Row(2).size();
    // Seven characters are the two separating spaces plus the five letters of "first".
    EXPECT_EQ(Row(0).substr(Row(0).size() - 7), L"  first");
}

// A notice longer than the row is wide (a recorder file name, then why)
// goes onto further lines of a higher row; a short one keeps the skin's row
// height.
TEST_F(NotifierTest, ALongNoticeGetsAHigherRow) {
    NotifyMsg(L"short", true);
    NotifyMsg(L"Car01_ch1_main_20240501100000_20240501100100.dav\nThis file cannot be played: it is damaged or "
              L"not a recording.",
              true);
    ASSERT_EQ(notifier->GetRowCount(), 2);
    auto* list = dynamic_cast<QTableWidget*>(notifier->GetList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowHeight(0), 24);
    // The line break ends the file name's line and the sentence after it has to wrap at least
    // once, which makes three lines or more.
    EXPECT_GE(list->rowHeight(1), 3 * QFontMetrics(list->font()).lineSpacing());
    EXPECT_NE(Row(1).find(L"dav\nThis file"), std::wstring::npos);
}

TEST_F(NotifierTest, PinTopClearAndClose) {
    NotifyMsg(L"one", true);
    NotifyMsg(L"two", false);
    ASSERT_TRUE(wnd->isVisible());
    QAbstractButton* autoHide = Button(501);
    QAbstractButton* top = Button(502);
    ASSERT_TRUE(autoHide && top);
    EXPECT_TRUE(autoHide->isVisible());
    EXPECT_FALSE(top->isVisible());
    EXPECT_FALSE(wnd->windowFlags() & Qt::WindowStaysOnTopHint);

    autoHide->click();
    EXPECT_EQ(notifier->IsPinned(), 1);
    EXPECT_TRUE(wnd->windowFlags() & Qt::WindowStaysOnTopHint);
    // A child widget is visible only while its window is, and Qt hides a window when its flags
    // change, so this also proves that pinning shows the window again.
    EXPECT_TRUE(top->isVisible());
    EXPECT_FALSE(autoHide->isVisible());

    top->click();
    EXPECT_EQ(notifier->IsPinned(), 0);
    EXPECT_FALSE(wnd->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(autoHide->isVisible());
    EXPECT_FALSE(top->isVisible());

    Button(500)->click();  // through the message map
    EXPECT_EQ(notifier->GetRowCount(), 0);
    EXPECT_EQ(notifier->GetList()->GetItemCount(), 0);

    Button(109)->click();
    EXPECT_FALSE(wnd->isVisible());
    NotifyMsg(L"again", true);
    EXPECT_TRUE(wnd->isVisible());
    QTest::keyClick(wnd, Qt::Key_Escape);
    EXPECT_FALSE(wnd->isVisible());
}

TEST_F(NotifierTest, LayoutFollowsTheWindowSize) {
    NotifyMsg(L"shown", true);
    wnd->resize(600, 400);
    QAbstractButton* close = Button(109);
    // At a width of 600 the close button starts at 573, button 502 at 573 - 30 - 20 = 523 and
    // button 500 at 523 + 25 = 548.
    EXPECT_EQ(close->x(), 600 - 27);
    EXPECT_EQ(close->width(), 15);
    EXPECT_EQ(Button(502)->x(), close->x() - 2 * 15 - 20);
    EXPECT_EQ(Button(500)->x(), Button(502)->x() + 15 + 10);
    QWidget* list = dynamic_cast<QWidget*>(notifier->GetList());
    // The list ends at 1 + 598 = 599 and 37 + 362 = 399, one pixel short of the right and bottom
    // edges.
    EXPECT_EQ(list->geometry(), QRect(1, 37, 598, 362));
}

TEST_F(NotifierTest, LanguageChangeClearsTheList) {
    NotifyMsg(L"one", false);
    notifier->ResetUIText();
    EXPECT_EQ(notifier->GetRowCount(), 0);
}

}  // namespace
