/*
 * Runs the tool-box popup and owns the tool dialogs opened from it. Creation has two stages:
 * InitWindow makes the popup with its buttons, then CreateToolDialogs makes the dialogs as
 * children of that window, with this object as their host. A click travels through the message map
 * to a handler, which counts the use, hides the popup and then opens its tool or asks the
 * play-window screen to do so. Calls back from the dialogs are forwarded to the screen, which is
 * looked up afresh through weak pointers each time, so that a vanished owner yields a default
 * answer.
 */
#include "toolboxdlgeventimp.h"

#include <QWidget>

#include "Preview/previewdlgeventimp.h"
#include "Preview/previewsimpleplayereventimp.h"
#include "Preview/previewsimpleplayeruilogic.h"
#include "ToolBox/Download/downloaddlgeventimp.h"
#include "ToolBox/Download/formatdlgeventimp.h"
#include "ToolBox/Transcode/transcodedlgeventimp.h"
#include "ToolBox/Watermark/watermarkdlgeventimp.h"
#include "ToolBox/Watermark/watermarkuilogic.h"
#include "itoolbarowner.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "toolbarskin.h"
#include "toolbarusage.h"
#include "toolboxbareventimp.h"
#include "ui/sffactory.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"

namespace {

// The tools stand side by side, each in a column of this width (times S).
constexpr int kToolColumn = 95;
// Counts the visible tools only. It sets the popup's width and the number of columns in OnDlgSize,
// so a new visible tool needs this number and both arrays there changed together.
constexpr int kToolCount = 6;

}  // namespace

SF_BEGIN_MSGMAP(CToolBoxDlgEventImp)
SF_ON_COMMAND(CToolBoxDlgEventImp::kIdMap, OnMap)
SF_ON_COMMAND(CToolBoxDlgEventImp::kIdFormatting, OnFormatting)
SF_ON_COMMAND(CToolBoxDlgEventImp::kIdPreview, OnPreview)
SF_ON_COMMAND(CToolBoxDlgEventImp::kIdWatermark, OnWatermark)
SF_ON_COMMAND(CToolBoxDlgEventImp::kIdTranscode, OnTranscode)
SF_ON_COMMAND(CToolBoxDlgEventImp::kIdScreenshots, OnScreenshots)
SF_ON_COMMAND(CToolBoxDlgEventImp::kIdDownload, OnDownload)
SF_END_MSGMAP()

std::shared_ptr<CToolBoxDlgEventImp> CreateToolBoxDlg(const std::shared_ptr<CToolBoxBarEventImp>& owner,
                                                      const ToolDialogFactories* factories)
{
    if (!owner)
        return nullptr;
    std::shared_ptr<CToolBoxDlgEventImp> popup(new CToolBoxDlgEventImp(owner));
    // Copied, so the caller's structure may go away after this call. Without one, m_factories
    // keeps its default members.
    if (factories)
        popup->m_factories = *factories;
    if (!popup->InitWindow(owner->GetUIWnd()))
        return nullptr;
    // The tool dialogs take a strong pointer to the popup, which only exists
    // once the factory has made it.
    popup->CreateToolDialogs();
    return popup;
}

CToolBoxDlgEventImp::CToolBoxDlgEventImp(std::weak_ptr<CToolBoxBarEventImp> owner) : m_owner(std::move(owner)) {}

CToolBoxDlgEventImp::~CToolBoxDlgEventImp()
{
    // The tool dialogs' windows are children of the popup's: they go first.
    m_preview.reset();
    m_waterMark.reset();
    m_transcode.reset();
    m_format.reset();
    m_map.reset();
    m_download.reset();
    if (m_dlg && GetUIWnd())
        SFDestroyDialog(m_dlg);
}

// Makes the hidden popup window. The caller must already hold the object in a shared_ptr for the
// stage that follows, but this stage does not need it.
bool CToolBoxDlgEventImp::InitWindow(void* parentWnd)
{
    const int s = GetUiSizeScale();
    DialogStyle style;
    FillPopupDialogStyle(style, PopupSkin::ToolBox, s);
    m_dlg = SFCreateDialog(this, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (!m_dlg)
        return false;
    m_dlg->SetSkin(&style);
    m_dlg->SetTitleToTopDistance(ScaledSize(5, s));
    m_dlg->Create(L"", parentWnd);
    m_dlg->SetWindowTextW(Translate(L"ToolBox"));
    m_dlg->ModifyDlgStyleEx(0, 8, 0);
    // 95 * 6 = 570 by 98 pixels at scale 1, and 1140 by 196 at scale 2.
    m_dlg->MoveWindow(0, 0, ScaledSize(kToolColumn * kToolCount, s), ScaledSize(98, s));
    m_dlg->SetDrawBackGround(1);
    m_dlg->SetSizeRoundCorner(L"4,4");
    m_dlg->ShowWindow(0);
    // The buttons are made in Dlg_OnInitDialog, so a missing first button means that the dialog
    // was not initialised. CreateToolBoxDlg then gives up and returns null.
    return m_formatting != nullptr;
}

int CToolBoxDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // A repeated init must not make a second set of controls over the first.
    if (!create || m_formatting)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    // Makes one button with its label and stores both through the references, which are members of
    // this class. The rectangles given here are only starting values: OnDlgSize places the six
    // visible pairs.
    auto makeTool = [&](UINT id, const wchar_t* stem, const wchar_t* label, CSFButton*& button, CSFStatic*& text) {
        button = SFCreateButton(nullptr);
        ImageButtonStyle skin;
        FillButtonImages(skin, stem);
        button->SetSkin(&skin);
        button->Create(L"", WS_VISIBLE | 0x00010000u, RECT{0, 0, 35, 35}, wnd, id);
        text = SFCreateStatic(nullptr);
        // Labels share the id -1, which has no entry in the message map; only the buttons carry
        // command ids.
        text->Create(TranslateString(label), WS_VISIBLE | 0x00010000u, RECT{0, 35, 95, 55}, wnd,
                     static_cast<UINT>(-1));
        text->SetTextAlignFlag(5);
        text->SetTextColor(0xFFFFFF);
        text->SetTextSize(ScaledSize(12, s));
    };
    makeTool(kIdFormatting, L"btn_brush", L"Formatting", m_formatting, m_formattingLabel);
    makeTool(kIdMap, L"btn_map", L"Map", m_mapButton, m_mapLabel);
    makeTool(kIdPreview, L"btn_preview", L"Preview", m_previewButton, m_previewLabel);
    makeTool(kIdWatermark, L"btn_watermark", L"Watermark", m_watermarkButton, m_watermarkLabel);
    makeTool(kIdTranscode, L"btn_transcode", L"Transcode", m_transcodeButton, m_transcodeLabel);
    makeTool(kIdScreenshots, L"btn_screenshots", L"Screenshots", m_screenshotsButton, m_screenshotsLabel);
    // The record download entry stays hidden; it takes no column.
    makeTool(kIdDownload, L"download search_button", L"Download", m_downloadButton, m_downloadLabel);
    // Hidden explicitly, since makeTool creates its controls visible. OnDlgSize leaves this pair
    // out as well.
    m_downloadButton->ShowWindow(0);
    m_downloadLabel->ShowWindow(0);
    return 1;
}

void CToolBoxDlgEventImp::CreateToolDialogs()
{
    void* wnd = GetUIWnd();
    // Needs a shared_ptr that already owns the popup, which is why this step is separate from the
    // constructor. The dialogs get weak pointers made from it: the popup owns them, and strong
    // ones would let the two sides keep each other alive.
    std::shared_ptr<CToolBoxDlgEventImp> self = shared_from_this();
    m_preview = CPreviewDlgEventImp::Create(std::weak_ptr<IPreviewHost>(self), wnd);
    std::weak_ptr<CToolBoxDlgEventImp> weak = self;
    m_waterMark = CWaterMarkDlgEventImp::Create(wnd, std::weak_ptr<IWatermarkHost>(self), nullptr);
    m_transcode = CTranscodeDlgEventImp::Create(std::weak_ptr<ITranscodeHost>(self), wnd);
    m_format = CFormatDlgEventImp::Create(std::weak_ptr<IFormatDlgOwner>(self), wnd);
    m_map = CMapDlgEventImp::Create(weak, wnd, m_factories.mapView);
    m_download = CDownloadDlgEventImp::Create(std::weak_ptr<IDownloadDlgOwner>(self), wnd);
}

void CToolBoxDlgEventImp::OnDlgSize(UINT, int& width, int&)
{
    // Formatting is made first and Screenshots last of the six visible tools, so when both exist
    // the buttons between them do too.
    if (!m_formatting || !m_screenshotsButton)
        return;
    const int s = GetUiSizeScale();
    const int band = ScaledSize(27, s);
    const int side = ScaledSize(35, s);
    // Equal columns, each button centred over its label: at S = 1 the buttons
    // stand at x = 30, 125, 220, 315, 410 and 505, the labels are 95 wide.
    const int column = width / kToolCount;
    const int gap = column - side;
    // At scale 1 this is 9 + 27 = 36, so the labels start at 71 and end at 91 of the 98 pixels. At
    // scale 2 the buttons start at 72 and the labels fill 142 to 182 of 196.
    const int y = static_cast<int>(9.0 * s + band);
    const int labelH = ScaledSize(20, s);
    CSFButton* const buttons[kToolCount] = {m_formatting,      m_mapButton,        m_previewButton,
                                            m_watermarkButton, m_transcodeButton, m_screenshotsButton};
    CSFStatic* const labels[kToolCount] = {m_formattingLabel,  m_mapLabel,        m_previewLabel,
                                           m_watermarkLabel,   m_transcodeLabel,  m_screenshotsLabel};
    for (int i = 0; i < kToolCount; ++i) {
        buttons[i]->MoveWindow(gap / 2 + i * (side + gap), y, side, side);
        labels[i]->MoveWindow(i * column, y + side, column, labelH);
    }
}

void CToolBoxDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    // Escape only hides the popup; the window and the tool dialogs stay for the next click.
    if (key == kKeyEscape && m_dlg)
        m_dlg->ShowWindow(0);
}

// Goes through two weak links, first to the bar and then to the bar's owner. The result is null
// when either is gone, so callers must test it; they should also fetch it anew and not store it,
// as a stored pointer would keep the screen alive.
std::shared_ptr<IToolBarOwner> CToolBoxDlgEventImp::GetScreen() const
{
    std::shared_ptr<CToolBoxBarEventImp> bar = m_owner.lock();
    return bar ? bar->GetOwner() : nullptr;
}

void CToolBoxDlgEventImp::Hide()
{
    if (!m_owner.lock() || !m_dlg)
        return;
    if (m_dlg->IsDlgVisible())
        m_dlg->ShowWindow(0);
}

// Returns the top left corner that centres a w x h window over main, whose edges are inclusive.
// For main 0,0 to 1279,719 and a 400 x 300 dialog that is 440,210. A dialog wider than main starts
// left of it: 1400 on 1280 gives -60.
POINT CToolBoxDlgEventImp::CentreOver(const RECT& main, int w, int h)
{
    const int mainW = main.right - main.left + 1;
    const int mainH = main.bottom - main.top + 1;
    return POINT{main.left + (mainW - w) / 2, main.top + (mainH - h) / 2};
}

// Moves the dialog without resizing it. Without a screen or a dialog it does nothing, so callers
// may pass null, and the dialog stays where it was.
void CToolBoxDlgEventImp::CentreOverMainWindow(CSFDialog* dialog)
{
    std::shared_ptr<IToolBarOwner> screen = GetScreen();
    if (!screen || !dialog)
        return;
    RECT main{};
    screen->GetMainWindowRect(&main);
    RECT own{};
    dialog->GetDlgWindowRect(&own);
    const int w = own.right - own.left + 1, h = own.bottom - own.top + 1;
    const POINT at = CentreOver(main, w, h);
    dialog->MoveWindow(at.x, at.y, w, h);
    auto* popup = static_cast<QWidget*>(GetUIWnd());
    // The owner becomes the top-level window around the popup's parent and not the popup itself,
    // which the tool handlers hide before they get here.
    if (popup && popup->parentWidget())
        dialog->SetOwnerWindow(popup->parentWidget()->window());
}

void CToolBoxDlgEventImp::OnMap()
{
    ReportToolBarUsageOnce("ToolBox");
    Hide();
    if (!m_map)
        return;
    CentreOverMainWindow(m_map->GetDialog());
    // Shows the window, starts taking points (SetActive) and runs it modally.
    if (m_map->ShowModal() == -1) {
        NotifyMsg(Translate(L"There is not enough system resource!"), true);
        return;
    }
    if (std::shared_ptr<IToolBarOwner> screen = GetScreen())
        screen->ActivateMainWindow();
}

void CToolBoxDlgEventImp::OnFormatting()
{
    ReportToolBarUsageOnce("ToolBox");
    Hide();
    std::shared_ptr<IToolBarOwner> screen = GetScreen();
    // Formatting needs extern disk mode, the opposite of ShowLocalFileTool. A missing screen is
    // treated like a missing disk.
    if (!screen || !screen->IsExternDiskMode()) {
        NotifyMsg(Translate(L"Please Select Extern Disk."), true);
        return;
    }
    // The request goes to the screen because ShowFormatDlg in this class needs a disk number, a
    // selection and a folder list, none of which is held here.
    screen->ShowFormatDlg();
}

void CToolBoxDlgEventImp::OnScreenshots()
{
    ReportToolBarUsageOnce("ToolBox");
    Hide();
    if (std::shared_ptr<IToolBarOwner> screen = GetScreen())
        screen->ShowScreenshotDownload();
}

void CToolBoxDlgEventImp::OnDownload()
{
    ReportToolBarUsageOnce("ToolBox");
    Hide();
    if (!m_download || !m_download->GetDialog())
        return;
    CSFDialog* dialog = m_download->GetDialog();
    CentreOverMainWindow(dialog);
    // Has to come before DoModalDlg, which returns only when the dialog is finished.
    m_download->EnableControls(0);
    if (dialog->DoModalDlg() == -1)
        NotifyMsg(Translate(L"There is not enough system resource!"), true);
}

void CToolBoxDlgEventImp::OnPreview()
{
    // The lambda uses m_preview unchecked. That holds because ShowLocalFileTool returns before
    // calling it when the dialog is null, and a null m_preview gives a null dialog.
    ShowLocalFileTool(m_preview ? m_preview->GetDialog() : nullptr, [this]() { m_preview->GoToPage(); });
}

void CToolBoxDlgEventImp::OnWatermark()
{
    ShowLocalFileTool(m_waterMark ? m_waterMark->GetDialog() : nullptr, [this]() { m_waterMark->GoToPage(); });
}

// Common path of Preview and Watermark, which are shown without a modal loop. In extern disk mode
// the user gets a message and the tool stays closed; if the screen is gone, the mode test counts
// as false and the dialog still opens, only uncentred.
void CToolBoxDlgEventImp::ShowLocalFileTool(CSFDialog* dialog, const std::function<void()>& goToPage)
{
    ReportToolBarUsageOnce("ToolBox");
    Hide();
    std::shared_ptr<IToolBarOwner> screen = GetScreen();
    if (screen && screen->IsExternDiskMode()) {
        NotifyMsg(Translate(L"The hard drive does not support function."), true);
        return;
    }
    if (!dialog)
        return;
    CentreOverMainWindow(dialog);
    dialog->ShowWindow(1);
    // Called last, when the dialog is already visible; OnTranscode does it the other way round
    // because its dialog runs modally.
    goToPage();
}

void CToolBoxDlgEventImp::OnTranscode()
{
    ReportToolBarUsageOnce("ToolBox");
    Hide();
    if (!m_transcode || !m_transcode->GetDialog())
        return;
    // The page must be set up first, since DoModalDlg below holds this function until the dialog
    // ends.
    m_transcode->GoToPage();
    CSFDialog* dialog = m_transcode->GetDialog();
    CentreOverMainWindow(dialog);
    if (dialog->DoModalDlg() == -1)
        NotifyMsg(Translate(L"There is not enough system resource!"), true);
}

// Fills the format dialog for the given disk and runs it modally, returning the result of
// DoModalDlg. The answer is also -1 when the dialog or its window does not exist, so callers
// cannot tell that from a failed start.
int CToolBoxDlgEventImp::ShowFormatDlg(int disk, int selected, const std::vector<std::wstring>& folders)
{
    if (!m_format || !m_format->GetDialog())
        return -1;
    // The disk number and the proposal are set while the dialog is not yet running; after
    // DoModalDlg they would come too late.
    m_format->SetDiskNum(disk);
    m_format->ProposeDisk(selected, folders);
    CSFDialog* dialog = m_format->GetDialog();
    CentreOverMainWindow(dialog);
    dialog->ShowWindow(1);
    return dialog->DoModalDlg();
}

void CToolBoxDlgEventImp::AddGpsPoint(VideoGPS record, bool force)
{
    (void)force;  // every caller forces
    // A record with zero in either word is dropped before it reaches the map; both must be
    // non-zero to count as a point.
    if (record.Word(1) == 0 || record.Word(2) == 0)
        return;
    if (m_map)
        m_map->AddGPSPoint(record);
}

// Starts the closing of the preview and watermark dialogs. One that does not exist cannot report
// back, so its page number, 2 for preview and 4 for watermark, is reported to the screen here at
// once. The other tool dialogs are not touched.
void CToolBoxDlgEventImp::ShutdownToolDialogs()
{
    if (m_preview)
        m_preview->Shutdown();
    else
        OnCloseSuccess(2);
    if (m_waterMark)
        m_waterMark->Shutdown(1);
    else
        OnCloseSuccess(4);
}

std::shared_ptr<CPlayCredentialStore> CToolBoxDlgEventImp::GetCredentials()
{
    std::shared_ptr<IToolBarOwner> screen = GetScreen();
    // Null when the screen is gone, so the caller has to test the result.
    return screen ? screen->GetCredentials() : nullptr;
}

void CToolBoxDlgEventImp::AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk, bool force,
                                      int encryptType)
{
    if (std::shared_ptr<IToolBarOwner> screen = GetScreen())
        screen->AskPassword(request, firstAsk, force, encryptType);
}

void CToolBoxDlgEventImp::OnCloseSuccess(int page)
{
    if (std::shared_ptr<IToolBarOwner> screen = GetScreen())
        screen->OnCloseSuccess(page);
}

bool CToolBoxDlgEventImp::IsRecorderDiskMode()
{
    std::shared_ptr<IToolBarOwner> screen = GetScreen();
    // Without a screen the answer is false, the same as for normal mode.
    return screen && screen->IsExternDiskMode();
}

void CToolBoxDlgEventImp::ShowMessage(const std::wstring& text, const std::wstring& title)
{
    // An empty title is passed on as a null pointer and not as an empty string.
    ShowMsgBox(text.c_str(), title.empty() ? nullptr : title.c_str(), 0);
}

int CToolBoxDlgEventImp::GetExternDiskType(int disk)
{
    std::shared_ptr<IToolBarOwner> screen = GetScreen();
    // The fallback -1 differs from type 1, which the bar's toggle refuses to cut from.
    return screen ? screen->GetExternDiskType(disk) : -1;
}

int CToolBoxDlgEventImp::FormatDisk(int disk)
{
    std::shared_ptr<IToolBarOwner> screen = GetScreen();
    return screen ? screen->FormatDisk(disk) : -1;
}

void CToolBoxDlgEventImp::DownloadRecords(const std::vector<tagListRecordInfo>& records)
{
    if (std::shared_ptr<IToolBarOwner> screen = GetScreen())
        screen->DownloadRecords(records);
}

void CToolBoxDlgEventImp::AskPassword(const QueryFileInfoPtr& request, bool firstAttempt)
{
    if (std::shared_ptr<IToolBarOwner> screen = GetScreen())
        screen->AskPassword(request, firstAttempt, false, 0);
}

bool CToolBoxDlgEventImp::IsMainFrameAlive()
{
    std::shared_ptr<IToolBarOwner> screen = GetScreen();
    return screen && screen->IsMainFrameAlive();
}

void CToolBoxDlgEventImp::OnTranscodeListChanged(std::vector<std::wstring> sources, std::vector<std::wstring> targets,
                                                 int code)
{
    // The lists arrive by value and are moved on, which saves a second copy. Without a screen they
    // are dropped.
    if (std::shared_ptr<IToolBarOwner> screen = GetScreen())
        screen->OnTranscodeListChanged(std::move(sources), std::move(targets), code);
}

void CToolBoxDlgEventImp::StopTranscode()
{
    if (std::shared_ptr<IToolBarOwner> screen = GetScreen())
        screen->StopTranscode();
}

// ---------------------------------------------------------------- the password dialog's answers

bool CToolBoxDlgEventImp::IsPreviewVisible() const { return m_preview && m_preview->IsVisible(); }

// Finds the window that a password question belongs to. A visible preview wins over a visible
// watermark dialog when both are open; with neither open the result is null.
void* CToolBoxDlgEventImp::GetAskingToolWindow() const
{
    CSFDialog* dialog = nullptr;
    if (IsPreviewVisible())
        dialog = m_preview->GetDialog();
    else if (m_waterMark && m_waterMark->GetDialog() && m_waterMark->GetDialog()->IsDlgVisible())
        dialog = m_waterMark->GetDialog();
    return dialog ? dialog->GetUIWnd() : nullptr;
}

void CToolBoxDlgEventImp::LoadPreviewFile(QueryFileInfoPtr request, int skipProbe, int passwordTyped, int encryptType)
{
    // Walks from the dialog to its player and on to the player's logic. If one link is missing,
    // the request is dropped without a message.
    auto player = m_preview ? m_preview->GetSimplePlayer() : nullptr;
    if (auto ui = player ? player->GetUILogic() : nullptr)
        ui->LoadPreviewFile(std::move(request), skipProbe, passwordTyped, encryptType);
}

void CToolBoxDlgEventImp::StopPreview()
{
    if (auto player = m_preview ? m_preview->GetSimplePlayer() : nullptr)
        player->StopPreview();
}

void CToolBoxDlgEventImp::SetCheckState(bool checking)
{
    if (m_waterMark)
        m_waterMark->SetCheckState(checking ? 1 : 0);
}

void CToolBoxDlgEventImp::StartTaskEx(QueryFileInfoPtr request, int withPassword)
{
    // Like ClearPendingFiles, does nothing when the watermark dialog or its logic is absent; the
    // caller is not told that no task was started.
    if (auto ui = m_waterMark ? m_waterMark->GetUILogic() : nullptr)
        ui->StartTaskEx(std::move(request), withPassword);
}

void CToolBoxDlgEventImp::ClearPendingFiles()
{
    if (auto ui = m_waterMark ? m_waterMark->GetUILogic() : nullptr)
        ui->ClearPendingFiles();
}
