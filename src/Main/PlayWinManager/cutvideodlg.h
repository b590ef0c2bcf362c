// CCutVideoDlgEventImp: the "Video Cut" dialog. Cut mode pauses the focused
// window, shows its whole range in two date-time controls, and lets the user
// narrow it, choose the export type (DAV, AVI, MP4, JPEG or BMP pictures) and,
// in synchronised group play, one channel or all. OK asks for a folder, checks
// it and hands the job to the export side. The dialog makes and wires the
// export side: the export UI logic (CExportViewUILogic) on ML_MAIN, its play
// logic on ML_PLAY and the export engine's owner on ML_EXPORT. OK takes one of
// two routes:
//  - a local recording of the current window into DAV, AVI, JPEG or BMP goes
//    through the export engine (StartCutExport): the byte range between the
//    key frames around the marked times is copied (DAV), converted (AVI: one
//    file, or split into "name(1).avi", ... when the setting OneAviFile is
//    off) or decoded into a picture a second named after its time, while the
//    dialog shows the percent;
//  - recorder-disk records, every channel at once and MP4 go through the cut
//    download: the play logic names the target files from one snapshot of
//    the play side (TakePlaySnapshot, taken here on ML_MAIN); the UI logic
//    hands the named cut to SetmapExportPath, which hides the dialog, and to
//    the cut download (IExportCutDownloader: the file list's cut job, whose
//    progress dialog follows it; with none the cut fails), which writes the
//    files and reports back; at the end the dialog shows again with
//    "Complete" (or "Failed"). Pictures of those are refused.
// Cancel and unchecking Video Cut stop either route; the files of a stopped
// cut are removed.
//
// Cut states: 0 closed, 1 open (progress reset), 2 working (inputs
// disabled), 3 cutting (the percent shows), 4 complete, 5 failed.
//
// Threading: ML_MAIN only. Everything the export side reports arrives as a
// task on ML_MAIN that holds the dialog weakly, so a report after the dialog
// is gone changes nothing. The dialog window is deleted with this object; the
// host and the play UI logic are held weakly.
#pragma once

#include "PlayWinManager/iplaywintimelinehost.h"
#include "ToolBox/Export/icutvideodlg.h"
#include "icutmodedlg.h"

#include "ui/sfbutton.h"
#include "ui/sfcombobox.h"
#include "ui/sfdatetimectrl.h"
#include "ui/sfdialog.h"
#include "ui/sfradiobox.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CSFStatic;
class CSFPictureCtrl;
class CPlayManagerUILogic;
class CExportViewUILogic;
class CExportViewPlayLogic;
class CExportViewExportLogic;
class IExportCutDownloader;
class QTimer;
class CutVideoKeyFrames;

class CCutVideoDlgEventImp : public ISFDialogEvent,
                             public ISFRadioBoxEvent,
                             public ISFDateTimeCtrlEvent,
                             public ISFButtonEvent,
                             public ISFComboBoxEvent,
                             public ICutVideoDlg,
                             public ICutModeDlg,
                             public std::enable_shared_from_this<CCutVideoDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kMaxFolderLength = 200;
    // The export types of the type list.
    static constexpr int kTypeDav = 0, kTypeAvi = 1, kTypeMp4 = 2, kTypeJpeg = 3, kTypeBmp = 4;

    // Asks the user for a folder: 1 chosen (written to folder), 0 cancelled,
    // -1 the dialog could not be shown.
    using FolderChooser = std::function<int(std::wstring& folder)>;
    // The recorder-disk records of the file list (with their type names).
    using DiskRecordSource = std::function<std::vector<ExportDiskRecord>()>;
    using PlaySnapshotSource = std::function<std::shared_ptr<const ExportPlaySnapshot>()>;

    // Makes the dialog (hidden) and its export side.
    static std::shared_ptr<CCutVideoDlgEventImp> Create(std::weak_ptr<IPlayWinTimeLineHost> owner, void* parent);
    explicit CCutVideoDlgEventImp(std::weak_ptr<IPlayWinTimeLineHost> owner);
    ~CCutVideoDlgEventImp() override;
    CCutVideoDlgEventImp(const CCutVideoDlgEventImp&) = delete;
    CCutVideoDlgEventImp& operator=(const CCutVideoDlgEventImp&) = delete;

    int InitDlg(void* parent);
    CSFDialog* GetDlg() const override { return m_dialog; }
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // ---- what the play-window screen gives before the first cut ----
    // The play UI logic whose windows are cut (window records, handle map,
    // stored passwords, the play manager's key frames).
    void SetPlayUILogic(const std::shared_ptr<CPlayManagerUILogic>& logic);
    // The file list's recorder-disk records (read only in recorder-disk mode).
    void SetDiskRecordSource(DiskRecordSource source) { m_diskRecords = std::move(source); }
    // Where named cuts go (the file list's cut job); without one a cut fails.
    void SetCutDownloader(std::shared_ptr<IExportCutDownloader> downloader);
    // Replaces the snapshot of the play UI logic (tests of the dialog alone).
    void SetPlaySnapshotSource(PlaySnapshotSource source) { m_snapshotSource = std::move(source); }

    std::shared_ptr<CExportViewUILogic> GetExportUILogic() const { return m_exportUILogic; }
    // Seconds between two pictures of a JPEG or BMP export: 1 unless set
    // (no control of the dialog sets it; tests do).
    void SetPictureInterval(int seconds) { m_pictureInterval = seconds > 0 ? seconds : 1; }

    // ISFDialogEvent
    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;

    void ResetUIText();
    // The range of the cut window (fractions 0 and 1: the whole range).
    void SetCutRange(int press, int marker, int start, int end, float startFraction, float endFraction) override;
    void SetCutState(int state) override;
    int GetCutState() const { return m_cutState; }
    void PausePlayback(bool pause) override;
    void EnableChannelSelect(bool enable) override;
    void OnBtnCutVideo();
    void CutVideo(bool start);
    void DoPlayedRecordCut(int start, int end);
    void CloseCutMode() override;
    void StopAndCloseCutMode();
    void OnBtnOpenPath();
    void OnPlayWindowChanged(int window, int previous);
    void OnPlayWindowClosed(int window);
    void CloseDlg(bool show);

    // ---- ICutVideoDlg (the export side) ----
    int GetCurrentWindow() override { return m_cutWindow; }
    std::shared_ptr<const ExportPlaySnapshot> TakePlaySnapshot() override;
    void SetExportFilePath(const std::wstring& path) override { m_exportFilePath = path; }
    // The export side named the cut job: stored, the dialog hides.
    void SetmapExportPath(const ExportPathMap& paths) override;
    // An export of the cut window's range through the export engine.
    void StartCutExport() override;
    void OnExportEnd() override;
    void OnExportStop() override;
    void OnExportProgress(int percent) override;
    void OnExportFailed() override;
    void OnStopExport() override {}

    // Controls and state, for the screen's openers and for tests.
    CSFDateTimeCtrl* GetStartTimeCtrl() const { return m_startTimeCtrl; }
    CSFDateTimeCtrl* GetEndTimeCtrl() const { return m_endTimeCtrl; }
    CSFComboBox* GetExportTypeCombo() const { return m_exportTypeCombo; }
    CSFComboBox* GetChannelCombo() const { return m_channelCombo; }
    const ExportPathMap& GetExportPaths() const { return m_exportPaths; }
    const std::wstring& GetExportFilePath() const { return m_exportFilePath; }
    std::wstring GetProgressText() const;
    const std::wstring& GetExportFolder() const { return m_exportFolder; }
    int IsPausedByCut() const { return m_pausedByCut; }
    int GetCutWindow() const { return m_cutWindow; }
    void SetCutWindow(int window) { m_cutWindow = window; }

private:
    void CloseCutModeSteps();
    // OK's route for the current choices: the export engine, or the cut download.
    bool UsesExportEngine() const;
    void SetChannelItems();
    // The folder dialog and its checks: false when the user cancelled or a check failed.
    bool ChooseExportFolder();
    void ShowProgress(int percent);
    void PlaceProgressLabel();
    void PollEnginePercent();

    std::weak_ptr<IPlayWinTimeLineHost> m_owner;
    std::weak_ptr<CPlayManagerUILogic> m_playUILogic;
    std::shared_ptr<CExportViewUILogic> m_exportUILogic;
    std::shared_ptr<CExportViewPlayLogic> m_exportPlayLogic;
    std::shared_ptr<CExportViewExportLogic> m_exportLogic;
    std::shared_ptr<CutVideoKeyFrames> m_keyFrames;
    std::shared_ptr<IExportCutDownloader> m_cutDownloader;
    DiskRecordSource m_diskRecords;
    int m_pictureInterval = 1;
    PlaySnapshotSource m_snapshotSource;
    ExportPathMap m_exportPaths;
    CSFStatic* m_progressLabel = nullptr;
    QTimer* m_percentTimer = nullptr;  // child of the dialog window
    int m_percent = 0;
    CSFDialog* m_dialog = nullptr;
    QPointer<QWidget> m_dialogWidget;  // m_dialog as a widget: null once Qt deleted it
    CSFStatic* m_startTimeLabel = nullptr;
    CSFStatic* m_endTimeLabel = nullptr;
    CSFStatic* m_exportTypeLabel = nullptr;
    CSFComboBox* m_exportTypeCombo = nullptr;
    CSFStatic* m_exportChannelLabel = nullptr;
    CSFComboBox* m_channelCombo = nullptr;
    CSFStatic* m_failedLabel = nullptr;
    CSFDateTimeCtrl* m_startTimeCtrl = nullptr;
    CSFDateTimeCtrl* m_endTimeCtrl = nullptr;
    CSFButton* m_openPathButton = nullptr;
    CSFButton* m_okButton = nullptr;
    CSFButton* m_cancelButton = nullptr;
    CSFPictureCtrl* m_failedIcon = nullptr;
    int m_cutRangeStart = -1;
    int m_cutRangeEnd = -1;
    int m_cutState = 0;
    int m_cutWindow = 0;
    std::wstring m_exportFilePath;
    int m_pausedByCut = 0;
    int m_pausedWindow = -1;  // the window the cut paused
    int m_exportType = 0;
    int m_cutStart = 0;
    int m_cutEnd = 0;
    std::wstring m_exportFolder;
    FolderChooser m_chooseFolder;
};
