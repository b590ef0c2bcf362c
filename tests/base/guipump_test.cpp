// The task pump on the Qt GUI thread.
#include "base/sfmessagecontrol_qt.h"
#include "base/sfmessageloop.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfthread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace TessaroBase;

namespace {

// Sets up a Qt application and a task loop registered as ML_MAIN on the test thread, so that code
// on any thread can post to it by that id. Tasks run only while an event loop is turning, so the
// tests start one with exec() and end it from inside with quit().
class GuiPump : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application must exist before any timer, dialog or event loop is used.
        app = std::make_unique<QApplication>(argc, argv);
        loop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
        loop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
        CSFMessageLoopManager::GetInstance()->SetLoop(loop, ML_MAIN);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the loop is unregistered and released while the application
        // still exists.
        CSFMessageLoopManager::GetInstance()->Shutdown();
        loop.reset();
        app.reset();
    }
    // The cast holds because SetUp creates the loop with kControlQt.
    CSFMessageControl_Qt* Control() { return static_cast<CSFMessageControl_Qt*>(loop->GetControl().get()); }

    // Posts from another thread, as a worker would.
    static void PostFromWorker(std::function<void()> call)
    {
        // The join guarantees that the post has been made on return, not that the task has run;
        // that still needs the GUI loop to turn.
        std::thread t([call] { SF_POST_TASK(ML_MAIN, MakePlainTask(call), "", ""); });
        t.join();
    }

    // Lets the (nested) event loop turn `turns` times, then calls `then`.
    static void AfterTurns(int turns, std::function<void()> then)
    {
        if (turns == 0) {
            then();
            return;
        }
        // Each step arms a new zero timer from inside the previous one, so AfterTurns(2, f) passes
        // through two timer events before f runs.
        QTimer::singleShot(0, [turns, then] { AfterTurns(turns - 1, then); });
    }

    // QApplication keeps references to argc and argv, so they are members declared before app and
    // outlive it.
    int argc = 1;
    char name[8] = "runtime";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::shared_ptr<CSFMessageLoop> loop;
};

}  // namespace

TEST_F(GuiPump, IdlePumpIsStoppedAndAWorkerPostRestartsIt)
{
    std::vector<int> order;
    loop->PostTask(MakePlainTask([&order] { order.push_back(1); }));
    loop->PostTask(MakePlainTask([&order] { order.push_back(2); }));
    QTimer::singleShot(0, [&] {
        AfterTurns(5, [&] {
            EXPECT_FALSE(Control()->IsPumping());  // both ran; the timer stopped
            PostFromWorker([&order] {
                order.push_back(3);
                QCoreApplication::quit();
            });
        });
    });
    // Only the third task quits the loop, so if the worker's post failed to restart the pump, this
    // call would not return.
    app->exec();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A dialog's exec() runs a nested event loop inside task A. B is posted during it and has to wait
// until A has returned, even when the post itself restarts the pump.
TEST_F(GuiPump, NoTaskStartsWhileAModalDialogOfATaskIsOpen)
{
    struct Case {
        const char* name;
        bool restartPumpInside;  // the task stops the pump so the post restarts it
    };
    for (const Case& c : {Case{"plain modal dialog", false}, Case{"pump restarted inside the dialog", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        loop->PostTask(MakePlainTask([&] {
            log.push_back("A start");
            if (c.restartPumpInside)
                loop->GetControl()->Quit();  // stops the timer only
            QDialog dialog;
            // Armed before exec(), which blocks, so it fires inside the nested loop.
            QTimer::singleShot(0, &dialog, [&] {
                PostFromWorker([&log] {
                    log.push_back("B");
                    QCoreApplication::quit();
                });
                // Fifty turns give B ample chance to run too early; if it did, the log would show
                // "B" ahead of "closing".
                AfterTurns(50, [&] {
                    log.push_back("closing");
                    dialog.accept();
                });
            });
            dialog.exec();
            log.push_back("A end");
        }));
        app->exec();
        EXPECT_EQ(log, (std::vector<std::string>{"A start", "closing", "A end", "B"}));
    }
}

TEST_F(GuiPump, QuitOnTheGuiThreadReleasesQueuedTasks)
{
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    bool ran = false;
    loop->PostTask(MakePlainTask([sentinel, &ran] { ran = true; }));
    // Leaves the queued task as the only owner, so the weak pointer expires exactly when that task
    // is destroyed.
    sentinel.reset();
    loop->Quit();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(loop->PostTask(MakePlainTask([&ran] { ran = true; })));
    EXPECT_FALSE(Control()->IsPumping());
}

TEST_F(GuiPump, LoopDroppedOnAWorkerIsDeletedOnTheGuiThread)
{
    auto other = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
    bool droppedRan = false;
    other->PostTask(MakePlainTask([&droppedRan] { droppedRan = true; }));
    QObject* pump = static_cast<CSFMessageControl_Qt*>(other->GetControl().get())->PumpObject();
    ASSERT_NE(pump, nullptr);
    bool destroyed = false;
    std::thread::id destroyedOn;
    // Connected without a context object, so the lambda runs on whichever thread deletes the pump,
    // and the recorded id identifies it.
    QObject::connect(pump, &QObject::destroyed, [&] {
        destroyed = true;
        destroyedOn = std::this_thread::get_id();
    });
    std::thread worker([held = std::move(other)]() mutable { held.reset(); });
    worker.join();
    // The pump object was handed to the GUI thread, not deleted on the worker.
    EXPECT_FALSE(destroyed);
    // No event loop is running here, so the deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    // The dropped task never runs, while the GUI loop goes on pumping.
    bool ran = false;
    loop->PostTask(MakePlainTask([&ran] {
        ran = true;
        QCoreApplication::quit();
    }));
    app->exec();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(droppedRan);
}
