#pragma once
// CPlayManager: the play objects of one user of playback (the play windows'
// play logic, the preview, the watermark check), addressed by play handle; the
// once-a-second position timer task; synchronised groups.
//
// Forwarders look the play object up by handle and return its result; an
// unknown or released handle answers 0 (or an empty pointer) and calls
// nothing.
//
// Threading: everything runs on ML_PLAY, except GetLastPlayTime,
// IsEndDamaged, IsEndUnreadable, ConvertToPictureFile and GetFrameID, which the
// GUI loop calls.
// m_listLock guards m_playObjects (ML_PLAY changes it, those four read it); it
// is held only to search or change the list, never while calling a play
// object. The timer state (last second, tick source) is atomic and shared with the play
// objects' decoding threads.

#include "PlayManager/iplayobjectlistener.h"
#include "PlayManager/playobject.h"

#include "marlok/marlok.h"


#include <atomic>
#include <list>
#include <memory>
#include <mutex>

namespace SF_SOFT_BASE {
class CSFTimer;
}

class CPlayManager : public std::enable_shared_from_this<CPlayManager> {
public:
    static std::shared_ptr<CPlayManager> Create();
    // Builds the colour tables, initialises the overlay library and has
    // every thread the playback layer starts prepare itself for the crash
    // handler (its own signal stack); once at start-up, before the first
    // recording is opened.
    static void GlobalInit();
    static void SetRenderType(int kind);

    CPlayManager();
    ~CPlayManager();
    CPlayManager(const CPlayManager&) = delete;
    CPlayManager& operator=(const CPlayManager&) = delete;

    // Play objects.
    void* CreatePlayObject(int timeMode);
    void SetPlayObjectListener(void* handle, std::shared_ptr<IPlayObjectListener>& listener);
    int ReleasePlayObject(void* handle);
    std::shared_ptr<CPlayObject> GetSptrPlayObject(void* handle);
    size_t PlayObjectCount();

    // Forwarders.
    int Open(void* handle, const char* path, const char* password);
    int OpenGdpr(void* handle, const char* path, const char* text);
    int OpenEx(void* handle, const char* path, const unsigned char* key, int keyLen, const unsigned char* keyId,
               int idLen);
    int Play(void* handle, void* window, int rotate);
    int PlayGdpr(void* handle, void* window, int rotate);
    int Stop(void* handle);
    int Close(void* handle);
    int GetTimePicture(void* handle, const char* path, int thumbnail);
    int OpenThumbnails(void* handle, const char* path);
    int CloseThumbnails(void* handle);
    int Pause(void* handle);
    int Resume(void* handle);
    int Seek(void* handle, unsigned int time);
    int SeekWithNotify(void* handle, unsigned int time, int unused);
    int SeekByPercent(void* handle, float percent);
    int SeekByPercentWithNotify(void* handle, float percent, int unused);
    int SetSpeed(void* handle, float speed);
    int OpenAudio(void* handle);
    int CloseAudio(void* handle);
    int AdjustWaveAudio(void* handle, int volume);
    int SnapPicture(void* handle, const char* path, int imageType);
    int ConvertToPictureFile(void* handle, char* i420, int64_t size, int64_t width, int64_t height, char* path,
                             int64_t type);
    int PlayForward(void* handle);
    int PlayBackward(void* handle);
    int GetMediaInfo(void* handle, MARLOK::MEDIA_INFO* info);
    int GetFrameID(void* handle);
    unsigned int GetFileStartTime(void* handle);
    unsigned int GetFileEndTime(void* handle);
    int SetColor(void* handle, int brightness, int contrast, int saturation, int hue);
    unsigned int GetLastPlayTime(void* handle);
    unsigned int GetFilePlayedTime(void* handle);
    int StepForward(void* handle);
    int StepBackward(void* handle);
    int OpenIVSTrack(void* handle, int flags);
    int CloseIVSTrack(void* handle);
    int SetIVSTrackFlags(void* handle, int flags);
    int GetKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos);
    int GetNextKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos);
    int GetTimelineCut(void* handle, unsigned int start, unsigned int end,
                            std::vector<MARLOK::CMarlok::TimelineCutPiece>* pieces);
    int SetRefValue(void* handle, const unsigned char* data, unsigned length);
    int GetRefValue(void* handle, unsigned char* buffer, unsigned* length);
    int GetInstallStyle(void* handle);
    void SetAiderFrameCallBack(void* handle, int on);
    int SetFisheyeParameter(void* handle, FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibrate, int a, int b);
    int SetFisheyeEptzParam(void* handle, void* param, int value);
    int IsPtInPanoRegion(void* handle, int region, int x, int y);
    int SetSplitMode(void* handle, int mode);
    int SetSplitAreaUpdate(void* handle, RECT* area);
    int SetRotateAngle(void* handle, int angle);
    int IsFileAnalyzeDone(void* handle);
    // An index (the complete one, or that of the records found so far) is in
    // use: backward play can start.
    int IsIndexUsable(void* handle);
    int SetReserved(void* handle, int value);
    int GetLastErrorEx(void* handle);
    int IsEndDamaged(void* handle);
    int IsEndUnreadable(void* handle);
    int SetDenoiseLevel(void* handle, int level, int enabled);
    int SetDenoiseParam(int level, int enabled);
    // The value comes first and the handle second.
    int ContinuousShooting(int on, void* handle);

    // Position timer: posted to ML_PLAY by the render paths at most once a
    // second (of the tick source).
    void Task_OnTimer();
    unsigned int GetLastTimerSecond() const;
    void SetLastTimerSecond(unsigned int second);
    // Millisecond clock of the timer check (steady clock by default). Set it
    // before any play object delivers frames.
    void SetTickSource(CPlayTimerState::TickSource source);

    // Groups.
    void* CreateGroupPlayObject();
    std::shared_ptr<MARLOK::CMarlok> GetSptrGroupPlayObject(void* group);
    void SetGroupListener(std::shared_ptr<IPlayObjectListener> listener);
    int SetGroupPlaying(int playing);
    int Group_Open(void* group);
    int Group_AddToPlayGroup(void* group, void* member);
    int Group_DelFromPlayGroup(void* group, void* member);
    int Group_PlayForward(void* group);
    int Group_PlayBackward(void* group);
    int Group_StepForward(void* group);
    int Group_StepBackward(void* group);
    int Group_SetPlaySpeed(void* group, float speed);
    int Group_Pause(void* group);
    int Group_Resume(void* group);
    int Group_Seek(void* group, unsigned int time);
    int Group_Close(void* group);

private:
    std::mutex m_listLock;
    std::list<std::shared_ptr<CPlayObject>> m_playObjects;  // guarded by m_listLock
    std::unique_ptr<SF_SOFT_BASE::CSFTimer> m_timer;
    std::list<std::shared_ptr<MARLOK::CMarlok>> m_groups;   // ML_PLAY only
    std::weak_ptr<IPlayObjectListener> m_groupListener;      // ML_PLAY only
    std::shared_ptr<CPlayTimerState> m_timerState;
    std::atomic<int> m_groupPlaying{0};
    int m_denoiseLevel;
    int m_denoiseEnabled;
};
