// CCutVideoDlgEventImp: the "Video Cut" dialog. Cut mode pauses the focused
// window, shows its whole range in two date-time controls, and lets the user
// narrow it, choose the export type (DAV, AVI, MP4) and, in synchronised group
// play, one channel or all. OK asks for a folder, checks it and hands the job
// to the export side, which names the target files and answers through
// SetmapExportPath; the dialog then hides and the file list writes the cuts.
//
// Cut states: 0 closed, 1 open, 5 failed.
//
// Threading: ML_MAIN only, except SetmapExportPath, which the export side
// calls on ML_PLAY: it only posts one task to ML_MAIN (holding the dialog
// weakly) that does all the work there. The dialog window is deleted with
// this object; the host and export side are held weakly.
#pragma once

#include "PlayWinManager/icutvideoexport.h"
#include "PlayWinManager/iplaywintimelinehost.h"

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

class CCutVideoDlgEventImp : public ISFDialogEvent,
                             public ISFRadioBoxEvent,
                             public ISFDateTimeCtrlEvent,
                             public ISFButtonEvent,
                             public ISFComboBoxEvent,
                             public std::enable_shared_from_this<CCutVideoDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr int kMaxFolderLength = 200;

    // Asks the user for a folder: 1 chosen (written to folder), 0 cancelled,
    // -1 the dialog could not be shown.
    using FolderChooser = std::function<int(std::wstring& folder)>;

    static std::shared_ptr<CCutVideoDlgEventImp> Create(std::weak_ptr<IPlayWinTimeLineHost> owner,
                                                        std::weak_ptr<ICutVideoExport> exportSide, void* parent);
    CCutVideoDlgEventImp(std::weak_ptr<IPlayWinTimeLineHost> owner, std::weak_ptr<ICutVideoExport> exportSide);
    ~CCutVideoDlgEventImp() override;
    CCutVideoDlgEventImp(const CCutVideoDlgEventImp&) = delete;
    CCutVideoDlgEventImp& operator=(const CCutVideoDlgEventImp&) = delete;

    int InitDlg(void* parent);
    CSFDialog* GetDlg() const { return m_dialog; }
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // ISFDialogEvent
    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;

    void ResetUIText();
    // The range of the cut window (fractions 0 and 1: the whole range).
    void SetCutRange(int press, int marker, int start, int end, float startFraction, float endFraction);
    void SetCutState(int state);
    int GetCutState() const { return m_cutState; }
    void PausePlayback(bool pause);
    void EnableChannelSelect(bool enable);
    void OnBtnCutVideo();
    void CutVideo(bool start);
    void DoPlayedRecordCut(int start, int end);
    void CloseCutMode();
    void StopAndCloseCutMode();
    void OnBtnOpenPath();
    void OnPlayWindowChanged(int window, int previous);
    void OnPlayWindowClosed(int window);
    // The export side named the cut job (ML_PLAY).
    void SetmapExportPath(CutExportPathMap paths);
    void CloseDlg(bool show);
    void OnStopExport() {}

    // Controls and state, for the screen's openers and for tests.
    CSFDateTimeCtrl* GetStartTimeCtrl() const { return m_startTimeCtrl; }
    CSFDateTimeCtrl* GetEndTimeCtrl() const { return m_endTimeCtrl; }
    CSFComboBox* GetExportTypeCombo() const { return m_exportTypeCombo; }
    CSFComboBox* GetChannelCombo() const { return m_channelCombo; }
    const CutExportPathMap& GetExportPaths() const { return m_exportPaths; }
    const std::wstring& GetExportFolder() const { return m_exportFolder; }
    int IsPausedByCut() const { return m_pausedByCut; }
    int GetCutWindow() const { return m_cutWindow; }
    void SetCutWindow(int window) { m_cutWindow = window; }

private:
    void Task_OnExportNamed(CutExportPathMap paths);
    void CloseCutModeSteps();
    void SetChannelItems();

    std::weak_ptr<IPlayWinTimeLineHost> m_owner;
    std::weak_ptr<ICutVideoExport> m_export;
    CutExportPathMap m_exportPaths;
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
    int m_exportType = 0;
    int m_cutStart = 0;
    int m_cutEnd = 0;
    std::wstring m_exportFolder;
    FolderChooser m_chooseFolder;
};
