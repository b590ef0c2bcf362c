/*
 * Tests the queue that collects password requests from worker threads and handles them on the GUI
 * thread, with no real dialog or event loop. A request goes from AskPassword into the fake poster,
 * and nothing happens until Drain runs it on the test thread; the queue then asks the fake prompt
 * to show, and OnOK or OnCancel passes the outcome to the play owner or the tool box. The fakes
 * log their calls as text, so the tests can compare content and order at once. Showing is only
 * counted: a test that needs a visible dialog sets the flag itself.
 */
#include <QString>
#include <deque>
#include <mutex>
#include <thread>

#include "services/passwordrequestqueue.h"
#include "services/servicehooks.h"
#include "testsupport.h"

namespace {

// Collects posted work; the test thread plays the GUI thread and drains it.
class FakePoster : public IGuiPoster {
public:
    // The thread that constructs the poster counts as the GUI thread, so the fixture has to build
    // it on the test thread.
    bool IsGuiThread() const override { return std::this_thread::get_id() == m_gui; }
    void PostToGui(std::function<void()> task) override {
        // Several workers may post at the same moment, so each access to the task list takes the
        // lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
    }
    size_t Pending() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_tasks.size();
    }
    void Drain() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_tasks.empty()) {
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Runs after the lock is released, because a task may post more work and the mutex is
            // not recursive. The loop then picks up that new work too.
            task();
        }
    }

private:
    const std::thread::id m_gui = std::this_thread::get_id();
    std::mutex m_lock;
    std::deque<std::function<void()>> m_tasks;
};

// Stands for the dialog without ever blocking: RunModal returns the preset result at once, and a
// show request does not make the prompt visible. The hint starts as "stale" so that a test can
// tell whether it was set at all.
class FakePrompt : public IPasswordPrompt {
public:
    bool IsVisible() const override { return visible; }
    void SetHint(const std::wstring& text) override { hint = text; }
    void ClearEdit() override { ++editCleared; }
    void PostShowRequest() override { ++showRequests; }
    int RunModal() override { return modalResult; }
    int GetCurrentWindowId() const override { return currentWindow; }

    bool visible = false;
    std::wstring hint = L"stale";
    int editCleared = 0;
    int showRequests = 0;
    int modalResult = 1;
    int currentWindow = 0;
};

// Logs each call as one line in call order and keeps a copy of each played request, so later
// changes to the shared request do not affect the checks. SetWaitingForPassword is left out of the
// log, so the exact call lists say nothing about it.
class FakePlayOwner : public IPasswordPlayOwner {
public:
    void AddRecentPassword(const std::wstring& p) override { calls.push_back(L"recent " + p); }
    void SetFilePassword(const std::wstring& path, const std::wstring& p) override {
        calls.push_back(L"password " + path + L" " + p);
    }
    void PlayOneFile(QueryFileInfoPtr r, int a, int b, int c, int value) override {
        calls.push_back(L"play " + r->path + L" " + Ints({a, b, c, value}));
        played.push_back(*r);
    }
    void OnPasswordCanceled(int window, int) override {
        calls.push_back(L"canceled " + std::to_wstring(window));
    }
    void PlayOneFile_Ret(QueryFileInfoPtr r) override { calls.push_back(L"ret " + r->path); }
    void SetWaitingForPassword(int, bool) override {}

    static std::wstring Ints(std::initializer_list<int> values) {
        std::wstring out;
        for (int v : values) {
            // The comma is added only once something is there, so {1, 0, 1, 7} becomes "1,0,1,7".
            out += (out.empty() ? L"" : L",") + std::to_wstring(v);
        }
        return out;
    }
    std::vector<std::wstring> calls;
    std::vector<_QUERY_FILE_INFO> played;
};

// The previewVisible flag steers where an accepted password leads: to the preview when set,
// otherwise to the check task. Loaded requests are copied for checking their fields.
class FakeToolBox : public IPasswordToolBoxOwner {
public:
    bool IsPreviewVisible() const override { return previewVisible; }
    void LoadPreviewFile(QueryFileInfoPtr r, int a, int b, int value) override {
        calls.push_back(L"preview " + r->path + L" " + FakePlayOwner::Ints({a, b, value}));
        loaded.push_back(*r);
    }
    void StopPreview() override { calls.push_back(L"stop"); }
    void SetCheckState(bool checking) override { calls.push_back(checking ? L"check 1" : L"check 0"); }
    void StartTaskEx(QueryFileInfoPtr r, int v) override {
        calls.push_back(L"task " + r->path + L" " + std::to_wstring(v));
    }
    void ClearPendingFiles() override { calls.push_back(L"clear"); }
    void* GetAskingToolWindow() const override { return nullptr; }

    bool previewVisible = false;
    std::vector<std::wstring> calls;
    std::vector<_QUERY_FILE_INFO> loaded;
};

// Gives the copied fields values other than their zero defaults, so a test can see which ones
// survive when the queue issues a request again.
QueryFileInfoPtr Request(const std::wstring& path, int window) {
    auto r = std::make_shared<_QUERY_FILE_INFO>();
    r->path = path;
    r->window = window;
    r->segmentKey = 44;
    r->recentPasswordIndex = 8;
    r->attempts = 1;
    r->passwordNeeded = 1;
    r->startTime = 5;
    r->stepForward = 1;
    r->onRecorderDisk = 1;
    return r;
}

class PasswordQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue = CPasswordRequestQueue::Create(poster, prompt, play, toolBox);
        RememberSecret("Secret-One");
        RememberSecret("Secret-Two");
    }
    // A worker loop asks; the GUI thread then runs what was posted.
    void AskFromWorker(const QueryFileInfoPtr& r, bool toolBoxRequest, bool first = true,
                       int value = 0) {
        std::thread worker([&] { queue->AskPassword(r, toolBoxRequest, first, false, value); });
        // Joining before the drain separates the two halves: the worker has left AskPassword by
        // the time the GUI side runs, so posted work must not refer to the worker's stack.
        worker.join();
        poster->Drain();
    }

    // The test's own references to the collaborators; GoneOwnersAreSkipped resets them to act out
    // owners that have already gone.
    std::shared_ptr<FakePoster> poster = std::make_shared<FakePoster>();
    std::shared_ptr<FakePrompt> prompt = std::make_shared<FakePrompt>();
    std::shared_ptr<FakePlayOwner> play = std::make_shared<FakePlayOwner>();
    std::shared_ptr<FakeToolBox> toolBox = std::make_shared<FakeToolBox>();
    std::shared_ptr<CPasswordRequestQueue> queue;
};

TEST_F(PasswordQueueTest, WorkerOnlyHandsTheRequestToTheGuiThread) {
    std::thread worker([&] { queue->AskPassword(Request(L"/r/a.dav", 1), false, true, false, 9); });
    worker.join();
    EXPECT_EQ(poster->Pending(), 1u);
    // Until the drain, the worker's call may leave nothing but the one posted task: no queued
    // request, no show request and an untouched hint.
    EXPECT_EQ(queue->GetWaitingCount(), 0);
    EXPECT_EQ(prompt->showRequests, 0);
    EXPECT_EQ(prompt->hint, L"stale");

    poster->Drain();
    EXPECT_EQ(queue->GetWaitingCount(), 1);
    EXPECT_EQ(prompt->showRequests, 1);
    // The hint carries the file name without its folder, so /r/a.dav is shown as a.dav.
    EXPECT_EQ(prompt->hint, L"File Name: a.dav");
    EXPECT_EQ(prompt->editCleared, 1);
}

TEST_F(PasswordQueueTest, SecondFileWaitsAndIsAskedAfterOk) {
    AskFromWorker(Request(L"/r/a.dav", 1), false, true, 7);
    prompt->visible = true;  // the dialog is showing for the first file
    AskFromWorker(Request(L"/r/b.dav", 2), false, true, 7);
    EXPECT_EQ(prompt->showRequests, 1);  // the second only queues
    EXPECT_EQ(queue->GetWaitingCount(), 2);

    EXPECT_TRUE(queue->OnOK(L"Secret-One"));
    // The order matters: the password is remembered and set for the file before playing starts.
    // The trailing 7 is the value passed with the request.
    EXPECT_EQ(play->calls, (std::vector<std::wstring>{L"recent Secret-One",
                                                     L"password /r/a.dav Secret-One",
                                                     L"play /r/a.dav 1,0,1,7"}));
    ASSERT_EQ(play->played.size(), 1u);
    EXPECT_EQ(play->played[0].startTime, 5);
    EXPECT_EQ(play->played[0].stepForward, 0);  // re-issued copies drop the last step and the disk flag
    EXPECT_EQ(play->played[0].onRecorderDisk, 0);
    EXPECT_EQ(queue->GetWaitingCount(), 1);
    EXPECT_EQ(prompt->showRequests, 2);  // asked again, empty, for the second file
    EXPECT_EQ(prompt->hint, L"File Name: b.dav");
}

TEST_F(PasswordQueueTest, SameFileIsQueuedOnceAndShownAgainWhenHidden) {
    AskFromWorker(Request(L"/r/a.dav", 1), false);
    // Asks with first set to false, as after a wrong password, which is what selects the retry
    // hint.
    AskFromWorker(Request(L"/r/a.dav", 1), false, false);
    EXPECT_EQ(queue->GetWaitingCount(), 1);
    // Hidden dialog: shown again, here with the retry hint.
    EXPECT_EQ(prompt->showRequests, 2);
    EXPECT_EQ(prompt->hint, L"The password is incorrect, please enter again!\nFile Name: a.dav");
}

TEST_F(PasswordQueueTest, ThreeWorkersAtOnce) {
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([this, i] {
            queue->AskPassword(Request(L"/r/" + std::to_wstring(i) + L".dav", i), false, true,
                               false, 0);
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    // All three requests are still in the poster here, although the workers have ended.
    EXPECT_EQ(queue->GetWaitingCount(), 0);
    poster->Drain();
    EXPECT_EQ(queue->GetWaitingCount(), 3);
    // Each OK settles one file and moves on to the next, so three files take three rounds.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue->OnOK(L"Secret-Two"));
    }
    EXPECT_EQ(queue->GetWaitingCount(), 0);
    EXPECT_EQ(play->played.size(), 3u);
}

TEST_F(PasswordQueueTest, RefusedFormatAsksAgainAndKeepsTheQueue) {
    AskFromWorker(Request(L"/r/a.dav", 1), false);
    // The colon fails the format check, so no owner is called and the request stays in front for
    // another try.
    EXPECT_FALSE(queue->OnOK(L"has:colon"));
    EXPECT_EQ(prompt->hint, L"The password is incorrect, please enter again!\nFile Name: a.dav");
    EXPECT_EQ(prompt->showRequests, 2);
    EXPECT_EQ(queue->GetWaitingCount(), 1);
    EXPECT_TRUE(play->calls.empty());
}

TEST_F(PasswordQueueTest, CancelWithNothingQueuedDoesNothing) {
    queue->OnCancel();
    EXPECT_TRUE(play->calls.empty());
    EXPECT_TRUE(toolBox->calls.empty());
    EXPECT_EQ(prompt->showRequests, 0);
}

TEST_F(PasswordQueueTest, CancelFinishesTheFirstAndAsksForTheNext) {
    prompt->currentWindow = 1;
    AskFromWorker(Request(L"/r/a.dav", 1), false);
    prompt->visible = true;
    AskFromWorker(Request(L"/r/b.dav", 2), false);
    const int editsBefore = prompt->editCleared;
    queue->OnCancel();
    // The first cancel returns a.dav and then reports window 2, which belongs to b.dav, still
    // waiting. The second cancel ends with the return of b.dav, with no such report after it.
    EXPECT_EQ(play->calls, (std::vector<std::wstring>{L"ret /r/a.dav", L"canceled 2"}));
    EXPECT_EQ(queue->GetWaitingCount(), 1);
    EXPECT_EQ(prompt->showRequests, 2);  // forced although visible
    EXPECT_GT(prompt->editCleared, editsBefore);
    queue->OnCancel();
    EXPECT_EQ(play->calls.back(), L"ret /r/b.dav");
    EXPECT_EQ(queue->GetWaitingCount(), 0);
}

TEST_F(PasswordQueueTest, ToolBoxRequestsGoToThePreviewOrTheWatermarkCheck) {
    AskFromWorker(Request(L"/t/p.dav", 3), true, true, 5);
    prompt->visible = true;
    AskFromWorker(Request(L"/t/p.dav", 3), true, true, 5);  // duplicates kept
    // Set only after both requests were queued, so the choice between preview and check is made
    // when OK is pressed, not when the password is asked for.
    toolBox->previewVisible = true;
    ASSERT_TRUE(queue->OnOK(L"Secret-One"));
    // One OK serves both queued entries, the duplicate included.
    EXPECT_EQ(toolBox->calls, (std::vector<std::wstring>{L"preview /t/p.dav 1,1,5",
                                                        L"preview /t/p.dav 1,1,5"}));
    ASSERT_EQ(toolBox->loaded.size(), 2u);
    EXPECT_EQ(toolBox->loaded[0].segmentKey, 44);
    EXPECT_EQ(toolBox->loaded[0].recentPasswordIndex, 8);
    // The request had window 3 and start time 5; both come back as 0, while the segment key and
    // the password index above are kept.
    EXPECT_EQ(toolBox->loaded[0].window, 0);  // only the tool-box fields are kept
    EXPECT_EQ(toolBox->loaded[0].startTime, 0);

    toolBox->calls.clear();
    toolBox->previewVisible = false;
    prompt->visible = false;
    AskFromWorker(Request(L"/t/w.dav", 0), true);
    EXPECT_EQ(prompt->hint, L"File Name: w.dav");  // a check of many files names the one it asks for
    ASSERT_TRUE(queue->OnOK(L"Secret-One"));
    // The check state is switched on before the task starts.
    EXPECT_EQ(toolBox->calls, (std::vector<std::wstring>{L"check 1", L"task /t/w.dav 1"}));
}

TEST_F(PasswordQueueTest, ToolBoxCancelThenThePlayRequestIsAsked) {
    AskFromWorker(Request(L"/r/a.dav", 1), false);
    AskFromWorker(Request(L"/t/w.dav", 0), true);  // hidden again: the tool box prompts now
    ASSERT_TRUE(queue->IsToolBoxPrompt());
    // Taken as a baseline, so the check below counts only the show request caused by the cancel.
    const int shows = prompt->showRequests;
    queue->OnCancel();
    // Cancelling the tool box's prompt ends its check and clears its files, but the play request
    // for a.dav stays queued and is asked next.
    EXPECT_EQ(toolBox->calls, (std::vector<std::wstring>{L"check 0", L"clear"}));
    EXPECT_FALSE(queue->IsToolBoxPrompt());
    EXPECT_EQ(prompt->showRequests, shows + 1);
    EXPECT_EQ(queue->GetWaitingCount(), 1);
}

TEST_F(PasswordQueueTest, GoneOwnersAreSkipped) {
    AskFromWorker(Request(L"/r/a.dav", 1), false);
    AskFromWorker(Request(L"/t/w.dav", 0), true);
    play.reset();
    toolBox.reset();
    // OK still succeeds with both owners gone; there is just no one left to tell.
    EXPECT_TRUE(queue->OnOK(L"Secret-Two"));
    queue->OnCancel();
    prompt.reset();
    AskFromWorker(Request(L"/r/c.dav", 1), false);
    // Only c.dav is waiting, so a.dav left the queue even though its owner could not be told, and
    // queueing works without a prompt.
    EXPECT_EQ(queue->GetWaitingCount(), 1);
}

TEST_F(PasswordQueueTest, RefusedModalRunNotifies) {
    std::vector<std::wstring> notes;
    SetNotifyHook([&](const wchar_t* text, bool show) {
        notes.push_back(text);
        EXPECT_TRUE(show);
    });
    prompt->modalResult = -1;
    AskFromWorker(Request(L"/r/a.dav", 1), false);
    queue->OnShowModal();
    // The hook refers to the local list, so it has to be removed before the test returns.
    SetNotifyHook(nullptr);
    EXPECT_EQ(notes, (std::vector<std::wstring>{L"There is not enough system resource!"}));
    // A dialog that could not run is not an answer, so the request is kept.
    EXPECT_EQ(queue->GetWaitingCount(), 1);
}

TEST_F(PasswordQueueTest, PostedWorkForAGoneQueueIsDropped) {
    std::thread worker([&] { queue->AskPassword(Request(L"/r/a.dav", 1), false, true, false, 0); });
    worker.join();
    // The posted task must not keep the queue alive: if it held a strong reference, the drain
    // would still ask the prompt to show and the count would be 1.
    queue.reset();
    poster->Drain();  // nothing to run into
    EXPECT_EQ(prompt->showRequests, 0);
}

}  // namespace
