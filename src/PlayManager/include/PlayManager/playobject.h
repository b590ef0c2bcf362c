#pragma once
// CPlayObject: one recording opened through the playback layer. It owns one
// layer object (CMarlok), is that object's listener, turns the layer's
// reports into tasks on ML_PLAY and listener calls on ML_MAIN, and hands
// decoded frames to the GUI loop one at a time (see the render paths below).
// The play handle is the address of its layer object.
//
// Render paths (decoding thread; each posts the frame to ML_MAIN and waits
// until the GUI side is done with it, so at most one window frame and one
// thumbnail frame per object are in flight):
//  - DirectDraw (plain frame callback, render kind 1): OnDDRenderSubWinEx;
//  - extended DirectDraw (extended frame callback, kind 1): OnDDRenderSubWinExFE
//    and the once-a-second timer check;
//  - Qt (extended frame callback, kind 2): converts to RGB32 buffers sized
//    from the frame, OnQTRenderSubWin, the timer check;
//  - thumbnails (thumbnail callback, kind 1): OnDDRenderThumbnails.
// A wait ends when the posted task has run or been dropped, or when the
// object is closing (Close, CloseThumbnails, destruction); a frame task still
// queued at that moment no longer calls the listener, and a frame the layer
// delivers while the object is closing is not posted at all (so at most the
// one abandoned frame of each kind is left on the GUI loop after a close).
//
// Threading: the operations run on ML_PLAY, except GetLastPlayTime,
// IsEndDamaged, IsEndUnreadable, ConvertToPictureFile, GetFrameID and IsPtInPanoRegion, which
// the GUI loop may call. GetFrameID and IsPtInPanoRegion reach the layer's recording, which
// ML_PLAY replaces on every open and frees on close: they run under
// m_guiCallLock and answer 0 unless a recording is open (the opens, closes and
// thumbnail opens and closes shut them first, so a call in progress finishes
// before the recording goes). m_guiCallLock is held around that one layer
// call, which takes only the layer's own state lock. The layer
// callbacks run on the layer's threads and read only atomic members, the
// listener (copied under m_listenerLock) and the render members they alone
// write. Tasks that callbacks post hold the object weakly, so the last strong
// reference never goes on a layer thread; the destructor (any thread but a
// layer thread) closes the layer object, joining its threads, before anything
// those threads use is freed. A frame callback holds the object while it runs
// (a thread the layer abandons mid-callback still finds it) and hands a hold
// that may be the last to ML_PLAY.

#include "PlayManager/iplayobjectlistener.h"
#include "PlayManager/ivsaiderhelper.h"

#include "base/sfevent.h"
#include "marlok/marlok.h"
#include "ui/sfwintypes.h"

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CPlayManager;

// Clock and last-second record of the position timer, shared by a play
// manager and its play objects (the render paths read and write it on the
// decoding threads, so they never need the manager itself).
struct CPlayTimerState {
    using TickSource = uint64_t (*)();
    static uint64_t SteadyTickMs();

    std::atomic<uint32_t> lastSecond{0};
    std::atomic<TickSource> tickSource{&SteadyTickMs};
};

class CPlayObject : public MARLOK::IMarlokListener, public std::enable_shared_from_this<CPlayObject> {
public:
    // Largest side of a picture the render paths accept.
    static constexpr int kMaxPictureSide = 16384;

    CPlayObject(std::weak_ptr<CPlayManager> manager, int timeMode,
                std::shared_ptr<CPlayTimerState> timerState = nullptr);
    ~CPlayObject() override;
    CPlayObject(const CPlayObject&) = delete;
    CPlayObject& operator=(const CPlayObject&) = delete;

    // Today 00:00:00 local time, as a 32-bit time value (the services' helper).
    static unsigned int GetTodayStartTime();

    void* GetHandle() const { return m_module.get(); }
    void SetListener(const std::shared_ptr<IPlayObjectListener>& listener);
    unsigned int GetLastPlayTime() const { return m_lastPlayTime.load(std::memory_order_relaxed); }
    // 1 when the last end of file reported was the layer giving up on damaged
    // data (no picture comes out of it), else 0.
    int IsEndDamaged() const { return m_endDamaged.load(); }
    // 1 when the last end of file reported came because the card or disk the
    // file is on answers no read any more, else 0.
    int IsEndUnreadable() const { return m_endUnreadable.load(); }
    int SetReserved(int value);
    int GetOverlayPort() const { return m_overlayPort.load(); }
    int GetSplitMode() const { return m_splitMode.load(); }
    int GetFisheyeFlag() const { return m_fisheyeFlag.load(); }
    CIvsAiderHelper& IvsHelper() { return m_ivsHelper; }
    // Window frames posted to the GUI loop whose task has not yet gone (0 or 1).
    long FramesInFlight() const { return m_frameInFlight.use_count() - 1; }

    // Start.
    int Open(const char* path, const char* password);
    int OpenGdpr(const char* path, const char* text);
    int OpenEx(const char* path, const unsigned char* key, int keyLen, const unsigned char* keyId, int idLen);
    int Play(void* window);
    int PlayGdpr(void* window);
    int Stop();
    int Close();

    // Plain wrappers.
    int SetRotateAngle(int angle);
    int SetDenoiseLevel(int level);
    int GetTimePicture(const char* path, int thumbnail);
    int OpenThumbnails(const char* path);
    int CloseThumbnails();
    int Pause();
    int Resume();
    int SetSpeed(float speed);
    int OpenAudio();
    int CloseAudio();
    int AdjustWaveAudio(int volume);
    int SnapPicture(const char* path, int imageType);
    int ContinuousShooting(int on);
    int PlayForward();
    int PlayBackward();
    int GetMediaInfo(MARLOK::MEDIA_INFO* info);
    int GetFrameID();
    unsigned int GetFileStartTime();
    unsigned int GetFileEndTime();
    int SetColor(int brightness, int contrast, int saturation, int hue);
    int ConvertToPictureFile(char* i420, int64_t size, int64_t width, int64_t height, char* path, int64_t type);
    int SetRefValue(const unsigned char* data, unsigned length);
    int GetRefValue(unsigned char* buffer, unsigned* length);
    int GetKeyFramePosByAbsTime(MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos);
    int GetNextKeyFramePosByAbsTime(MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos);
    // The records play's index holds for [start, end] of the play timeline
    // (CMarlok::GetTimelineCut).
    int GetTimelineCut(unsigned int start, unsigned int end, std::vector<MARLOK::CMarlok::TimelineCutPiece>* pieces);
    unsigned int GetFilePlayedTime();
    int GetInstallStyle();
    void SetAiderFrameCallBack(int on);
    int IsFileAnalyzeDone();
    int IsIndexUsable();
    int GetLastErrorEx();
    // Fisheye and split: passed to the layer; SetFisheyeParameter and
    // SetSplitMode first keep the calibration flag and the split mode the
    // overlay code reads. SetFisheyeEptzParam takes a FISHEYE_EPTZPARAM*,
    // SetSplitAreaUpdate five rectangles in source pixels.
    int SetFisheyeParameter(FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibrate, int a, int b);
    int SetFisheyeEptzParam(void* param, int value);
    int IsPtInPanoRegion(int region, int x, int y);
    int SetSplitMode(int mode);
    int SetSplitAreaUpdate(RECT* area);

    // Seeks and steps.
    int Seek(unsigned int time);
    int SeekWithNotify(unsigned int time, int unused);
    int SeekByPercent(float percent);
    int SeekByPercentWithNotify(float percent, int unused);
    int StepForward();
    int StepBackward();

    // Overlay track.
    int OpenIVSTrack(int flags);
    int CloseIVSTrack();
    int SetIVSTrackFlags(int flags);

    // Timer check of the play manager's timer task (ML_PLAY).
    void OnTimer();
    void MonitorPlayTimeChange();

    // Tasks on ML_PLAY (posted by the layer callbacks).
    void Task_OnFileRefFinished(int value);
    void Task_OnFileEnd();
    void Task_OnVKEKIDBuffer(std::shared_ptr<std::vector<unsigned char>> id);
    void Task_OnAiderFrameBuffer(std::shared_ptr<std::vector<unsigned char>> id1,
                                 std::shared_ptr<std::vector<unsigned char>> id2,
                                 std::shared_ptr<std::vector<unsigned char>> id3);
    void Task_OnContinuousShooting(std::shared_ptr<std::vector<char>> picture, int width, int height,
                                   int64_t frameStamp);
    void Task_OnSetFileType(int type);
    void Task_OnGdprEncryptType(int type);
    void Task_OnPlayTimeInfoChanged(unsigned int start, unsigned int end);
    void Task_OnPlayTimeInfoThumbnails(unsigned int start, unsigned int end);
    void Task_OnCheckDigitalSign();

    // IMarlokListener (the layer's threads).
    void OnFileRefFinished(MARLOK::CMarlok* obj, int value) override;
    void OnFileEnd(MARLOK::CMarlok* obj) override;
    int OnVKEKIDBuffer(MARLOK::CMarlok* obj, unsigned char* id, int len) override;
    void OnAiderFrameBuffer(MARLOK::CMarlok* obj, unsigned char* id1, int len1, unsigned char* id2, int len2,
                            unsigned char* id3, int len3) override;
    int OnContinuousShooting(MARLOK::CMarlok* obj, char* i420, int64_t size, int width, int height,
                             int64_t frameStamp) override;
    void OnSetFileType(MARLOK::CMarlok* obj, int type) override;
    void OnGdprEncryptType(MARLOK::CMarlok* obj, int type) override;
    void OnFrameVisible(MARLOK::CMarlok* obj, int kind, unsigned char* frame, int size,
                        MARLOK::FRAME_DESC* desc) override;
    void OnFrameVisibleFE(MARLOK::CMarlok* obj, int kind, unsigned char* frame, int size, MARLOK::FRAME_DESC* desc,
                          unsigned char* frame2, int unused, int width2, int height2, int insetPlacement) override;
    void OnFrameVisibleThumbnails(MARLOK::CMarlok* obj, int kind, unsigned char* frame, int size,
                                  MARLOK::FRAME_DESC* desc, int insetPlacement) override;
    void OnFileTimeDone(MARLOK::CMarlok* obj, uint32_t start, uint32_t end) override;
    void OnGPSInfo(MARLOK::CMarlok* obj, char* record, int64_t length) override;
    void OnFileTimeDoneThumbnails(MARLOK::CMarlok* obj, uint32_t start, uint32_t end) override;
    void OnIVSInfo(MARLOK::CMarlok* obj, unsigned char* data, int type, int length, int a, int b,
                   int final) override;
    void OnFishEyeStart(MARLOK::CMarlok* obj, int mount, int mode) override;
    void OnGetFeRegion(MARLOK::CMarlok* obj, std::vector<FISHEYE_SUBWIN_REGION*>& regions, int cx, int cy,
                       int value) override;
    void OnCheckDigitalSign(MARLOK::CMarlok* obj) override;

    // Render paths (decoding thread).
    void DDrawRender(unsigned char* frame, int size, int width, int height);
    void DDrawRenderFE(unsigned char* frame, int size, int width, int height, unsigned char* frame2, int width2,
                       int height2, int insetPlacement);
    void QTRender(unsigned char* frame, int size, int width, int height, unsigned char* frame2, int width2,
                  int height2, int insetPlacement);
    void DDrawRenderThumbnails(unsigned char* frame, int size, int width, int height, int insetPlacement);

    // Overlay coordinate scaling by split mode (0: none; 2: 2/3; else 1/2).
    float IvsScaleFactor() const;
    void ScaleIvsJson(Json::Value& root) const;
    void ScaleOverlayItems(unsigned char* records, int count) const;

private:
    std::shared_ptr<IPlayObjectListener> Listener() const;
    // The time of the picture shown: the recorder's own (snapshots are
    // named after it).
    unsigned int CurrentPlayTime(int* valid);
    // The position on the play timeline the screens show and seek on.
    unsigned int TimelinePlayTime(int* valid);
    void AfterStep();
    void TimerCheck();
    void WakeWaiters();
    bool ValidPicture(int width, int height) const;
    bool ValidFrame(const unsigned char* frame, int size, int width, int height) const;
    void AfterFrame();
    bool HoldDuringCallback(std::shared_ptr<CPlayObject>& hold);
    static void LetGo(std::shared_ptr<CPlayObject> hold);
    template <class F>
    void PostSelf(const char* name, F call);
    void SetGuiCallsOpen(bool open);
    template <class F>
    int GuiCall(F call);
    template <class F>
    int Reopen(F open);

    std::shared_ptr<MARLOK::CMarlok> m_module;
    mutable std::mutex m_listenerLock;
    std::weak_ptr<IPlayObjectListener> m_listener;  // guarded by m_listenerLock
    std::weak_ptr<CPlayManager> m_manager;
    std::shared_ptr<CPlayTimerState> m_timerState;
    std::shared_ptr<int> m_frameInFlight;
    std::shared_ptr<int> m_thumbInFlight;
    // Render members below are written by the decoding thread only.
    std::shared_ptr<unsigned char[]> m_rgbBuffer;
    size_t m_rgbBufferBytes = 0;
    int m_rgbWidth = 0;
    int m_rgbHeight = 0;
    std::shared_ptr<unsigned char[]> m_rgbBuffer2;
    int m_rgb2Width = 0;
    int m_rgb2Height = 0;
    std::shared_ptr<std::atomic<bool>> m_rendered;
    std::shared_ptr<SF_SOFT_BASE::CSFEvent> m_renderEvent;
    std::shared_ptr<SF_SOFT_BASE::CSFEvent> m_thumbRenderEvent;
    std::atomic<int> m_seekPending{0};
    // The layer's count of seeks taken when the notifying seek was asked.
    std::atomic<unsigned long long> m_seekBase{0};
    std::atomic<int> m_overlayPort{-1};
    const int m_timeMode;
    std::atomic<int> m_stopped{0};
    std::atomic<int> m_splitMode{0};
    std::atomic<int> m_ivsFlags{0};
    std::atomic<unsigned int> m_lastPlayTime{0};
    std::atomic<int> m_endDamaged{0};
    std::atomic<int> m_endUnreadable{0};
    std::atomic<int> m_fisheyeFlag{1};
    std::atomic<int> m_closing{0};
    std::atomic<int> m_thumbClosing{0};
    std::mutex m_guiCallLock;
    bool m_guiCallsOpen = false;  // guarded by m_guiCallLock
    CIvsAiderHelper m_ivsHelper;
};
