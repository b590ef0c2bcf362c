/*
 * Carries a request of the dialog across three threads and keeps late answers from disturbing a
 * newer request. A start posts an analysis of a play snapshot to ML_PLAY; its reply builds an
 * engine job and posts it to ML_EXPORT, or passes a cut's map to the downloader. m_exportRequested
 * and m_cutRequested remember whether the user still wants the result, and a success reply that
 * finds its flag cleared starts nothing. Engine reports are matched to runs by counting alone, so
 * PostRun must precede each run and RunEnded must see the end or stop report of each one before
 * its failure report.
 */
#include "ToolBox/Export/exportviewuilogic.h"

#include "ToolBox/Export/exportviewexportlogic.h"
#include "ToolBox/Export/exportviewplaylogic.h"
#include "ToolBox/Export/icutvideodlg.h"
#include "ToolBox/Export/iexportcutdownloader.h"
#include "base/sfdatetime.h"
#include "base/sffile.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "services/translate.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cwchar>

using namespace TessaroBase;

namespace {

// A steady clock does not follow changes of the system time. Its starting point is arbitrary,
// which is enough here because the value only tells file names apart.
uint64_t SteadyTick()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string Local(const std::wstring& text)
{
    return QFile::encodeName(QString::fromStdWString(text)).toStdString();
}

}  // namespace

int CExportViewUILogic::EngineMode(int type)
{
    switch (type) {
    case kTypeDav: return kExportRaw;
    case kTypeAvi: return kExportAvi;
    case kTypeJpeg: return kExportJpeg;
    case kTypeBmp: return kExportBmp;
    default: return type;  // MP4 (4) and anything else fail in the engine
    }
}

std::wstring CExportViewUILogic::MakeExportFileName(const std::wstring& folder, unsigned start, unsigned end,
                                                    uint64_t tick, int mode)
{
    // The fixed part is 35 characters with four-digit years, well inside the 96 of the buffer. The
    // tick is cut to its last four digits and padded, so 1230042 ends the name with "_0042"; with
    // millisecond ticks the digits repeat every ten seconds.
    const SF_SOFT_BASE::CSFDateTime a(start), b(end);
    wchar_t buf[96];
    std::swprintf(buf, 96, L"@%4d%02d%02d%02d%02d%02d_%4d%02d%02d%02d%02d%02d_%04d", a.GetYear(), a.GetMonth(),
                  a.GetDay(), a.GetHour(), a.GetMinute(), a.GetSecond(), b.GetYear(), b.GetMonth(), b.GetDay(),
                  b.GetHour(), b.GetMinute(), b.GetSecond(), static_cast<int>(tick % 10000));
    return folder + L"/" + buf + (mode == 1 ? L".dav" : L".avi");
}

void CExportViewUILogic::StartExport(int type, const std::wstring& folder, unsigned start, unsigned end,
                                     int fromFileStart, int toFileEnd, int64_t fileSize, int pictureInterval)
{
    // These members outlive the call because the reply brings back only positions and ranges; the
    // job's mode, times, folder and interval are read from here when it arrives.
    m_mode = EngineMode(type);
    // Zero or a negative interval becomes 1.
    m_pictureInterval = pictureInterval > 0 ? pictureInterval : 1;
    m_startTime = start;
    m_endTime = end;
    m_exportFolder = folder;
    std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock();
    if (!dlg) return;
    const int window = dlg->GetCurrentWindow();
    // Kept as well as posted: the reply looks up the source path in this same snapshot, so the
    // path belongs to the recording that was analysed even if the window plays another one by
    // then.
    m_snapshot = dlg->TakePlaySnapshot();
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(m_playLogic, &CExportViewPlayLogic::Task_AnalyseFilePos, m_snapshot, window, start,
                              end, static_cast<unsigned>(m_mode), fromFileStart, toFileEnd, fileSize,
                              m_pictureInterval),
                 "&CExportViewPlayLogic::Task_AnalyseFilePos", "CExportViewUILogic::StartExport");
    // The reply is itself a task on ML_MAIN, so it cannot run before this flag is set, although
    // the post comes first.
    m_exportRequested = true;
}

void CExportViewUILogic::AnalysisIndex(unsigned start, unsigned end, int type, const std::wstring& folder)
{
    std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock();
    if (!dlg) return;
    const int window = dlg->GetCurrentWindow();
    // Unlike StartExport, nothing of the range is stored: the reply brings its own map, type and
    // times.
    m_cutRequested = true;
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(m_playLogic, &CExportViewPlayLogic::Task_AnalyseIndex, dlg->TakePlaySnapshot(), window,
                              start, end, type, folder),
                 "&CExportViewPlayLogic::Task_AnalyseIndex", "CExportViewUILogic::AnalysisIndex");
}

void CExportViewUILogic::AnalysisAllIndex(unsigned start, unsigned end, int type, const std::wstring& folder)
{
    std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock();
    if (!dlg) return;
    m_cutRequested = true;
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(m_playLogic, &CExportViewPlayLogic::Task_AnalyseAllIndex, dlg->TakePlaySnapshot(),
                              start, end, type, folder),
                 "&CExportViewPlayLogic::Task_AnalyseAllIndex", "CExportViewUILogic::AnalysisAllIndex");
}

void CExportViewUILogic::StopExport()
{
    // A cut and an engine export have separate flags and are stopped independently; with only a
    // cut requested the method returns after this block.
    if (m_cutRequested) {
        // A cut still being analysed is dropped when its answer comes; one
        // that runs is stopped where it runs.
        m_cutRequested = false;
        if (std::shared_ptr<IExportCutDownloader> downloader = m_cutDownloader.lock()) downloader->StopCut();
    }
    if (!m_exportRequested) return;
    m_exportRequested = false;
    // A range still being found is not waited for.
    if (std::shared_ptr<CExportViewPlayLogic> logic = m_playLogic.lock()) logic->StopRangeWalk(false);
    // A run that waited for the engine never starts; the running one is the
    // user's no more: its report only ends it here (cut mode has ended).
    m_deferred.reset();
    // Marks the run as stopped but leaves it counted, because its report is still to come and must
    // be taken off by RunEnded.
    if (m_runsPending > 0) m_liveRun = false;
    // What the stopped export has written goes before the dialog says so;
    // the engine then ends the run on its loop.
    if (std::shared_ptr<CExportViewExportLogic> logic = m_exportLogic.lock()) logic->GetExportObject()->DiscardNow();
    SF_POST_TASK(ML_EXPORT, MakeWeakTask(m_exportLogic, &CExportViewExportLogic::Task_StopExport),
                 "&CExportViewExportLogic::Task_StopExport", "CExportViewUILogic::StopExport");
    if (std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock()) dlg->OnStopExport();
}

void CExportViewUILogic::StartCutExport()
{
    if (std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock()) dlg->StartCutExport();
}

// Used where an analysis ends without a run: it failed, the user stopped it, or a path did not
// fit.
void CExportViewUILogic::PostClear()
{
    SF_POST_TASK(ML_EXPORT, MakeWeakTask(m_exportLogic, &CExportViewExportLogic::Task_Clear),
                 "&CExportViewExportLogic::Task_Clear", "CExportViewUILogic");
}

void CExportViewUILogic::Task_OnAnalyseFileSuccess(void* /*handle*/, int window, int64_t startPosition,
                                                   int64_t endPosition,
                                                   std::shared_ptr<std::list<PictureSkip>> keyFrameOffsets,
                                                   std::shared_ptr<ExportSecret> password,
                                                   std::vector<std::pair<int64_t, int64_t>> moreRanges,
                                                   int64_t firstPictureMs, std::vector<int64_t> moreRangesMs)
{
    std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock();
    if (!dlg) return;
    dlg->SetCutState(3);
    std::wstring source;
    if (m_snapshot) {
        const auto it = m_snapshot->windowRecords.find(window);
        if (it != m_snapshot->windowRecords.end()) source = it->second.path;
    }
    std::wstring name;
    const bool pictures = m_mode == kExportJpeg || m_mode == kExportBmp;
    // Any other mode, such as the kept MP4 type, leaves the name empty and the dialog's path
    // unchanged; the job still goes on and fails in the engine.
    if (m_mode == kExportAvi || m_mode == kExportRaw) {
        name = MakeExportFileName(m_exportFolder, m_startTime, m_endTime, m_tick ? m_tick() : SteadyTick(), m_mode);
        dlg->SetExportFilePath(name);
    } else if (pictures) {
        dlg->SetExportFilePath(m_exportFolder + L"/");  // "Open Path" shows the pictures' folder
    }
    // Free space that cannot be read gives no warning.
    uint64_t freeBytes = 0;
    // Only a warning, the export continues. Exactly 10 MiB free (10485760 bytes) does not trigger
    // it.
    if (SF_SOFT_BASE::CSFFile::GetDiskFreeSpace(Local(m_exportFolder).c_str(), &freeBytes) == 1 &&
        freeBytes < kLowSpace)
        NotifyMsg(Translate(L"There is a few disk space, pertinent operation may be failed!"), true);
    // StopExport ran earlier but had no run to wait for, so the dialog's stop and the end of cut
    // mode are reported from here.
    if (!m_exportRequested) {  // stopped while the analysis ran
        PostClear();
        EndAsStop();
        return;
    }
    auto job = std::make_shared<ExportTarget>();
    job->mode = m_mode;
    const bool fits = ExportTarget::SetPath(job->sourcePath, Local(source)) &&
                      ExportTarget::SetPath(job->targetPath, Local(pictures ? m_exportFolder : name));
    job->startOffset = startPosition;
    job->endOffset = endPosition;
    job->moreRanges = std::move(moreRanges);
    job->firstPictureMs = firstPictureMs;
    job->moreRangesMs = std::move(moreRangesMs);
    job->pictureInterval = m_pictureInterval;
    job->startTime = m_startTime;
    job->endTime = m_endTime;
    // A null list means no key frames were picked, and the job's own list stays empty.
    if (keyFrameOffsets) job->keyFrameOffsets.assign(keyFrameOffsets->begin(), keyFrameOffsets->end());
    job->oneAviFile = g_config.OneAviFile ? 1 : 0;
    if (!fits) {  // a path that does not fit would name another file
        PostClear();
        // Stop first, then failure: the same order in which the engine reports a failed run.
        EndAsStop();
        EndAsFailed();
        return;
    }
    // A run the user stopped may still be ending on the export loop: this one
    // starts after its report (its queue is emptied when it ends).
    if (m_runsPending > 0) {
        // One run at most waits here: a later one replaces it, and StopExport drops it.
        m_deferred = std::make_unique<DeferredRun>(DeferredRun{job, password});
        return;
    }
    PostRun(job, password);
}

void CExportViewUILogic::PostRun(const std::shared_ptr<ExportTarget>& job, const std::shared_ptr<ExportSecret>& password)
{
    // Counted when posted, not when the engine starts, so a report finds its run already counted.
    // Since a new job is deferred while one is pending, the count stays at 0 or 1.
    ++m_runsPending;
    m_liveRun = true;
    // Both tasks go to the same loop in this order, so the job is queued before the start that
    // works on it.
    SF_POST_TASK(ML_EXPORT, MakeWeakTask(m_exportLogic, &CExportViewExportLogic::Task_AddFile, job),
                 "&CExportViewExportLogic::Task_AddFile", "CExportViewUILogic::PostRun");
    std::weak_ptr<CExportViewExportLogic> exportLogic = m_exportLogic;
    // A plain task instead of a bound one, so that the password is taken out of its holder only on
    // ML_EXPORT, at the moment of the start, and not at all if the export logic is gone. A null
    // holder gives an empty password.
    SF_POST_TASK(ML_EXPORT, MakePlainTask([exportLogic, password] {
                     const std::shared_ptr<CExportViewExportLogic> logic = exportLogic.lock();
                     if (logic) logic->Task_StartExport(password ? password->Take() : std::wstring());
                 }),
                 "&CExportViewExportLogic::Task_StartExport", "CExportViewUILogic::PostRun");
}

// Example: run A is pending (1, live) and the user stops it (1, not live); export B is then
// deferred. A's report brings the count to 0 and returns false, and B is posted (1, live). B's own
// report returns true.
bool CExportViewUILogic::RunEnded()
{
    // Runs end in the order they started: this report is of the oldest.
    if (m_runsPending > 0) --m_runsPending;
    // Must be worked out before the deferred run is posted, since PostRun raises the count and
    // sets m_liveRun again.
    const bool live = m_runsPending == 0 && m_liveRun;
    if (m_runsPending == 0) m_liveRun = true;
    // Kept for OnExportFailed, which comes after this report, when m_liveRun may already describe
    // the next run.
    m_lastRunLive = live;
    if (m_runsPending == 0 && m_deferred) {
        const std::unique_ptr<DeferredRun> next = std::move(m_deferred);
        PostRun(next->job, next->password);
    }
    return live;
}

void CExportViewUILogic::Task_OnAnalyseFileFailed(void* /*handle*/, int /*window*/, int code)
{
    std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock();
    if (!dlg) return;
    // Both routes fail through here, so the cut's flag is cleared here and the export's in
    // EndAsStop.
    m_cutRequested = false;
    dlg->SetCutState(5);
    PostClear();
    // The numbers are the kFail codes of CExportViewPlayLogic. A code outside them shows no
    // message, but the dialog is still told of the end.
    switch (code) {
    case 1: NotifyMsg(Translate(L"File is too small, export failed!"), true); break;
    case 2: NotifyMsg(Translate(L"File analysis is not complete, cannot export file, please wait!"), true); break;
    case 3: NotifyMsg(Translate(L"No File, export failed!"), true); break;
    case 4: ShowMsgBox(TranslateString(L"File does not exist.").c_str(), TranslateString(L"Prompt").c_str(), 0); break;
    case 5:
        ShowMsgBox(TranslateString(L"This format is not supported by the cut!").c_str(),
                   TranslateString(L"Prompt").c_str(), 0);
        break;
    case 6:
        NotifyMsg(Translate(L"No recording in the time range, export failed!"), true);
        break;
    default: break;
    }
    EndAsStop();
}

void CExportViewUILogic::Task_OnAnalyseIndexSuccess(ExportPathMap paths, int type, unsigned start, unsigned end)
{
    std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock();
    if (!dlg || !m_cutRequested) return;  // the entries and their passwords go with the task
    // The dialog holds the map before the cut is started, so it is there when the first result
    // arrives.
    dlg->SetmapExportPath(paths);
    std::shared_ptr<IExportCutDownloader> downloader = m_cutDownloader.lock();
    if (!downloader) {  // nothing writes the cut: it fails, never hangs
        m_cutRequested = false;
        dlg->OnExportFailed();
        return;
    }
    // m_cutRequested stays set after the hand-over; this is how StopExport knows to stop a cut
    // that is already running.
    downloader->DoPlayedRecordCut(paths, type, start, end);
}

// Nothing to do: the run was counted and marked live when it was posted.
void CExportViewUILogic::OnExportStart() {}

void CExportViewUILogic::OnExportEnd()
{
    // Called before the dialog is looked up, so the run is taken off the count and a deferred one
    // starts even when the dialog is gone.
    if (!RunEnded()) return;  // a run the user stopped, or an earlier one
    std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock();
    if (!dlg) return;
    m_exportRequested = false;
    dlg->OnExportEnd();
}

void CExportViewUILogic::OnExportProgress(int percent)
{
    if (std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock()) dlg->OnExportProgress(percent);
}

void CExportViewUILogic::OnExportStop()
{
    if (RunEnded()) EndAsStop();
}

void CExportViewUILogic::EndAsStop()
{
    std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock();
    if (!dlg) return;
    // Cleared before the dialog is called, so a call back from it finds no export requested.
    m_exportRequested = false;
    dlg->OnExportStop();
    dlg->CloseCutMode();
}

void CExportViewUILogic::OnExportFailed(int /*code*/)
{
    // It follows the stop report of its run.
    if (m_lastRunLive) EndAsFailed();
}

void CExportViewUILogic::EndAsFailed()
{
    std::shared_ptr<ICutVideoDlg> dlg = m_cutDlg.lock();
    if (!dlg) return;
    m_exportRequested = false;
    dlg->OnExportFailed();
    NotifyMsg(Translate(L"Create file failed, export failed!"), true);
}
