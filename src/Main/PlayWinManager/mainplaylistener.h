// CMainPlayListener: the listener of every play object and thumbnail probe of
// the play windows. It finds the window of a play handle through the play UI
// logic's handle map and turns each report into work on the windows: frames
// into the video grid, time ranges and positions into both timelines, the
// finished index into its cache, key identifiers into the credential store,
// probe frames into thumbnails, frames into continuous snapshots, re-opens,
// and the decision at the end of a file (next segment, next record, repeat,
// keep the last frame, close).
//
// One per play UI logic, made by its Init; play objects hold it as their
// listener. The UI logic is held weakly: when it has gone every call only
// releases its arguments.
//
// Threading: every callback runs on ML_MAIN (posted by the play objects).
// Frame callbacks run while the decoding thread waits for the frame token and
// never wait themselves.
#pragma once

#include "PlayManager/iplayobjectlistener.h"

#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CPlayManagerUILogic;
class CSFVideoWindow;

class CMainPlayListener : public IPlayObjectListener, public std::enable_shared_from_this<CMainPlayListener> {
public:
    CMainPlayListener(const std::shared_ptr<CPlayManagerUILogic>& uiLogic, CSFVideoWindow* videoWindow);
    ~CMainPlayListener() override;

    int OnQTRenderSubWin(void* handle, std::shared_ptr<unsigned char[]> rgb, std::shared_ptr<CSFSize> size,
                         std::shared_ptr<unsigned char[]> rgb2, std::shared_ptr<CSFSize> size2, int insetPlacement,
                         std::shared_ptr<std::atomic<bool>>& rendered) override;
    int OnDDRenderSubWinEx(void* handle, std::shared_ptr<int> inFlight, unsigned char* frame, int width, int height,
                           std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo) override;
    int OnDDRenderSubWinExFE(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* main,
                             std::shared_ptr<SynSmartPtr> token, int overlayPort, int frameInfo,
                             RENDER_VIDEOINFO* second) override;
    int OnDDRenderThumbnails(void* handle, std::shared_ptr<int> inFlight, RENDER_VIDEOINFO* frame,
                             std::shared_ptr<SynSmartPtr> token) override;
    void OnFileRefFinished(void* handle, int finished) override;
    void OnSetFileType(void* handle, int fileType) override;
    void OnGdprEncryptType(void* handle, int encryptType) override;
    void OnContinuousShooting(void* handle, char* picture, int64_t size, int width, int height,
                              int64_t frameStamp) override;
    void OnFileEnd(void* handle) override;
    void OnVKEKIDBuffer(void* handle, unsigned char* id, int length) override;
    void OnAiderFrameBuffer(void* handle, unsigned char* id1, int len1, unsigned char* id2, int len2,
                            unsigned char* id3, int len3) override;
    void OnPlayTimeInfoChanged(void* handle, unsigned int start, unsigned int end) override;
    void OnPlayTimeInfoThumbnails(void* handle, unsigned int start, unsigned int end) override;
    void OnPlayPositionChanged(void* handle, unsigned int time) override;
    void OnFishEyeStart(void* handle, FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibrate) override;
    void OnGetFeRegion(void* handle, std::shared_ptr<std::vector<FISHEYE_SUBWIN_REGION>>& regions,
                       std::shared_ptr<tagSIZE>& size, int value) override;
    void OnCheckDigitalSign(void* handle) override;
    void OnGPSInfo(void* handle, VideoGPS record, int64_t length) override;

    // A time range that arrived before the handle had a window: copied out
    // and forgotten. False when none waits.
    bool TakePendingTimeInfo(void* handle, unsigned& start, unsigned& end);
    // The same for a fisheye start.
    bool TakePendingFishEyeStart(void* handle, FISHEYE_MOUNTMODE& mount, FISHEYE_CALIBRATMODE& mode);
    int RemoveFeRegion(void* handle);
    // The play object of the handle was released: nothing kept for it may
    // be taken for a later object at the same address.
    void ForgetHandle(void* handle);

    // The thumbnail of a recording: the file name in the thumbnails folder,
    // one per recording (the base name and a digest of the whole path).
    static QString ThumbnailFileName(const std::wstring& recordingPath);
    // Saves an I420 frame (width x height, even sizes) as the recording's
    // thumbnail, scaled to 56 x 45 times the size scale. Returns the saved
    // path, or "" when the frame is unusable or the file could not be written.
    static std::wstring SaveThumbnail(const std::wstring& recordingPath, const unsigned char* i420, int width,
                                      int height, int64_t bytes);
    // A continuous-shooting picture name: snapPath + the local time + the
    // channel + "_" + the frame stamp modulo 100 + ".jpg"/".bmp"; when that
    // file exists, "-1", "-2", ... are added before the extension so no
    // picture of the same second is overwritten.
    static std::string ShootingFileName(const std::string& snapPath, unsigned playTime, int channel,
                                        int64_t frameStamp, int jpeg);
    // Row title of a window's recording on the timelines.
    static std::wstring RowName(int queryType, int channel, const std::wstring& path);

private:
    void ShowThumbFrame(CPlayManagerUILogic& ui, void* handle, RENDER_VIDEOINFO* frame);
    void ThumbnailFromPlayback(CPlayManagerUILogic& ui, void* handle, int window, RENDER_VIDEOINFO* frame);
    void RefreshToolBarAfterShooting(CPlayManagerUILogic& ui, int window);

    std::weak_ptr<CPlayManagerUILogic> m_uiLogic;
    CSFVideoWindow* m_videoWindow;
    std::map<void*, std::pair<unsigned, unsigned>> m_pendingTimes;
    std::map<void*, std::pair<FISHEYE_MOUNTMODE, FISHEYE_CALIBRATMODE>> m_pendingFishEye;
    // Play objects whose list item needs no picture from playback (any more).
    std::set<void*> m_playbackPictureDone;
};
