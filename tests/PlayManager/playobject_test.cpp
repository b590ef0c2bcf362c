// Play objects through the loops: a real recording opened, played, paused,
// stepped, seeked and closed on ML_PLAY with listener calls on ML_MAIN; the
// frame hand-off on both render paths; callback data copied before it
// crosses a thread.
#include "pmtestenv.h"

#include "base/sfmessageloopmanager.h"
#include "brisel/brisel.h"
#include "services/configmanager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

using namespace TessaroBase;

namespace pmtest {
namespace {

const unsigned kClipStart = static_cast<unsigned>(LocalEpoch(2024, 5, 1, 12, 0, 0));

class PlayObjectTest : public LoopsFixture {
protected:
    void SetUp() override
    {
        LoopsFixture::SetUp();
        listener = std::make_shared<TestListener>();
        RunOnPlay([this] { manager = CPlayManager::Create(); });
    }
    void TearDown() override
    {
        RunOnPlay([this] { manager.reset(); });
        CPlayManager::SetRenderType(1);
        listener.reset();
        LoopsFixture::TearDown();
    }

    // Creates a play object with the test listener; returns its handle.
    void* Create(int timeMode, bool withListener = true)
    {
        void* handle = nullptr;
        RunOnPlay([&] {
            handle = manager->CreatePlayObject(timeMode);
            std::shared_ptr<IPlayObjectListener> l = listener;
            if (withListener)
                manager->SetPlayObjectListener(handle, l);
            static_cast<MARLOK::CMarlok*>(handle)->SetPacingModeForTest(MARLOK::PacingMode::Virtual);
            static_cast<MARLOK::CMarlok*>(handle)->SetDecoderThreadsForTest(1);
        });
        return handle;
    }
    std::shared_ptr<CPlayObject> Object(void* handle)
    {
        std::shared_ptr<CPlayObject> object;
        RunOnPlay([&] { object = manager->GetSptrPlayObject(handle); });
        return object;
    }
    int OnPlay(const std::function<int()>& call)
    {
        int result = -100;
        RunOnPlay([&] { result = call(); });
        return result;
    }

    std::shared_ptr<CPlayManager> manager;
    std::shared_ptr<TestListener> listener;
};

TEST_F(PlayObjectTest, OpenPlayPauseStepSeekAndCloseReportInOrderOnTheGuiLoop)
{
    const std::string path = Media("clip.dav");
    ASSERT_FALSE(path.empty());
    void* h = Create(1);
    std::shared_ptr<CPlayObject> object = Object(h);
    listener->onFrame = [&](void*, long ownCopies) {
        if (object->FramesInFlight() - ownCopies != 1)
            ADD_FAILURE() << "frames in flight: " << object->FramesInFlight() - ownCopies;
    };
    ASSERT_EQ(OnPlay([&] { return manager->Open(h, path.c_str(), nullptr); }), 1);
    ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->frames >= 5 && listener->Count("time") > 0; }));
    const Event* time = listener->Last("time");
    EXPECT_EQ(time->handle, h);
    EXPECT_EQ(time->a, kClipStart);
    EXPECT_EQ(time->b, kClipStart + 3);
    EXPECT_EQ(listener->Last("frame")->a, 160u);

    // Paused: a single step reports its position.
    ASSERT_EQ(OnPlay([&] { return manager->Pause(h); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return OnPlay([&] { return static_cast<MARLOK::CMarlok*>(h)->IsPlaying(); }) == 0; }));
    RunOnPlay([] {});  // reports of play still on their way through both loops
    Drain();
    const size_t positions = listener->Count("pos");
    ASSERT_EQ(OnPlay([&] { return manager->StepForward(h); }), 1);
    Drain();
    ASSERT_EQ(listener->Count("pos"), positions + 1);
    EXPECT_EQ(listener->Last("pos")->handle, h);
    EXPECT_GE(listener->Last("pos")->a, kClipStart);
    EXPECT_LE(listener->Last("pos")->a, kClipStart + 3);
    EXPECT_EQ(manager->GetLastPlayTime(h), listener->Last("pos")->a);  // read from the GUI loop

    // A notifying seek reports at the next visible frame, before that frame is drawn.
    ASSERT_EQ(OnPlay([&] { return manager->SeekWithNotify(h, kClipStart + 2, 0); }), 1);
    ASSERT_EQ(OnPlay([&] { return manager->Resume(h); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->Count("seek") == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return listener->Count("end") == 1; }));
    const auto seekAt = std::find_if(listener->events.begin(), listener->events.end(),
                                     [](const Event& e) { return e.name == "seek"; });
    EXPECT_TRUE(std::any_of(seekAt, listener->events.end(), [](const Event& e) { return e.name == "frame"; }));

    // Stepping back at the first frame is an end of file, not a position.
    // Wait for the seek to present its frame: until then the layer is still seeking.
    ASSERT_EQ(OnPlay([&] { return manager->Pause(h); }), 1);
    const auto framesBeforeSeek = listener->frames;
    ASSERT_EQ(OnPlay([&] { return manager->Seek(h, kClipStart); }), 1);
    ASSERT_TRUE(PumpUntil([&] {
        return listener->frames > framesBeforeSeek &&
               OnPlay([&] { return static_cast<MARLOK::CMarlok*>(h)->GetFrameID(); }) == 0 &&
               OnPlay([&] { return static_cast<MARLOK::CMarlok*>(h)->IsPlaying(); }) == 0;
    }));
    const size_t ends = listener->Count("end");
    const size_t before = listener->Count("pos");
    EXPECT_EQ(OnPlay([&] { return manager->StepBackward(h); }), 0);
    // The end report is a task on ML_PLAY first: let that loop pass it on
    // before the GUI loop is drained.
    RunOnPlay([] {});
    Drain();
    EXPECT_EQ(listener->Count("end"), ends + 1);
    EXPECT_EQ(listener->Count("pos"), before);

    ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);
    ASSERT_EQ(OnPlay([&] { return manager->ReleasePlayObject(h); }), 1);
    object.reset();
    Drain();
    const size_t total = listener->events.size();
    Drain();
    EXPECT_EQ(listener->events.size(), total);
    EXPECT_FALSE(listener->wrongThread);
    EXPECT_EQ(listener->frameIdMismatches, 0);
    EXPECT_EQ(OnPlay([&] { return manager->Pause(h); }), 0);  // released
}

TEST_F(PlayObjectTest, RecordingWithoutAbsoluteTimeStartsTodayAtMidnight)
{
    const std::string path = Media("clip.mp4");
    ASSERT_FALSE(path.empty());
    const unsigned today = CPlayObject::GetTodayStartTime();
    void* h = Create(0);
    ASSERT_EQ(OnPlay([&] { return manager->Open(h, path.c_str(), nullptr); }), 1);
    ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->Count("time") > 0 && listener->frames >= 2; }));
    const Event first = *std::find_if(listener->events.begin(), listener->events.end(),
                                      [](const Event& e) { return e.name == "time"; });
    if (first.a == 0) {
        EXPECT_EQ(first.b, 3u);  // the frame path's report: start 0 and the length
    } else {
        EXPECT_EQ(first.a, today);  // the layer's own report, moved to today
        EXPECT_EQ(first.b, today + 3);
    }
    EXPECT_EQ(OnPlay([&] { return static_cast<int>(manager->GetFileStartTime(h) == today); }), 1);
    ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);
    // Reports the layer gave before it closed still pass the play loop, then
    // the GUI loop: count them all before the time-range task's own.
    RunOnPlay([] {});
    Drain();

    // The time-range task: start 0 moves to today, an end of 0 is dropped.
    std::shared_ptr<CPlayObject> object = Object(h);
    const size_t before = listener->Count("time");
    object->OnFileTimeDone(nullptr, 0, 600);
    object->OnFileTimeDone(nullptr, 1000, 0);
    object->OnFileTimeDoneThumbnails(nullptr, 0, 60);
    ASSERT_TRUE(PumpUntil([&] { return listener->Count("thumbtime") == 1; }));
    Drain();
    ASSERT_EQ(listener->Count("time"), before + 1);
    EXPECT_EQ(listener->Last("time")->a, today);
    EXPECT_EQ(listener->Last("time")->b, today + 600);
    EXPECT_EQ(listener->Last("thumbtime")->b, today + 60);
}

TEST_F(PlayObjectTest, QtPathDrawsFramesSizedFromThePictureOneAtATime)
{
    const std::string path = Media("clip.dav");
    CPlayManager::SetRenderType(2);
    void* h = Create(1);
    std::shared_ptr<CPlayObject> object = Object(h);
    listener->onFrame = [&](void*, long ownCopies) {
        if (object->FramesInFlight() - ownCopies != 1)
            ADD_FAILURE() << "frames in flight: " << object->FramesInFlight() - ownCopies;
    };
    ASSERT_EQ(OnPlay([&] { return manager->Open(h, path.c_str(), nullptr); }), 1);
    ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->frames >= 10; }));
    EXPECT_EQ(listener->lastQtFrame.size(), QSize(160, 120));
    EXPECT_NE(listener->lastQtFrame.pixel(80, 60), 0u);
    ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);
    Drain();

    // Size changes give buffers of the new size; a picture too large, or a
    // frame shorter than its picture, is not drawn.
    const size_t frames = listener->frames;
    object = Object(Create(1));
    std::thread decoder([&] {
        std::vector<unsigned char> big(64 * 48 * 3 / 2, 200), small(32 * 16 * 3 / 2, 90);
        MARLOK::FRAME_DESC d1{64, 48, 0, 3}, d2{32, 16, 0, 3}, huge{20000, 16, 0, 3}, odd{64, 48, 0, 2};
        object->OnFrameVisibleFE(nullptr, 2, big.data(), static_cast<int>(big.size()), &d1, nullptr, 0, 0, 0, 0);
        object->OnFrameVisibleFE(nullptr, 2, small.data(), static_cast<int>(small.size()), &d2, nullptr, 0, 0, 0, 0);
        object->OnFrameVisibleFE(nullptr, 2, small.data(), static_cast<int>(small.size()), &huge, nullptr, 0, 0, 0, 0);
        object->OnFrameVisibleFE(nullptr, 2, small.data(), 10, &d1, nullptr, 0, 0, 0, 0);
        object->OnFrameVisibleFE(nullptr, 2, big.data(), static_cast<int>(big.size()), &odd, nullptr, 0, 0, 0, 0);
    });
    PumpUntil([&] { return listener->frames == frames + 2; });
    decoder.join();
    Drain();
    EXPECT_EQ(listener->frames, frames + 2);
    EXPECT_EQ(listener->lastQtFrame.size(), QSize(32, 16));
}

// Runs one frame call on a thread of its own, as the layer's decoding thread.
struct Decoder {
    Decoder(std::shared_ptr<CPlayObject> o, int renderKind) : object(std::move(o))
    {
        thread = std::thread([this, renderKind] {
            std::vector<unsigned char> frame(64 * 48 * 3 / 2, 128);
            MARLOK::FRAME_DESC desc{64, 48, 0, 3};
            object->OnFrameVisibleFE(nullptr, renderKind, frame.data(), static_cast<int>(frame.size()), &desc,
                                     nullptr, 0, 0, 0, 0);
            returned.store(true);
        });
    }
    ~Decoder()
    {
        if (thread.joinable())
            thread.join();
    }
    std::shared_ptr<CPlayObject> object;
    std::atomic<bool> returned{false};
    std::thread thread;
};

void WaitPosted(const std::shared_ptr<CPlayObject>& object)
{
    while (object->FramesInFlight() == 0)
        std::this_thread::yield();
}

TEST_F(PlayObjectTest, ADroppedFrameTaskReleasesTheDecoderOnBothPaths)
{
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        std::shared_ptr<CPlayObject> object = Object(Create(1));
        Decoder decoder(object, kind);
        WaitPosted(object);
        EXPECT_FALSE(decoder.returned.load());  // waiting for the GUI loop
        // The GUI loop goes away with the frame task still queued.
        CSFMessageLoopManager::GetInstance()->Shutdown();
        decoder.thread.join();
        EXPECT_EQ(object->FramesInFlight(), 0);
        EXPECT_EQ(listener->frames, 0u);
        // Re-register the loops for the fixture's tear-down.
        mainLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
        mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
        CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, ML_MAIN);
        playThread->Stop();
        playThread->Join(180000);
        playThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
        ASSERT_EQ(playThread->Start(), 0);
        CSFMessageLoopManager::GetInstance()->SetLoop(playThread->GetLoop(), ML_PLAY);
    }
}

// Runs `call` on ML_PLAY and waits for it without running the GUI loop.
void RunOnPlayWithoutPumping(const std::function<void()>& call)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    SF_POST_TASK(ML_PLAY, MakePlainTask([call, done] {
                     call();
                     done->set_value();
                 }),
                 "test", "RunOnPlayWithoutPumping");
    finished.wait();
}

TEST_F(PlayObjectTest, ClosingEndsAFrameWaitAndTheQueuedFrameIsNotDrawn)
{
    const std::string path = Media("clip.dav");
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        CPlayManager::SetRenderType(kind);
        void* h = Create(1);
        std::shared_ptr<CPlayObject> object = Object(h);
        const size_t frames = listener->frames;
        // The GUI loop is not run from here on: the first frame stays in flight.
        RunOnPlayWithoutPumping([&] {
            manager->Open(h, path.c_str(), nullptr);
            manager->Play(h, nullptr, 0);
        });
        WaitPosted(object);
        // Close joins the layer's threads; the decoding thread must leave its
        // wait although the frame task has not run.
        RunOnPlayWithoutPumping([&] {
            manager->Close(h);
            manager->ReleasePlayObject(h);
        });
        // Only the abandoned frame is still queued on the GUI loop: a frame
        // the layer delivers while it is being closed is not posted.
        EXPECT_EQ(object->FramesInFlight(), 1);
        Drain();
        EXPECT_EQ(listener->frames, frames);  // the abandoned frame is skipped
        EXPECT_EQ(object->FramesInFlight(), 0);
    }
}

TEST_F(PlayObjectTest, ANotifyingSeekAskedDuringAFrameReportsAtTheFrameAfterTheSeek)
{
    const std::string path = Media("clip.dav");
    void* h = Create(1);
    ASSERT_EQ(OnPlay([&] { return manager->Open(h, path.c_str(), nullptr); }), 1);
    // The seek is asked while a frame of the play is on its way to the
    // screen: the decoding thread waits in that frame's callback.
    bool asked = false;
    size_t askingFrame = 0;
    listener->onFrame = [&](void*, long) {
        if (asked || listener->frames < 3)
            return;
        asked = true;
        askingFrame = listener->events.size();
        RunOnPlayWithoutPumping([&] { manager->SeekWithNotify(h, kClipStart + 2, 0); });
    };
    ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->Count("seek") == 1; }));
    listener->onFrame = nullptr;
    ASSERT_EQ(OnPlay([&] { return manager->Pause(h); }), 1);
    ASSERT_EQ(listener->events[askingFrame].name, "frame");
    const auto seekAt = std::find_if(listener->events.begin(), listener->events.end(),
                                     [](const Event& e) { return e.name == "seek"; });
    // The asking frame is from before the seek: its end reports nothing.
    EXPECT_TRUE(std::any_of(listener->events.begin() + static_cast<long>(askingFrame) + 1, seekAt,
                            [](const Event& e) { return e.name == "frame"; }))
        << "the seek was reported at the frame shown before it";
    EXPECT_GE(OnPlay([&] { return static_cast<int>(manager->GetFilePlayedTime(h)); }), 2);
    RunOnPlay([&] {
        manager->Close(h);
        manager->ReleasePlayObject(h);
    });
}

TEST_F(PlayObjectTest, AFrameDeliveredWhileClosingIsNotPosted)
{
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        void* h = Create(1);
        std::shared_ptr<CPlayObject> object = Object(h);
        ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);
        {
            Decoder decoder(object, kind);
        }
        // Nothing was handed to the GUI loop, which has not run since.
        EXPECT_EQ(object->FramesInFlight(), 0);
        Drain();
        EXPECT_EQ(listener->frames, 0u);
        RunOnPlay([&] { manager->ReleasePlayObject(h); });
    }
}

TEST_F(PlayObjectTest, AFrameCallbackOutlastingCloseAndReleaseStillFindsItsObject)
{
    const std::string path = Media("clip.dav");
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        CPlayManager::SetRenderType(kind);
        void* h = Create(1);
        std::weak_ptr<CPlayObject> weak = Object(h);
        RunOnPlayWithoutPumping([&] {
            manager->Open(h, path.c_str(), nullptr);
            manager->Play(h, nullptr, 0);
        });
        WaitPosted(weak.lock());
        // The GUI side is still drawing the first frame while the play loop
        // closes and releases the object: the layer gives up on the decoding
        // thread, which returns into the object once the frame is let go.
        bool released = false;
        listener->onFrame = [&](void*, long) {
            if (released)
                return;
            released = true;
            RunOnPlayWithoutPumping([&] {
                manager->Close(h);
                manager->ReleasePlayObject(h);
            });
        };
        ASSERT_TRUE(PumpUntil([&] { return released && weak.expired(); }));
        listener->onFrame = nullptr;
    }
}

TEST_F(PlayObjectTest, DirectDrawPathStopsAtStopAndAListenerWithDefaultsReleasesAtOnce)
{
    std::shared_ptr<CPlayObject> object = Object(Create(1));
    object->Stop();
    {
        Decoder decoder(object, 1);
    }
    EXPECT_EQ(object->FramesInFlight(), 0);
    Drain();
    EXPECT_EQ(listener->frames, 0u);

    // A listener that overrides nothing lets the decoder go as soon as the
    // GUI loop runs the task.
    auto plain = std::make_shared<IPlayObjectListener>();
    void* h = nullptr;
    RunOnPlay([&] {
        h = manager->CreatePlayObject(1);
        std::shared_ptr<IPlayObjectListener> l = plain;
        manager->SetPlayObjectListener(h, l);
    });
    std::shared_ptr<CPlayObject> other = Object(h);
    for (int kind : {1, 2}) {
        Decoder decoder(other, kind);
        PumpUntil([&] { return decoder.returned.load(); });
    }
}

TEST_F(PlayObjectTest, CallbackDataIsCopiedBeforeItCrossesAThread)
{
    void* h = Create(1);
    std::shared_ptr<CPlayObject> object = Object(h);
    unsigned char id[4] = {1, 2, 3, 4};
    object->OnVKEKIDBuffer(nullptr, id, 4);
    std::memset(id, 0, sizeof(id));  // the layer's buffer is reused at once
    unsigned char iv[2] = {9, 8}, pw[3] = {7, 6, 5};
    object->OnAiderFrameBuffer(nullptr, iv, 2, pw, 0, pw, 3);  // a zero value: dropped
    object->OnAiderFrameBuffer(nullptr, iv, 2, pw, 3, iv, 1);
    iv[0] = 0;
    std::vector<char> picture(64 * 48 * 3 / 2, 42);
    object->OnContinuousShooting(nullptr, picture.data(), static_cast<int64_t>(picture.size()), 64, 48, 1);
    picture.assign(picture.size(), 0);
    object->OnContinuousShooting(nullptr, picture.data(), -5, 64, 48, 1);  // bad size: dropped

    ASSERT_TRUE(PumpUntil([&] {
        return listener->Count("vkek") == 1 && listener->Count("aider") == 1 && listener->Count("shot") == 1 &&
               listener->Count("gps") == 0;
    }));
    g_config.ShowGPS = true;
    char shortRecord[8] = {0, 0, 0, 0, 5, 0, 0, 0};  // third word beyond its length: 0, dropped
    object->OnGPSInfo(nullptr, shortRecord, 8);
    char record[12] = {0, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
    object->OnGPSInfo(nullptr, record, 12);
    g_config.ShowGPS = false;
    object->OnGPSInfo(nullptr, record, 12);
    g_config.ShowGPS = true;

    ASSERT_TRUE(PumpUntil([&] { return listener->Count("gps") == 1; }));
    RunOnPlay([] {});
    Drain();
    ASSERT_EQ(listener->blobs.size(), 6u);
    EXPECT_EQ(listener->blobs[0], (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(listener->blobs[1], (std::vector<unsigned char>{9, 8}));
    EXPECT_EQ(listener->blobs[2], (std::vector<unsigned char>{7, 6, 5}));
    EXPECT_EQ(listener->blobs[3], (std::vector<unsigned char>{9}));
    EXPECT_EQ(listener->blobs[4], std::vector<unsigned char>(picture.size(), 42));
    EXPECT_EQ(listener->Last("gps")->a, 5u);
    EXPECT_EQ(listener->blobs[5][8], 6);
    EXPECT_EQ(listener->blobs[5][12], 0);  // past the record's length: zero

    // Without a listener nothing is reported.
    void* quiet = Create(1, false);
    std::shared_ptr<CPlayObject> silent = Object(quiet);
    const size_t total = listener->events.size();
    silent->OnFileEnd(nullptr);
    silent->OnSetFileType(nullptr, 3);
    RunOnPlay([] {});
    Drain();
    EXPECT_EQ(listener->events.size(), total);
}

}  // namespace
}  // namespace pmtest

// ---- recordings that exercise the layer's side reports ----

namespace pmtest {
namespace {

TEST_F(PlayObjectTest, FisheyeLayoutIsDrawnAtTheRequestedSizeAndItsOutlinesReachTheGuiLoop)
{
    const std::string path = Media("fisheye.dav");
    ASSERT_FALSE(path.empty());
    void* h = Create(1);
    ASSERT_EQ(OnPlay([&] { return manager->Open(h, path.c_str(), nullptr); }), 1);
    EXPECT_EQ(OnPlay([&] { return manager->GetInstallStyle(h); }), 1);
    // Circle + 4 views at twice the source size; calibration mode 9 clears
    // the overlay code's fisheye flag.
    ASSERT_NE(OnPlay([&] { return manager->SetFisheyeParameter(h, 1, 9, 320, 240); }), 0);
    EXPECT_EQ(Object(h)->GetFisheyeFlag(), 0);
    ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->Count("region") > 0 && listener->frames >= 3; }));
    EXPECT_EQ(listener->Last("frame")->a, 320u);
    EXPECT_EQ(listener->Last("frame")->b, 240u);
    EXPECT_EQ(listener->Count("festart"), 1u);
    EXPECT_EQ(listener->Last("festart")->a, 1u);  // top mount
    const Event* region = listener->Last("region");
    EXPECT_EQ(region->handle, h);
    EXPECT_EQ(region->a, 5u);  // the circle and its four views
    EXPECT_EQ(region->b, 320u);
    // A point on the panorama only exists in panorama modes.
    EXPECT_EQ(OnPlay([&] { return manager->IsPtInPanoRegion(h, 0, 4096, 4096); }), 0);
    // An unknown mode is the layer's refusal, passed up unchanged.
    EXPECT_EQ(OnPlay([&] { return manager->SetFisheyeParameter(h, 1, 99, 0, 0); }), 0);
    ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);
    Drain();
    EXPECT_FALSE(listener->wrongThread);
}

TEST_F(PlayObjectTest, SplitModeComposesTheFrameAndScalesOverlaysUntilClose)
{
    const std::string path = Media("clip.dav");
    ASSERT_FALSE(path.empty());
    void* h = Create(1);
    std::shared_ptr<CPlayObject> object = Object(h);
    ASSERT_EQ(OnPlay([&] { return manager->Open(h, path.c_str(), nullptr); }), 1);
    EXPECT_EQ(OnPlay([&] { return manager->SetSplitMode(h, 7); }), 0);  // unknown: refused by the layer
    ASSERT_NE(OnPlay([&] { return manager->SetSplitMode(h, 2); }), 0);
    RECT areas[5] = {{0, 0, 80, 60}, {80, 0, 160, 60}, {0, 60, 80, 120}, {80, 60, 160, 120}, {40, 30, 120, 90}};
    ASSERT_NE(OnPlay([&] { return manager->SetSplitAreaUpdate(h, areas); }), 0);
    EXPECT_EQ(OnPlay([&] { return manager->SetSplitAreaUpdate(h, nullptr); }), 0);
    EXPECT_EQ(object->GetSplitMode(), 2);
    EXPECT_FLOAT_EQ(object->IvsScaleFactor(), 2.0f / 3.0f);

    // The split picture keeps the source size.
    CPlayManager::SetRenderType(2);
    ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->frames >= 3; }));
    ASSERT_EQ(OnPlay([&] { return manager->Pause(h); }), 1);
    EXPECT_EQ(listener->lastQtFrame.size(), QSize(160, 120));
    ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);
    EXPECT_EQ(object->GetSplitMode(), 0);
}

TEST_F(PlayObjectTest, KeyServerRecordingReportsItsKeyIdBeforeItsTypeAndAWrongKeyOnlyTheSignCheck)
{
    const std::string path = Media("keyserver.dav");
    ASSERT_FALSE(path.empty());
    void* h = Create(1);
    ASSERT_EQ(OnPlay([&] { return manager->Open(h, path.c_str(), nullptr); }), 1);
    ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->Count("gdpr") == 1; }));
    RunOnPlay([] {});
    Drain();
    const auto first = [&](const char* n) {
        return std::find_if(listener->events.begin(), listener->events.end(),
                            [n](const Event& e) { return e.name == n; });
    };
    ASSERT_EQ(listener->Count("vkek"), 1u);
    EXPECT_LT(first("vkek"), first("gdpr"));
    EXPECT_EQ(listener->Last("gdpr")->a, 2u);
    EXPECT_EQ(listener->Last("vkek")->handle, h);
    ASSERT_EQ(listener->blobs.size(), 1u);
    EXPECT_EQ(std::string(listener->blobs[0].begin(), listener->blobs[0].end()), kKeyId);
    ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);

    // The right identifier with a key that does not fit: one sign report, no frame.
    std::vector<unsigned char> key(32, 0x5a);
    const std::string id = kKeyId;
    ASSERT_EQ(OnPlay([&] {
                  return manager->OpenEx(h, path.c_str(), key.data(), 32,
                                         reinterpret_cast<const unsigned char*>(id.data()), static_cast<int>(id.size()));
              }),
              1);
    ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->Count("sign") >= 1; }));
    // Let the decoder run on for a while: nothing more comes.
    for (int i = 0; i < 20; ++i) {
        RunOnPlay([] {});
        Drain();
    }
    EXPECT_EQ(listener->Count("sign"), 1u);
    EXPECT_EQ(listener->frames, 0u);
    EXPECT_EQ(listener->Count("vkek"), 1u);
    ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);
    EXPECT_FALSE(listener->wrongThread);
}

TEST_F(PlayObjectTest, GpsRecordsOfARecordingReachTheListenerInTimeOrder)
{
    const std::string path = Media("gps.dav");
    ASSERT_FALSE(path.empty());
    g_config.ShowGPS = true;
    void* h = Create(1);
    ASSERT_EQ(OnPlay([&] { return manager->Open(h, path.c_str(), nullptr); }), 1);
    ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener->Count("end") == 1; }));
    RunOnPlay([] {});
    Drain();
    std::vector<uint32_t> offsets;
    for (const std::vector<unsigned char>& b : listener->blobs) {
        ASSERT_EQ(b.size(), 128u);
        uint32_t at = 0;
        std::memcpy(&at, b.data(), 4);
        offsets.push_back(at);
    }
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1000, 2000}));
    EXPECT_EQ(listener->Last("gps")->b, 128u);
    ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);
    EXPECT_FALSE(listener->wrongThread);
}

TEST_F(PlayObjectTest, TrackedObjectsOfARecordingAreDrawnThroughTheOverlayPort)
{
    const std::string path = Media("ivs.dav");
    ASSERT_FALSE(path.empty());
    for (const bool track : {true, false}) {
        SCOPED_TRACE(track ? "overlay track open" : "no overlay track");
        listener = std::make_shared<TestListener>();
        void* h = Create(1);
        int drawn = 0;
        int ports = 0;
        listener->onFrame = [&](void*, long) {
            if (listener->lastOverlayPort < 0)
                return;
            ++ports;
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(Qt::black);
            Brisel::Paint(listener->lastOverlayPort, image, static_cast<uint32_t>(listener->lastFrameInfo));
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    drawn += (image.pixel(x, y) & 0xffffff) != 0 ? 1 : 0;
            }
        };
        ASSERT_EQ(OnPlay([&] { return manager->Open(h, path.c_str(), nullptr); }), 1);
        if (track) {
            ASSERT_EQ(OnPlay([&] { return manager->OpenIVSTrack(h, 0x2); }), 1);  // object boxes on
        }
        ASSERT_EQ(OnPlay([&] { return manager->Play(h, nullptr, 0); }), 1);
        ASSERT_TRUE(PumpUntil([&] { return listener->frames >= 10; }));
        ASSERT_EQ(OnPlay([&] { return manager->Pause(h); }), 1);
        if (track) {
            EXPECT_GT(ports, 0);
            EXPECT_GT(drawn, 0);  // the tracked object's box
        } else {
            EXPECT_EQ(ports, 0);
            EXPECT_EQ(drawn, 0);
        }
        if (track) {
            ASSERT_EQ(OnPlay([&] { return manager->CloseIVSTrack(h); }), 1);
        }
        ASSERT_EQ(OnPlay([&] { return manager->Close(h); }), 1);
        ASSERT_EQ(OnPlay([&] { return manager->ReleasePlayObject(h); }), 1);
        Drain();
    }
}

}  // namespace
}  // namespace pmtest
