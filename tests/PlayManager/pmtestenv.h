// Shared set-up of the play-manager tests: generated recordings, the GUI loop
// on the test thread, ML_PLAY on a worker, and a listener that draws frames.
#pragma once

#include "PlayManager/iplayobjectlistener.h"
#include "PlayManager/playmanager.h"

#include "base/sfthreadex_qt.h"
#include "video/ddrawrender.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pmtest {

// Generated once per run into a temporary folder:
//   "clip.mp4"   3 s 160x120 25 fps H.264, no absolute time
//   "clip.dav"   the same in the layer's format, start 2024-05-01 12:00:00
//   "second.dav" the same, start 2024-05-01 12:00:00 (channel 1)
//   "fisheye.dav" clip.dav as a top-mounted fisheye lens (source display mode)
//   "keyserver.dav" clip.dav protected through the key server, type 2
//                (kKeyId, kKeyHex)
//   "gps.dav"    clip.dav with GPS records at 0, 1 and 2 s
//   "ivs.dav"    clip.dav with one tracked object at 0 s and 1 s
std::string Media(const std::string& name);
const std::string& TempDir();
constexpr const char* kKeyId = "vehicle-key-7";
constexpr const char* kKeyHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Local epoch seconds of a date and time.
int64_t LocalEpoch(int y, int mo, int d, int h, int mi, int s);

// An index blob of the layer with its first non-key entry marked as a key
// frame: the layer takes it for the same recording, and never builds it
// itself, so a play object whose index equals it was handed that blob.
// Empty when blob is no index blob or has no such entry.
std::vector<char> MarkedIndexBlob(const std::vector<char>& blob);
// The index the play object of handle holds (empty until it is built).
// ML_PLAY.
std::vector<char> IndexOf(CPlayManager& manager, void* handle);

class StubWindow : public ISoftRenderWindow {
public:
    QRect WindowRect() const override { return QRect(0, 0, 160, 120); }
    QSize ClientSize() const override { return QSize(160, 120); }
    void Present() override { ++presents; }
    int presents = 0;
};

// One listener call as recorded on ML_MAIN.
struct Event {
    std::string name;
    void* handle = nullptr;
    unsigned int a = 0;
    unsigned int b = 0;
};

// Records every call (all on ML_MAIN) and draws frames: the DirectDraw paths
// through the software renderer, the Qt path into a QImage.
class TestListener : public IPlayObjectListener {
public:
    TestListener();
    int OnQTRenderSubWin(void* handle, std::shared_ptr<unsigned char[]> rgb, std::shared_ptr<CSFSize> size,
                         std::shared_ptr<unsigned char[]> rgb2, std::shared_ptr<CSFSize> size2, int insetPlacement,
                         std::shared_ptr<std::atomic<bool>>& rendered) override;
    int OnDDRenderSubWinEx(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame, int width, int height,
                           std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo) override;
    int OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* main,
                             std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo,
                             RENDER_VIDEOINFO* second) override;
    void OnFileRefFinished(void* handle, int value) override;
    void OnSetFileType(void* handle, int fileType) override;
    void OnFileEnd(void* handle) override;
    void OnVKEKIDBuffer(void* handle, unsigned char* id, int length) override;
    void OnAiderFrameBuffer(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2,
                            unsigned char* id3, int len3) override;
    void OnContinuousShooting(void* handle, char* picture, int64_t size, int width, int height,
                              int64_t frameStamp) override;
    void OnPlayTimeInfoChanged(void* handle, unsigned int start, unsigned int end) override;
    void OnPlayTimeInfoThumbnails(void* handle, unsigned int start, unsigned int end) override;
    void OnPlayPositionChanged(void* handle, unsigned int time) override;
    void OnSeekSuccess(void* handle) override;
    void OnGPSInfo(void* handle, VideoGPS record, int64_t length) override;
    void OnGdprEncryptType(void* handle, int encryptType) override;
    void OnCheckDigitalSign(void* handle) override;
    void OnFishEyeStart(void* handle, FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibrate) override;
    // Recorded as "region" with the region count and the picture width.
    void OnGetFeRegion(void* handle, std::shared_ptr<std::vector<FISHEYE_SUBWIN_REGION>>& regions,
                       std::shared_ptr<tagSIZE>& size, int value) override;

    size_t Count(const std::string& name) const;
    const Event* Last(const std::string& name) const;
    void Record(const std::string& name, void* handle, unsigned int a = 0, unsigned int b = 0);

    std::vector<Event> events;
    std::vector<std::vector<unsigned char>> blobs;  // copies of data received by pointer
    size_t frames = 0;
    long maxInFlightUses = 0;     // largest marker / buffer use count seen during a frame call
    int frameIdMismatches = 0;   // frames whose layer position had moved on during the draw
    bool wrongThread = false;
    int lastOverlayPort = -1;    // overlay port and frame value of the extended path's current frame
    int lastFrameInfo = 0;
    StubWindow window;
    CDDrawRender renderer;
    QImage lastQtFrame;
    // Called at the start of each frame call (ML_MAIN) with the number of
    // in-flight marker copies the call itself holds (its by-value argument).
    std::function<void(void* handle, long ownCopies)> onFrame;
};

// QGuiApplication, ML_MAIN on this thread, ML_PLAY on a worker.
class LoopsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The application object SetUp makes (a widget test makes a QApplication).
    virtual std::unique_ptr<QGuiApplication> MakeApp();

    // Runs `call` on ML_PLAY and pumps ML_MAIN until it has returned.
    void RunOnPlay(const std::function<void()>& call);
    // Pumps ML_MAIN until pred holds (a 60 s safety limit fails the test).
    bool PumpUntil(const std::function<bool()>& pred);
    // Pumps until every task posted to ML_MAIN before this call has run.
    void Drain();

    int argc = 1;
    char name[16] = "playmanager";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    std::shared_ptr<TessaroBase::CSFMessageLoop> mainLoop;
    std::shared_ptr<TessaroBase::CSFThreadEx_Qt> playThread;
};

}  // namespace pmtest
