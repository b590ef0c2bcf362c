// IPlayManagerUILogic: what the play logic (CPlayManagerPlayLogic, ML_PLAY)
// needs of the play UI logic that owns it: the reply tasks it posts to
// ML_MAIN, the few direct calls it makes from ML_PLAY, and the two services of
// the play-window screen that the UI logic reaches for it (whether overlay
// tracks may be shown, and the password dialog). The play UI logic
// (CPlayManagerUILogic) implements it; tests use a fake that records.
//
// Threading:
//  - Task_*_Ret run on ML_MAIN only, posted by the play logic through a weak
//    pointer (a reply to a UI logic that has gone is dropped).
//  - SetAllWindowsForward, AddThumbWaiting, RemoveThumbWaiting, CanShowTrace
//    and AskPassword are called directly from ML_PLAY; implementations guard
//    what they touch with their own lock (or, for AskPassword, the password
//    dialog's queue, which copies the request and posts) and never call back
//    into the play logic from them.
#pragma once

#include "PlayManager/iplayobjectlistener.h"
#include "services/query_file_info.h"
#include "ui/sfrect.h"
#include "video/sfvideowindow.h"

#include <memory>
#include <string>
#include <vector>

using PlayHandleList = std::shared_ptr<std::vector<void*>>;
using SplitRects = std::shared_ptr<std::vector<CSFRect>>;

class IPlayManagerUILogic {
public:
    virtual ~IPlayManagerUILogic() = default;

    // ---- replies (ML_MAIN) ----
    // result != 0: the window plays and handle is its play object; 0: the
    // request failed (or was overtaken by a newer request for its window) and
    // no play object is left for it. requestId is the id the request was
    // issued (or re-issued) with; 0 when none was issued for it.
    virtual void Task_PlayOneFile_Ret(int result, void* handle, std::shared_ptr<_QUERY_FILE_INFO> request,
                                      int requestId) = 0;
    virtual void Task_CloseFiles_Ret(void* handle, int ok) = 0;
    // path: the recording the probe was made for (its handle is null when
    // the probe could not open it).
    virtual void Task_OpenFileToGetThumb_Ret(int timePicture, void* handle, std::wstring path) = 0;
    virtual void Task_Pause_Ret(int ok, int pause) = 0;
    // indexMissing: refused because no index of the file is in use yet.
    virtual void Task_SetPlayDirection_FailedRet(PlayHandleList failed, int forward, int indexMissing) = 0;
    // The snapshot asked of handle was not written: no picture shown yet
    // (the window still says it is loading), the file could not be written,
    // or the handle is gone.
    virtual void Task_SnapPicture_FailedRet(void* handle) = 0;
    virtual void Task_GetVideoInfo_Ret(void* handle, std::wstring resolution, std::wstring frameRate,
                                       std::wstring length) = 0;
    virtual void Task_SetFisheyeParameter_Ret(int ok, int installStyle, FISHEYE_MOUNTMODE mount,
                                              FISHEYE_CALIBRATMODE calibration) = 0;
    virtual void Task_SetSplitMode_Ret(void* handle, INNER_SPLIT_MODE mode, SplitRects rects, int ok) = 0;
    // A play object that never had a window (a failed or overtaken open, a
    // thumbnail probe) was released. Posted after everything the object
    // posted itself, and before anything a later object at the same address
    // can post: what is kept for the handle goes now.
    virtual void Task_ObjectReleased(void* handle) = 0;

    // ---- direct calls (ML_PLAY) ----
    virtual void SetAllWindowsForward() = 0;
    virtual void AddThumbWaiting(void* handle, const std::wstring& path) = 0;
    virtual void RemoveThumbWaiting(void* handle) = 0;
    // The play-window screen allows overlay tracks.
    virtual bool CanShowTrace() = 0;
    // Hands the request to the screen's password dialog (it copies it).
    virtual void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool exportQueue, bool firstAsk,
                             bool force, int encryptType) = 0;
};
