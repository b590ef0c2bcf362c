// The play manager: handles, the once-a-second position timer, group play.
#include "pmtestenv.h"

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace TessaroBase;

namespace pmtest {
namespace {

// Drives a play manager with recordings that are opened, played, paused, grouped, closed and
// released, and checks its answers and the events that reach a listener. The manager is made, let
// go and mostly called on ML_PLAY through RunOnPlay, while the test's own thread pumps its loop
// until the events are in. Handles are plain addresses, so unknown and released ones have to
// answer 0. This value is the clock in milliseconds for the timer test; it is atomic because the
// test sets it while other threads may read it.
std::atomic<uint64_t> g_tickMs{0};
uint64_t TestTick()
{
    return g_tickMs.load();
}

class PlayManagerTest : public LoopsFixture {
protected:
    // The base comes first, because RunOnPlay needs the loops it starts.
    void SetUp() override
    {
        LoopsFixture::SetUp();
        listener = std::make_shared<TestListener>();
        RunOnPlay([this] { manager = CPlayManager::Create(); });
    }
    // The reverse of SetUp: the manager goes first, on ML_PLAY while that loop still runs, then
    // the listener, then the loops.
    void TearDown() override
    {
        RunOnPlay([this] { manager.reset(); });
        listener.reset();
        LoopsFixture::TearDown();
    }
    // Opens the recording but does not start it; a test that wants play calls Play itself. Pacing
    // and decoder threads are set before Open. The cast from void* adjusts nothing, so the handle
    // has to be the exact address of the CMarlok object. A failed open is reported, and the handle
    // is returned all the same.
    void* OpenPlaying(const std::string& path, MARLOK::PacingMode pacing)
    {
        void* h = nullptr;
        RunOnPlay([&] {
            h = manager->CreatePlayObject(1);
            std::shared_ptr<IPlayObjectListener> l = listener;
            manager->SetPlayObjectListener(h, l);
            static_cast<MARLOK::CMarlok*>(h)->SetPacingModeForTest(pacing);
            static_cast<MARLOK::CMarlok*>(h)->SetDecoderThreadsForTest(1);
            EXPECT_EQ(manager->Open(h, path.c_str(), nullptr), 1);
        });
        return h;
    }
    int OnPlayInt(const std::function<int()>& call)
    {
        // Differs from the 0 and 1 the tests compare with, so a call that never ran cannot pass
        // for an answer.
        int result = -100;
        RunOnPlay([&] { result = call(); });
        return result;
    }
    // A null handle counts the group's positions, since the group reports without a handle of its
    // own.
    size_t Positions(void* handle) const
    {
        size_t n = 0;
        for (const Event& e : listener->events)
            n += (e.name == "pos" && e.handle == handle) ? 1 : 0;
        return n;
    }

    std::shared_ptr<CPlayManager> manager;
    std::shared_ptr<TestListener> listener;
};

TEST_F(PlayManagerTest, PositionTimerIsPostedOncePerSecondWhileFramesAreDrawn)
{
    g_tickMs = 5000;
    // Set before the recording opens, so that no frame is timed by the real clock.
    RunOnPlay([&] { manager->SetTickSource(&TestTick); });
    void* h = OpenPlaying(Media("clip.dav"), MARLOK::PacingMode::Virtual);
    ASSERT_EQ(OnPlayInt([&] { return manager->Play(h, nullptr, 0); }), 1);
    // Many frames within one second of the clock: one timer task, one position.
    ASSERT_TRUE(PumpUntil([&] { return listener->frames >= 12 && Positions(h) >= 1; }));
    EXPECT_EQ(Positions(h), 1u);
    EXPECT_EQ(manager->GetLastTimerSecond(), 5u);
    const size_t frames = listener->frames;
    // 5000 ms lies in second 5 and 6200 ms in second 6, so one more timer task is due. The clock
    // then stands still, and twelve further frames may add only one position.
    g_tickMs = 6200;
    ASSERT_TRUE(PumpUntil([&] { return listener->frames >= frames + 12 && Positions(h) >= 2; }));
    EXPECT_EQ(Positions(h), 2u);
    // Positions come at every run of the timer task, changed or not, and
    // only for objects that play.
    RunOnPlay([&] {
        manager->Pause(h);
    });
    // Waits until the object itself says that it no longer plays; positions counted earlier could
    // still grow.
    ASSERT_TRUE(PumpUntil([&] { return OnPlayInt([&] { return static_cast<MARLOK::CMarlok*>(h)->IsPlaying(); }) == 0; }));
    const size_t paused = Positions(h);
    // Runs the timer task directly, because the standing clock brings no new second that would
    // post one.
    RunOnPlay([&] { manager->Task_OnTimer(); });
    Drain();
    EXPECT_EQ(Positions(h), paused);
    RunOnPlay([&] { manager->Close(h); });
}

TEST_F(PlayManagerTest, GroupOfTwoWindowsReportsItsPositionWithANullHandle)
{
    void* a = OpenPlaying(Media("clip.dav"), MARLOK::PacingMode::WallClock);
    void* b = OpenPlaying(Media("second.dav"), MARLOK::PacingMode::WallClock);
    // Two "ref" events in all must have come in before the group is sent to an absolute time.
    ASSERT_TRUE(PumpUntil([&] {
        size_t refs = 0;
        for (const Event& e : listener->events)
            refs += e.name == "ref" ? 1 : 0;
        return refs >= 2;
    }));
    const unsigned start = static_cast<unsigned>(LocalEpoch(2024, 5, 1, 12, 0, 0));
    void* group = nullptr;
    RunOnPlay([&] {
        EXPECT_EQ(manager->Play(a, nullptr, 0), 1);
        EXPECT_EQ(manager->Play(b, nullptr, 0), 1);
        group = manager->CreateGroupPlayObject();
        EXPECT_EQ(manager->Group_Open(group), 1);
        EXPECT_EQ(manager->Group_AddToPlayGroup(group, a), 1);
        EXPECT_EQ(manager->Group_AddToPlayGroup(group, b), 1);
        EXPECT_EQ(manager->Group_Seek(group, start + 1), 1);
        EXPECT_EQ(manager->Group_Pause(group), 1);
        manager->SetGroupListener(listener);
    });
    // The checks inside the task do not end the test, so a null group has to stop it here.
    ASSERT_NE(group, nullptr);
    // Group play off: no group position, even while the group is open.
    RunOnPlay([&] { manager->Task_OnTimer(); });
    Drain();
    EXPECT_EQ(Positions(nullptr), 0u);
    RunOnPlay([&] {
        // The group is unchanged since the silent run above; only this switch makes the timer
        // report it.
        manager->SetGroupPlaying(1);
        manager->Task_OnTimer();
    });
    Drain();
    // (The render paths may post further timer tasks of their own meanwhile.)
    ASSERT_GE(Positions(nullptr), 1u);
    for (const Event& e : listener->events) {
        if (e.name == "pos" && e.handle == nullptr) {
            // The group was sent to start + 1 and paused; the limits leave one second below that
            // and two above.
            EXPECT_GE(e.a, start);
            EXPECT_LE(e.a, start + 3);
        }
    }
    // A closed group leaves its record empty: no report; it opens again.
    RunOnPlay([&] { EXPECT_EQ(manager->Group_Close(group), 1); });
    Drain();
    // Counted after Drain, so that reports already on their way are not taken for new ones after
    // the close.
    const size_t closed = Positions(nullptr);
    RunOnPlay([&] { manager->Task_OnTimer(); });
    Drain();
    EXPECT_EQ(Positions(nullptr), closed);
    RunOnPlay([&] {
        EXPECT_EQ(manager->Group_Open(group), 1);
        EXPECT_EQ(manager->Group_Close(group), 1);
        manager->SetGroupPlaying(0);
        manager->Close(a);
        manager->Close(b);
    });
}

// Two kinds of bad handle are tried beside null: an address that never was a play object, and one
// that was until its release. Both must be looked up and not followed.
TEST_F(PlayManagerTest, UnknownAndReleasedHandlesAnswerZero)
{
    int dummy = 0;
    void* unknown = &dummy;
    void* released = nullptr;
    RunOnPlay([&] {
        released = manager->CreatePlayObject(1);
        EXPECT_EQ(manager->PlayObjectCount(), 1u);
        EXPECT_EQ(manager->ReleasePlayObject(released), 1);
        EXPECT_EQ(manager->ReleasePlayObject(released), 0);
    });
    unsigned char buffer[8] = {};
    unsigned length = 8;
    MARLOK::FRAME_POS pos{};
    // Each call is wrapped to take just the handle and give a long, so that one loop can check
    // them all. A null object pointer is turned into 0 by its comparison.
    const std::vector<std::function<long(void*)>> calls = {
        [&](void* h) { return manager->Open(h, "x", nullptr); },
        [&](void* h) { return manager->Play(h, nullptr, 0); },
        [&](void* h) { return manager->Pause(h); },
        [&](void* h) { return manager->Seek(h, 5); },
        [&](void* h) { return manager->SeekByPercentWithNotify(h, 5.0f, 0); },
        [&](void* h) { return manager->StepForward(h); },
        [&](void* h) { return manager->StepBackward(h); },
        [&](void* h) { return static_cast<long>(manager->GetFileStartTime(h)); },
        [&](void* h) { return static_cast<long>(manager->GetLastPlayTime(h)); },
        [&](void* h) { return manager->GetFrameID(h); },
        [&](void* h) { return manager->SetRefValue(h, buffer, 8); },
        [&](void* h) { return manager->GetRefValue(h, buffer, &length); },
        [&](void* h) { return manager->OpenIVSTrack(h, 1); },
        [&](void* h) { return manager->SetReserved(h, 1); },
        [&](void* h) { return manager->ContinuousShooting(1, h); },
        [&](void* h) { return manager->GetKeyFramePosByAbsTime(h, MARLOK::MARLOK_SYSTEMTIME{}, pos); },
        [&](void* h) { return manager->Close(h); },
        [&](void* h) { return static_cast<long>(manager->GetSptrPlayObject(h) != nullptr); },
        [&](void* h) { return manager->Group_Open(h); },
        [&](void* h) { return manager->Group_Seek(h, 1); },
    };
    // The loop runs before the next CreatePlayObject, because a new object could be given the
    // released address and make that handle valid again.
    RunOnPlay([&] {
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i](unknown), 0) << "call " << i;
            EXPECT_EQ(calls[i](released), 0) << "call " << i;
            EXPECT_EQ(calls[i](nullptr), 0) << "call " << i;
        }
        // A known handle: the reserved call answers 1, stored index data is
        // refused without absolute time.
        void* relative = manager->CreatePlayObject(0);
        EXPECT_EQ(manager->SetReserved(relative, 0), 1);
        EXPECT_EQ(manager->SetRefValue(relative, buffer, 8), 0);
        EXPECT_EQ(manager->SetDenoiseParam(3, 1), 1);
    });
    EXPECT_EQ(manager->CloseIVSTrack(unknown), 0);  // also from the GUI loop
}

TEST_F(PlayManagerTest, GroupMembersMustBeLivePlayObjects)
{
    void* a = OpenPlaying(Media("clip.dav"), MARLOK::PacingMode::Virtual);
    void* b = OpenPlaying(Media("second.dav"), MARLOK::PacingMode::Virtual);
    int notAnObject[4] = {};
    RunOnPlay([&] {
        void* group = manager->CreateGroupPlayObject();
        // A failure here leaves only the task, not the test; the Drain below still runs.
        ASSERT_EQ(manager->Group_Open(group), 1);
        EXPECT_EQ(manager->Group_AddToPlayGroup(group, a), 1);
        EXPECT_EQ(manager->Group_AddToPlayGroup(group, b), 1);
        // Released: the handle names nothing any more, in or out of the group.
        EXPECT_EQ(manager->Close(b), 1);
        // The object is released while it is still a member, so the group must not go on answering
        // for it.
        EXPECT_EQ(manager->ReleasePlayObject(b), 1);
        EXPECT_EQ(manager->Group_DelFromPlayGroup(group, b), 0);
        EXPECT_EQ(manager->Group_AddToPlayGroup(group, b), 0);
        // Never a play object, or none at all.
        EXPECT_EQ(manager->Group_AddToPlayGroup(group, notAnObject), 0);
        EXPECT_EQ(manager->Group_DelFromPlayGroup(group, notAnObject), 0);
        EXPECT_EQ(manager->Group_AddToPlayGroup(group, nullptr), 0);
        // A live member still leaves, once.
        EXPECT_EQ(manager->Group_DelFromPlayGroup(group, a), 1);
        EXPECT_EQ(manager->Group_DelFromPlayGroup(group, a), 0);
        EXPECT_EQ(manager->Group_Close(group), 1);
        EXPECT_EQ(manager->Close(a), 1);
    });
    Drain();
}

// The GUI loop asks for the frame id and the panorama region while ML_PLAY
// closes the recording: no call reaches a recording that is going or gone.
TEST_F(PlayManagerTest, FrameIdAndPanoramaCallsRacingCloseAnswerZeroAfterIt)
{
    // How the two threads meet differs from run to run, so the race is repeated with a new object
    // each round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        void* h = OpenPlaying(Media("fisheye.dav"), MARLOK::PacingMode::Virtual);
        ASSERT_EQ(OnPlayInt([&] { return manager->Play(h, nullptr, 0); }), 1);
        // A frame id above 0 before the close gives the 0 expected after it a meaning.
        ASSERT_TRUE(PumpUntil([&] { return manager->GetFrameID(h) > 0; }));
        // The close starts once the GUI loop is asking, which it keeps doing
        // until the close has returned.
        std::atomic<bool> asking{false};
        std::atomic<bool> closed{false};
        // Posted and not run through RunOnPlay, which would hold this thread until the close was
        // over. The task uses the round's locals by reference; setting closed is its last use of
        // them, and the loop below keeps them alive until then. If posting fails the test ends
        // here, as closed would never become true.
        ASSERT_TRUE(SF_POST_TASK(ML_PLAY, MakePlainTask([&] {
                                     while (!asking.load())
                                         std::this_thread::yield();
                                     manager->Close(h);
                                     closed.store(true);
                                 }),
                                 "test", "close"));
        while (!closed.load()) {
            (void)manager->GetFrameID(h);
            (void)manager->IsPtInPanoRegion(h, 0, 10, 10);
            // Set after the first pair of calls, so the close cannot begin before this thread has
            // asked at least once.
            asking.store(true);
        }
        // The object is closed but not yet released, so the 0 comes from a known handle without a
        // recording.
        EXPECT_EQ(manager->GetFrameID(h), 0);
        EXPECT_EQ(manager->IsPtInPanoRegion(h, 0, 10, 10), 0);
        Drain();
        // Released only after the racing calls have ended; the 1 shows that the close itself left
        // the handle valid.
        RunOnPlay([&] { EXPECT_EQ(manager->ReleasePlayObject(h), 1); });
    }
}

}  // namespace
}  // namespace pmtest
