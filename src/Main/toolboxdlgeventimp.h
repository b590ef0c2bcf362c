// CToolBoxDlgEventImp: the small popup that the ToolBox button shows above
// itself, with six tools in one row: Formatting (260), Map (259), Preview
// (261), Watermark Check (262), Transcode (263) and the recorder disk's
// Screenshots (264), each a 95-pixel column (times the size scale); a seventh
// entry, Download (265), opens the record download dialog and is hidden as
// soon as it is built. It owns the tool
// dialogs of the program, made hidden when it is built: the preview, the
// watermark check, the transcode dialog, the format dialog, the map and the
// record download dialog; other screens reach them through its accessors. It
// passes GPS records on to the map and shows the format dialog for the file
// list. It is the host of the tool dialogs: what they ask of the program
// goes to the play-window screen (IToolBarOwner). It is also the password
// dialog's tool-box owner: a password typed for a tool's request reopens it
// in the preview while the preview shows, else resumes the watermark check;
// a cancel stops the preview, else ends the check.
//
// Who calls what: the tool-box bar creates it (CreateToolBoxDlg), places,
// shows and hides it; the play-window screen hides it (Hide) and passes GPS
// records (AddGpsPoint, force set); the file list's format calls back
// ShowFormatDlg; at close the main window calls ShutdownToolDialogs (the
// preview answers page 2 by a posted task, the watermark check page 4
// directly).
//
// Threading: ML_MAIN only. Ownership: made only by CreateToolBoxDlg and held
// by the tool-box bar; holds the bar weakly and the tool dialogs strongly
// (they hold it back weakly). The windows belong to their Qt parents.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Map/mapdlgeventimp.h"
#include "Preview/ipreviewhost.h"
#include "ToolBox/Transcode/itranscodehost.h"
#include "ToolBox/Watermark/iwatermarkhost.h"
#include "ToolBox/Download/idownloaddlgowner.h"
#include "ToolBox/Download/iformatdlgowner.h"
#include "services/ipasswordtoolboxowner.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfradiobox.h"

class CDownloadDlgEventImp;
class CFormatDlgEventImp;
class CPreviewDlgEventImp;
class CSFStatic;
class CToolBoxBarEventImp;
class CTranscodeDlgEventImp;
class CWaterMarkDlgEventImp;
class IToolBarOwner;

// How the tool box makes the parts of its tool dialogs that tests replace.
struct ToolDialogFactories {
    // The map page's view; null: the web view.
    CMapDlgEventImp::ViewFactory mapView;
};

class CToolBoxDlgEventImp : public ISFDialogEvent,
                            public ISFRadioBoxEvent,
                            public ISFButtonEvent,
                            public IPreviewHost,
                            public IFormatDlgOwner,
                            public IDownloadDlgOwner,
                            public IWatermarkHost,
                            public ITranscodeHost,
                            public IPasswordToolBoxOwner,
                            public std::enable_shared_from_this<CToolBoxDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    static constexpr UINT kIdMap = 259;
    static constexpr UINT kIdFormatting = 260;
    static constexpr UINT kIdPreview = 261;
    static constexpr UINT kIdWatermark = 262;
    static constexpr UINT kIdTranscode = 263;
    static constexpr UINT kIdScreenshots = 264;
    static constexpr UINT kIdDownload = 265;

    ~CToolBoxDlgEventImp() override;
    CToolBoxDlgEventImp(const CToolBoxDlgEventImp&) = delete;
    CToolBoxDlgEventImp& operator=(const CToolBoxDlgEventImp&) = delete;

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void Dlg_Destroy() override {}
    void OnDlgKeyDown(UINT modifiers, UINT key) override;

    void OnMap();
    void OnFormatting();
    // Shows the preview over the main window (refused on a recorder disk).
    void OnPreview();
    // Shows the watermark check over the main window (refused on a recorder disk).
    void OnWatermark();
    // Runs the transcode window over the main window, modally.
    void OnTranscode();
    // The recorder disk's pictures: the file list's screenshot dialog.
    void OnScreenshots();
    // Runs the record download dialog over the main window, modally, on its
    // search face.
    void OnDownload();
    void Hide();
    // Shows the format dialog for disk disks over the main window, modally,
    // proposing disk selected (-1: the first) with the disks' folders;
    // returns the modal result unchanged (-1 included).
    int ShowFormatDlg(int disk, int selected = -1, const std::vector<std::wstring>& folders = {});
    // Drops a record with a zero coordinate; passes the others to the map.
    void AddGpsPoint(VideoGPS record, bool force);
    // The preview's and the watermark check's close (pages 2 and 4).
    void ShutdownToolDialogs();

    std::shared_ptr<CPreviewDlgEventImp> GetPreviewDlg() const { return m_preview; }
    std::shared_ptr<CWaterMarkDlgEventImp> GetWaterMarkDlg() const { return m_waterMark; }
    std::shared_ptr<CTranscodeDlgEventImp> GetTranscodeDlg() const { return m_transcode; }
    std::shared_ptr<CFormatDlgEventImp> GetFormatDlg() const { return m_format; }
    std::shared_ptr<CMapDlgEventImp> GetMapDlg() const { return m_map; }
    std::shared_ptr<CDownloadDlgEventImp> GetDownloadDlg() const { return m_download; }
    CSFDialog* GetDialog() const { return m_dlg; }
    std::shared_ptr<CToolBoxBarEventImp> GetOwner() const { return m_owner.lock(); }
    CSFButton* GetFormattingButton() const { return m_formatting; }
    CSFButton* GetMapButton() const { return m_mapButton; }
    CSFStatic* GetFormattingLabel() const { return m_formattingLabel; }
    CSFStatic* GetMapLabel() const { return m_mapLabel; }
    CSFButton* GetPreviewButton() const { return m_previewButton; }
    CSFStatic* GetPreviewLabel() const { return m_previewLabel; }
    CSFButton* GetWatermarkButton() const { return m_watermarkButton; }
    CSFButton* GetTranscodeButton() const { return m_transcodeButton; }
    CSFButton* GetScreenshotsButton() const { return m_screenshotsButton; }
    CSFButton* GetDownloadButton() const { return m_downloadButton; }

    // ---- IPreviewHost ----
    std::shared_ptr<CPlayCredentialStore> GetCredentials() override;
    void AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                     int encryptType) override;
    void OnCloseSuccess(int page) override;
    bool IsRecorderDiskMode() override;
    void ShowMessage(const std::wstring& text, const std::wstring& title) override;
    // ---- IFormatDlgOwner ----
    int GetExternDiskType(int disk) override;
    int FormatDisk(int disk) override;
    // ---- IDownloadDlgOwner ----
    void DownloadRecords(const std::vector<tagListRecordInfo>& records) override;
    // ---- IWatermarkHost (OnCloseSuccess above) ----
    std::shared_ptr<CPlayCredentialStore> GetCredentialStore() override { return GetCredentials(); }
    void AskPassword(const QueryFileInfoPtr& request, bool firstAttempt) override;
    bool IsMainFrameAlive() override;
    // ---- ITranscodeHost ----
    void OnTranscodeListChanged(std::vector<std::wstring> sources, std::vector<std::wstring> targets,
                                int code) override;
    void StopTranscode() override;
    // ---- IPasswordToolBoxOwner ----
    bool IsPreviewVisible() const override;
    void LoadPreviewFile(QueryFileInfoPtr request, int skipProbe, int passwordTyped, int encryptType) override;
    void StopPreview() override;
    void SetCheckState(bool checking) override;
    void StartTaskEx(QueryFileInfoPtr request, int withPassword) override;
    void ClearPendingFiles() override;
    void* GetAskingToolWindow() const override;

    // x, y that centre a w x h window over the main window's rectangle.
    static POINT CentreOver(const RECT& main, int w, int h);

private:
    friend std::shared_ptr<CToolBoxDlgEventImp> CreateToolBoxDlg(const std::shared_ptr<CToolBoxBarEventImp>&,
                                                                 const ToolDialogFactories*);
    explicit CToolBoxDlgEventImp(std::weak_ptr<CToolBoxBarEventImp> owner);
    bool InitWindow(void* parentWnd);
    void CreateToolDialogs();
    std::shared_ptr<IToolBarOwner> GetScreen() const;
    // Moves the dialog so that it is centred over the main window, and makes
    // it stand over the main window under a window manager (its Qt parent,
    // this popup, is hidden most of the time).
    // The preview and the watermark check read local files: refused while a
    // recorder disk is listed, else shown over the main window on their page.
    void ShowLocalFileTool(CSFDialog* dialog, const std::function<void()>& goToPage);
    void CentreOverMainWindow(CSFDialog* dialog);

    std::weak_ptr<CToolBoxBarEventImp> m_owner;
    ToolDialogFactories m_factories;
    std::shared_ptr<CPreviewDlgEventImp> m_preview;
    std::shared_ptr<CWaterMarkDlgEventImp> m_waterMark;
    std::shared_ptr<CTranscodeDlgEventImp> m_transcode;
    std::shared_ptr<CFormatDlgEventImp> m_format;
    std::shared_ptr<CMapDlgEventImp> m_map;
    std::shared_ptr<CDownloadDlgEventImp> m_download;
    CSFDialog* m_dlg = nullptr;
    CSFButton* m_formatting = nullptr;
    CSFStatic* m_formattingLabel = nullptr;
    CSFButton* m_mapButton = nullptr;
    CSFStatic* m_mapLabel = nullptr;
    CSFButton* m_previewButton = nullptr;
    CSFStatic* m_previewLabel = nullptr;
    CSFButton* m_watermarkButton = nullptr;
    CSFStatic* m_watermarkLabel = nullptr;
    CSFButton* m_transcodeButton = nullptr;
    CSFStatic* m_transcodeLabel = nullptr;
    CSFButton* m_screenshotsButton = nullptr;
    CSFStatic* m_screenshotsLabel = nullptr;
    CSFButton* m_downloadButton = nullptr;
    CSFStatic* m_downloadLabel = nullptr;
};

std::shared_ptr<CToolBoxDlgEventImp> CreateToolBoxDlg(const std::shared_ptr<CToolBoxBarEventImp>& owner,
                                                      const ToolDialogFactories* factories = nullptr);
