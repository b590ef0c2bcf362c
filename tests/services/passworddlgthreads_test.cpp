// Password requests from several worker threads at once reach the dialog
// only through the GUI loop.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <condition_variable>
#include <set>
#include <thread>

#include "dialogsupport.h"
#include "services/verifierpassworddlgeventimp.h"
#include "testsupport.h"

namespace {

// Three workers each ask twice for their own file, six requests in all, and the dialog must prompt
// three times and start three files. The workers are joined before the GUI loop is pumped, so
// AskPassword must return without waiting for an answer.
TEST(PasswordDlgThreads, ThreeWorkersAskAtOnceAndEachFileIsPromptedOnce) {
    auto play = std::make_shared<dlgtest::FakePlayOwner>();
    auto toolBox = std::make_shared<dlgtest::FakeToolBoxOwner>();
    auto dlg = CVerifierPasswordDlgEventImp::Create(nullptr, play, toolBox);
    ASSERT_TRUE(dlg);
    QWidget* wnd = static_cast<QWidget*>(dlg->GetUIWnd());
    QLineEdit* edit = dlgtest::EditOf(dlg->GetEdit());
    QAbstractButton* ok = dlgtest::ButtonOf(dlg->GetOKButton());
    RememberSecret("Thread0pw");

    // Every prompt is answered with OK as soon as it shows.
    int prompts = 0;
    QTimer answer;
    // A zero interval fires on each pass of the event loop, including a nested modal one, so the
    // prompt is answered even while the dialog blocks its caller. The callback runs on the test
    // thread, so the prompt counter needs no lock.
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (wnd->isVisible()) {
            ++prompts;
            edit->setText(QStringLiteral("Thread0pw"));
            ok->click();
        }
    });
    answer.start();

    std::mutex lock;
    std::condition_variable go;
    bool started = false;
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> l(lock);
                // The predicate covers a worker that reaches the wait after notify_all: it sees
                // the flag set and goes straight on.
                go.wait(l, [&] { return started; });
            }
            auto r = std::make_shared<_QUERY_FILE_INFO>();
            r->path = L"/rec/t" + std::to_wstring(i) + L".dav";
            r->window = i;
            // Each worker asks twice for its file: it is queued once.
            dlg->AskPassword(r, false, true, false, i);
            dlg->AskPassword(r, false, true, false, i);
        });
    }
    {
        std::lock_guard<std::mutex> l(lock);
        started = true;
    }
    go.notify_all();
    for (auto& w : workers) {
        w.join();
    }
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return play->Count(L"play") == 3; }));
    ASSERT_TRUE(dlgtest::PumpUntil([&] { return !wnd->isVisible(); }));
    answer.stop();
    QCoreApplication::processEvents();

    std::set<std::wstring> played;
    for (const auto& c : play->Calls()) {
        if (c.rfind(L"play ", 0) == 0) {
            played.insert(c);
        }
    }
    // The set proves that three different files were played; the plain count below rules out a
    // file being played twice.
    EXPECT_EQ(played.size(), 3u);
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(play->Count(L"play"), 3u);
    EXPECT_EQ(dlg->GetWaitingCount(), 0);
    EXPECT_EQ(edit->text(), QString());
}

}  // namespace
