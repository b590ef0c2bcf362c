// Tasks and the task queue: order, release of pending tasks, targets, trace.
#include "base/sfevent.h"
#include "base/sftask.h"
#include "base/sftaskqueue.h"
#include "base/synsmartptr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace TessaroBase;
using SF_SOFT_BASE::CSFEvent;

namespace {

// The tests share it by shared_ptr, so queued tasks can hold it strongly through MakeTask or
// weakly through MakeWeakTask.
struct Recorder {
    std::vector<int> order;
    void Task_Record(int v) { order.push_back(v); }
};

// Lets a task be bound to a base class member while its target is a Derived; the virtual call must
// still reach the override.
struct Base {
    virtual ~Base() = default;
    virtual void Task_Hit(const std::wstring& s) = 0;
};
struct Derived : Base {
    std::wstring got;
    void Task_Hit(const std::wstring& s) override { got = s; }
    // Returns a value on purpose: a task must also accept a const member whose result nobody
    // takes.
    int Get() const { return static_cast<int>(got.size()); }
};

}  // namespace

TEST(TaskQueue, RunsNothingWhenEmptyAndKeepsPostingOrder)
{
    CSFTaskQueue queue;
    EXPECT_EQ(queue.RunOne(), 0);
    EXPECT_TRUE(queue.IsEmpty());

    auto rec = std::make_shared<Recorder>();
    // The second task posts a third while it runs; it lands behind the rest.
    queue.Push(MakeTask(rec, &Recorder::Task_Record, 1));
    queue.Push(MakePlainTask([&queue, rec] {
        rec->order.push_back(2);
        queue.Push(MakeTask(rec, &Recorder::Task_Record, 5));
    }));
    queue.Push(MakeTask(rec, &Recorder::Task_Record, 3));
    // Runs only task 1. Task 4 is then pushed while 2 and 3 still wait, and 5 is pushed only when
    // 2 runs, so the final order is 1, 2, 3, 4, 5.
    EXPECT_EQ(queue.RunOne(), 1);
    queue.Push(MakeTask(rec, &Recorder::Task_Record, 4));
    while (queue.RunOne()) {
    }
    EXPECT_EQ(rec->order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(queue.IsAllEmpty());
}

TEST(TaskQueue, TaskKeepsTargetAliveAndCopiesItsArguments)
{
    CSFTaskQueue queue;
    auto target = std::make_shared<Derived>();
    std::weak_ptr<Derived> watch = target;
    std::wstring got;
    {
        // A pointer into a buffer that is gone before the task runs: the
        // task holds a copy of the text, not the pointer.
        std::wstring path = L"D:/record/ch1.dav";
        queue.Push(MakeTask(target, &Base::Task_Hit, path.c_str()));
        // The same length lets the string reuse its buffer, so a task that had kept the bare
        // pointer would read x characters or freed memory instead of the path.
        path.assign(path.size(), L'x');
    }
    queue.Push(MakeTask(target, &Derived::Get));  // a const member
    // Queued last so that it reads the text after Task_Hit has stored it. It copies into a local
    // because the target is expected to be gone once the queue is empty.
    queue.Push(MakePlainTask([target, &got] { got = target->got; }));
    target.reset();
    ASSERT_FALSE(watch.expired());  // the queued tasks hold it
    while (queue.RunOne()) {
    }
    EXPECT_EQ(got, L"D:/record/ch1.dav");
    EXPECT_TRUE(watch.expired());   // released right after they ran
}

TEST(TaskQueue, WeakTaskSkipsAGoneTarget)
{
    CSFTaskQueue queue;
    auto alive = std::make_shared<Recorder>();
    auto gone = std::make_shared<Recorder>();
    queue.Push(MakeWeakTask(std::weak_ptr<Recorder>(alive), &Recorder::Task_Record, 7));
    // The shared_ptr converts to a weak_ptr here, so the queued task does not keep the target
    // alive and the reset below really destroys it.
    queue.Push(MakeWeakTask(gone, &Recorder::Task_Record, 8));
    gone.reset();
    EXPECT_EQ(queue.RunOne(), 1);
    EXPECT_EQ(queue.RunOne(), 1);  // the skipped task still counts as run
    EXPECT_EQ(alive->order, std::vector<int>{7});
    // A task without a target is refused when it is made: both makers return null instead of a
    // task that would do nothing.
    EXPECT_EQ(MakeWeakTask(std::weak_ptr<Recorder>(), &Recorder::Task_Record, 1), nullptr);
    EXPECT_EQ(MakeTask(std::shared_ptr<Recorder>(), &Recorder::Task_Record, 1), nullptr);
}

TEST(TaskQueue, PendingTasksAreReleasedUnrunAndSetTheirTokens)
{
    auto event = std::make_shared<CSFEvent>();
    // Starts unsignalled, so the first Wait(0) below times out until a token sets the event.
    event->Create(0, 1);
    bool ran = false;
    {
        CSFTaskQueue queue;
        auto token = std::make_shared<SynSmartPtr>(event);
        queue.Push(MakePlainTask([token, &ran] { ran = true; }));
        // From here the closure in the queue holds the last reference to the token. The event can
        // only be set when the queue, leaving its scope, destroys that task.
        token.reset();
        EXPECT_EQ(event->Wait(0), CSFEvent::kWaitTimeout);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(event->Wait(0), CSFEvent::kWaitSignalled);
}

TEST(TaskQueue, ClosedQueueRefusesPushes)
{
    CSFTaskQueue queue;
    int runs = 0;
    queue.Push(MakePlainTask([&runs] { ++runs; }));
    // Closing also drops what was already queued: the first task never runs, and RunOne finds
    // nothing.
    queue.Close();
    EXPECT_TRUE(queue.IsClosed());
    EXPECT_FALSE(queue.Push(MakePlainTask([&runs] { ++runs; })));
    EXPECT_EQ(queue.RunOne(), 0);
    EXPECT_EQ(runs, 0);
}

// Collects each trace line through a sink, so the tests can check the text after the task has been
// destroyed.
class TaskTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTaskTraceSink([this](const char* line) { lines.emplace_back(line); });
    }
    // Switch, level and sink are set through free functions and outlast one test. The sink holds
    // this fixture's address, so it has to be removed before the fixture is destroyed.
    void TearDown() override
    {
        SetTaskTraceSwitch(false);
        SetTaskTraceLevel(1);
        SetTaskTraceSink(nullptr);
    }
    bool Has(const char* what) const
    {
        for (const auto& l : lines)
            if (l.find(what) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

TEST_F(TaskTrace, OffLeavesTheRecordUntouchedAndWritesNothing)
{
    SetTaskTraceSwitch(false);
    {
        auto task = MakePlainTask([] {});
        SetTaskDebugInfo(task, ML_PLAY, "src\\a.cpp", 12, "&A::Task_X", "A::X", 1);
        EXPECT_STREQ(task->GetLoopTypeName(), "UNKNOWN");
        EXPECT_EQ(task->GetLine(), 0);
        task->Execute();
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(TaskTrace, LevelOneWritesPostAndExecuteLinesOnly)
{
    SetTaskTraceSwitch(true);
    SetTaskTraceLevel(1);
    {
        auto task = MakePlainTask([] {});
        SetTaskDebugInfo(task, ML_PLAY, "src\\a.cpp", 12, "&A::Task_X", "A::X", 1);
        EXPECT_STREQ(task->GetLoopTypeName(), "ML_PLAY");
        EXPECT_EQ(task->GetSourceFile(), "src\\a.cpp");
        task->Execute();
    }
    ASSERT_EQ(lines.size(), 2u);
    // Loop type and action are padded with blanks to 15 characters, as in ML_PLAY plus 8 or
    // PostMessage plus 4.
    EXPECT_NE(lines[0].find("|{ML_PLAY        }|{PostMessage    }|             |<&A::Task_X> called by <A::X> at "
                            "file src\\a.cpp, line 12.\n"),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(Has("Execute Cost"));
    EXPECT_FALSE(Has("Queue Cost"));
    EXPECT_FALSE(Has("Destroy"));
}

TEST_F(TaskTrace, LevelTwoAddsQueueCostAndDestroyAndCutsLongLines)
{
    SetTaskTraceSwitch(true);
    SetTaskTraceLevel(2);
    {
        auto task = MakePlainTask([] {});
        // Type 99 has no name and shows as UNKNOWN. The 600 characters do not fit a trace line,
        // which is cut to at most 511 characters and still ends with its newline.
        SetTaskDebugInfo(task, 99, "f", 1, std::string(600, 'x').c_str(), "c", 1);
        task->Execute();
    }
    EXPECT_TRUE(Has("{UNKNOWN        }|{Queue Cost     }"));
    EXPECT_TRUE(Has("{Destroy        }"));
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), 511u);
        EXPECT_EQ(l.back(), '\n');
    }
}
