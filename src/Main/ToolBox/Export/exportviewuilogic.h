// CExportViewUILogic: the export's logic on ML_MAIN, between the cut dialog
// (ICutVideoDlg) and the two workers: the export play logic on ML_PLAY and
// the export engine's owner on ML_EXPORT. It starts analyses of the marked
// range with a snapshot of the play side, turns a successful analysis into an
// ExportTarget job with its output name (folder "/" "@<start>_<end>_<tick>"
// and ".dav" or ".avi", the tick from a steady clock; pictures go into the
// folder), hands a named cut to the cut download (IExportCutDownloader, the
// file list's cut job; a cut with none fails), starts and stops the export
// (a stopped export leaves no file), receives the engine's results and tells
// the user about failures. A report of a run the user stopped, arriving after
// a new export began, leaves the new one alone; a new run waits until the
// stopped one has ended.
//
// The cut dialog creates it, the play logic and the export logic, and wires
// them (SetCutDlg, SetPlayLogic, SetExportLogic, the play logic's Init, the
// export logic's SetListener); it holds all of them weakly. A reply or
// callback that arrives after the dialog is gone changes nothing.
//
// Threading: ML_MAIN only. The workers are reached by posted tasks; their
// replies come back as tasks bound through weak references.
#pragma once

#include "PlayManager/iplayobjectlistener.h"
#include "ToolBox/Export/cutexportinfo.h"
#include "ToolBox/Export/exportplaysnapshot.h"
#include "ToolBox/Export/exportsecret.h"
#include "ToolBox/Export/exporttarget.h"
#include "ToolBox/Export/iexportobjectlistener.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

struct ExportTarget;
class ICutVideoDlg;
class IExportCutDownloader;
class CExportViewPlayLogic;
class CExportViewExportLogic;

class CExportViewUILogic : public IPlayObjectListener,
                           public IExportObjectListener,
                           public std::enable_shared_from_this<CExportViewUILogic> {
public:
    static constexpr uint64_t kLowSpace = 0xA00000;  // 10 MiB

    void SetCutDlg(const std::shared_ptr<ICutVideoDlg>& dlg) { m_cutDlg = dlg; }
    void SetPlayLogic(const std::shared_ptr<CExportViewPlayLogic>& logic) { m_playLogic = logic; }
    void SetExportLogic(const std::shared_ptr<CExportViewExportLogic>& logic) { m_exportLogic = logic; }
    void SetCutDownloader(const std::shared_ptr<IExportCutDownloader>& downloader) { m_cutDownloader = downloader; }
    // Milliseconds of a steady clock (tests give their own).
    void SetTickSource(std::function<uint64_t()> tick) { m_tick = std::move(tick); }

    // The cut dialog's export types as StartExport takes them: the
    // selection of its type list + 2.
    static constexpr int kTypeDav = 2, kTypeAvi = 3, kTypeMp4 = 4, kTypeJpeg = 5, kTypeBmp = 6;
    // The engine's mode of a type: DAV a raw copy, AVI a conversion, JPEG and
    // BMP pictures; any other type is kept (MP4 fails in the engine).
    static int EngineMode(int type);

    // An export of the current window's range through the engine (type as
    // above); pictures are taken every pictureInterval seconds.
    void StartExport(int type, const std::wstring& folder, unsigned start, unsigned end, int fromFileStart,
                     int toFileEnd, int64_t fileSize, int pictureInterval = 1);
    // A cut of the current window / of every playing window (type 0 DAV, 1 AVI, 2 MP4).
    void AnalysisIndex(unsigned start, unsigned end, int type, const std::wstring& folder);
    void AnalysisAllIndex(unsigned start, unsigned end, int type, const std::wstring& folder);
    void StopExport();
    void StartCutExport();

    // Replies of the play logic.
    // moreRanges: byte ranges read after [startPosition, endPosition), in
    // order (the range's part of each further recording in the file);
    // firstPictureMs: the timeline time of the first picture they hold (0:
    // not known; ExportTarget::firstPictureMs); moreRangesMs: that of the
    // key frame each of moreRanges begins at (ExportTarget::moreRangesMs).
    void Task_OnAnalyseFileSuccess(void* handle, int window, int64_t startPosition, int64_t endPosition,
                                   std::shared_ptr<std::list<PictureSkip>> keyFrameOffsets,
                                   std::shared_ptr<ExportSecret> password,
                                   std::vector<std::pair<int64_t, int64_t>> moreRanges, int64_t firstPictureMs = 0,
                                   std::vector<int64_t> moreRangesMs = {});
    void Task_OnAnalyseFileFailed(void* handle, int window, int code);
    void Task_OnAnalyseIndexSuccess(ExportPathMap paths, int type, unsigned start, unsigned end);

    // The engine's results.
    void OnExportStart() override;
    void OnExportEnd() override;
    void OnExportProgress(int percent) override;
    void OnExportStop() override;
    void OnExportFailed(int code) override;

    int GetMode() const { return m_mode; }
    bool ExportRequested() const { return m_exportRequested; }
    const std::wstring& GetExportFolder() const { return m_exportFolder; }
    // The engine's output name of a range ("@<start>_<end>_<tick % 10000>" and the extension).
    static std::wstring MakeExportFileName(const std::wstring& folder, unsigned start, unsigned end, uint64_t tick,
                                           int mode);

private:
    void PostClear();
    // Posts a job and the start of its run to the engine.
    void PostRun(const std::shared_ptr<ExportTarget>& job, const std::shared_ptr<ExportSecret>& password);
    // Bookkeeping of an engine report that ends a run: true when the run is
    // the dialog's own (the latest, not stopped by the user).
    bool RunEnded();
    // The ends the dialog is told about.
    void EndAsStop();
    void EndAsFailed();

    struct DeferredRun {
        std::shared_ptr<ExportTarget> job;
        std::shared_ptr<ExportSecret> password;
    };

    std::weak_ptr<ICutVideoDlg> m_cutDlg;
    std::weak_ptr<CExportViewPlayLogic> m_playLogic;
    std::weak_ptr<CExportViewExportLogic> m_exportLogic;
    std::weak_ptr<IExportCutDownloader> m_cutDownloader;
    std::function<uint64_t()> m_tick;
    int m_pictureInterval = 1;
    int m_mode = 0;
    unsigned m_startTime = 0;
    unsigned m_endTime = 0;
    std::wstring m_exportFolder;  // "/" kept
    bool m_exportRequested = false;
    bool m_cutRequested = false;  // a cut (AnalysisIndex, AnalysisAllIndex) until it is handed on or stopped
    // Engine runs started and not yet reported ended; they run one after the
    // other, so a report is of the oldest.
    int m_runsPending = 0;
    bool m_liveRun = true;       // the latest run is the dialog's (the user has not stopped it)
    bool m_lastRunLive = true;   // the last ended run was the dialog's (its failure report is shown)
    std::unique_ptr<DeferredRun> m_deferred;  // waits for the end of a stopped run
    std::shared_ptr<const ExportPlaySnapshot> m_snapshot;  // of the running analysis
};
