// CPlayManagerUILogic: the play commands of the play bar, the timelines, the
// tool bars and the popups; snapshots, continuous shooting and the sound of
// the focused window; synchronised group play; fisheye and split views;
// rotation, denoise and overlay tracks.
#include "PlayWinManager/playwinmanager_uilogic.h"

#include "PlayWinManager/mainplaylistener.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "files/namingruleparser.h"
#include "services/servicehooks.h"
#include "services/translate.h"

#include <cmath>

namespace {

// These three numbers are button ids for SetPlayBarButtonState; kMenuRepeatOne below goes to
// SetPlayModeMenuCheck of the file list instead, so it belongs to a different set of ids.
constexpr int kPlayButton = 180;
constexpr int kSynchroButton = 185;
constexpr int kReverseButton = 186;
constexpr int kMenuRepeatOne = 150;
// The index that the records and the speed label of the play bar take when a group starts.
// Task_GroupSyn is posted with 1.0f at the same point, so index and factor have to stay in step.
constexpr int kNormalSpeedIndex = 6;

const wchar_t kSyncRefused[] = L"Sync play cannot be performed!";
const wchar_t kSyncParsing[] = L"Sync play cannot be performed because system is still parsing video files!";
const wchar_t kSnapFailed[] = L"Failed to save the snapshot!";

// The file name after the last '/'; false when the path has none.
bool FileNameOf(const std::wstring& path, std::wstring& name)
{
    // Only a forward slash counts: "D:/rec/a_1.mp4" gives "a_1.mp4", while a path with backslashes
    // alone gives false. A path that ends in '/' gives true with an empty name, so the caller has
    // to test for that itself.
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return false;
    name = path.substr(slash + 1);
    return true;
}

}  // namespace

// ---- helpers ----

void CPlayManagerUILogic::Notify(const wchar_t* text) { NotifyMsg(TranslateString(text).c_str(), true); }

// Null once the owner screen is gone, which is why callers test the pointer before they use it.
CSFVideoWindow* CPlayManagerUILogic::Grid() const
{
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    return owner ? owner->GetVideoWindow() : nullptr;
}

int CPlayManagerUILogic::FocusedWindow() const
{
    CSFVideoWindow* grid = Grid();
    return grid ? grid->GetCurrentSubWinID() : -1;
}

// Several handles can map to one window. The last match in the order of m_handleWindows wins, and
// null means the window has none.
void* CPlayManagerUILogic::LastHandleOfWindow(int window) const
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    void* last = nullptr;
    for (const auto& hw : m_handleWindows) {
        if (hw.second == window)
            last = hw.first;
    }
    return last;
}

// The list is built under the lock but belongs to the caller, so it can be walked or handed to a
// task after the lock is released. It may be empty but is not null.
PlayHandleList CPlayManagerUILogic::HandlesOfWindow(int window) const
{
    auto list = std::make_shared<std::vector<void*>>();
    std::lock_guard<std::mutex> lock(m_sharedLock);
    for (const auto& hw : m_handleWindows) {
        if (hw.second == window)
            list->push_back(hw.first);
    }
    return list;
}

// The callback runs while m_sharedLock is held. It must stay short and must not call anything that
// takes the same lock, such as HandlesOfWindow, because a std::mutex cannot be locked twice by one
// thread.
void CPlayManagerUILogic::ForEachRecord(const std::function<void(_QUERY_FILE_INFO&)>& change)
{
    std::lock_guard<std::mutex> lock(m_sharedLock);
    for (auto& wr : m_windowRecords)
        change(wr.second);
}

// ---- play controls ----

int CPlayManagerUILogic::SetRepeatPlay(int on)
{
    // Repeat One and group play exclude each other. While a group is on, a request to repeat is
    // dropped: the menu check is cleared, m_repeatPlay keeps its value and 0 is returned.
    // Switching repeat off still passes.
    if (m_synPlay != 0 && on != 0) {
        if (std::shared_ptr<IPlayWinFileList> files = GetFileList())
            files->SetPlayModeMenuCheck(kMenuRepeatOne, 0);
        return 0;
    }
    // The mode before the call is what the method returns from here on, whether or not any window
    // is started again below.
    const int previous = m_repeatPlay;
    m_repeatPlay = on;
    if (on == 0)
        return previous;
    // The type of the first record stands for all windows here. The flag is read in its own scope
    // so that the lock is free again before the listener is called.
    bool firstIsRecord = false;
    {
        std::lock_guard<std::mutex> lock(m_sharedLock);
        firstIsRecord = !m_windowRecords.empty() && m_windowRecords.begin()->second.queryType == 2;
    }
    if (!firstIsRecord)
        return previous;
    // Windows whose record has already ended start again.
    for (const auto& hw : GetHandleWindowMap()) {
        // FindWindowPlayRecord fills this local record, so a window without one is passed over.
        _QUERY_FILE_INFO record;
        if (FindWindowPlayRecord(hw.second, record) && record.ended != 0)
            m_listener->OnFileEnd(hw.first);
    }
    return previous;
}

// The index goes into the play records and the speed goes to the play logic. Nothing here converts
// one into the other, so the caller must pass a matching pair.
void CPlayManagerUILogic::SetPlaySpeed(int index, float speed, int window)
{
    // In a group the window argument is not used: all records take the new index and a single
    // group task carries the speed.
    if (m_synPlay) {
        ForEachRecord([index](_QUERY_FILE_INFO& r) { r.speedIndex = index; });
        PostPlay("&CPlayManagerPlayLogic::Task_GroupPlaySpeed", &CPlayManagerPlayLogic::Task_GroupPlaySpeed, speed);
        return;
    }
    PlayHandleList handles = HandlesOfWindow(window);
    // The record changes even if the window has no handle, in which case no task is posted.
    ChangeWindowPlayRecord(window, [index](_QUERY_FILE_INFO& r) { r.speedIndex = index; });
    if (!handles->empty())
        PostPlay("&CPlayManagerPlayLogic::Task_SetPlaySpeed", &CPlayManagerPlayLogic::Task_SetPlaySpeed, handles,
                 speed);
}

// Takes a volume from 0 to 100 and clamps what lies outside, so -5 counts as 0 and 130 as 100.
void CPlayManagerUILogic::SetPlayVolume(int volume)
{
    if (volume < 1)
        volume = 0;
    if (volume >= 100)
        volume = 100;
    // Stretches 0..100 to -100..100: 0 gives -100, 50 gives 0, 75 gives 50 and 100 gives 100.
    PostPlay("&CPlayManagerPlayLogic::Task_SetPlayVolume", &CPlayManagerPlayLogic::Task_SetPlayVolume,
             PlayingHandles(), 2 * volume - 100);
}

// Muting and its reverse reach different windows. Muting goes to all playing handles, but sound
// comes back only for the focused window, since otherwise several windows would be heard at once.
void CPlayManagerUILogic::SetMutePlay(int mute)
{
    PlayHandleList handles;
    if (mute != 0) {
        handles = PlayingHandles();
    } else {
        handles = std::make_shared<std::vector<void*>>();
        // If the focused window plays nothing the list stays empty, and the task is posted with
        // that empty list.
        if (void* focused = FindHandleByWindow(FocusedWindow()))
            handles->push_back(focused);
    }
    PostPlay("&CPlayManagerPlayLogic::Task_MutePlay", &CPlayManagerPlayLogic::Task_MutePlay, handles, mute);
}

void CPlayManagerUILogic::SetPlayColor(int brightness, int contrast, int saturation, int hue)
{
    // The four values are kept even when nothing plays; the task below reaches only the handles
    // that play at this moment.
    m_brightness = brightness;
    m_contrast = contrast;
    m_saturation = saturation;
    m_hue = hue;
    PostPlay("&CPlayManagerPlayLogic::Task_SetPlayColor", &CPlayManagerPlayLogic::Task_SetPlayColor, PlayingHandles(),
             brightness, contrast, saturation, hue);
}

// Stores the time range of a window's file. SynPlayChecks and StartSynPlayIfReady take a negative
// start or end as a file still being parsed, so this call is what makes a window ready for group
// play.
void CPlayManagerUILogic::SetWindowPosInfo(void* handle, unsigned start, unsigned end)
{
    const int window = FindWindowByHandle(handle);
    if (window < 0)
        return;
    ChangeWindowPlayRecord(window, [start, end](_QUERY_FILE_INFO& r) {
        r.startTime = static_cast<int32_t>(start);
        r.endTime = static_cast<int32_t>(end);
    });
}

// The record takes the pause state even if the window has no handle; everything after that needs
// one.
void CPlayManagerUILogic::Pause(int pause, int window)
{
    void* handle = FindHandleByWindow(window);
    ChangeWindowPlayRecord(window, [pause](_QUERY_FILE_INFO& r) { r.paused = pause; });
    if (!handle)
        return;
    // Stays 0 until Task_Pause_Ret sets it back to 1, so it marks a pause request that has not
    // been answered yet.
    m_pauseState = 0;
    if (m_synPlay) {
        // The group pauses and resumes as a whole, so the records of the other windows follow the
        // one that was asked for.
        ForEachRecord([pause](_QUERY_FILE_INFO& r) { r.paused = pause; });
        PostPlay("&CPlayManagerPlayLogic::Task_GroupPause", &CPlayManagerPlayLogic::Task_GroupPause, pause);
        return;
    }
    PostPlay("&CPlayManagerPlayLogic::Task_Pause", &CPlayManagerPlayLogic::Task_Pause,
             std::make_shared<std::vector<void*>>(1, handle), pause);
    // Only a resume outside a group gets past this point; a group has already returned above.
    if (pause != 0)
        return;
    // Resuming: the first window whose file has ended goes on by the
    // listener's end-of-file rules.
    for (const auto& hw : GetHandleWindowMap()) {
        _QUERY_FILE_INFO record;
        if (FindWindowPlayRecord(hw.second, record) && record.ended == 1) {
            m_listener->OnFileEnd(hw.first);
            break;
        }
    }
}

void CPlayManagerUILogic::Task_Pause_Ret(int ok, int pause)
{
    (void)ok, (void)pause;
    m_pauseState = 1;
}

void CPlayManagerUILogic::SetPlayDirection(int forward, int window)
{
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    _QUERY_FILE_INFO record;
    // A window without a record skips the index check and the record change, but the button below
    // is still set.
    if (FindWindowPlayRecord(window, record)) {
        // Without the whole index, backward play goes by the index of the
        // records found so far, which the play logic asks the layer for; a
        // group's members each need theirs whole.
        if (forward == 0 && record.indexBuilt == 0 && m_synPlay) {
            // The request ends here, so the Reverse button is set back to unchecked and the record
            // keeps its old direction.
            if (owner)
                owner->SetPlayBarButtonState(kReverseButton, false);
            Notify(L"System is creating index!Can not play in reverse!");
            return;
        }
        ChangeWindowPlayRecord(window, [forward](_QUERY_FILE_INFO& r) { r.forward = forward; });
    }
    // The button shows the new direction before the play logic has tried it. If backward play then
    // fails, Task_SetPlayDirection_FailedRet takes both the button and the record back.
    if (owner)
        owner->SetPlayBarButtonState(kReverseButton, forward == 0);
    PlayHandleList handles = std::make_shared<std::vector<void*>>();
    if (void* handle = FindHandleByWindow(window))
        handles->push_back(handle);
    if (m_synPlay) {
        // The other members have to turn as well, or their records would disagree with the group
        // task.
        ForEachRecord([forward](_QUERY_FILE_INFO& r) { r.forward = forward; });
        PostPlay("&CPlayManagerPlayLogic::Task_GroupPlayDirection", &CPlayManagerPlayLogic::Task_GroupPlayDirection,
                 forward);
    } else if (!handles->empty()) {
        PostPlay("&CPlayManagerPlayLogic::Task_SetPlayDirection", &CPlayManagerPlayLogic::Task_SetPlayDirection,
                 handles, forward);
    }
}

// Undoes what SetPlayDirection noted in advance. Only a failed switch to backward needs this; a
// failed switch to forward changes nothing here.
void CPlayManagerUILogic::Task_SetPlayDirection_FailedRet(PlayHandleList failed, int forward, int indexMissing)
{
    if (forward != 0 || !failed)
        return;
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    for (void* h : *failed) {
        const int window = FindWindowByHandle(h);
        // The button is reset only if the handle still has a window and that window's record could
        // be changed. A handle closed in the meantime is passed over.
        if (window >= 0 && ChangeWindowPlayRecord(window, [](_QUERY_FILE_INFO& r) { r.forward = 1; }) && owner)
            owner->SetPlayBarButtonState(kReverseButton, false);
    }
    // Sent once for the whole list, however many handles failed, with the text chosen by whether
    // an index was missing.
    Notify(indexMissing != 0 ? L"System is creating index!Can not play in reverse!" : L"Failed to play backward!");
}

// Steps the focused window by one frame. It is refused in a group, because moving one member alone
// would break the common position.
void CPlayManagerUILogic::OneStepPlay(int forward)
{
    if (m_synPlay) {
        Notify(L"Can not step play while synchronous playing!");
        return;
    }
    const int window = FocusedWindow();
    _QUERY_FILE_INFO record;
    if (!FindWindowPlayRecord(window, record))
        return;
    if (std::shared_ptr<IPlayWinScreen> owner = m_owner.lock())
        owner->SetPlayBarSpeedLabel(record.speedIndex);
    // The limit is the speed factor, not the index: exactly 2.0 is already refused, anything below
    // it may step.
    if (CPlayManagerPlayLogic::GetSpeedByIndex(record.speedIndex) >= 2.0f) {
        Notify(L"Can not step play while fast playing upon 2x speed!");
        return;
    }
    PlayHandleList handles = std::make_shared<std::vector<void*>>();
    if (void* handle = FindHandleByWindow(window)) {
        handles->push_back(handle);
        // A step back from the end of a file leaves the end, so the ended mark is cleared and
        // AllWindowsEnded no longer counts this window. A step forward keeps the mark.
        ChangeWindowPlayRecord(window, [forward](_QUERY_FILE_INFO& r) {
            r.stepForward = forward;
            if (forward == 0 && r.ended == 1)
                r.ended = 0;
        });
    }
    if (!handles->empty())
        PostPlay("&CPlayManagerPlayLogic::Task_OneStepPlay", &CPlayManagerPlayLogic::Task_OneStepPlay, handles,
                 forward);
}

// A handle that is passed in wins; the window is only used to look one up when the handle is null.
void CPlayManagerUILogic::Seek(void* handle, unsigned time, int window)
{
    if (!handle && window >= 0)
        handle = FindHandleByWindow(window);
    // A group has one common time, so handle and window play no part and even a call without a
    // handle moves the group.
    if (m_synPlay) {
        PostPlay("&CPlayManagerPlayLogic::Task_GroupSeek", &CPlayManagerPlayLogic::Task_GroupSeek, time);
        std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
        // When the play bar does not show play, a pause is posted after the seek so that the group
        // is left paused at the new time.
        if (owner && !owner->IsPlayChecked())
            PostPlay("&CPlayManagerPlayLogic::Task_GroupPause", &CPlayManagerPlayLogic::Task_GroupPause, 1);
        return;
    }
    if (!handle)
        return;
    PostPlay("&CPlayManagerPlayLogic::Task_Seek", &CPlayManagerPlayLogic::Task_Seek, handle, time);
    // Only the focused window is heard, so its sound is opened again after the seek. A caller that
    // passes a handle with window -1 gets the seek without this step.
    if (window >= 0 && FocusedWindow() == window)
        PostPlay("&CPlayManagerPlayLogic::Task_OpenAudio", &CPlayManagerPlayLogic::Task_OpenAudio, handle);
}

// Moves a single handle, in a group too; position is a fraction of the file, with 0.0 as its start
// as PlayStartHead uses it.
void CPlayManagerUILogic::SeekRelativePos(void* handle, float position, int window)
{
    if (!handle && window >= 0)
        handle = FindHandleByWindow(window);
    if (handle)
        PostPlay("&CPlayManagerPlayLogic::Task_SeekRelativePos", &CPlayManagerPlayLogic::Task_SeekRelativePos, handle,
                 position);
}

void CPlayManagerUILogic::PlayStartHead()
{
    // Members of a group are left alone, since single seeks would pull them apart.
    if (m_synPlay)
        return;
    const PlayHandleList handles = PlayingHandles();
    for (void* h : *handles)
        PostPlay("&CPlayManagerPlayLogic::Task_SeekRelativePos", &CPlayManagerPlayLogic::Task_SeekRelativePos, h,
                 0.0f);
}

// ---- snapshots, continuous shooting, audio focus ----

void CPlayManagerUILogic::SnapPicture(void* handle, std::wstring path, PM_IMAGE_TYPE type, int window)
{
    // The window is only a fallback for a null handle. With neither, the user gets the same
    // message as for a failed save.
    if (!handle && window >= 0)
        handle = FindHandleByWindow(window);
    if (!handle) {
        // A window that plays nothing: the user hears that nothing was
        // saved rather than finding no picture later.
        Notify(kSnapFailed);
        return;
    }
    PostPlay("&CPlayManagerPlayLogic::Task_SnapPicure", &CPlayManagerPlayLogic::Task_SnapPicure, handle,
             std::move(path), type);
}

void CPlayManagerUILogic::Task_SnapPicture_FailedRet(void*)
{
    Notify(kSnapFailed);
}

void CPlayManagerUILogic::SetWindowToolState(int zoom, int drag, int window)
{
    ChangeWindowPlayRecord(window, [zoom, drag](_QUERY_FILE_INFO& r) {
        r.zoomState = zoom;
        r.dragState = drag;
    });
}

// The record of the window holds the on/off state, while m_shootingStates holds the progress by
// handle. A negative window has no handle, so the call then ends without any effect.
void CPlayManagerUILogic::ContinuousShooting(int on, int fromFileEnd, int window)
{
    void* handle = nullptr;
    if (window >= 0) {
        handle = FindHandleByWindow(window);
        ChangeWindowPlayRecord(window, [on](_QUERY_FILE_INFO& r) { r.shootingState = on; });
    }
    if (!handle)
        return;
    // Switching on puts in a fresh state even if one exists, so a new run does not go on from the
    // old one. Switching off removes the entry, after which FindShootingState returns false.
    if (on != 0)
        m_shootingStates[handle] = ShootingState();
    else
        m_shootingStates.erase(handle);
    // At the end of a file the module stops by itself unless Repeat One
    // plays the file again.
    if (fromFileEnd != 0 && m_repeatPlay == 0)
        return;
    PostPlay("&CPlayManagerPlayLogic::Task_ContinuousShooting", &CPlayManagerPlayLogic::Task_ContinuousShooting, on,
             handle);
}

// Hands out a copy. A caller that changes it has to write it back with SetShootingState.
bool CPlayManagerUILogic::FindShootingState(void* handle, ShootingState& out) const
{
    auto it = m_shootingStates.find(handle);
    if (it == m_shootingStates.end())
        return false;
    out = it->second;
    return true;
}

void CPlayManagerUILogic::SetShootingState(void* handle, const ShootingState& state)
{
    auto it = m_shootingStates.find(handle);
    // Writes only over an existing entry. A late update after shooting was switched off therefore
    // does not bring the state back.
    if (it != m_shootingStates.end())
        it->second = state;
}

// Moves the sound from one window to another. Either side may have no handle, and its task is then
// left out.
void CPlayManagerUILogic::ChangeAudio(int newWindow, int oldWindow)
{
    void* newHandle = nullptr;
    void* oldHandle = nullptr;
    for (const auto& hw : GetHandleWindowMap()) {
        if (hw.second == newWindow)
            newHandle = hw.first;
        if (hw.second == oldWindow)
            oldHandle = hw.first;
    }
    // The old sound is closed before the new one is opened. If both windows are the same, its
    // sound is closed and opened again in that order.
    if (oldHandle)
        PostPlay("&CPlayManagerPlayLogic::Task_CloseAudio", &CPlayManagerPlayLogic::Task_CloseAudio, oldHandle);
    if (newHandle)
        PostPlay("&CPlayManagerPlayLogic::Task_OpenAudio", &CPlayManagerPlayLogic::Task_OpenAudio, newHandle);
}

// ---- synchronised group play ----

// 1 when the windows may play as one group; else 0 with the refusal text.
int CPlayManagerUILogic::SynPlayChecks(const wchar_t*& refusal) const
{
    // The checks run on a copy, so the lock is not held while names are parsed.
    const std::map<int, _QUERY_FILE_INFO> records = GetWindowPlayRecords();
    // The general text is set first, so each early return below carries it; only the check of the
    // times replaces it.
    refusal = kSyncRefused;
    if (records.empty())
        return 0;
    std::shared_ptr<IPlayWinFileList> files = GetFileList();
    // In this mode neither the names nor the times are checked; one record is enough.
    if (files && files->IsRecorderDiskMode())
        return 1;
    // The first record is the yardstick that the others are compared with.
    const _QUERY_FILE_INFO& first = records.begin()->second;
    std::wstring name;
    if (!FileNameOf(first.path, name))
        return 0;
    CNamingRuleParser parser;
    if (parser.Parse(name.c_str()) == 0)
        return 0;
    const size_t cut = name.find(L'_');
    if (cut == std::wstring::npos)
        return 0;
    // The part before the first underscore has to be the same in all names: with "A_01.mp4" first,
    // "A_02.mp4" matches and "B_01.mp4" does not. The file keys must be equal as well.
    const std::wstring prefix = name.substr(0, cut);
    for (auto it = std::next(records.begin()); it != records.end(); ++it) {
        std::wstring other;
        if (!FileNameOf(it->second.path, other) || other.empty())
            return 0;
        const size_t otherCut = other.find(L'_');
        if (otherCut == std::wstring::npos || it->second.queryType == 0 || other.substr(0, otherCut) != prefix ||
            it->second.fileKey != first.fileKey)
            return 0;
    }
    for (const auto& wr : records) {
        // A negative time means the file is not parsed yet. This is checked last, so files that do
        // not belong together get the general refusal and not the advice that parsing is still
        // going on.
        if (wr.second.startTime < 0 || wr.second.endTime < 0) {
            refusal = kSyncParsing;
            return 0;
        }
    }
    return 1;
}

// Takes back what SetSynPlay set on the screen before its checks, namely the Synchro button and
// the common cursor. It returns 0 so that the caller can pass the result straight on.
int CPlayManagerUILogic::RefuseSynPlay(const wchar_t* text, bool stopRunning, bool synchro,
                                        const PlayHandleList& others)
{
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    // A running group is stopped only when the caller asks for it. The list holds the playing
    // handles without the new one, and the member set is emptied with it so that a later start
    // begins clean.
    if (stopRunning && m_playLogic && m_playLogic->IsSynPlay() && synchro && !others->empty()) {
        std::shared_ptr<IPlayObjectListener> listener = m_listener;
        PostPlay("&CPlayManagerPlayLogic::Task_GroupSyn", &CPlayManagerPlayLogic::Task_GroupSyn, others, 0, listener,
                 1.0f);
        m_synGroupMembers.clear();
    }
    if (owner) {
        owner->SetPlayBarButtonState(kSynchroButton, false);
        if (std::shared_ptr<IPlayWinTimeLine> detail = owner->GetDetailTimeLine())
            detail->ShowCommonCursor(false);
    }
    m_synPlay = 0;
    Notify(text);
    return 0;
}

// Returns 0 only when a start is refused. Button and cursor are switched first and the checks come
// after, so each refusal must go through RefuseSynPlay to put them back.
int CPlayManagerUILogic::SetSynPlay(int on, void* newHandle)
{
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    std::shared_ptr<IPlayWinFileList> files = owner ? owner->GetFileList() : nullptr;
    if (owner) {
        if (std::shared_ptr<IPlayWinTimeLine> detail = owner->GetDetailTimeLine())
            detail->ShowCommonCursor(on != 0);
        owner->SetPlayBarButtonState(kSynchroButton, on != 0);
    }
    const bool synchro = owner && owner->IsSynchroChecked();
    PlayHandleList group = std::make_shared<std::vector<void*>>();
    auto others = std::make_shared<std::vector<void*>>();
    if (on != 0) {
        if (GetWindowPlayRecords().empty())
            return RefuseSynPlay(kSyncRefused, false, synchro, others);
        const PlayHandleList all = PlayingHandles();
        for (void* h : *all) {
            // The window that has just opened is kept apart, so that a refusal caused by it stops
            // the group without naming it as a member.
            if (h != newHandle)
                others->push_back(h);
        }
        const wchar_t* refusal = nullptr;
        if (SynPlayChecks(refusal) == 0)
            return RefuseSynPlay(refusal, true, synchro, others);
        group = PlayingHandles();
    } else if (m_synPlay != 0) {
        // Switching off collects handles only if group play was on. Otherwise the group stays
        // empty and the call ends below without posting a task, which ResetSynPlayButton relies
        // on.
        group = PlayingHandles();
    }
    // With no handle to send, only the flag changes; the repeat mode and its menu check stay as
    // they are.
    if (group->empty()) {
        m_synPlay = on;
        return 1;
    }
    const bool groupRuns = m_playLogic && m_playLogic->IsSynPlay() != 0;
    if (on != 0 && ((groupRuns && synchro) || m_synPlay != 0)) {
        // A group runs, or has been asked for and its task has not run yet:
        // the window joins it; a second group is never opened.
        if (newHandle && m_synGroupMembers.insert(newHandle).second)
            PostPlay("&CPlayManagerPlayLogic::Task_AddToPlayGroup", &CPlayManagerPlayLogic::Task_AddToPlayGroup,
                     newHandle);
    } else {
        if (on != 0) {
            // All members start from the same state, so the play bar is set to forward, playing
            // and normal speed, and the records below are set to match.
            if (owner) {
                owner->SetPlayBarButtonState(kReverseButton, false);
                owner->SetPlayBarButtonState(kPlayButton, true);
                owner->SetPlayBarSpeedLabel(kNormalSpeedIndex);
            }
            auto backward = std::make_shared<std::vector<void*>>();
            {
                // Records and handles are changed and read under one lock, so they fit together.
                // The scope ends before PostPlay is called.
                std::lock_guard<std::mutex> lock(m_sharedLock);
                for (auto& wr : m_windowRecords) {
                    wr.second.speedIndex = kNormalSpeedIndex;
                    wr.second.paused = 0;
                    // Only windows that were playing backward need a direction task; the first
                    // handle found for such a window is the one that is turned.
                    if (wr.second.forward == 0) {
                        wr.second.forward = 1;
                        for (const auto& hw : m_handleWindows) {
                            if (hw.second == wr.first) {
                                backward->push_back(hw.first);
                                break;
                            }
                        }
                    }
                }
            }
            // Posted ahead of Task_GroupSyn, so the backward windows are asked to turn before the
            // group is formed.
            if (!backward->empty())
                PostPlay("&CPlayManagerPlayLogic::Task_SetPlayDirection", &CPlayManagerPlayLogic::Task_SetPlayDirection,
                         backward, 1);
            if (files && !files->CanSyncPlayRecords())
                Notify(L"If sync play doesn't work well,please manually adjust playback files for bad Windows and "
                       L"restart sync play!");
            m_synGroupMembers.clear();
            // From now on these handles count as members, and a later call with one of them as the
            // new handle adds nothing.
            m_synGroupMembers.insert(group->begin(), group->end());
        } else {
            m_synGroupMembers.clear();
        }
        std::shared_ptr<IPlayObjectListener> listener = m_listener;
        PostPlay("&CPlayManagerPlayLogic::Task_GroupSyn", &CPlayManagerPlayLogic::Task_GroupSyn, group, on, listener,
                 1.0f);
    }
    if (files)
        files->SetPlayModeMenuCheck(kMenuRepeatOne, 0);
    // Set before the call to SetRepeatPlay. Repeat 0 passes its group check, while a later request
    // for Repeat One is refused as long as the flag stays on.
    m_synPlay = on;
    SetRepeatPlay(0);
    return 1;
}

// Posts the group task alone. Unlike SetSynPlay it does not touch m_synPlay, the member set, the
// records or the play bar, and it runs no checks.
void CPlayManagerUILogic::EnableSynPlay(int on)
{
    PlayHandleList group = PlayingHandles();
    if (group->empty())
        return;
    std::shared_ptr<IPlayObjectListener> listener = m_listener;
    PostPlay("&CPlayManagerPlayLogic::Task_GroupSyn", &CPlayManagerPlayLogic::Task_GroupSyn, group, on, listener,
             1.0f);
}

// Starts the group once m_synOpenCount is 0, Synchro is checked and the times of all records are
// known. Until then it returns without a message, so it can be called again after each step.
void CPlayManagerUILogic::StartSynPlayIfReady(void* handle)
{
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    if (m_synOpenCount != 0 || !owner || !owner->IsSynchroChecked())
        return;
    {
        // The lock must be released before SetSynPlay below, which takes m_sharedLock itself and
        // would otherwise block on it.
        std::lock_guard<std::mutex> lock(m_sharedLock);
        for (const auto& wr : m_windowRecords) {
            if (wr.second.startTime < 0 || wr.second.endTime < 0)
                return;
        }
    }
    SetSynPlay(1, handle);
}

int CPlayManagerUILogic::AllWindowsEnded() const
{
    // A window whose request is still on its way (its next recording opens,
    // or waits for a password) has not ended, however long the open takes.
    if (!m_latestRequests.empty())
        return 0;
    // Without any record the loop finds nothing and the answer is 1, which is why
    // EndGroupIfAllEnded tests for an empty map first.
    std::lock_guard<std::mutex> lock(m_sharedLock);
    for (const auto& wr : m_windowRecords) {
        if (wr.second.ended == 0)
            return 0;
    }
    return 1;
}

// True only when the group was really ended here. NextRecordingRefused uses this to leave out its
// own step for the last frame.
bool CPlayManagerUILogic::EndGroupIfAllEnded()
{
    if (!m_synPlay || GetWindowPlayRecords().empty() || !AllWindowsEnded())
        return false;
    CloseFiles(nullptr, -1);
    SetSynPlay(0);
    return true;
}

void CPlayManagerUILogic::SetWindowEnded(void* handle, int ended)
{
    const int window = FindWindowByHandle(handle);
    if (window >= 0)
        ChangeWindowPlayRecord(window, [ended](_QUERY_FILE_INFO& r) { r.ended = ended; });
}

// Bridges the gap between two recordings in a window. Clearing the ended mark keeps the group from
// being closed while the next file is on its way, and m_awaitingNext remembers that this was done.
void CPlayManagerUILogic::AwaitNextRecording(void* handle)
{
    const int window = FindWindowByHandle(handle);
    if (window < 0)
        return;
    ChangeWindowPlayRecord(window, [](_QUERY_FILE_INFO& r) { r.ended = 0; });
    m_awaitingNext.insert(window);
}

void CPlayManagerUILogic::NextRecordingRefused(int window)
{
    // Only a window entered by AwaitNextRecording is handled, and only once; a refusal for another
    // window must not mark it as ended.
    if (m_awaitingNext.erase(window) == 0)
        return;
    // Puts back the mark that AwaitNextRecording cleared. This window may have been the last one
    // the group was waiting for, so the group is checked right after.
    ChangeWindowPlayRecord(window, [](_QUERY_FILE_INFO& r) { r.ended = 1; });
    if (EndGroupIfAllEnded())
        return;
    if (CSFVideoWindow* grid = Grid(); grid && IsWindowPlaying(window))
        grid->SnapLastFrame(window);
}

void CPlayManagerUILogic::ResetSynPlayButton()
{
    // The play bar's unchecked Synchro ends in SetSynPlay (0): with the flag
    // already off it posts nothing.
    m_synPlay = 0;
    SetSynPlay(0, nullptr);
}

// ---- fisheye and split ----

bool CPlayManagerUILogic::SetFisheyeParameter(FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE mode, int width,
                                              int height)
{
    CSFVideoWindow* grid = Grid();
    auto targets = std::make_shared<std::vector<FisheyeTarget>>();
    const std::map<int, _QUERY_FILE_INFO> records = GetWindowPlayRecords();
    const std::map<void*, int> handles = GetHandleWindowMap();
    for (const auto& hw : handles) {
        auto wr = records.find(hw.second);
        // Only windows where OnFishEyeStart has set the mark are targets. If there are none, the
        // task is posted with an empty list.
        if (wr == records.end() || wr->second.fisheyeStarted != 1)
            continue;
        FisheyeTarget target{hw.first, width, height};
        if (grid) {
            int w = 0, h = 0;
            grid->GetSubWinSize(hw.second, w, h);
            // The window's own size replaces the one passed in only if both sides are positive. A
            // window reported as 0 by 300 keeps the width and height of the caller.
            if (w > 0 && h > 0) {
                target.width = w;
                target.height = h;
            }
        }
        targets->push_back(target);
    }
    PostPlay("&CPlayManagerPlayLogic::Task_SetFisheyeWindows", &CPlayManagerPlayLogic::Task_SetFisheyeWindows, mount,
             mode, targets);
    // Goes through all handles and not just the targets, so regions kept by the listener are
    // dropped for the other windows too.
    for (const auto& hw : handles)
        m_listener->RemoveFeRegion(hw.first);
    return false;
}

void CPlayManagerUILogic::Task_SetFisheyeParameter_Ret(int ok, int installStyle, FISHEYE_MOUNTMODE mount,
                                                       FISHEYE_CALIBRATMODE mode)
{
    (void)mount;
    // For this install style ok is not looked at: the three modes named here get a message, the
    // rest end silently.
    if (installStyle == 4) {
        if (mode == 4 || mode == 5 || mode == 12)
            Notify(L"This mode is not supported by the current video!");
        return;
    }
    if (ok == 0)
        Notify(L"Lack of memory,please decrease playing video!");
}

void CPlayManagerUILogic::OnFishEyeStart(void* handle, FISHEYE_MOUNTMODE mount, FISHEYE_CALIBRATMODE mode)
{
    const int window = FindWindowByHandle(handle);
    if (window < 0)
        return;
    ChangeWindowPlayRecord(window, [](_QUERY_FILE_INFO& r) { r.fisheyeStarted = 1; });
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    if (!owner)
        return;
    owner->EnableFishEyeButton(1);
    int width = 0, height = 0;
    if (CSFVideoWindow* grid = owner->GetVideoWindow()) {
        grid->SetSubWinFishEyeMode(window, 1);
        // Inner split and fisheye do not go together in one window. The split is removed here, and
        // ChangeSplitMode passes over windows that carry the fisheye mark.
        grid->SetInnerSplitMode(INNER_SPLIT_NONE, static_cast<unsigned>(window));
        grid->GetSubWinSize(window, width, height);
    }
    owner->SetFishEyeState(mount, mode, width, height);
}

void CPlayManagerUILogic::SetFisheyeEptzParam(int window, FISHEYE_EPTZ_INFO& gesture)
{
    void* handle = LastHandleOfWindow(window);
    if (!handle)
        return;
    // Held by a shared pointer because the task reads it after this method has returned.
    auto request = std::make_shared<MARLOK::FISHEYE_EPTZPARAM>();
    // OnFisheyeDrag fills the request from the gesture; any result other than 1 means there is
    // nothing to send.
    if (OnFisheyeDrag(gesture, request.get()) != 1)
        return;
    PostPlay("&CPlayManagerPlayLogic::Task_SetFisheyeEptzParam", &CPlayManagerPlayLogic::Task_SetFisheyeEptzParam,
             handle, request, gesture.region == -1 ? 1 : 0);
}

void CPlayManagerUILogic::UpdateFisheyeWindows(int window)
{
    std::shared_ptr<IPlayWinScreen> owner = m_owner.lock();
    CSFVideoWindow* grid = owner ? owner->GetVideoWindow() : nullptr;
    if (!grid)
        return;
    const auto reapply = [&](int w) {
        int width = 0, height = 0;
        grid->GetSubWinSize(w, width, height);
        owner->ApplyFishEyeMode(0, width, height);
    };
    // A given window is updated without looking at its fisheye mark. A negative number means all
    // windows that have the mark.
    if (window >= 0) {
        reapply(window);
        return;
    }
    const std::map<int, _QUERY_FILE_INFO> records = GetWindowPlayRecords();
    for (const auto& hw : GetHandleWindowMap()) {
        auto wr = records.find(hw.second);
        if (wr != records.end() && wr->second.fisheyeStarted == 1)
            reapply(hw.second);
    }
}

// Asks the play logic directly instead of posting a task, because the caller needs the answer at
// once. It is 0 when the window has no handle or there is no play logic.
int CPlayManagerUILogic::IsPtInPanoRegion(int window, int region, int x, int y)
{
    int result = 0;
    const PlayHandleList handles = HandlesOfWindow(window);
    for (void* h : *handles) {
        if (m_playLogic)
            m_playLogic->IsPtInPanoRegion(h, region, x, y, result);
    }
    return result;
}

void CPlayManagerUILogic::PostSplitMode(void* handle, INNER_SPLIT_MODE mode, const SplitRects& rects)
{
    PostPlay("&CPlayManagerPlayLogic::Task_SetSplitMode", &CPlayManagerPlayLogic::Task_SetSplitMode, handle, mode,
             rects);
}

void CPlayManagerUILogic::ChangeSplitMode(INNER_SPLIT_MODE mode)
{
    CSFVideoWindow* grid = Grid();
    const std::map<int, _QUERY_FILE_INFO> records = GetWindowPlayRecords();
    for (const auto& hw : GetHandleWindowMap()) {
        auto wr = records.find(hw.second);
        if (wr == records.end() || wr->second.fisheyeStarted != 0)
            continue;
        // Empty until the video window fills them.
        CSFRect five[5] = {CSFRect(0, 0, 0, 0), CSFRect(0, 0, 0, 0), CSFRect(0, 0, 0, 0), CSFRect(0, 0, 0, 0),
                           CSFRect(0, 0, 0, 0)};
        if (grid) {
            grid->SetInnerSplitMode(mode, static_cast<unsigned>(hw.second));
            grid->GetInnerSplitRect(hw.second, five);
        }
        if (mode != INNER_SPLIT_NONE && five[0].IsRectEmpty())
            return;
        // A new request starts with a full count of retries, whatever failed before for this
        // handle.
        m_splitRetries.erase(hw.first);
        PostSplitMode(hw.first, mode, std::make_shared<std::vector<CSFRect>>(five, five + 5));
    }
}

// rects must point to five rectangles. They are copied because the task runs after the caller's
// array may be gone.
void CPlayManagerUILogic::OnSplitRectChanged(int window, const CSFRect* rects)
{
    void* handle = FindHandleByWindow(window);
    if (!handle || !rects)
        return;
    SplitRects five = std::make_shared<std::vector<CSFRect>>(rects, rects + 5);
    PostPlay("&CPlayManagerPlayLogic::Task_UpdateSplitRect", &CPlayManagerPlayLogic::Task_UpdateSplitRect, handle,
             five);
}

void CPlayManagerUILogic::Task_SetSplitMode_Ret(void* handle, INNER_SPLIT_MODE mode, SplitRects rects, int ok)
{
    if (ok != 0) {
        m_splitRetries.erase(handle);
        return;
    }
    // Asked again while the window still plays, a bounded number of times.
    if (FindWindowByHandle(handle) < 0)
        return;
    // A handle without an entry starts at 0, so the first failure posts again and leaves 1. Once
    // the count reaches kSplitRetryLimit nothing more is posted.
    int& retries = m_splitRetries[handle];
    if (retries >= kSplitRetryLimit)
        return;
    ++retries;
    PostSplitMode(handle, mode, rects);
}

// ---- rotation, denoise, overlay tracks ----

void CPlayManagerUILogic::SetRotateAngle(int angle)
{
    // Reaches only what plays now; the angle is not written to any record here. SetDenoiseLevel
    // and ShowTrace below work the same way.
    PostPlay("&CPlayManagerPlayLogic::Task_SetRotateAngle", &CPlayManagerPlayLogic::Task_SetRotateAngle,
             PlayingHandles(), angle);
}

void CPlayManagerUILogic::SetDenoiseLevel(int level, int on)
{
    PostPlay("&CPlayManagerPlayLogic::Task_SetDenoiseLevel", &CPlayManagerPlayLogic::Task_SetDenoiseLevel,
             PlayingHandles(), level, on);
}

void CPlayManagerUILogic::ShowTrace(int flags)
{
    PostPlay("&CPlayManagerPlayLogic::Task_ShowTrace", &CPlayManagerPlayLogic::Task_ShowTrace, PlayingHandles(),
             flags);
}
