/*
 * Keeps the lists of play objects and play groups and forwards calls to them by opaque handle. A
 * handle comes from CreatePlayObject or CreateGroupPlayObject; a forwarder looks it up, holds a
 * shared reference for the length of the call, and answers 0 when the handle is unknown.
 * Task_OnTimer drives the position reports: it ticks the play objects and, while groups are marked
 * as playing, posts their times to the group listener on ML_MAIN. m_listLock guards the play
 * object list and is released before a forwarded call runs or an object is destroyed.
 */
#include "PlayManager/playmanager.h"

#include "base/sfdatetime.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "base/sftimer.h"
#include "brisel/brisel.h"
#include "marlok/threadstart.h"
#include "services/crashhandler.h"
#include "services/configmanager.h"
#include "video/yuvtorgb.h"

#include <QAbstractEventDispatcher>
#include <QThread>

using namespace TessaroBase;

namespace {

const char kWrongThread[] = "fuction used In wrong Thread!";

// The answer is discarded, so a call from another thread is not turned away here; it still runs.
void CheckPlayThread(const char* function)
{
    (void)CSFMessageLoopManager::GetInstance()->IsInLoopThread(ML_PLAY, function, kWrongThread);
}

// Callback for the periodic timer, which needs one. Position reports do not depend on it; they
// come from Task_OnTimer.
void IdleTimer(int, void*) {}

// The playback layer's threads take a signal stack of their own as they
// start, as the program's threads do: a stack overflow while decoding still
// leaves a crash note.
void PrepareLayerThread()
{
    CrashHandlerPrepareThread();
}

}  // namespace

// Looks the play object up and forwards, or answers 0.
#define PM_FORWARD(handle, call)                                          \
    do {                                                                  \
        if (std::shared_ptr<CPlayObject> object_ = GetSptrPlayObject(handle)) \
            return object_->call;                                         \
        return 0;                                                         \
    } while (0)

// The same lookup for groups. Both macros return from the enclosing function on either path, so a
// statement placed after them would not run. The local shared_ptr keeps the target alive until its
// call has returned, even if the list drops it meanwhile.
#define PM_GROUP(group, call)                                                      \
    do {                                                                           \
        if (std::shared_ptr<MARLOK::CMarlok> group_ = GetSptrGroupPlayObject(group)) \
            return group_->call;                                                   \
        return 0;                                                                  \
    } while (0)

// The manager has to be owned by a shared_ptr, because CreatePlayObject hands weak_from_this() to
// the new object. A manager built in another way would give an empty weak pointer there.
std::shared_ptr<CPlayManager> CPlayManager::Create()
{
    return std::make_shared<CPlayManager>();
}

// Setup for the whole process, not for one manager. The hook acts as a layer thread starts, so it
// has to be in place before the layer starts the threads it is meant to cover.
void CPlayManager::GlobalInit()
{
    InitYUVTables();
    Brisel::Init();
    MARLOK::SetThreadStartHook(&PrepareLayerThread);
}

// Static in the layer as well, so the choice is not tied to a handle.
void CPlayManager::SetRenderType(int kind)
{
    MARLOK::CMarlok::SetRenderType(kind);
}

// The timer state made here is shared with the play objects created later, so a second or tick
// source set through the manager reaches them too. The denoise settings start from the
// configuration and are handed to an object when it plays.
CPlayManager::CPlayManager()
    : m_timerState(std::make_shared<CPlayTimerState>()),
      m_denoiseLevel(g_config.DenoiseLevel),
      m_denoiseEnabled(g_config.DenoiseSwitch ? 1 : 0)
{
    // The periodic timer does nothing; it runs only on a thread with a Qt
    // event loop.
    if (QAbstractEventDispatcher::instance(QThread::currentThread())) {
        m_timer = std::make_unique<SF_SOFT_BASE::CSFTimer>();
        m_timer->Start(300, &IdleTimer, nullptr);
    }
}

// The timer is stopped before the groups and play objects go, and the play objects go last.
CPlayManager::~CPlayManager()
{
    if (m_timer)
        m_timer->Stop();
    m_groupListener.reset();
    m_groups.clear();
    m_timer.reset();
    // Declared outside the locked block so that the objects are destroyed after the lock is
    // released. Their destructors wait for the layer's threads to be joined, which should not hold
    // up others that need m_listLock.
    std::list<std::shared_ptr<CPlayObject>> objects;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        objects.swap(m_playObjects);
    }
}

// ---- play objects ----

void* CPlayManager::CreatePlayObject(int timeMode)
{
    CheckPlayThread("CPlayManager::CreatePlayObject()");
    auto object = std::make_shared<CPlayObject>(weak_from_this(), timeMode, m_timerState);
    // The handle is read before the move below, which leaves object null.
    void* handle = object->GetHandle();
    std::lock_guard<std::mutex> lock(m_listLock);
    m_playObjects.push_back(std::move(object));
    return handle;
}

// An unknown handle is ignored without notice. The object refers to the listener weakly, so the
// caller has to keep it alive.
void CPlayManager::SetPlayObjectListener(void* handle, std::shared_ptr<IPlayObjectListener>& listener)
{
    if (std::shared_ptr<CPlayObject> object = GetSptrPlayObject(handle))
        object->SetListener(listener);
}

// Answers 1 when the handle was in the list, so releasing it a second time gives 0. A call in
// progress holds its own reference, and the object is destroyed when the last reference goes.
int CPlayManager::ReleasePlayObject(void* handle)
{
    std::shared_ptr<CPlayObject> released;  // let go outside the lock
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        for (auto it = m_playObjects.begin(); it != m_playObjects.end(); ++it) {
            if ((*it)->GetHandle() == handle) {
                // Moving the pointer out first keeps erase from destroying the object while the
                // lock is held.
                released = std::move(*it);
                m_playObjects.erase(it);
                break;
            }
        }
    }
    return released ? 1 : 0;
}

// Compares handle values and does not follow the pointer, so a released handle simply fails to
// match unless a newer object has been given the same value. The returned copy keeps the object
// alive after the lock is released.
std::shared_ptr<CPlayObject> CPlayManager::GetSptrPlayObject(void* handle)
{
    CheckPlayThread("CPlayManager::GetSptrPlayObject");
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const std::shared_ptr<CPlayObject>& object : m_playObjects) {
        if (object->GetHandle() == handle)
            return object;
    }
    return nullptr;
}

// The count may be out of date as soon as the lock is released.
size_t CPlayManager::PlayObjectCount()
{
    std::lock_guard<std::mutex> lock(m_listLock);
    return m_playObjects.size();
}

// ---- forwarders ----

int CPlayManager::Open(void* handle, const char* path, const char* password)
{
    CheckPlayThread("CPlayManager::Open");
    PM_FORWARD(handle, Open(path, password));
}

int CPlayManager::OpenGdpr(void* handle, const char* path, const char* text)
{
    CheckPlayThread("CPlayManager::Open");
    PM_FORWARD(handle, OpenGdpr(path, text));
}

int CPlayManager::OpenEx(void* handle, const char* path, const unsigned char* key, int keyLen,
                         const unsigned char* keyId, int idLen)
{
    CheckPlayThread("CPlayManager::Open");
    PM_FORWARD(handle, OpenEx(path, key, keyLen, keyId, idLen));
}

// Rotation and denoising are set before playback starts. A level of -1 stands for denoising off:
// with level 3 stored and the switch at 0 the object gets -1, and it gets 3 at the next Play after
// the switch is on again.
int CPlayManager::Play(void* handle, void* window, int rotate)
{
    std::shared_ptr<CPlayObject> object = GetSptrPlayObject(handle);
    if (!object)
        return 0;
    object->SetRotateAngle(rotate);
    object->SetDenoiseLevel(m_denoiseEnabled ? m_denoiseLevel : -1);
    return object->Play(window);
}

// Prepares the object just as Play does, so a setting added to one of the two belongs in the other
// as well.
int CPlayManager::PlayGdpr(void* handle, void* window, int rotate)
{
    std::shared_ptr<CPlayObject> object = GetSptrPlayObject(handle);
    if (!object)
        return 0;
    object->SetRotateAngle(rotate);
    object->SetDenoiseLevel(m_denoiseEnabled ? m_denoiseLevel : -1);
    return object->PlayGdpr(window);
}

// The plain forwarders pass arguments and results through unchanged. An answer of 0 can therefore
// mean an unknown handle or the object's own 0.
int CPlayManager::Stop(void* handle) { PM_FORWARD(handle, Stop()); }
int CPlayManager::Close(void* handle) { PM_FORWARD(handle, Close()); }
int CPlayManager::GetTimePicture(void* handle, const char* path, int thumbnail)
{
    PM_FORWARD(handle, GetTimePicture(path, thumbnail));
}
int CPlayManager::OpenThumbnails(void* handle, const char* path)
{
    CheckPlayThread("CPlayManager::OpenThumbnails");
    PM_FORWARD(handle, OpenThumbnails(path));
}
int CPlayManager::CloseThumbnails(void* handle) { PM_FORWARD(handle, CloseThumbnails()); }
int CPlayManager::Pause(void* handle) { PM_FORWARD(handle, Pause()); }
int CPlayManager::Resume(void* handle) { PM_FORWARD(handle, Resume()); }
// The time is on the scale the positions are reported on; CPlayObject converts it to suit its time
// mode.
int CPlayManager::Seek(void* handle, unsigned int time) { PM_FORWARD(handle, Seek(time)); }
int CPlayManager::SeekWithNotify(void* handle, unsigned int time, int unused)
{
    PM_FORWARD(handle, SeekWithNotify(time, unused));
}
int CPlayManager::SeekByPercent(void* handle, float percent) { PM_FORWARD(handle, SeekByPercent(percent)); }
int CPlayManager::SeekByPercentWithNotify(void* handle, float percent, int unused)
{
    PM_FORWARD(handle, SeekByPercentWithNotify(percent, unused));
}
int CPlayManager::SetSpeed(void* handle, float speed) { PM_FORWARD(handle, SetSpeed(speed)); }
int CPlayManager::OpenAudio(void* handle) { PM_FORWARD(handle, OpenAudio()); }
int CPlayManager::CloseAudio(void* handle) { PM_FORWARD(handle, CloseAudio()); }
int CPlayManager::AdjustWaveAudio(void* handle, int volume) { PM_FORWARD(handle, AdjustWaveAudio(volume)); }
int CPlayManager::SnapPicture(void* handle, const char* path, int imageType)
{
    PM_FORWARD(handle, SnapPicture(path, imageType));
}
int CPlayManager::ConvertToPictureFile(void* handle, char* i420, int64_t size, int64_t width, int64_t height,
                                       char* path, int64_t type)
{
    PM_FORWARD(handle, ConvertToPictureFile(i420, size, width, height, path, type));
}
int CPlayManager::PlayForward(void* handle) { PM_FORWARD(handle, PlayForward()); }
int CPlayManager::PlayBackward(void* handle) { PM_FORWARD(handle, PlayBackward()); }
// With an unknown handle info is left unwritten, so test the result before reading it. The same
// goes for the other forwarders that fill an argument, such as the key frame and timeline calls
// below.
int CPlayManager::GetMediaInfo(void* handle, MARLOK::MEDIA_INFO* info) { PM_FORWARD(handle, GetMediaInfo(info)); }
int CPlayManager::GetFrameID(void* handle) { PM_FORWARD(handle, GetFrameID()); }
unsigned int CPlayManager::GetFileStartTime(void* handle) { PM_FORWARD(handle, GetFileStartTime()); }
unsigned int CPlayManager::GetFileEndTime(void* handle) { PM_FORWARD(handle, GetFileEndTime()); }
int CPlayManager::SetColor(void* handle, int brightness, int contrast, int saturation, int hue)
{
    PM_FORWARD(handle, SetColor(brightness, contrast, saturation, hue));
}
unsigned int CPlayManager::GetLastPlayTime(void* handle) { PM_FORWARD(handle, GetLastPlayTime()); }
unsigned int CPlayManager::GetFilePlayedTime(void* handle) { PM_FORWARD(handle, GetFilePlayedTime()); }
int CPlayManager::StepForward(void* handle) { PM_FORWARD(handle, StepForward()); }
int CPlayManager::StepBackward(void* handle) { PM_FORWARD(handle, StepBackward()); }
int CPlayManager::OpenIVSTrack(void* handle, int flags) { PM_FORWARD(handle, OpenIVSTrack(flags)); }
int CPlayManager::CloseIVSTrack(void* handle) { PM_FORWARD(handle, CloseIVSTrack()); }
int CPlayManager::SetIVSTrackFlags(void* handle, int flags) { PM_FORWARD(handle, SetIVSTrackFlags(flags)); }
int CPlayManager::GetKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos)
{
    PM_FORWARD(handle, GetKeyFramePosByAbsTime(time, pos));
}
int CPlayManager::GetNextKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time,
                                              MARLOK::FRAME_POS& pos)
{
    PM_FORWARD(handle, GetNextKeyFramePosByAbsTime(time, pos));
}
int CPlayManager::GetTimelineCut(void* handle, unsigned int start, unsigned int end,
                                      std::vector<MARLOK::CMarlok::TimelineCutPiece>* pieces)
{
    PM_FORWARD(handle, GetTimelineCut(start, end, pieces));
}
int CPlayManager::SetRefValue(void* handle, const unsigned char* data, unsigned length)
{
    PM_FORWARD(handle, SetRefValue(data, length));
}
int CPlayManager::GetRefValue(void* handle, unsigned char* buffer, unsigned* length)
{
    PM_FORWARD(handle, GetRefValue(buffer, length));
}
int CPlayManager::GetInstallStyle(void* handle) { PM_FORWARD(handle, GetInstallStyle()); }
// Written out because PM_FORWARD returns a value and this method has none. An unknown handle is
// ignored.
void CPlayManager::SetAiderFrameCallBack(void* handle, int on)
{
    if (std::shared_ptr<CPlayObject> object = GetSptrPlayObject(handle))
        object->SetAiderFrameCallBack(on);
}
int CPlayManager::SetFisheyeParameter(void* handle, FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibrate, int a,
                                      int b)
{
    PM_FORWARD(handle, SetFisheyeParameter(mount, calibrate, a, b));
}
int CPlayManager::SetFisheyeEptzParam(void* handle, void* param, int value)
{
    PM_FORWARD(handle, SetFisheyeEptzParam(param, value));
}
int CPlayManager::IsPtInPanoRegion(void* handle, int region, int x, int y)
{
    PM_FORWARD(handle, IsPtInPanoRegion(region, x, y));
}
int CPlayManager::SetSplitMode(void* handle, int mode) { PM_FORWARD(handle, SetSplitMode(mode)); }
int CPlayManager::SetSplitAreaUpdate(void* handle, RECT* area) { PM_FORWARD(handle, SetSplitAreaUpdate(area)); }
int CPlayManager::SetRotateAngle(void* handle, int angle) { PM_FORWARD(handle, SetRotateAngle(angle)); }
int CPlayManager::IsFileAnalyzeDone(void* handle) { PM_FORWARD(handle, IsFileAnalyzeDone()); }
int CPlayManager::IsIndexUsable(void* handle) { PM_FORWARD(handle, IsIndexUsable()); }
int CPlayManager::SetReserved(void* handle, int value) { PM_FORWARD(handle, SetReserved(value)); }
int CPlayManager::GetLastErrorEx(void* handle) { PM_FORWARD(handle, GetLastErrorEx()); }
int CPlayManager::IsEndDamaged(void* handle) { PM_FORWARD(handle, IsEndDamaged()); }
int CPlayManager::IsEndUnreadable(void* handle) { PM_FORWARD(handle, IsEndUnreadable()); }
// Acts on one object at once and leaves the manager's stored settings alone, so the next Play or
// PlayGdpr replaces this level with the stored one.
int CPlayManager::SetDenoiseLevel(void* handle, int level, int enabled)
{
    PM_FORWARD(handle, SetDenoiseLevel(enabled ? level : -1));
}

// Stores the settings for later Play and PlayGdpr calls. Objects already playing keep their level
// until they are played again or given one through SetDenoiseLevel.
int CPlayManager::SetDenoiseParam(int level, int enabled)
{
    m_denoiseLevel = level;
    m_denoiseEnabled = enabled ? 1 : 0;
    return 1;
}

// Mind the argument order: here the switch comes first and the handle second.
int CPlayManager::ContinuousShooting(int on, void* handle) { PM_FORWARD(handle, ContinuousShooting(on)); }

// ---- timer ----

void CPlayManager::Task_OnTimer()
{
    // The list is copied under the lock so that OnTimer runs without it. An object released during
    // the sweep stays alive until the copy goes, so it may be destroyed at the end of this
    // function.
    std::list<std::shared_ptr<CPlayObject>> objects;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        objects = m_playObjects;
    }
    for (const std::shared_ptr<CPlayObject>& object : objects)
        object->OnTimer();
    // The play objects have been ticked by now; this test holds back the group reports alone.
    if (m_groupPlaying.load() == 0)
        return;
    // m_listLock does not cover m_groups, so groups have to be created on the thread that runs
    // this.
    for (const std::shared_ptr<MARLOK::CMarlok>& group : m_groups) {
        MARLOK::__DATETIME_INFO info{};
        group->Group_QueryGroupPlayingTime(&info);
        const int32_t time =
            SF_SOFT_BASE::CSFDateTime::MakeTime(info.year, info.month, info.day, info.hour, info.minute, info.second);
        // Locked anew for each group. Once the listener has gone, the reports cease without anyone
        // having to unregister it. A time of 0 or below is not reported either.
        std::shared_ptr<IPlayObjectListener> listener = m_groupListener.lock();
        if (listener && time > 0) {
            // A group report carries null in the place where a play object's report carries its
            // handle.
            void* none = nullptr;
            SF_POST_TASK(ML_MAIN,
                         MakeTask(listener, &IPlayObjectListener::OnPlayPositionChanged, none,
                                  static_cast<unsigned int>(time)),
                         "&IPlayObjectListener::OnPlayPositionChanged", "CPlayManager::Task_OnTimer");
        }
    }
}

unsigned int CPlayManager::GetLastTimerSecond() const { return m_timerState->lastSecond.load(); }
// The play objects hold this same state, so they see the new value without being told.
void CPlayManager::SetLastTimerSecond(unsigned int second) { m_timerState->lastSecond.store(second); }
void CPlayManager::SetTickSource(CPlayTimerState::TickSource source)
{
    // Null selects the steady clock, so a null source is not stored from here.
    m_timerState->tickSource.store(source ? source : &CPlayTimerState::SteadyTickMs);
}

// ---- groups ----

void* CPlayManager::CreateGroupPlayObject()
{
    CheckPlayThread("CPlayManager::CreateGroupPlayObject()");
    // Null stands where CPlayObject passes itself as the receiver of callbacks. The times of a
    // group are polled in Task_OnTimer instead.
    auto group = std::make_shared<MARLOK::CMarlok>(nullptr);
    m_groups.push_back(group);
    // The raw address serves as the handle. It stays good because m_groups keeps the group alive
    // until the manager's destructor.
    return group.get();
}

// Addresses are compared, not followed, so an unknown pointer gives null.
std::shared_ptr<MARLOK::CMarlok> CPlayManager::GetSptrGroupPlayObject(void* group)
{
    CheckPlayThread("CPlayManager::GetSptrGroupPlayObject");
    if (!group)
        return nullptr;
    for (const std::shared_ptr<MARLOK::CMarlok>& g : m_groups) {
        if (g.get() == group)
            return g;
    }
    return nullptr;
}

// Kept weakly, so the caller has to hold the listener for as long as it wants reports.
void CPlayManager::SetGroupListener(std::shared_ptr<IPlayObjectListener> listener)
{
    m_groupListener = listener;
}

// Switches the group reports in Task_OnTimer on for a non-zero value and off for 0. It neither
// starts nor pauses a group.
int CPlayManager::SetGroupPlaying(int playing)
{
    m_groupPlaying.store(playing);
    return 1;
}

// The group forwarders work like those for play objects: 0 means an unknown group or the group's
// own 0.
int CPlayManager::Group_Open(void* group) { PM_GROUP(group, Group_Open()); }
// A member is named by its play handle; only a live play object's layer
// object reaches the group (a released handle may point at freed memory).
int CPlayManager::Group_AddToPlayGroup(void* group, void* member)
{
    std::shared_ptr<CPlayObject> object = GetSptrPlayObject(member);
    if (!object)
        return 0;
    // The cast relies on a play handle being the address of the object's CMarlok. The local
    // reference keeps that layer object alive during the call.
    PM_GROUP(group, Group_AddToPlayGroup(static_cast<MARLOK::CMarlok*>(object->GetHandle())));
}
int CPlayManager::Group_DelFromPlayGroup(void* group, void* member)
{
    // The member is looked up here too, so it has to leave the group before ReleasePlayObject.
    // After that its handle is unknown and the answer is 0.
    std::shared_ptr<CPlayObject> object = GetSptrPlayObject(member);
    if (!object)
        return 0;
    PM_GROUP(group, Group_DelFromPlayGroup(static_cast<MARLOK::CMarlok*>(object->GetHandle())));
}
int CPlayManager::Group_PlayForward(void* group) { PM_GROUP(group, Group_PlayForward()); }
int CPlayManager::Group_PlayBackward(void* group) { PM_GROUP(group, Group_PlayBackward()); }
int CPlayManager::Group_StepForward(void* group) { PM_GROUP(group, Group_StepForward()); }
int CPlayManager::Group_StepBackward(void* group) { PM_GROUP(group, Group_StepBackward()); }
int CPlayManager::Group_SetPlaySpeed(void* group, float speed) { PM_GROUP(group, Group_SetPlaySpeed(speed)); }
int CPlayManager::Group_Pause(void* group) { PM_GROUP(group, Group_Pause()); }
int CPlayManager::Group_Resume(void* group) { PM_GROUP(group, Group_Resume()); }
// The time goes to the layer unchanged, without the start-time conversion CPlayObject::Seek makes.
int CPlayManager::Group_Seek(void* group, unsigned int time) { PM_GROUP(group, Group_Seek(time)); }
// Closes the group in the layer but keeps it in m_groups, so its handle can still be looked up
// afterwards.
int CPlayManager::Group_Close(void* group) { PM_GROUP(group, Group_Close()); }
