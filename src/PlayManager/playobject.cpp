/*
 * Wraps one layer object, MARLOK::CMarlok, that plays a recording, and passes the layer's events
 * on to a listener. Commands go to the layer directly. Callbacks arrive on layer threads, where
 * their data is copied; PostSelf carries them to a Task_ method on ML_PLAY, which posts the
 * listener call to ML_MAIN, while the GPS and fisheye callbacks post to ML_MAIN themselves. The
 * open and close calls drive the stop and closing flags and a gate for GUI-loop calls. The time
 * mode given at construction decides whether times are absolute or built from start plus played
 * time.
 */
#include "PlayManager/playobject.h"

#include "PlayManager/playmanager.h"
#include "PlayManager/portpool.h"

#include "base/sfdatetime.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "brisel/brisel.h"
#include "services/configmanager.h"
#include "services/recordertime.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>

using namespace TessaroBase;
using SF_SOFT_BASE::CSFDateTime;
using SF_SOFT_BASE::CSFEvent;

namespace {

// Largest block a callback copies before it crosses a thread.
constexpr int64_t kMaxCopiedIdBytes = 64 * 1024;
// An I420 picture takes one byte per pixel for brightness and a quarter of that for each of two
// colour planes, hence 3/2: a 4 by 4 picture needs 24 bytes. The cast comes first so that the
// product is worked out in 64 bits.
constexpr int64_t kMaxCopiedPictureBytes = static_cast<int64_t>(CPlayObject::kMaxPictureSide) *
                                           CPlayObject::kMaxPictureSide * 3 / 2;

// Null, empty, negative and oversized input all give null, which the callbacks take as a reason to
// drop the event. 65536 bytes are copied, 65537 are not.
std::shared_ptr<std::vector<unsigned char>> CopyBytes(const unsigned char* data, int length)
{
    if (!data || length <= 0 || length > kMaxCopiedIdBytes)
        return nullptr;
    return std::make_shared<std::vector<unsigned char>>(data, data + length);
}

// Turns a missing or empty block into a plain null pointer for the listener.
unsigned char* DataOf(const std::shared_ptr<std::vector<unsigned char>>& v)
{
    return v && !v->empty() ? v->data() : nullptr;
}

// The size fits an int because CopyBytes caps what it copies.
int LengthOf(const std::shared_ptr<std::vector<unsigned char>>& v)
{
    return v ? static_cast<int>(v->size()) : 0;
}

}  // namespace

// The steady clock does not jump when the system time is changed. Its starting point is
// unspecified, so just the difference between two readings has a meaning.
uint64_t CPlayTimerState::SteadyTickMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A null timer state is replaced by a private one, so m_timerState can be used without a test. The
// object then shares no time with a manager.
CPlayObject::CPlayObject(std::weak_ptr<CPlayManager> manager, int timeMode,
                         std::shared_ptr<CPlayTimerState> timerState)
    : m_module(std::make_shared<MARLOK::CMarlok>(this)),
      m_manager(std::move(manager)),
      m_timerState(timerState ? std::move(timerState) : std::make_shared<CPlayTimerState>()),
      m_frameInFlight(std::make_shared<int>(1)),
      m_thumbInFlight(std::make_shared<int>(1)),
      m_rendered(std::make_shared<std::atomic<bool>>(false)),
      m_renderEvent(std::make_shared<CSFEvent>()),
      m_thumbRenderEvent(std::make_shared<CSFEvent>()),
      m_timeMode(timeMode)
{
    m_renderEvent->Create(1, 0);
    m_thumbRenderEvent->Create(1, 0);
}

CPlayObject::~CPlayObject()
{
    // The layer's threads use the events, buffers and this object: wake any
    // render wait, then let the layer object join its threads before anything
    // else is released.
    m_closing.store(1);
    // Both flags go up before the wake below, so a woken wait can already see that the object is
    // closing.
    m_thumbClosing.store(1);
    WakeWaiters();
    m_module.reset();
    // Comes after the layer object is gone, so its threads can no longer draw on the port when it
    // returns to the pool.
    const int port = m_overlayPort.exchange(-1);
    if (port >= 0) {
        Brisel::ClosePort(port);
        CPortPool::GetInstance()->FreePort(port);
    }
    m_renderEvent->Close();
    m_thumbRenderEvent->Close();
}

unsigned int CPlayObject::GetTodayStartTime()
{
    return ::GetTodayStartTime();
}

// The lock is needed because layer threads read the listener too, for instance in OnGPSInfo. The
// reference is weak, so this object does not keep the listener alive.
void CPlayObject::SetListener(const std::shared_ptr<IPlayObjectListener>& listener)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listener = listener;
}

// Gives the caller a strong reference, or null when no listener is set or it has gone. Keep the
// result for as long as the listener is used instead of asking twice.
std::shared_ptr<IPlayObjectListener> CPlayObject::Listener() const
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    return m_listener.lock();
}

int CPlayObject::SetReserved(int value)
{
    (void)value;
    // The value has no effect; the answer is 1 in any case.
    return 1;
}

// Wakes the main and the thumbnail wait together, as Close and the destructor need.
// CloseThumbnails sets its own event alone.
void CPlayObject::WakeWaiters()
{
    m_renderEvent->Set();
    m_thumbRenderEvent->Set();
}

// ---- start, stop, close ----

void CPlayObject::SetGuiCallsOpen(bool open)
{
    // GuiCall holds this lock while its call runs, so closing the gate also waits for a call
    // already under way.
    std::lock_guard<std::mutex> lock(m_guiCallLock);
    m_guiCallsOpen = open;
}

// The lock covers the whole call and not just the test, so the recording is not replaced or closed
// under a running GUI-loop call. The mutex is not recursive: call must not come back into GuiCall,
// an open or a close.
template <class F>
int CPlayObject::GuiCall(F call)
{
    std::lock_guard<std::mutex> lock(m_guiCallLock);
    return m_guiCallsOpen ? call() : 0;
}

template <class F>
int CPlayObject::Reopen(F open)
{
    // The layer replaces its recording: GUI-loop calls answer 0 meanwhile.
    SetGuiCallsOpen(false);
    // Runs without the lock, so GUI-loop calls return 0 at once instead of waiting for a slow
    // open. After a failed open the gate stays shut and they go on answering 0.
    const int result = open();
    SetGuiCallsOpen(result != 0);
    return result;
}

// Clears the marks a previous Stop or Close left, and does so before the layer can deliver
// anything. With m_stopped still at 1 the timer would report no positions. The other two opens do
// the same.
int CPlayObject::Open(const char* path, const char* password)
{
    m_stopped.store(0);
    m_closing.store(0);
    return Reopen([&] { return m_module->Open(path, password); });
}

int CPlayObject::OpenGdpr(const char* path, const char* text)
{
    m_stopped.store(0);
    m_closing.store(0);
    return Reopen([&] { return m_module->OpenGdpr(path, text); });
}

int CPlayObject::OpenEx(const char* path, const unsigned char* key, int keyLen, const unsigned char* keyId,
                        int idLen)
{
    m_stopped.store(0);
    m_closing.store(0);
    return Reopen([&] { return m_module->OpenEx(path, key, keyLen, keyId, idLen); });
}

// Clearing m_stopped lets MonitorPlayTimeChange report again after a Stop without a new open.
int CPlayObject::Play(void* window)
{
    m_stopped.store(0);
    return m_module->Play(window);
}

int CPlayObject::PlayGdpr(void* window)
{
    m_stopped.store(0);
    return m_module->PlayGdpr(window);
}

// The mark goes up before the layer stops, so a timer tick that starts meanwhile reports no
// position. Unlike Close, this leaves the GUI-call gate as it is.
int CPlayObject::Stop()
{
    m_stopped.store(1);
    return m_module->Stop();
}

// m_closing stays at 1 until the next open clears it, and the split mode falls back to 0.
int CPlayObject::Close()
{
    m_splitMode.store(0);
    // A frame waiting for the GUI must not hold up the layer's join.
    m_closing.store(1);
    WakeWaiters();
    // Shut before the layer closes: this waits for a running GUI-loop call, and later ones answer
    // 0 without reaching the layer.
    SetGuiCallsOpen(false);
    return m_module->Close();
}

// ---- plain wrappers ----

int CPlayObject::SetRotateAngle(int angle) { return m_module->SetRotateAngle(angle); }
// The manager passes -1 here when denoising is switched off.
int CPlayObject::SetDenoiseLevel(int level) { return m_module->SetDenoiseLevel(level); }
int CPlayObject::GetTimePicture(const char* path, int thumbnail) { return m_module->GetTimePicture(path, thumbnail); }

// Clears the thumbnail closing flag alone; m_stopped and m_closing belong to the main playback.
int CPlayObject::OpenThumbnails(const char* path)
{
    m_thumbClosing.store(0);
    return Reopen([&] { return m_module->OpenThumbnails(path); });
}

int CPlayObject::CloseThumbnails()
{
    // The flag goes up before the event is set, in the same order as in Close. The main render
    // event is not touched.
    m_thumbClosing.store(1);
    m_thumbRenderEvent->Set();
    SetGuiCallsOpen(false);
    return m_module->CloseThumbnails();
}

int CPlayObject::Pause() { return m_module->Pause(); }
int CPlayObject::Resume() { return m_module->Resume(); }
int CPlayObject::SetSpeed(float speed) { return m_module->SetSpeed(speed); }
int CPlayObject::OpenAudio() { return m_module->OpenAudio(); }
int CPlayObject::CloseAudio() { return m_module->CloseAudio(); }
int CPlayObject::AdjustWaveAudio(int volume) { return m_module->AdjustWaveAudio(volume); }
int CPlayObject::SnapPicture(const char* path, int imageType) { return m_module->SnapPicture(path, imageType); }
int CPlayObject::ContinuousShooting(int on) { return m_module->ContinuousShooting(on); }
int CPlayObject::PlayForward() { return m_module->PlayForward(); }
int CPlayObject::PlayBackward() { return m_module->PlayBackward(); }
int CPlayObject::GetMediaInfo(MARLOK::MEDIA_INFO* info) { return m_module->GetMediaInfo(info); }
// Goes through the gate, as IsPtInPanoRegion does, so 0 is also the answer while no recording is
// open.
int CPlayObject::GetFrameID()
{
    return GuiCall([this] { return m_module->GetFrameID(); });
}
unsigned int CPlayObject::GetFileStartTime() { return m_module->GetFileStartTime(); }
unsigned int CPlayObject::GetFileEndTime() { return m_module->GetFileEndTime(); }

int CPlayObject::SetColor(int brightness, int contrast, int saturation, int hue)
{
    return m_module->SetColor(brightness, contrast, saturation, hue);
}

int CPlayObject::ConvertToPictureFile(char* i420, int64_t size, int64_t width, int64_t height, char* path,
                                      int64_t type)
{
    return m_module->ConvertToPictureFile(i420, size, width, height, path, type);
}

int CPlayObject::SetRefValue(const unsigned char* data, unsigned length)
{
    // In time modes other than 1 the call answers 0 without reaching the layer.
    if (m_timeMode != 1)
        return 0;
    return m_module->SetRefValue(data, length);
}

int CPlayObject::GetRefValue(unsigned char* buffer, unsigned* length) { return m_module->GetRefValue(buffer, length); }

int CPlayObject::GetKeyFramePosByAbsTime(MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos)
{
    return m_module->GetKeyFramePosByAbsTime(time, pos);
}

int CPlayObject::GetNextKeyFramePosByAbsTime(MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos)
{
    return m_module->GetNextKeyFramePosByAbsTime(time, pos);
}

int CPlayObject::GetTimelineCut(unsigned int start, unsigned int end,
                                     std::vector<MARLOK::CMarlok::TimelineCutPiece>* pieces)
{
    return m_module->GetTimelineCut(start, end, pieces);
}

unsigned int CPlayObject::GetFilePlayedTime() { return m_module->GetFilePlayedTime(); }
int CPlayObject::GetInstallStyle() { return m_module->GetInstallStyle(); }
void CPlayObject::SetAiderFrameCallBack(int on) { m_module->SetAiderFrameCallBack(on); }
int CPlayObject::IsFileAnalyzeDone() { return m_module->IsFileAnalyzeDone(); }
int CPlayObject::IsIndexUsable() { return m_module->IsIndexUsable(); }
int CPlayObject::GetLastErrorEx() { return m_module->GetLastErrorEx(); }

int CPlayObject::SetFisheyeParameter(FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibrate, int a, int b)
{
    // Kept whether or not the layer accepts the parameters that follow. Just a calibrate value of
    // 1 sets it; other values clear it.
    m_fisheyeFlag.store(calibrate == 1 ? 1 : 0);
    return m_module->SetFisheyeParameter(mount, calibrate, a, b);
}

// param has to point to a MARLOK::FISHEYE_EPTZPARAM; the void pointer carries no type that could
// be checked here.
int CPlayObject::SetFisheyeEptzParam(void* param, int value)
{
    return m_module->SetFisheyeEptzParam(static_cast<const MARLOK::FISHEYE_EPTZPARAM*>(param), value);
}

int CPlayObject::IsPtInPanoRegion(int region, int x, int y)
{
    return GuiCall([&] { return m_module->IsPtInPanoRegion(region, x, y); });
}

int CPlayObject::SetSplitMode(int mode)
{
    // The own copy is stored whatever the layer answers, and Close puts it back to 0.
    m_splitMode.store(mode);
    return m_module->SetSplitMode(mode);
}

// RECT and MARLOK_RECT are both four 32-bit fields in the same order.
static_assert(sizeof(RECT) == sizeof(MARLOK::MARLOK_RECT) && offsetof(RECT, bottom) == offsetof(MARLOK::MARLOK_RECT, bottom),
              "split rectangles pass through unchanged");

// The cast rests on the size and offset asserted above. If one structure changes so that these no
// longer agree, the build fails instead of the rectangles being misread.
int CPlayObject::SetSplitAreaUpdate(RECT* area)
{
    return m_module->SetSplitAreaUpdate(reinterpret_cast<const MARLOK::MARLOK_RECT*>(area));
}

// ---- seeks and steps ----

int CPlayObject::Seek(unsigned int time)
{
    // The time is on the scale this object reports its positions on (start
    // time + played time). Without absolute times that start is the one
    // the recording was placed at, so the module seeks from its start by
    // the distance to it; a time before the start is the start.
    if (m_timeMode != 1) {
        // With a start of 1000, a time of 1250 becomes 250 and a time of 900 becomes 0. The
        // comparison comes before the subtraction because unsigned values would wrap.
        const unsigned int start = m_module->GetFileStartTime();
        time = time > start ? time - start : 0;
    }
    // In mode 1 the time is still absolute and goes to SeekTimeline; otherwise it is now a
    // distance from the start and goes to Seek.
    const int result = m_timeMode == 1 ? m_module->SeekTimeline(time) : m_module->Seek(time, 0);
    m_module->ResetBuffer();
    return result;
}

int CPlayObject::SeekWithNotify(unsigned int time, int unused)
{
    (void)unused;
    // The count is read before the seek is issued and stored before the pending flag is set.
    // Whoever sees the flag therefore finds the base of this seek, not that of an earlier one.
    m_seekBase.store(m_module->GetSeeksTaken());
    m_seekPending.store(1);
    const int result = m_module->SeekTimeline(time);
    m_module->ResetBuffer();
    return result;
}

// The float picks the layer's one-argument Seek, a different overload from the time seek above.
// The value is not range-checked here.
int CPlayObject::SeekByPercent(float percent)
{
    const int result = m_module->Seek(percent);
    m_module->ResetBuffer();
    return result;
}

int CPlayObject::SeekByPercentWithNotify(float percent, int unused)
{
    (void)unused;
    // Base first, then flag, then the seek itself, in the same order as in SeekWithNotify.
    m_seekBase.store(m_module->GetSeeksTaken());
    m_seekPending.store(1);
    return SeekByPercent(percent);
}

// In mode 1 the layer supplies the time and valid tells whether it can be used; callers accept
// just 1. Otherwise the start is added to the played time: 250 played from a start of 1000 gives
// 1250, the reverse of what Seek does.
unsigned int CPlayObject::CurrentPlayTime(int* valid)
{
    if (m_timeMode == 1) {
        int flag = 0;
        const unsigned int t = m_module->GetCurrentPlayTime(&flag);
        *valid = flag;
        return t;
    }
    *valid = 1;
    return m_module->GetFilePlayedTime() + m_module->GetFileStartTime();
}

// The position sent to the listener, as opposed to the time kept in m_lastPlayTime. The two can
// differ in mode 1 alone.
unsigned int CPlayObject::TimelinePlayTime(int* valid)
{
    if (m_timeMode == 1)
        return m_module->GetTimelinePlayTime(valid);
    return CurrentPlayTime(valid);
}

// Reports the position right after a step instead of leaving it to the next timer tick. Nothing is
// sent before the file's time information is known, or in mode 1 without a valid time.
void CPlayObject::AfterStep()
{
    if (!m_module->IsGetFileTimeInfo())
        return;
    int valid = 0;
    const unsigned int t = CurrentPlayTime(&valid);
    if (m_timeMode == 1 && valid != 1)
        return;
    m_lastPlayTime.store(t);
    const unsigned int position = TimelinePlayTime(&valid);
    if (std::shared_ptr<IPlayObjectListener> listener = Listener()) {
        SF_POST_TASK(ML_MAIN, MakeTask(listener, &IPlayObjectListener::OnPlayPositionChanged, GetHandle(), position),
                     "&IPlayObjectListener::OnPlayPositionChanged", "CPlayObject::StepForward");
    }
}

int CPlayObject::StepForward()
{
    const int result = m_module->StepForward();
    // Runs whatever the step answered, so the listener gets a position after a failed step too.
    AfterStep();
    return result;
}

int CPlayObject::StepBackward()
{
    const int result = m_module->StepBackward();
    // There is no frame before the first, so this case is reported as a file end. It goes through
    // a task with its own reference to the object, and AfterStep is skipped because no step was
    // made.
    if (result == 0 && m_module->GetLastErrorEx() == MARLOK::kErrFirstFrame) {
        SF_POST_TASK(ML_PLAY, MakeTask(shared_from_this(), &CPlayObject::Task_OnFileEnd),
                     "&CPlayObject::Task_OnFileEnd", "CPlayObject::StepBackward");
        return 0;
    }
    AfterStep();
    return result;
}

// ---- overlay track ----

int CPlayObject::OpenIVSTrack(int flags)
{
    int port = m_overlayPort.load();
    // A port from an earlier open is used again, so repeated calls do not take a second one from
    // the pool.
    if (port < 0) {
        port = CPortPool::GetInstance()->AllocPort();
        m_overlayPort.store(port);
    }
    m_ivsFlags.store(flags);
    // When the pool had no port to give, the overlay setup is skipped but the layer's track is
    // still opened below.
    if (port >= 0) {
        Brisel::OpenPort(port);
        for (int kind : {1, 2, 3, 23, 25})
            Brisel::SetKindOption(port, kind, -1, 0, 0);
        Brisel::EnableKind(port, 1, 1);
        Brisel::EnableKind(port, 2, 0);
        Brisel::EnableKind(port, 3, 1);
        Brisel::EnableKind(port, 23, 1);
        Brisel::EnableKind(port, 25, 1);
        // Kind 2 was switched off above and comes back only with this bit. Flags of 10 contain it,
        // so kind 2 is on; the port then gets 10 & 7, which is 2, while m_ivsFlags keeps the full
        // 10.
        if (flags & 0x2)
            Brisel::EnableKind(port, 2, 1);
        Brisel::SetPortFlags(port, flags & 7);
        Brisel::SetPortSetting(port, 0);
    }
    return m_module->OpenIVSTrack();
}

int CPlayObject::CloseIVSTrack()
{
    m_ivsHelper.Reset();
    // Only a port this object still holds goes back: a second close must not
    // free a port another object has taken since.
    const int port = m_overlayPort.exchange(-1);
    // The exchange reads and clears the number in one step, so two closes cannot both see the same
    // port.
    if (port >= 0) {
        Brisel::ClosePort(port);
        CPortPool::GetInstance()->FreePort(port);
    }
    return m_module->CloseIVSTrack();
}

int CPlayObject::SetIVSTrackFlags(int flags)
{
    m_ivsFlags.store(flags);
    const int port = m_overlayPort.load();
    // Without a port the flags are just stored, and the answer is still 1.
    if (port >= 0)
        Brisel::SetPortFlags(port, flags & 7);
    return 1;
}

// ---- timer check ----

void CPlayObject::OnTimer()
{
    MonitorPlayTimeChange();
}

// Runs on each timer tick the manager passes on. A stopped object returns at once. One that is not
// playing reports no position but still reaches SetEventToGetRegion at the end; in mode 1 a time
// that is not valid leaves before that call.
void CPlayObject::MonitorPlayTimeChange()
{
    if (m_stopped.load() == 1)
        return;
    if (m_module->IsPlaying()) {
        int valid = 0;
        const unsigned int t = CurrentPlayTime(&valid);
        if (m_timeMode == 1) {
            if (valid != 1)
                return;
            m_lastPlayTime.store(t);
        }
        const unsigned int position = TimelinePlayTime(&valid);
        if (std::shared_ptr<IPlayObjectListener> listener = Listener()) {
            SF_POST_TASK(ML_MAIN, MakeTask(listener, &IPlayObjectListener::OnPlayPositionChanged, GetHandle(), position),
                         "&IPlayObjectListener::OnPlayPositionChanged", "CPlayObject::MonitorPlayTimeChange");
        }
    }
    m_module->SetEventToGetRegion();
}

// ---- tasks on ML_PLAY ----

#define PM_POST_LISTENER(call, ...)                                                                         \
    do {                                                                                                    \
        if (std::shared_ptr<IPlayObjectListener> listener_ = Listener())                                   \
            SF_POST_TASK(ML_MAIN, MakeTask(listener_, &IPlayObjectListener::call, GetHandle(), ##__VA_ARGS__), \
                         "&IPlayObjectListener::" #call, __func__);                                         \
    } while (0)

// The macro takes a strong listener reference and posts the call to ML_MAIN with this object's
// handle as first argument; without a listener nothing is posted. The ## drops the comma when
// there are no further arguments, as with OnFileEnd.
void CPlayObject::Task_OnFileRefFinished(int value) { PM_POST_LISTENER(OnFileRefFinished, value); }
void CPlayObject::Task_OnFileEnd()
{
    // The error is read and both flags are stored before the notification is posted, so they
    // already describe this end when the listener hears of it. An end without either error clears
    // both.
    const int error = m_module->GetLastErrorEx();
    m_endDamaged.store(error == MARLOK::kErrDamaged ? 1 : 0);
    m_endUnreadable.store(error == MARLOK::kErrUnreadable ? 1 : 0);
    PM_POST_LISTENER(OnFileEnd);
}
void CPlayObject::Task_OnSetFileType(int type) { PM_POST_LISTENER(OnSetFileType, type); }
void CPlayObject::Task_OnGdprEncryptType(int type) { PM_POST_LISTENER(OnGdprEncryptType, type); }
void CPlayObject::Task_OnCheckDigitalSign() { PM_POST_LISTENER(OnCheckDigitalSign); }

void CPlayObject::Task_OnVKEKIDBuffer(std::shared_ptr<std::vector<unsigned char>> id)
{
    // Posts a lambda instead of using the macro, because the listener takes a raw pointer and a
    // length. The pointer is good during the listener's call alone, as the copy may go together
    // with the task.
    std::shared_ptr<IPlayObjectListener> listener = Listener();
    if (!listener)
        return;
    // The copy travels with the task; the listener sees a pointer into it.
    auto call = [listener, handle = GetHandle(), id] { listener->OnVKEKIDBuffer(handle, DataOf(id), LengthOf(id)); };
    SF_POST_TASK(ML_MAIN, MakePlainTask(call), "&IPlayObjectListener::OnVKEKIDBuffer",
                 "CPlayObject::Task_OnVKEKIDBuffer");
}

void CPlayObject::Task_OnAiderFrameBuffer(std::shared_ptr<std::vector<unsigned char>> id1,
                                          std::shared_ptr<std::vector<unsigned char>> id2,
                                          std::shared_ptr<std::vector<unsigned char>> id3)
{
    std::shared_ptr<IPlayObjectListener> listener = Listener();
    if (!listener)
        return;
    // Capturing all three blocks keeps their pointers good until the listener returns.
    auto call = [listener, handle = GetHandle(), id1, id2, id3] {
        listener->OnAiderFrameBuffer(handle, DataOf(id1), LengthOf(id1), DataOf(id2), LengthOf(id2), DataOf(id3),
                                     LengthOf(id3));
    };
    SF_POST_TASK(ML_MAIN, MakePlainTask(call), "&IPlayObjectListener::OnAiderFrameBuffer",
                 "CPlayObject::Task_OnAiderFrameBuffer");
}

void CPlayObject::Task_OnContinuousShooting(std::shared_ptr<std::vector<char>> picture, int width, int height,
                                            int64_t frameStamp)
{
    std::shared_ptr<IPlayObjectListener> listener = Listener();
    if (!listener)
        return;
    // The picture was copied once, on the layer thread. Both posts share that vector, so passing
    // it on costs a reference and not another copy.
    auto call = [listener, handle = GetHandle(), picture, width, height, frameStamp] {
        listener->OnContinuousShooting(handle, picture && !picture->empty() ? picture->data() : nullptr,
                                       picture ? static_cast<int64_t>(picture->size()) : 0, width, height,
                                       frameStamp);
    };
    SF_POST_TASK(ML_MAIN, MakePlainTask(call), "&IPlayObjectListener::OnContinuousShooting",
                 "CPlayObject::Task_OnContinuousShooting");
}

void CPlayObject::Task_OnPlayTimeInfoChanged(unsigned int start, unsigned int end)
{
    // An end of 0 drops the event: neither the layer nor the listener is told.
    if (end == 0)
        return;
    // A start of 0 is taken as a time counted from the beginning of a day, so the range is moved
    // to today. With a day start of 1000000, the range 0 to 3600 becomes 1000000 to 1003600.
    if (start == 0) {
        start = GetTodayStartTime();
        end += start;
    }
    // The layer is told first, so it already has the moved range when the listener is notified.
    m_module->SetFileTimeInfo(start, end);
    PM_POST_LISTENER(OnPlayTimeInfoChanged, start, end);
}

// Moves the range in the same way but tells the listener alone, which leaves the times the layer
// holds for the main recording as they are.
void CPlayObject::Task_OnPlayTimeInfoThumbnails(unsigned int start, unsigned int end)
{
    if (end == 0)
        return;
    if (start == 0) {
        start = GetTodayStartTime();
        end += start;
    }
    PM_POST_LISTENER(OnPlayTimeInfoThumbnails, start, end);
}

// ---- layer callbacks (layer threads) ----

// Posts a call of this object to ML_PLAY, holding the object weakly: the last
// strong reference is never dropped on a layer thread.
template <class F>
void CPlayObject::PostSelf(const char* name, F call)
{
    // If the object has gone by the time the task runs, lock gives null and the call is dropped.
    // That also covers callbacks arriving while the destructor joins the layer's threads, when the
    // weak pointer has already expired.
    std::weak_ptr<CPlayObject> weak = weak_from_this();
    SF_POST_TASK(ML_PLAY, MakePlainTask([weak, call]() mutable {
                     if (std::shared_ptr<CPlayObject> self = weak.lock())
                         call(*self);
                 }),
                 name, "CPlayObject layer callback");
}

void CPlayObject::OnFileRefFinished(MARLOK::CMarlok*, int value)
{
    PostSelf(__func__, [value](CPlayObject& o) { o.Task_OnFileRefFinished(value); });
}

void CPlayObject::OnFileEnd(MARLOK::CMarlok*)
{
    PostSelf(__func__, [](CPlayObject& o) { o.Task_OnFileEnd(); });
}

int CPlayObject::OnVKEKIDBuffer(MARLOK::CMarlok*, unsigned char* id, int len)
{
    // The task runs after this callback has returned, so it gets its own copy of the bytes.
    // Without a copy the event is dropped; the answer is 0 either way.
    std::shared_ptr<std::vector<unsigned char>> copy = CopyBytes(id, len);
    if (copy)
        PostSelf(__func__, [copy](CPlayObject& o) { o.Task_OnVKEKIDBuffer(copy); });
    return 0;
}

void CPlayObject::OnAiderFrameBuffer(MARLOK::CMarlok*, unsigned char* id1, int len1, unsigned char* id2, int len2,
                                     unsigned char* id3, int len3)
{
    // All or nothing: the listener gets three blocks or no call. A negative length passes this
    // test and is refused by CopyBytes, so the second test is needed as well.
    if (!id1 || !len1 || !id2 || !len2 || !id3 || !len3)
        return;
    auto c1 = CopyBytes(id1, len1);
    auto c2 = CopyBytes(id2, len2);
    auto c3 = CopyBytes(id3, len3);
    if (!c1 || !c2 || !c3)
        return;
    PostSelf(__func__, [c1, c2, c3](CPlayObject& o) { o.Task_OnAiderFrameBuffer(c1, c2, c3); });
}

int CPlayObject::OnContinuousShooting(MARLOK::CMarlok*, char* i420, int64_t size, int width, int height,
                                      int64_t frameStamp)
{
    // The limit is tested before the copy, so a wrong size cannot cause a huge allocation.
    if (!i420 || size <= 0 || size > kMaxCopiedPictureBytes)
        return 0;
    auto copy = std::make_shared<std::vector<char>>(i420, i420 + size);
    PostSelf(__func__, [copy, width, height, frameStamp](CPlayObject& o) {
        o.Task_OnContinuousShooting(copy, width, height, frameStamp);
    });
    return 0;
}

void CPlayObject::OnSetFileType(MARLOK::CMarlok*, int type)
{
    PostSelf(__func__, [type](CPlayObject& o) { o.Task_OnSetFileType(type); });
}

void CPlayObject::OnGdprEncryptType(MARLOK::CMarlok*, int type)
{
    PostSelf(__func__, [type](CPlayObject& o) { o.Task_OnGdprEncryptType(type); });
}

// The times are passed on as they come; Task_OnPlayTimeInfoChanged deals with zero values on
// ML_PLAY.
void CPlayObject::OnFileTimeDone(MARLOK::CMarlok*, uint32_t start, uint32_t end)
{
    PostSelf(__func__, [start, end](CPlayObject& o) { o.Task_OnPlayTimeInfoChanged(start, end); });
}

void CPlayObject::OnFileTimeDoneThumbnails(MARLOK::CMarlok*, uint32_t start, uint32_t end)
{
    PostSelf(__func__, [start, end](CPlayObject& o) { o.Task_OnPlayTimeInfoThumbnails(start, end); });
}

void CPlayObject::OnCheckDigitalSign(MARLOK::CMarlok*)
{
    PostSelf(__func__, [](CPlayObject& o) { o.Task_OnCheckDigitalSign(); });
}

// Posts to ML_MAIN straight from the layer thread, since it needs just the listener and the
// handle. Nothing is copied or posted when the configuration switches GPS off.
void CPlayObject::OnGPSInfo(MARLOK::CMarlok*, char* record, int64_t length)
{
    if (!g_config.ShowGPS)
        return;
    if (!record || length <= 0)
        return;
    VideoGPS gps;
    std::memset(&gps, 0, sizeof(gps));
    // Copies no more than gps.bytes can hold. A shorter record leaves the zeros of the memset
    // above in the rest.
    std::memcpy(gps.bytes, record, static_cast<size_t>(std::min<int64_t>(length, sizeof(gps.bytes))));
    // A record with zero in either of these two words is not reported.
    if (gps.Word(1) == 0 || gps.Word(2) == 0)
        return;
    PM_POST_LISTENER(OnGPSInfo, gps, length);
}

// Both values travel in the task itself, so nothing has to be copied on the layer thread
// beforehand.
void CPlayObject::OnFishEyeStart(MARLOK::CMarlok*, int mount, int mode)
{
    PM_POST_LISTENER(OnFishEyeStart, mount, mode);
}

void CPlayObject::OnGetFeRegion(MARLOK::CMarlok*, std::vector<FISHEYE_SUBWIN_REGION*>& regions, int cx, int cy,
                                int value)
{
    if (regions.empty())
        return;
    auto copy = std::make_shared<std::vector<FISHEYE_SUBWIN_REGION>>();
    copy->reserve(regions.size());
    // The vector holds pointers, so the structures themselves are copied for use after the
    // callback returns. Null entries are skipped, which can make the copy shorter than the input.
    for (const FISHEYE_SUBWIN_REGION* region : regions) {
        if (region)
            copy->push_back(*region);
    }
    // Shared ownership lets the size live on until the listener has been called on ML_MAIN.
    auto size = std::make_shared<tagSIZE>();
    size->cx = cx;
    size->cy = cy;
    PM_POST_LISTENER(OnGetFeRegion, copy, size, value);
}
