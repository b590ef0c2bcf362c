// CExportViewUILogic: the export's logic on ML_MAIN, between the cut dialog
// (ICutVideoDlg) and the two workers: the export play logic on ML_PLAY and
// the export engine's owner on ML_EXPORT. It starts analyses of the marked
// range with a snapshot of the play side, turns a successful analysis into an
// ExportTarget job with its output name (folder "/" "@<start>_<end>_<tick>"
// and ".dav" or ".avi", the tick from a steady clock), hands a named cut to
// the cut download (IExportCutDownloader), starts and stops the export,
// receives the engine's results and tells the user about failures.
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
#include "ToolBox/Export/iexportobjectlistener.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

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
    std::shared_ptr<ICutVideoDlg> GetCutDlg() const { return m_cutDlg.lock(); }
    // Milliseconds of a steady clock (tests give their own).
    void SetTickSource(std::function<uint64_t()> tick) { m_tick = std::move(tick); }

    // An export of the current window's range through the engine. type: the
    // cut dialog's selection + 2 (2 DAV -> raw copy, 3 AVI -> AVI; any other
    // type is kept as the engine's mode: 4 MP4 fails there).
    void StartExport(int type, const std::wstring& folder, unsigned start, unsigned end, int fromFileStart,
                     int toFileEnd, int64_t fileSize, int pictureInterval = 1);
    // A cut of the current window / of every playing window (type 0 DAV, 1 AVI, 2 MP4).
    void AnalysisIndex(unsigned start, unsigned end, int type, const std::wstring& folder);
    void AnalysisAllIndex(unsigned start, unsigned end, int type, const std::wstring& folder);
    void StopExport();
    void StartCutExport();

    // Replies of the play logic.
    void Task_OnAnalyseFileSuccess(void* handle, int window, int64_t startPosition, int64_t endPosition,
                                   std::shared_ptr<std::list<int64_t>> keyFrameOffsets,
                                   std::shared_ptr<ExportSecret> password);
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
    // The output of a stopped export: the file and the AVI parts the engine
    // split off ("name(1).avi", "name(2).avi", ...).
    static void RemoveExportOutput(const std::wstring& target);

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
    std::wstring m_targetName;    // the engine's output of the running export ("" for pictures)
    bool m_removeOnStop = false;  // the user stopped the export: its output goes when the engine stops
    std::shared_ptr<const ExportPlaySnapshot> m_snapshot;  // of the running analysis
};
