/*
 * Forwards the tool bars' requests to the screen's parts, locking the weak screen pointer afresh
 * on each call. Requests about playing go to the play UI logic, those about disks, downloads and
 * transcoding to the file list, and those about the main window to the frame area. When a link is
 * missing, commands do nothing and questions get a neutral value, such as -1 for a window, frame
 * or disk type. Two calls do more than forward: CreateCutVideoDlg wires up a new dialog, and
 * OnTranscodeListChanged ends the rows itself when no file list can run the job.
 */
#include "PlayWinManager/playareatoolbarowner.h"

#include "PlayWinManager/cutvideodlg.h"
#include "PlayWinManager/iplaywinfilelist.h"
#include "PlayWinManager/layoutbareventimp.h"
#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/playareatimelinehost.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "ToolBox/Transcode/transcodedlgeventimp.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"

namespace {

// Takes the locked screen, which may be null, and returns a shared pointer. The logic therefore
// stays alive for the caller even when the temporary screen pointer is released at the end of the
// statement.
std::shared_ptr<CPlayManagerUILogic> LogicOf(const std::shared_ptr<CPlayWinManagerEventImp>& screen)
{
    return screen ? screen->GetPlayManagerUILogic() : nullptr;
}

// Same pattern as LogicOf for the file list, so callers need only one null test.
std::shared_ptr<IPlayWinFileList> FilesOf(const std::shared_ptr<CPlayWinManagerEventImp>& screen)
{
    return screen ? screen->GetFileList() : nullptr;
}

}  // namespace

void* CPlayAreaToolBarOwner::GetUIWnd()
{
    auto screen = m_screen.lock();
    return screen ? screen->GetUIWnd() : nullptr;
}

CSFVideoWindow* CPlayAreaToolBarOwner::GetVideoWindow()
{
    auto screen = m_screen.lock();
    return screen ? screen->GetVideoWindow() : nullptr;
}

bool CPlayAreaToolBarOwner::CanShowTrace()
{
    auto screen = m_screen.lock();
    if (!screen)
        return false;
    // Asking also publishes the trace state, and does so before the answer is read, so this
    // question has a side effect on the screen.
    screen->PublishTraceState();
    return screen->CanShowTrace();
}

void CPlayAreaToolBarOwner::HidePopupDlgs()
{
    if (auto screen = m_screen.lock())
        screen->HidePopupDlgs();
}

void CPlayAreaToolBarOwner::UncheckPopupButtons()
{
    if (auto screen = m_screen.lock())
        screen->UncheckPopupButtons();
}

void CPlayAreaToolBarOwner::HideMultiLayoutDlg()
{
    auto screen = m_screen.lock();
    if (screen && screen->GetLayoutBar())
        screen->GetLayoutBar()->HideMultiLayoutDlg();
}

std::shared_ptr<ICutModeDlg> CPlayAreaToolBarOwner::CreateCutVideoDlg(void* parentWnd)
{
    auto screen = m_screen.lock();
    if (!screen)
        return nullptr;
    // The dialog talks to the timelines through the screen's timeline host and gets the play UI
    // logic separately, before the caller sees it.
    auto dlg = CCutVideoDlgEventImp::Create(screen->GetTimeLineHost(), parentWnd);
    dlg->SetPlayUILogic(screen->GetPlayManagerUILogic());
    return dlg;
}

void CPlayAreaToolBarOwner::GetCurrentTimeRange(int& window, int& start, int& end)
{
    // Set before the lookups, so that a caller without a screen or timeline reads window -1 and
    // the range 0 to 0 rather than its own old values.
    window = -1;
    start = end = 0;
    auto screen = m_screen.lock();
    auto timeLine = screen ? screen->GetMainTimeLinePanel() : nullptr;
    if (!timeLine)
        return;
    const TimeLineRange range = timeLine->GetCurrentTimeRange();
    // The window doubles as the validity mark: an invalid range gives -1, while start and end are
    // still copied. Callers must test the window before using the times.
    window = range.valid ? range.window : -1;
    start = static_cast<int>(range.start);
    end = static_cast<int>(range.end);
}

int CPlayAreaToolBarOwner::GetCurrentWindow()
{
    auto screen = m_screen.lock();
    auto timeLine = screen ? screen->GetMainTimeLinePanel() : nullptr;
    return timeLine ? timeLine->GetCurrentWindow() : -1;
}

// The time of the frame the window shows: a snapshot is named after it.
int CPlayAreaToolBarOwner::GetChannelTime(int window)
{
    auto logic = LogicOf(m_screen.lock());
    return logic ? static_cast<int>(logic->GetLastPlayTimeByWindow(window)) : 0;
}

void CPlayAreaToolBarOwner::GetMainWindowRect(RECT* rect)
{
    auto screen = m_screen.lock();
    auto frame = screen ? screen->GetMainFrameArea() : nullptr;
    // Without a frame the rectangle is zeroed, so the caller doesn't work with unset coordinates.
    if (frame)
        frame->GetDlgWindowRect(rect);
    else if (rect)
        *rect = RECT{0, 0, 0, 0};
}

void CPlayAreaToolBarOwner::ActivateMainWindow()
{
    auto screen = m_screen.lock();
    if (auto frame = screen ? screen->GetMainFrameArea() : nullptr)
        frame->ActiveWindow();
}

void CPlayAreaToolBarOwner::OnCloseSuccess(int page)
{
    auto screen = m_screen.lock();
    if (auto frame = screen ? screen->GetMainFrameArea() : nullptr)
        frame->Task_OnCloseSuccess(page);
}

bool CPlayAreaToolBarOwner::IsMainFrameAlive()
{
    auto screen = m_screen.lock();
    auto frame = screen ? screen->GetMainFrameArea() : nullptr;
    // A frame that has begun closing counts as gone, although the object still exists.
    return frame && !frame->IsClosing();
}

bool CPlayAreaToolBarOwner::IsExternDiskMode()
{
    auto screen = m_screen.lock();
    auto list = screen ? screen->GetFileList() : nullptr;
    return list && list->IsRecorderDiskMode();
}

int CPlayAreaToolBarOwner::GetExternDiskType(int disk)
{
    auto list = FilesOf(m_screen.lock());
    // -1 stands for no answer, as opposed to a type reported by the file list.
    return list ? list->GetExternDiskType(disk) : -1;
}

void CPlayAreaToolBarOwner::ShowFormatDlg()
{
    if (auto list = FilesOf(m_screen.lock()))
        list->ShowFormatDlg();
}

void CPlayAreaToolBarOwner::ShowScreenshotDownload()
{
    if (auto list = FilesOf(m_screen.lock()))
        list->ShowScreenshotDownload();
}

int CPlayAreaToolBarOwner::FormatDisk(int disk)
{
    auto list = FilesOf(m_screen.lock());
    return list ? list->FormatDisk(disk) : 0;
}

void CPlayAreaToolBarOwner::DownloadRecords(const std::vector<tagListRecordInfo>& records)
{
    if (auto list = FilesOf(m_screen.lock()))
        list->DownloadRecords(records);
}

bool CPlayAreaToolBarOwner::FindWindowPlayRecord(int window, _QUERY_FILE_INFO& out)
{
    auto logic = LogicOf(m_screen.lock());
    // Without the logic this is false and out is left untouched, so out may be read only after
    // true.
    return logic && logic->FindWindowPlayRecord(window, out);
}

std::map<int, _QUERY_FILE_INFO> CPlayAreaToolBarOwner::GetWindowPlayRecords()
{
    auto logic = LogicOf(m_screen.lock());
    return logic ? logic->GetWindowPlayRecords() : std::map<int, _QUERY_FILE_INFO>{};
}

int CPlayAreaToolBarOwner::GetFrameIDByWindow(int window)
{
    auto logic = LogicOf(m_screen.lock());
    return logic ? logic->GetFrameIDByWindow(window) : -1;
}

void CPlayAreaToolBarOwner::SnapPicture(const std::wstring& path, int imageType, int window)
{
    // The window alone picks the picture, as the handle is null. Image type 0 gives BMP and any
    // other value JPEG, so 1 and 2 both end as JPEG.
    if (auto logic = LogicOf(m_screen.lock()))
        logic->SnapPicture(nullptr, path, imageType == 0 ? PM_IMAGE_BMP : PM_IMAGE_JPEG, window);
}

void CPlayAreaToolBarOwner::ContinuousShooting(int on, int fromFileEnd, int window)
{
    if (auto logic = LogicOf(m_screen.lock()))
        logic->ContinuousShooting(on, fromFileEnd, window);
}

void CPlayAreaToolBarOwner::SetWindowToolState(int zoom, int drag, int window)
{
    if (auto logic = LogicOf(m_screen.lock()))
        logic->SetWindowToolState(zoom, drag, window);
}

void CPlayAreaToolBarOwner::ShowTrace(int flags)
{
    if (auto logic = LogicOf(m_screen.lock()))
        logic->ShowTrace(flags);
}

void CPlayAreaToolBarOwner::SetPlayColor(int bright, int contrast, int saturation, int hue)
{
    if (auto logic = LogicOf(m_screen.lock()))
        logic->SetPlayColor(bright, contrast, saturation, hue);
}

void CPlayAreaToolBarOwner::ChangeSplitMode(int mode)
{
    // Kept in a local, unlike in the simpler forwards, because the screen is needed again after
    // the logic call.
    auto screen = m_screen.lock();
    if (auto logic = LogicOf(screen))
        logic->ChangeSplitMode(static_cast<INNER_SPLIT_MODE>(mode));
    // Published after the mode change, so that the screen works from the new split; it runs even
    // when there is no logic.
    if (screen)
        screen->PublishTraceState();
}

int CPlayAreaToolBarOwner::IsSynPlay()
{
    auto logic = LogicOf(m_screen.lock());
    return logic ? logic->IsSynPlay() : 0;
}

std::shared_ptr<CPlayCredentialStore> CPlayAreaToolBarOwner::GetCredentials()
{
    auto logic = LogicOf(m_screen.lock());
    return logic ? logic->GetCredentials() : nullptr;
}

void CPlayAreaToolBarOwner::AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                                        int encryptType)
{
    // The tools' requests have a queue of their own: the password dialog's
    // answer goes back to the preview or the watermark check.
    if (auto logic = LogicOf(m_screen.lock()))
        logic->AskPassword(request, true, firstAsk, force, encryptType);
}

void CPlayAreaToolBarOwner::OnTranscodeListChanged(std::vector<std::wstring> sources, std::vector<std::wstring> targets,
                                                   int code)
{
    auto screen = m_screen.lock();
    auto bar = screen ? screen->GetToolBoxBar() : nullptr;
    auto toolBox = bar ? bar->GetToolBoxDlg() : nullptr;
    // Weak, so that a running job doesn't keep the transcode window alive. It stays empty when the
    // bar, the tool box or the window is missing.
    std::weak_ptr<ITranscodeProgress> progress;
    if (toolBox)
        progress = toolBox->GetTranscodeDlg();
    // The file list takes the job together with the progress sink. Without a list, each source row
    // gets -2 straight away: three sources end rows 0, 1 and 2. Without a sink as well, nothing
    // happens.
    if (auto files = FilesOf(screen)) {
        files->StartTranscodeJob(sources, targets, code, progress);
    } else if (auto sink = progress.lock()) {
        // No file list to run the job: every row ends, the window goes idle.
        for (size_t i = 0; i < sources.size(); ++i)
            sink->OnTranscodePercent(static_cast<int>(i), -2);
    }
}

void CPlayAreaToolBarOwner::StopTranscode()
{
    if (auto files = FilesOf(m_screen.lock()))
        files->StopTranscodeJob();
}
