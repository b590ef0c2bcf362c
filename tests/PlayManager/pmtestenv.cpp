/*
 * Gives the tests generated recordings, a listener that logs what it is told, and a fixture with
 * two message loops. A recording is made when first asked for and then reused by name. The fixture
 * registers the test's own thread as ML_MAIN and a second thread as ML_PLAY. Tests post work to
 * ML_PLAY and process Qt events while they wait, so callbacks bound for the GUI loop run inside
 * those waits. The listener appends them to one event list in order of arrival, which the tests
 * then search.
 */
#include "pmtestenv.h"

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "base/sfthread.h"
#include "brisel/brisel.h"
#include "marlok/indexblob.h"

#include "mediagen.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

using namespace TessaroBase;

namespace pmtest {

int64_t LocalEpoch(int y, int mo, int d, int h, int mi, int s) { return mediagen::LocalEpoch(y, mo, d, h, mi, s); }

const std::string& TempDir() { return mediagen::TempDir(); }

// Sets bit 0 in the flags of the first entry that is not a key and serialises the index again,
// giving a valid blob that differs from its source. The result is empty if the blob does not parse
// or has key entries only.
std::vector<char> MarkedIndexBlob(const std::vector<char>& blob)
{
    MARLOK::FrameIndex index;
    if (!MARLOK::ParseIndexBlob(reinterpret_cast<const uint8_t*>(blob.data()), blob.size(), &index))
        return {};
    for (MARLOK::IndexEntry& e : index.entries) {
        if (!e.key()) {
            e.flags |= 1u;
            const std::vector<uint8_t> marked = MARLOK::SerializeIndex(index);
            return std::vector<char>(marked.begin(), marked.end());
        }
    }
    return {};
}

// Asks twice: a null buffer yields the size, then a buffer of that size is filled. An empty result
// means that either call failed or the size was 0.
std::vector<char> IndexOf(CPlayManager& manager, void* handle)
{
    unsigned size = 0;
    if (!manager.GetRefValue(handle, nullptr, &size) || size == 0)
        return {};
    std::vector<char> out(size);
    if (!manager.GetRefValue(handle, reinterpret_cast<unsigned char*>(out.data()), &size))
        return {};
    // The second call gets the size by pointer too, so the length follows what it left there.
    out.resize(size);
    return out;
}

// Returns the path of the named recording, or an empty string if the name is unknown or a tool
// failed. Failures are not remembered, so the next request tries again.
std::string Media(const std::string& name)
{
    // Recursive because a .dav request calls this function again for its source clip while the
    // lock is held. Holding it during generation also keeps two threads from writing the same
    // file.
    static std::recursive_mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::recursive_mutex> lk(lock);
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    const std::string d = TempDir() + "/";
    const std::string out = d + name;
    const auto dav = [&](const std::string& options) {
        const std::string clip = Media("clip.mp4");
        return !clip.empty() && mediagen::Run(mediagen::Davwrite(clip, out, options));
    };
    bool ok = false;
    if (name == "clip.mp4") {
        ok = mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 25, 3), out));
    } else if (name == "long.mp4") {
        // Long enough that a slow, loaded run cannot reach its end while a
        // test still needs it playing.
        ok = mediagen::Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 25, 30), out));
    } else if (name == "long.dav") {
        // The dav helper is tied to clip.mp4, so the long recording has to name its own source.
        const std::string clip = Media("long.mp4");
        ok = !clip.empty() && mediagen::Run(mediagen::Davwrite(clip, out, ""));
    } else if (name == "clip.dav") {
        ok = dav("");
    } else if (name == "second.dav") {
        ok = dav("--channel 1");
    } else if (name == "fisheye.dav") {
        ok = dav("--fisheye 1,1,0,0,0,180");
    } else if (name == "keyserver.dav") {
        // The key server test expects type 2 and kKeyId back from the listener, so these options
        // and that test must change together.
        ok = dav(std::string("--gdpr 2 --key-id ") + kKeyId + " --key " + kKeyHex);
    } else if (name == "gps.dav") {
        // Out of time order on purpose: the writer sorts the records.
        mediagen::WriteFile(d + "track.csv", "# ms,lon,lat\n2000,10.5,20.25\n0,116.3,39.9\n1000,-73.9,-40.7\n");
        ok = dav("--gps '" + d + "track.csv'");
    } else if (name == "ivs.dav") {
        mediagen::WriteFile(d + "ivs.json", R"([{"at": 0, "type": 6, "objects": [{"id": 7, "rect": [1000, 1000, 7000, 7000]}]},
 {"at": 1000, "type": 6, "objects": [{"id": 7, "rect": [1000, 1000, 7000, 7000]}]}])");
        ok = dav("--ivs '" + d + "ivs.json'");
    }
    if (!ok)
        return std::string();
    made[name] = out;
    return out;
}

// ---- listener ----

TestListener::TestListener()
{
    renderer.Init(&window, std::make_shared<CSoftDisplay>(QSize(1920, 1080)));
}

// The thread check only ever sets wrongThread, so one stray call stays visible to a check at the
// end of the test. The event is logged either way.
void TestListener::Record(const std::string& n, void* handle, unsigned int a, unsigned int b)
{
    if (!CSFMessageLoopManager::GetInstance()->IsInLoopThread(ML_MAIN))
        wrongThread = true;
    events.push_back(Event{n, handle, a, b});
}

size_t TestListener::Count(const std::string& n) const
{
    size_t c = 0;
    for (const Event& e : events)
        c += e.name == n ? 1 : 0;
    return c;
}

// Searches from the newest event backwards. The pointer leads into the event list itself, so use
// it before further callbacks append to that list; it is null if nothing matches.
const Event* TestListener::Last(const std::string& n) const
{
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->name == n)
            return &*it;
    }
    return nullptr;
}

int TestListener::OnQTRenderSubWin(void* handle, std::shared_ptr<unsigned char[]> rgb, std::shared_ptr<CSFSize> size,
                                   std::shared_ptr<unsigned char[]>, std::shared_ptr<CSFSize>, int,
                                   std::shared_ptr<std::atomic<bool>>& rendered)
{
    // The hook runs before the frame is logged, so events.size() inside it is the index this
    // frame's event will get. The 0 says that this path holds no copy of the in-flight pointer.
    if (onFrame)
        onFrame(handle, 0);
    maxInFlightUses = std::max(maxInFlightUses, static_cast<long>(rgb.use_count()));
    Record("frame", handle, static_cast<unsigned>(size->cx), static_cast<unsigned>(size->cy));
    ++frames;
    // The QImage constructor only wraps the buffer, at four bytes per pixel; copy() takes the
    // pixels so the image outlives the frame.
    lastQtFrame = QImage(rgb.get(), size->cx, size->cy, size->cx * 4, QImage::Format_RGB32).copy();
    // Comes last because it marks the frame as finished with; the pixels must have been copied by
    // then.
    rendered->store(true, std::memory_order_release);
    return 1;
}

int TestListener::OnDDRenderSubWinEx(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame, int width,
                                     int height, std::shared_ptr<SynSmartPtr>, int, int)
{
    // The by-value inFlight parameter is itself one more use, hence the 1. Tests subtract it: a
    // count of 2 less 1 leaves the single frame they expect.
    if (onFrame)
        onFrame(handle, 1);
    maxInFlightUses = std::max(maxInFlightUses, static_cast<long>(inFlight.use_count()));
    Record("frame", handle, static_cast<unsigned>(width), static_cast<unsigned>(height));
    ++frames;
    renderer.Render(frame, width, height, nullptr, 0, 0);
    return 1;
}

int TestListener::OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* main,
                                       std::shared_ptr<SynSmartPtr>, int overlayPort, int frameInfo,
                                       RENDER_VIDEOINFO*)
{
    // Stored before the hook runs, since a hook may paint the overlay with this port and frame
    // number.
    lastOverlayPort = overlayPort;
    lastFrameInfo = frameInfo;
    if (onFrame)
        onFrame(handle, 1);
    maxInFlightUses = std::max(maxInFlightUses, static_cast<long>(inFlight.use_count()));
    // While this frame is drawn the decoding thread waits: the layer still
    // stands at this frame.
    if (handle && static_cast<MARLOK::CMarlok*>(handle)->GetFrameID() != frameInfo)
        ++frameIdMismatches;
    Record("frame", handle, static_cast<unsigned>(main->nWidth), static_cast<unsigned>(main->nHeight));
    ++frames;
    renderer.Render(main->pData, main->nWidth, main->nHeight, nullptr, overlayPort, 0);
    return 1;
}

void TestListener::OnFileRefFinished(void* handle, int value) { Record("ref", handle, static_cast<unsigned>(value)); }
void TestListener::OnSetFileType(void* handle, int fileType) { Record("type", handle, static_cast<unsigned>(fileType)); }
void TestListener::OnFileEnd(void* handle) { Record("end", handle); }

void TestListener::OnVKEKIDBuffer(void* handle, unsigned char* id, int length)
{
    Record("vkek", handle, static_cast<unsigned>(length));
    blobs.emplace_back(id, id + length);
}

void TestListener::OnAiderFrameBuffer(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2,
                                      unsigned char* id3, int len3)
{
    Record("aider", handle);
    blobs.emplace_back(id1, id1 + len1);
    blobs.emplace_back(id2, id2 + len2);
    blobs.emplace_back(id3, id3 + len3);
}

void TestListener::OnContinuousShooting(void* handle, char* picture, int64_t size, int width, int height, int64_t)
{
    Record("shot", handle, static_cast<unsigned>(width), static_cast<unsigned>(height));
    blobs.emplace_back(picture, picture + size);
}

void TestListener::OnPlayTimeInfoChanged(void* handle, unsigned int start, unsigned int end)
{
    Record("time", handle, start, end);
}

void TestListener::OnPlayTimeInfoThumbnails(void* handle, unsigned int start, unsigned int end)
{
    Record("thumbtime", handle, start, end);
}

void TestListener::OnPlayPositionChanged(void* handle, unsigned int time) { Record("pos", handle, time); }
void TestListener::OnSeekSuccess(void* handle) { Record("seek", handle); }

// Keeps the whole fixed-size record, not just length bytes, so tests can check the rest. For a
// 12-byte record whose third word is 6, byte 8 is 6 and byte 12 is 0.
void TestListener::OnGPSInfo(void* handle, VideoGPS record, int64_t length)
{
    Record("gps", handle, record.Word(1), static_cast<unsigned>(length));
    blobs.emplace_back(record.bytes, record.bytes + sizeof(record.bytes));
}

void TestListener::OnGdprEncryptType(void* handle, int encryptType)
{
    Record("gdpr", handle, static_cast<unsigned>(encryptType));
}

void TestListener::OnCheckDigitalSign(void* handle) { Record("sign", handle); }

void TestListener::OnFishEyeStart(void* handle, FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibrate)
{
    Record("festart", handle, static_cast<unsigned>(mount), static_cast<unsigned>(calibrate));
}

// Null pointers are logged as 0. A circle with four views on a 320 wide picture gives a = 5 and b
// = 320.
void TestListener::OnGetFeRegion(void* handle, std::shared_ptr<std::vector<FISHEYE_SUBWIN_REGION>>& regions,
                                 std::shared_ptr<tagSIZE>& size, int)
{
    Record("region", handle, static_cast<unsigned>(regions ? regions->size() : 0),
           static_cast<unsigned>(size ? size->cx : 0));
}

// ---- loops ----

std::unique_ptr<QGuiApplication> LoopsFixture::MakeApp() { return std::make_unique<QGuiApplication>(argc, argv); }

// The application object comes first because Qt's event processing needs it, and both loops are
// registered before GlobalInit runs.
void LoopsFixture::SetUp()
{
    app = MakeApp();
    mainLoop = CSFMessageLoop::Create(CSFMessageLoop::kControlQt);
    mainLoop->SetThreadId(SF_SOFT_BASE::CSFThread::CurrentThreadId());
    CSFMessageLoopManager::GetInstance()->SetLoop(mainLoop, ML_MAIN);
    playThread = CSFThreadEx_Qt::CreateThreadEx({1, 0});
    ASSERT_EQ(playThread->Start(), 0);
    CSFMessageLoopManager::GetInstance()->SetLoop(playThread->GetLoop(), ML_PLAY);
    CPlayManager::GlobalInit();
}

// The play thread is joined while the GUI loop is still registered, so its last tasks can still
// post there. The application goes last, after the loops that rely on Qt.
void LoopsFixture::TearDown()
{
    if (playThread) {
        playThread->Stop();
        EXPECT_TRUE(playThread->Join(180000));
    }
    CSFMessageLoopManager::GetInstance()->Shutdown();
    playThread.reset();
    mainLoop.reset();
    app.reset();
}

// Tests the condition before processing events, so one that already holds returns at once with
// nothing pumped. The condition may call RunOnPlay, which pumps in a nested wait with its own time
// limit.
bool LoopsFixture::PumpUntil(const std::function<bool()>& pred)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "condition not reached";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Runs the call on ML_PLAY while this thread keeps serving the GUI loop, so play-side work that
// waits for a drawn frame can finish. An empty call serves as a barrier behind tasks already
// queued there.
void LoopsFixture::RunOnPlay(const std::function<void()>& call)
{
    // Shared with the task, so the flag still exists if the wait gives up before the task has run.
    auto done = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(SF_POST_TASK(ML_PLAY, MakePlainTask([call, done] {
                                 call();
                                 done->store(true);
                             }),
                             "test", "RunOnPlay"));
    PumpUntil([&] { return done->load(); });
}

// Posts a marker behind the tasks already waiting on the GUI loop and pumps until it runs. A plain
// bool is enough, as the marker runs on the thread that waits for it.
void LoopsFixture::Drain()
{
    bool reached = false;
    bool* flag = &reached;
    SF_POST_TASK(ML_MAIN, MakePlainTask([flag] { *flag = true; }), "test", "Drain");
    PumpUntil([&] { return reached; });
}

}  // namespace pmtest
