/*
 * Checks the modal message box as callers see it, through ShowMsgBox and its return value: 1 for
 * OK, 2 for cancel or Escape, and -1 when no dialog exists or the caller is a worker thread.
 * ShowMsgBox works on the global g_MsgDlg, which the fixture creates and releases around each
 * test. Because a modal run blocks its caller, each test that shows the box first registers a
 * WhenShown callback, which inspects the dialog and then closes it.
 */
#include "services/msgdlgeventimp.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <thread>

#include "dialogsupport.h"
#include "services/messagenotifier.h"
#include "services/servicehooks.h"
#include "ui/sfstatic.h"

namespace {

QWidget* Window(const std::shared_ptr<CMsgDlgEventImp>& dlg) {
    return static_cast<QWidget*>(dlg->GetUIWnd());
}

// Searches all descendants and compares the whole text, so a label that merely contains the text
// does not count, while a hidden label does.
bool HasLabel(QWidget* w, const QString& text) {
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (l->text() == text) {
            return true;
        }
    }
    return false;
}

class MsgDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_MsgDlg = CMsgDlgEventImp::Create(nullptr);
        ASSERT_TRUE(g_MsgDlg);
    }
    void TearDown() override { g_MsgDlg.reset(); }
};

// Uses no fixture, so the global dialog stays empty; the answer has to be -1 both before and after
// the hooks are installed here.
TEST(MsgBoxWithoutDialog, AnswersMinusOneAndShowsNothing) {
    g_MsgDlg.reset();
    EXPECT_EQ(ShowMsgBox(L"text", L"title", 1), -1);
    InstallMessageHooks();
    EXPECT_EQ(ShowMsgBox(L"text", nullptr, 0), -1);
}

enum class Answer { ClickOK, ClickCancel, KeyReturn, KeyEscape };

struct MsgCase {
    int type;
    Answer answer;
    int expected;
    bool cancelShown;
};

class MsgDlgAnswers : public MsgDlgTest, public ::testing::WithParamInterface<MsgCase> {};

TEST_P(MsgDlgAnswers, ModalRunReturnsTheChoiceAndLaysOutTheButtons) {
    const MsgCase c = GetParam();
    QWidget* wnd = Window(g_MsgDlg);
    QAbstractButton* ok = dlgtest::ButtonOf(g_MsgDlg->GetOKButton());
    QAbstractButton* cancel = dlgtest::ButtonOf(g_MsgDlg->GetCancelButton());
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    // The layout checks live inside the callback. Without this flag, a callback that never ran
    // would let them be skipped unnoticed.
    bool checked = false;
    dlgtest::WhenShown(wnd, [&] {
        const QRect text = dynamic_cast<QWidget*>(g_MsgDlg->GetText())->geometry();
        EXPECT_EQ(wnd->width(), text.width() + 40);
        EXPECT_EQ(wnd->height(), 150);
        EXPECT_GE(text.height(), 50);
        EXPECT_TRUE(ok->isVisible());
        EXPECT_EQ(cancel->isVisible(), c.cancelShown);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the first
        // row below it; the gap itself is 10.
        EXPECT_EQ(ok->y(), text.bottom() + 1 + 10);
        if (c.cancelShown) {
            EXPECT_EQ(cancel->x() - (ok->x() + ok->width()), 20);
            // Left and right margins must match, but an odd amount of free width cannot be halved
            // evenly, hence the tolerance of one pixel.
            EXPECT_LE(std::abs(ok->x() - (wnd->width() - (cancel->x() + cancel->width()))), 1);
        } else {
            EXPECT_LE(std::abs(ok->x() - (wnd->width() - (ok->x() + ok->width()))), 1);
        }
        EXPECT_TRUE(HasLabel(wnd, QStringLiteral("Prompt")));
        checked = true;
        switch (c.answer) {
            case Answer::ClickOK: ok->click(); break;
            case Answer::ClickCancel: cancel->click(); break;
            case Answer::KeyReturn: QTest::keyClick(wnd, Qt::Key_Return); break;
            case Answer::KeyEscape: QTest::keyClick(wnd, Qt::Key_Escape); break;
        }
    });
    EXPECT_EQ(ShowMsgBox(L"Saved", nullptr, c.type), c.expected);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(wnd->isVisible());
}

// Type 1 is the one that shows the cancel button; 7 behaves like 0. Escape answers 2 even for type
// 0, where there is no cancel button to click.
INSTANTIATE_TEST_SUITE_P(Types, MsgDlgAnswers,
                         ::testing::Values(MsgCase{0, Answer::ClickOK, 1, false},
                                           MsgCase{0, Answer::KeyReturn, 1, false},
                                           MsgCase{0, Answer::KeyEscape, 2, false},
                                           MsgCase{7, Answer::ClickOK, 1, false},
                                           MsgCase{1, Answer::ClickOK, 1, true},
                                           MsgCase{1, Answer::ClickCancel, 2, true},
                                           MsgCase{1, Answer::KeyEscape, 2, true}));

TEST_F(MsgDlgTest, GivenTitleAndLongTextKeepTheButtonsInside) {
    QWidget* wnd = Window(g_MsgDlg);
    QAbstractButton* ok = dlgtest::ButtonOf(g_MsgDlg->GetOKButton());
    std::wstring text;
    // 60 repeats of 37 characters give 2220, far more than fits on one line at the 360 pixel width
    // limit checked below.
    for (int i = 0; i < 60; ++i) {
        text += L"The output folder cannot be written. ";
    }
    dlgtest::WhenShown(wnd, [&] {
        EXPECT_TRUE(HasLabel(wnd, QStringLiteral("Export")));
        EXPECT_FALSE(HasLabel(wnd, QStringLiteral("Prompt")));
        EXPECT_LE(ok->geometry().bottom(), wnd->height() - 1);
        EXPECT_LE(wnd->width(), 360);
        ok->click();
    });
    EXPECT_EQ(ShowMsgBox(text.c_str(), L"Export", 0), 1);
}

TEST_F(MsgDlgTest, NullTextShowsAnEmptyText) {
    QWidget* wnd = Window(g_MsgDlg);
    dlgtest::WhenShown(wnd, [&] {
        // The buffer starts with a letter, so an empty result proves that the control really wrote
        // its empty text.
        wchar_t buf[8] = {L'x'};
        g_MsgDlg->GetText()->GetStaticText(buf, 8);
        EXPECT_EQ(std::wstring(buf), L"");
        dlgtest::ButtonOf(g_MsgDlg->GetOKButton())->click();
    });
    EXPECT_EQ(ShowMsgBox(nullptr, nullptr, 0), 1);
}

// One behaviour in every build: a worker's message box and notification are
// posted to the GUI loop, and the message box answers -1 at once.
TEST_F(MsgDlgTest, CallsFromAWorkerArePostedToTheGuiLoop) {
    g_MessageNotifier.reset();
    std::shared_ptr<CMessageNotifier> notifier = CMessageNotifier::GetInstance();
    ASSERT_TRUE(notifier->CreateDlg());
    QWidget* wnd = Window(g_MsgDlg);
    bool shown = false;
    dlgtest::WhenShown(wnd, [&] {
        EXPECT_TRUE(HasLabel(wnd, QStringLiteral("Worker")));
        shown = true;
        dlgtest::ButtonOf(g_MsgDlg->GetOKButton())->click();
    });
    // Starts at 0, which is not the expected answer, so -1 can only come from the worker's call.
    int answer = 0;
    std::thread worker([&answer] {
        answer = ShowMsgBox(L"Written by a worker loop", L"Worker", 1);
        NotifyMsg(L"worker line", false);
    });
    // The join blocks the GUI thread, so nothing posted can run until the pump below. A ShowMsgBox
    // that waited for the GUI loop would hang here.
    worker.join();
    EXPECT_EQ(answer, -1);
    EXPECT_FALSE(shown);
    EXPECT_EQ(notifier->GetRowCount(), 0);  // nothing was touched on the worker
    // Both posted calls have to arrive; waiting for the box alone could end the test before the
    // notification's row is added.
    EXPECT_TRUE(dlgtest::PumpUntil([&] { return shown && notifier->GetRowCount() == 1; }));
    EXPECT_FALSE(wnd->isVisible());
    notifier.reset();
    g_MessageNotifier.reset();
}

}  // namespace
