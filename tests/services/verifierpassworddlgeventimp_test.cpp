/*
 * Drives the password dialog without a user: AnswerOK or AnswerCancel arms what happens when the
 * prompt next shows, AskPassword queues a request, and PumpUntil runs the event loop until the
 * fake owners have recorded the expected calls. An answer has to be armed before its prompt shows.
 * It notes the prompt's texts before the click and the edit's text after it, so a test can check
 * that no password is left behind. Settled then waits until no further prompt is up.
 */
#include "services/verifierpassworddlgeventimp.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "dialogsupport.h"
#include "testsupport.h"
#include "ui/sfcustomevent.h"
#include "ui/sfstatic.h"

namespace {

using dlgtest::FakePlayOwner;
using dlgtest::FakeToolBoxOwner;
using Calls = std::vector<std::wstring>;

QueryFileInfoPtr Request(const std::wstring& path, int window) {
    auto r = std::make_shared<_QUERY_FILE_INFO>();
    r->path = path;
    r->window = window;
    r->passwordNeeded = 1;
    r->attempts = 1;
    return r;
}

class PasswordDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        play = std::make_shared<FakePlayOwner>();
        toolBox = std::make_shared<FakeToolBoxOwner>();
        // The callback reads the fixture's currentWindow at the time of the call; it stays 0 in
        // these tests, while the requests carry windows 0, 1 and 2.
        dlg = CVerifierPasswordDlgEventImp::Create(nullptr, play, toolBox,
                                                   [this] { return currentWindow; });
        ASSERT_TRUE(dlg);
        wnd = static_cast<QWidget*>(dlg->GetUIWnd());
        edit = dlgtest::EditOf(dlg->GetEdit());
        ok = dlgtest::ButtonOf(dlg->GetOKButton());
        cancel = dlgtest::ButtonOf(dlg->GetCancelButton());
        // A fatal failure here makes GoogleTest skip the test body, which is why the bodies use
        // these pointers unchecked.
        ASSERT_TRUE(wnd && edit && ok && cancel);
    }
    void TearDown() override { dlg.reset(); }

    std::wstring Hint() {
        wchar_t buf[256] = {0};
        dlg->GetHint()->GetStaticText(buf, 256);
        return buf;
    }
    // Types text and presses OK at the next prompt.
    void AnswerOK(const QString& text) {
        // Registered before the text is typed, so that the log check at the end of the run covers
        // it.
        RememberSecret(text.toStdString());
        dlgtest::WhenShown(wnd, [this, text] {
            prompts.push_back({edit->text().toStdWString(), Hint()});
            edit->setText(text);
            ok->click();
            // Read right after the click, because the dialog is expected to have cleared the edit
            // by then.
            editAfter.push_back(edit->text().toStdWString());
        });
    }
    void AnswerCancel(const QString& typed) {
        dlgtest::WhenShown(wnd, [this, typed] {
            prompts.push_back({edit->text().toStdWString(), Hint()});
            edit->setText(typed);
            cancel->click();
            editAfter.push_back(edit->text().toStdWString());
        });
    }
    bool Settled() {
        return dlgtest::PumpUntil([this] { return !wnd->isVisible() && PendingShows() == 0; });
    }
    int PendingShows() {
        // Posted events are delivered first, so a prompt already posted for the next request
        // becomes visible and keeps Settled waiting.
        QCoreApplication::sendPostedEvents();
        return wnd->isVisible() ? 1 : 0;
    }

    struct Prompt {
        std::wstring edit;
        std::wstring hint;
    };
    std::shared_ptr<FakePlayOwner> play;
    std::shared_ptr<FakeToolBoxOwner> toolBox;
    std::shared_ptr<CVerifierPasswordDlgEventImp> dlg;
    QWidget* wnd = nullptr;
    QLineEdit* edit = nullptr;
    QAbstractButton* ok = nullptr;
    QAbstractButton* cancel = nullptr;
    int currentWindow = 0;
    std::vector<Prompt> prompts;
    Calls editAfter;
};

TEST_F(PasswordDlgTest, OneRequestOKStoresThePasswordAndPlays) {
    AnswerOK(QStringLiteral("Blue7river"));
    dlg->AskPassword(Request(L"/rec/a.dav", 2), false, true, false, 6);
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return play->Count(L"play") == 1; }));
    ASSERT_TRUE(Settled());
    // The order of the calls matters: the password is noted as recent, then set for the file, and
    // only then is the file played. The closing 6 is the last argument of AskPassword.
    EXPECT_EQ(play->Calls(), (Calls{L"recent Blue7river", L"password /rec/a.dav Blue7river",
                                    L"play /rec/a.dav 1,0,1,6"}));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].hint, L"File Name: a.dav");  // no reason; the recording asked for
    EXPECT_EQ(editAfter, Calls{L""});
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(dlg->GetWaitingCount(), 0);
}

TEST_F(PasswordDlgTest, CancelFinishesTheOpeningAsNotPlayedAndClearsTheEdit) {
    AnswerCancel(QStringLiteral("half-typed"));
    dlg->AskPassword(Request(L"/rec/a.dav", 0), false, true, false, 0);
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return play->Count(L"ret") == 1; }));
    ASSERT_TRUE(Settled());
    // The cancelled request still gets its result call, and the typed text reaches neither the
    // recent passwords nor the file.
    EXPECT_EQ(play->Calls(), Calls{L"ret /rec/a.dav"});
    EXPECT_EQ(editAfter, Calls{L""});
    EXPECT_EQ(dlg->GetWaitingCount(), 0);
}

TEST_F(PasswordDlgTest, CancelWithNothingQueuedDoesNothing) {
    AnswerCancel(QStringLiteral("x"));
    // Brings up the prompt without AskPassword, so the queue is empty when Cancel is clicked.
    SFPostMessage(dlg->GetUIWnd(), 2003, 0);
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return !editAfter.empty(); }));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(play->Calls().empty());
    EXPECT_TRUE(toolBox->calls.empty());
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(PasswordDlgTest, QueuedRequestsArePromptedOneAfterAnother) {
    // The second file arrives while the first prompt shows; the first file
    // asked twice is queued once.
    dlgtest::WhenShown(wnd, [&] {
        dlg->AskPassword(Request(L"/rec/b.dav", 1), false, true, false, 0);
        dlg->AskPassword(Request(L"/rec/a.dav", 0), false, true, false, 0);
        // The request being prompted still counts as waiting: a.dav and b.dav make 2, and the
        // repeated a.dav adds nothing.
        EXPECT_EQ(dlg->GetWaitingCount(), 2);
        prompts.push_back({edit->text().toStdWString(), Hint()});
        edit->setText(QStringLiteral("Pass1word"));
        ok->click();
        // Armed after the click on OK, so this answer is meant for the prompt of b.dav and not for
        // the one just answered.
        AnswerCancel(QStringLiteral("nope"));
    });
    RememberSecret("Pass1word");
    dlg->AskPassword(Request(L"/rec/a.dav", 0), false, true, false, 3);
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return play->Count(L"ret") == 1; }));
    ASSERT_TRUE(Settled());
    // The 3 given with the first request for a.dav has given way to the 0 of the later calls.
    EXPECT_EQ(play->Calls(), (Calls{L"recent Pass1word", L"password /rec/a.dav Pass1word",
                                    L"play /rec/a.dav 1,0,1,0", L"ret /rec/b.dav"}));
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].edit, L"");  // the second prompt starts empty
    EXPECT_EQ(prompts[1].hint, L"File Name: b.dav");  // each prompt names its own recording
    EXPECT_EQ(dlg->GetWaitingCount(), 0);
}

TEST_F(PasswordDlgTest, RefusedFormatAsksAgainWithTheReason) {
    dlgtest::WhenShown(wnd, [&] {
        edit->setText(QStringLiteral("has space"));
        ok->click();
        // The refused text is already gone when click returns, before the next answer is armed.
        EXPECT_EQ(edit->text(), QString());
        AnswerOK(QStringLiteral("Nospace1"));
    });
    dlg->AskPassword(Request(L"/rec/a.dav", 0), false, true, false, 0);
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return play->Count(L"play") == 1; }));
    ASSERT_TRUE(Settled());
    // Two prompts were shown, but only AnswerOK records one here, so the single entry is the
    // second.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].hint, L"The password is incorrect, please enter again!\nFile Name: a.dav");
    // One call only: the refused text did not reach the recent passwords.
    EXPECT_EQ(play->Count(L"recent"), 1u);
    EXPECT_EQ(play->Calls().back(), L"play /rec/a.dav 1,0,1,0");
}

TEST_F(PasswordDlgTest, ReturnKeyActsAsOK) {
    RememberSecret("Keyed99");
    dlgtest::WhenShown(wnd, [&] {
        edit->setText(QStringLiteral("Keyed99"));
        // Sent to the window, not to the edit or the button, so the window itself has to turn
        // Return into OK.
        QTest::keyClick(wnd, Qt::Key_Return);
    });
    dlg->AskPassword(Request(L"/rec/k.dav", 0), false, true, false, 0);
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return play->Count(L"play") == 1; }));
    EXPECT_EQ(play->Calls().front(), L"recent Keyed99");
}

TEST_F(PasswordDlgTest, ToolBoxRequestsGoToTheWatermarkCheckAllAtOnce) {
    AnswerOK(QStringLiteral("Tool1"));
    // The second argument, false in the tests above, is what sends these requests to the tool box
    // owner instead of the player.
    dlg->AskPassword(Request(L"/rec/w1.dav", 0), true, true, false, 0);
    dlg->AskPassword(Request(L"/rec/w2.dav", 0), true, true, false, 0);
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return toolBox->calls.size() == 4; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(toolBox->calls,
              (Calls{L"checking", L"check /rec/w1.dav", L"checking", L"check /rec/w2.dav"}));
    // One password served both files, whereas requests for playing are prompted one by one.
    EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(PasswordDlgTest, LanguageResetAndLayout) {
    dlg->ResetUIText();
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Please enter the password"));
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(wnd->size(), QSize(300, 200));
    EXPECT_EQ(edit->geometry(), QRect(20, 85, 260, 30));
    // The edit ends at x 280, 20 short of the window's width, and Cancel ends there too: it starts
    // at 212. OK starts at 124 and ends at 192, which leaves a gap of 20 between the buttons.
    EXPECT_EQ(cancel->geometry(), QRect(280 - 68, 160, 68, 22));
    EXPECT_EQ(ok->geometry(), QRect(280 - 68 - 20 - 68, 160, 68, 22));
}

}  // namespace
