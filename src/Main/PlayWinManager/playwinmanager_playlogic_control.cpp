// Play-control, group-play, fisheye and split, thumbnail and close tasks.
#include "PlayWinManager/playwinmanager_playlogic.h"

#include "services/folderhelpers.h"
#include "services/indexcache.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

namespace {

// A null list reads as an empty one, so the task loops need no check of their own. The result
// refers into the caller's list, which must outlive its use; the tasks hold theirs as a by-value
// parameter for the whole call.
const std::vector<void*>& Handles(const PlayHandleList& list)
{
    // Static because a reference to it is returned; a plain local would be gone by the time the
    // caller reads it.
    static const std::vector<void*> none;
    return list ? *list : none;
}

}  // namespace

// ---- play control ----

int CPlayManagerPlayLogic::Task_SetPlaySpeed(PlayHandleList handles, float speed)
{
    for (void* h : Handles(handles))
        m_playManager->SetSpeed(h, speed);
    return 1;
}

// The handle list is ignored: the colours go to every object in m_openRequests, whichever windows
// the caller named.
int CPlayManagerPlayLogic::Task_SetPlayColor(PlayHandleList, int brightness, int contrast, int saturation, int hue)
{
    for (const auto& open : m_openRequests)
        m_playManager->SetColor(open.first, brightness, contrast, saturation, hue);
    return 1;
}

int CPlayManagerPlayLogic::Task_SetPlayVolume(PlayHandleList, int volume)
{
    // Stored even while muted, when nothing is sent to the objects. With sound muted, a volume of
    // 70 is only remembered; Task_MutePlay with mute 0 then hands 70 to each listed window.
    m_volume = volume;
    if (m_muted == 0) {
        for (const auto& open : m_openRequests)
            m_playManager->AdjustWaveAudio(open.first, volume);
    }
    return 1;
}

int CPlayManagerPlayLogic::Task_OpenAudio(void* handle)
{
    // While muted, nothing is opened and the answer is 0; unmuting opens the audio of the windows
    // in its own list.
    if (m_muted != 0)
        return 0;
    const int result = m_playManager->OpenAudio(handle);
    // The volume is set after the open whatever OpenAudio answered; only OpenAudio's result goes
    // back.
    m_playManager->AdjustWaveAudio(handle, m_volume);
    return result;
}

int CPlayManagerPlayLogic::Task_CloseAudio(void* handle) { return m_playManager->CloseAudio(handle); }

int CPlayManagerPlayLogic::Task_MutePlay(PlayHandleList handles, int mute)
{
    // A repeated value ends here with 1, so a second list sent with the same mute state is not
    // touched.
    if (mute == m_muted)
        return 1;
    m_muted = mute;
    for (void* h : Handles(handles)) {
        if (mute == 0) {
            m_playManager->OpenAudio(h);
            m_playManager->AdjustWaveAudio(h, m_volume);
        } else {
            m_playManager->CloseAudio(h);
        }
    }
    return 1;
}

int CPlayManagerPlayLogic::Task_Pause(PlayHandleList handles, int pause)
{
    // Stays 1 for an empty list or one of closed windows, which are skipped. One failure makes it
    // 0 for good. Each result is reduced to 0 or 1 before the bitwise and, since 1 & 2 would give
    // 0 for a call that succeeded.
    int ok = 1;
    for (void* h : Handles(handles)) {
        auto it = m_openRequests.find(h);
        if (!h || it == m_openRequests.end())
            continue;
        if (pause == 0) {
            ok &= m_playManager->Resume(h) ? 1 : 0;
            // Resuming also restates the direction kept with the open request, and the overlay
            // track follows it: opened for forward play, closed for backward. The results of the
            // direction calls do not enter ok.
            if (it->second.forward) {
                m_playManager->PlayForward(h);
                OpenIVSTrack(h);
            } else {
                m_playManager->PlayBackward(h);
                CloseIVSTrack(h);
            }
        } else {
            ok &= m_playManager->Pause(h) ? 1 : 0;
        }
    }
    Reply("&CPlayManagerUILogic::Task_Pause_Ret", &IPlayManagerUILogic::Task_Pause_Ret, ok, pause);
    return ok;
}

void CPlayManagerPlayLogic::Task_SetPlayDirection(PlayHandleList handles, int forward)
{
    // Two lists because the reply's last argument gives the reason: 0 when PlayBackward failed, 1
    // when no usable index exists. One call that meets both cases posts two replies.
    auto failed = std::make_shared<std::vector<void*>>();
    auto unindexed = std::make_shared<std::vector<void*>>();
    for (void* h : Handles(handles)) {
        auto it = m_openRequests.find(h);
        if (!h || it == m_openRequests.end())
            continue;
        it->second.forward = forward;
        if (forward == 0) {
            // Backward play goes by an index: the complete one, or (a card's
            // long look past its zeros) that of the records found so far.
            if (!m_playManager->IsIndexUsable(h)) {
                // The requested direction was already written above. It is put back to forward
                // because Task_Pause and the seek tasks read this flag and would otherwise try
                // backward play again on a window that could not start it.
                it->second.forward = 1;
                unindexed->push_back(h);
            } else if (m_playManager->PlayBackward(h)) {
                CloseIVSTrack(h);
            } else {
                it->second.forward = 1;
                failed->push_back(h);
            }
        } else {
            m_playManager->PlayForward(h);
            OpenIVSTrack(h);
        }
    }
    if (!failed->empty() && forward == 0)
        Reply("&CPlayManagerUILogic::Task_SetPlayDirection_FailedRet",
              &IPlayManagerUILogic::Task_SetPlayDirection_FailedRet, failed, forward, 0);
    if (!unindexed->empty() && forward == 0)
        Reply("&CPlayManagerUILogic::Task_SetPlayDirection_FailedRet",
              &IPlayManagerUILogic::Task_SetPlayDirection_FailedRet, unindexed, forward, 1);
}

void CPlayManagerPlayLogic::Task_SnapPicure(void* handle, std::wstring path, PM_IMAGE_TYPE type)
{
    // Only a failed snapshot is answered; a successful one posts nothing from here.
    if (m_playManager->SnapPicture(handle, ToLayerText(path).c_str(), static_cast<int>(type)) == 0)
        Reply("&CPlayManagerUILogic::Task_SnapPicture_FailedRet", &IPlayManagerUILogic::Task_SnapPicture_FailedRet,
              handle);
}

void CPlayManagerPlayLogic::Task_ContinuousShooting(int on, void* handle)
{
    m_playManager->ContinuousShooting(on, handle);
}

int CPlayManagerPlayLogic::Task_OneStepPlay(PlayHandleList handles, int forward)
{
    for (void* h : Handles(handles)) {
        // A step leaves the stored direction alone, so a window stepped backward and then resumed
        // through Task_Pause goes on in the direction it had before.
        if (forward == 0) {
            m_playManager->StepBackward(h);
            CloseIVSTrack(h);
        } else {
            m_playManager->StepForward(h);
            OpenIVSTrack(h);
        }
    }
    return 1;
}

void CPlayManagerPlayLogic::Task_Seek(void* handle, unsigned int time)
{
    m_playManager->Seek(handle, time);
    auto it = m_openRequests.find(handle);
    // The seek is followed by a play call in the window's stored direction. A handle without an
    // open request has no stored direction and takes the forward branch.
    if (handle && it != m_openRequests.end() && it->second.forward == 0) {
        m_playManager->PlayBackward(handle);
        CloseIVSTrack(handle);
    } else {
        m_playManager->PlayForward(handle);
        CloseIVSTrack(handle);
        OpenIVSTrack(handle);
    }
}

void CPlayManagerPlayLogic::Task_SeekRelativePos(void* handle, float position)
{
    auto it = m_openRequests.find(handle);
    if (!handle || it == m_openRequests.end())
        return;
    const bool backward = it->second.forward == 0;
    // Both this result and that of the play call below are kept, because either one being 0 starts
    // the retries.
    const int seeked = m_playManager->SeekByPercent(handle, position);
    int directed = 0;
    if (backward) {
        directed = m_playManager->PlayBackward(handle);
        CloseIVSTrack(handle);
    } else {
        directed = m_playManager->PlayForward(handle);
        CloseIVSTrack(handle);
        OpenIVSTrack(handle);
    }
    // Up to five tries, each after a wait of 10 ms, which holds up the other ML_PLAY tasks
    // meanwhile. Only the play call is repeated, not the seek: with seeked 0 and directed 1 the
    // loop still makes one more play call and stops when it succeeds.
    for (int attempt = 0; (seeked == 0 || directed == 0) && attempt < 5; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        directed = backward ? m_playManager->PlayBackward(handle) : m_playManager->PlayForward(handle);
        if (directed)
            break;
    }
}

void CPlayManagerPlayLogic::Task_GetVideoInfo(void* handle)
{
    MARLOK::MEDIA_INFO info{};
    // Without a UI logic to answer, the play manager is not asked; without media information no
    // reply is posted.
    if (m_uiLogic.expired() || !m_playManager->GetMediaInfo(handle, &info))
        return;
    const unsigned start = m_playManager->GetFileStartTime(handle);
    const unsigned end = m_playManager->GetFileEndTime(handle);
    // The values are unsigned, so an end before the start would wrap to a huge length; it counts
    // as 0 instead.
    unsigned length = end >= start ? end - start : 0;
    // 356400 s is 99 hours, which keeps the hours to two digits; anything longer shows as
    // 00:00:00. A length of 3725 s gives 1 h, 125 / 60 = 2 min and 5 s, so 01:02:05.
    if (length > 356400u)
        length = 0;
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%02u:%02u:%02u", length / 3600, length % 3600 / 60, length % 60);
    const std::wstring resolution = std::to_wstring(info.width) + L"*" + std::to_wstring(info.height);
    const std::wstring rate = std::to_wstring(info.frameRate) + L" fps";
    Reply("&CPlayManagerUILogic::Task_GetVideoInfo_Ret", &IPlayManagerUILogic::Task_GetVideoInfo_Ret, handle,
          resolution, rate, QString::fromLatin1(text.data()).toStdWString());
}

void CPlayManagerPlayLogic::Task_SaveRef(void* handle, std::wstring path)
{
    // Protected recordings (-1 a password, -2 the key server) get no index
    // cache: it would hold their index in the clear.
    if (m_playManager->GetTimePicture(handle, ToLayerText(path).c_str(), 0) < 0)
        return;
    if (!IsOpen(handle))
        return;
    unsigned size = 0;
    // Called twice: with a null buffer to learn the size, then below with a buffer of that size to
    // fetch the index.
    m_playManager->GetRefValue(handle, nullptr, &size);
    // A stored index the open took is not written again; one it refused is.
    if (size == 0 || (IsIndexFileValid(path) && m_refusedIndex.count(handle) == 0))
        return;
    // The non-throwing form lets a large index that finds no memory end the task quietly instead
    // of throwing out of it.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
    if (!buffer)
        return;
    // Goes in as the buffer's capacity and comes back as the bytes written. A count of 0, one
    // above the buffer or one too large for SaveIndexFile's int length is not saved.
    unsigned got = size;
    if (!m_playManager->GetRefValue(handle, buffer.get(), &got) || got == 0 || got > size ||
        got > static_cast<unsigned>(INT32_MAX))
        return;
    // The refused mark goes only after a successful write, so after a failed one the next
    // Task_SaveRef stores the index again.
    if (SaveIndexFile(reinterpret_cast<const char*>(buffer.get()), static_cast<int>(got), path))
        m_refusedIndex.erase(handle);
}

void CPlayManagerPlayLogic::Task_ShowTrace(PlayHandleList handles, int flags)
{
    // The step depends on the old and new flags. From 0 to 3 the tracks are opened, from 3 to 5
    // only their flags change, from 5 to 0 they are closed, and from 0 to 0 nothing happens.
    // m_traceOpen changes only with the open and close results.
    if (flags != 0) {
        for (void* h : Handles(handles)) {
            if (!h)
                continue;
            if (m_traceFlags == 0) {
                if (m_playManager->OpenIVSTrack(h, flags) == 1)
                    m_traceOpen.insert(h);
                else
                    m_traceOpen.erase(h);
            } else {
                m_playManager->SetIVSTrackFlags(h, flags);
            }
        }
    } else if (m_traceFlags != 0) {
        for (void* h : Handles(handles)) {
            if (h && m_playManager->CloseIVSTrack(h) == 1)
                m_traceOpen.erase(h);
        }
    }
    // Written last, because the loops above compare against the old value for every window in the
    // list.
    m_traceFlags = flags;
}

void CPlayManagerPlayLogic::Task_SetRotateAngle(PlayHandleList handles, int angle)
{
    m_rotate = angle;
    for (void* h : Handles(handles)) {
        if (h)
            m_playManager->SetRotateAngle(h, angle);
    }
}

void CPlayManagerPlayLogic::Task_SetDenoiseLevel(PlayHandleList handles, int level, int enabled)
{
    m_playManager->SetDenoiseParam(level, enabled);
    for (void* h : Handles(handles)) {
        if (h)
            m_playManager->SetDenoiseLevel(h, level, enabled);
    }
}

// ---- group play ----

void CPlayManagerPlayLogic::Task_GroupSyn(PlayHandleList handles, int on,
                                          std::shared_ptr<IPlayObjectListener> listener, float speed)
{
    m_groupSpeed = speed;
    // The group object is made once and kept: switching off closes it but leaves m_groupHandle
    // set, so the next switch-on opens the same one. The listener is handed over only when the
    // object is made.
    if (!m_groupHandle) {
        m_groupHandle = m_playManager->CreateGroupPlayObject();
        m_playManager->SetGroupListener(listener);
    }
    const std::vector<void*>& list = Handles(handles);
    if (list.empty() || !IsOpen(list.front()))
        return;
    if (on == 0) {
        // Switching off acts only while synchronous play is on. The members leave before the group
        // is closed.
        if (IsSynPlay() != 1)
            return;
        m_playManager->SetGroupPlaying(0);
        SetSynPlay(0);
        for (void* h : list)
            m_playManager->Group_DelFromPlayGroup(m_groupHandle, h);
        m_playManager->Group_Close(m_groupHandle);
        return;
    }
    m_playManager->Group_Open(m_groupHandle);
    SetSynPlay(1);
    for (void* h : list) {
        m_playManager->Group_AddToPlayGroup(m_groupHandle, h);
        // A window paused on its own is resumed as it joins, before the group is marked as playing
        // and given its speed.
        m_playManager->Resume(h);
    }
    m_playManager->SetGroupPlaying(1);
    m_playManager->Group_SetPlaySpeed(m_groupHandle, speed);
}

void CPlayManagerPlayLogic::Task_AddToPlayGroup(void* handle)
{
    if (!GroupActive() || !IsOpen(handle))
        return;
    // A direct call, not a posted reply, so the UI logic has marked its windows forward before the
    // group itself is turned forward below.
    if (std::shared_ptr<IPlayManagerUILogic> ui = m_uiLogic.lock())
        ui->SetAllWindowsForward();
    m_playManager->Group_PlayForward(m_groupHandle);
    m_playManager->Group_AddToPlayGroup(m_groupHandle, handle);
    m_playManager->SetGroupPlaying(1);
    m_playManager->Group_SetPlaySpeed(m_groupHandle, m_groupSpeed);
}

void CPlayManagerPlayLogic::Task_GroupPause(int pause)
{
    // Without an active group this stays 1 and the reply is still posted, so the UI logic gets its
    // answer either way.
    int ok = 1;
    if (GroupActive())
        ok = pause == 0 ? m_playManager->Group_Resume(m_groupHandle) : m_playManager->Group_Pause(m_groupHandle);
    Reply("&CPlayManagerUILogic::Task_Pause_Ret", &IPlayManagerUILogic::Task_Pause_Ret, ok, pause);
}

void CPlayManagerPlayLogic::Task_GroupSeek(unsigned int time)
{
    if (GroupActive())
        m_playManager->Group_Seek(m_groupHandle, time);
}

void CPlayManagerPlayLogic::Task_GroupPlaySpeed(float speed)
{
    if (!GroupActive())
        return;
    m_groupSpeed = speed;
    m_playManager->Group_SetPlaySpeed(m_groupHandle, speed);
}

void CPlayManagerPlayLogic::Task_GroupPlayDirection(int forward)
{
    // Done before the group check, so the direction also holds without an active group: later
    // resumes and seeks of each open window follow it.
    for (auto& open : m_openRequests)
        open.second.forward = forward;
    if (!GroupActive())
        return;
    if (forward == 0)
        m_playManager->Group_PlayBackward(m_groupHandle);
    else
        m_playManager->Group_PlayForward(m_groupHandle);
}

namespace {

// Milliseconds since midnight; the date is left out. 01:02:03.004 gives (1 * 60 + 2) * 60 + 3 =
// 3723 s, so 3723004.
int64_t DayMs(const MARLOK::__DATETIME_INFO& t)
{
    return ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

}  // namespace

bool CPlayManagerPlayLogic::GroupFrameTimes(const std::vector<void*>& handles, int64_t& clockMs,
                                            std::vector<int64_t>& shownMs)
{
    // Filled window by window, so after a false return it may hold the times of the windows before
    // the failing one. Use the outputs only on true.
    shownMs.clear();
    std::shared_ptr<MARLOK::CMarlok> group = m_playManager->GetSptrGroupPlayObject(m_groupHandle);
    MARLOK::__DATETIME_INFO t{};
    if (!group || !group->Group_QueryGroupPlayingTime(&t))
        return false;
    clockMs = DayMs(t);
    for (void* h : handles) {
        // A play handle is its layer object.
        MARLOK::__DATETIME_INFO shown{};
        // The lookup comes first: only a handle the play manager still knows is cast and called.
        if (!m_playManager->GetSptrPlayObject(h) || !static_cast<MARLOK::CMarlok*>(h)->GetPlayedAbsoluteTime(&shown))
            return false;
        shownMs.push_back(DayMs(shown));
    }
    return true;
}

// ---- fisheye and split ----

void CPlayManagerPlayLogic::Task_SetFisheyeWindows(FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE calibration,
                                                   FisheyeTargets targets)
{
    int ok = 1;
    int installStyle = 0;
    if (targets) {
        for (const FisheyeTarget& t : *targets) {
            if (!IsOpen(t.handle))
                continue;
            ok &= m_playManager->SetFisheyeParameter(t.handle, mount, calibration, t.width, t.height) ? 1 : 0;
            installStyle = m_playManager->GetInstallStyle(t.handle);
        }
    }
    Reply("&CPlayManagerUILogic::Task_SetFisheyeParameter_Ret", &IPlayManagerUILogic::Task_SetFisheyeParameter_Ret,
          ok, installStyle, mount, calibration);
}

void CPlayManagerPlayLogic::Task_SetFisheyeEptzParam(void* handle, std::shared_ptr<MARLOK::FISHEYE_EPTZPARAM> param,
                                                     int value)
{
    if (param)
        m_playManager->SetFisheyeEptzParam(handle, param.get(), value);
}

namespace {

// The first five rectangles (missing ones empty) as the layer takes them.
std::array<RECT, 5> FiveRects(const SplitRects& rects)
{
    // The layer gets a bare pointer, so there must be five rectangles behind it whatever the
    // caller sent. Two given leave the last three zero; of seven, the last two are dropped; a null
    // list gives five empty ones.
    std::array<RECT, 5> out{};
    if (rects) {
        for (size_t i = 0; i < out.size() && i < rects->size(); ++i)
            out[i] = (*rects)[i];
    }
    return out;
}

}  // namespace

void CPlayManagerPlayLogic::Task_SetSplitMode(void* handle, INNER_SPLIT_MODE mode, SplitRects& rects)
{
    std::array<RECT, 5> area = FiveRects(rects);
    int ok = m_playManager->SetSplitMode(handle, mode) ? 1 : 0;
    // The areas are sent even when the mode was refused; ok is 1 only when both calls succeed.
    ok &= m_playManager->SetSplitAreaUpdate(handle, area.data()) ? 1 : 0;
    Reply("&CPlayManagerUILogic::Task_SetSplitMode_Ret", &IPlayManagerUILogic::Task_SetSplitMode_Ret, handle, mode,
          rects, ok);
}

void CPlayManagerPlayLogic::Task_UpdateSplitRect(void* handle, SplitRects& rects)
{
    std::array<RECT, 5> area = FiveRects(rects);
    m_playManager->SetSplitAreaUpdate(handle, area.data());
}

void CPlayManagerPlayLogic::IsPtInPanoRegion(void* handle, int region, int x, int y, int& result)
{
    // ML_MAIN: the play manager is read under the lock that guards its making.
    std::shared_ptr<CPlayManager> manager = GetPlayManager();
    // Always written, 0 while no play manager exists. The local shared pointer keeps the manager
    // alive through the call.
    result = manager ? manager->IsPtInPanoRegion(handle, region, x, y) : 0;
}

// ---- thumbnails and closing ----

void CPlayManagerPlayLogic::Task_CloseFiles(PlayHandleList handles)
{
    const std::vector<void*>& list = Handles(handles);
    // Every object of the list is stopped before any is closed.
    for (void* h : list) {
        if (!IsOpen(h))
            continue;
        // The object leaves the group before it is stopped, so the group no longer drives it.
        if (GroupActive())
            m_playManager->Group_DelFromPlayGroup(m_groupHandle, h);
        CloseIVSTrack(h);
        m_playManager->CloseAudio(h);
        m_playManager->Stop(h);
        if (m_closeObserver)
            m_closeObserver("stop", h);
    }
    for (void* h : list) {
        // A handle that is not open is still answered, with 1, so the UI logic hears about each
        // entry. A handle listed twice is closed once; its second entry finds it gone and gets
        // this 1.
        int ok = 1;
        if (IsOpen(h)) {
            ok = m_playManager->Close(h) ? 1 : 0;
            if (m_closeObserver)
                m_closeObserver("close", h);
            // Released even when Close failed, and its entries go with it. The reply below carries
            // the handle only as a name, as the object may no longer exist.
            m_playManager->ReleasePlayObject(h);
            m_openRequests.erase(h);
            m_traceOpen.erase(h);
            m_refusedIndex.erase(h);
        }
        Reply("&CPlayManagerUILogic::Task_CloseFiles_Ret", &IPlayManagerUILogic::Task_CloseFiles_Ret, h, ok);
    }
    // Closing the last object also ends synchronous play, since Task_GroupSyn returns early when
    // the first window of its list is not open. The group object is kept for the next switch-on.
    if (m_openRequests.empty() && IsSynPlay() == 1) {
        m_playManager->SetGroupPlaying(0);
        if (m_groupHandle)
            m_playManager->Group_Close(m_groupHandle);
        SetSynPlay(0);
    }
}

void CPlayManagerPlayLogic::Task_OpenFileToGetThumb(std::wstring path,
                                                    const std::shared_ptr<IPlayObjectListener>& listener)
{
    void* handle = m_playManager->CreatePlayObject(GetVideoFileType(path));
    if (!handle)
        return;
    std::shared_ptr<IPlayObjectListener> objectListener = listener;
    m_playManager->SetPlayObjectListener(handle, objectListener);
    // Recorded before the early return below, so Task_CloseFileToGetThumb can still release a
    // probe that was never opened.
    m_thumbProbes.insert(handle);
    std::shared_ptr<IPlayManagerUILogic> ui = m_uiLogic.lock();
    if (ui)
        ui->AddThumbWaiting(handle, path);
    if (!CanAllocate(kThumbMemoryCheck))
        return;  // the UI logic's thumbnail time-out clears the object
    const std::string narrow = ToLayerText(path);
    const int timePicture = m_playManager->GetTimePicture(handle, narrow.c_str(), 1);
    if (!m_playManager->OpenThumbnails(handle, narrow.c_str())) {
        // The waiting entry goes with the object: a later object may get
        // the same address.
        ReleaseThumbProbe(handle);
        // A null handle tells the UI logic that the open failed; the path in the reply still says
        // for which file.
        handle = nullptr;
    }
    Reply("&CPlayManagerUILogic::Task_OpenFileToGetThumb_Ret", &IPlayManagerUILogic::Task_OpenFileToGetThumb_Ret,
          timePicture, handle, path);
}

void CPlayManagerPlayLogic::Task_CloseFileToGetThumb(void* handle)
{
    // Only a probe that is still made: never a play window's object that
    // took the address of a probe released before.
    if (m_thumbProbes.count(handle) != 0)
        ReleaseThumbProbe(handle);
}

void CPlayManagerPlayLogic::ReleaseThumbProbe(void* handle)
{
    // Taken off first, so a second close request for the same handle does nothing.
    m_thumbProbes.erase(handle);
    m_playManager->CloseThumbnails(handle);
    m_playManager->ReleasePlayObject(handle);
    // Called directly, so the waiting entry is gone before this loop can make another object at
    // the same address; the posted reply arrives later.
    if (std::shared_ptr<IPlayManagerUILogic> ui = m_uiLogic.lock())
        ui->RemoveThumbWaiting(handle);
    Reply("&CPlayManagerUILogic::Task_ObjectReleased", &IPlayManagerUILogic::Task_ObjectReleased, handle);
}
