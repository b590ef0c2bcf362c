#include "PlayWinManager/cutvideodlg.h"

#include "base/sfdatetime.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sffiledialog.h"
#include "ui/sfliststyles.h"
#include "ui/sfpicturectrl.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"
#include "ui/sfsystemtime.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#include <vector>

namespace {

constexpr int kOkId = 254;
constexpr int kCancelId = 255;
constexpr int kOpenPathId = 256;
constexpr int kComboId = 353;
constexpr int kStartTimeId = 350;
constexpr int kEndTimeId = 351;
constexpr DWORD kChildStyle = 0x10010000;
constexpr UINT kEscapeKey = 0x1000000;
constexpr int kFolderBufferLength = 256;
constexpr int kFolderRecordOffset = 1040;

int ChooseFolderWithDialog(std::wstring& folder, QWidget* parent)
{
    std::vector<wchar_t> record(kFolderRecordOffset + kFolderBufferLength, L'\0');
    wchar_t file[kFolderBufferLength] = {};
    const int result = SFDoFileDialog(record.data(), file, kFolderBufferLength, 0, 0, nullptr, 0, 0x800206, nullptr,
                                      L"", L"", parent);
    if (result == 1)
        folder = record.data() + kFolderRecordOffset;
    return result;
}

_SF_SYSTEMTIME SystemTimeOf(int time)
{
    const SF_SOFT_BASE::CSFDateTime d(static_cast<uint32_t>(time));
    _SF_SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(d.GetYear());
    t.wMonth = static_cast<uint16_t>(d.GetMonth());
    t.wDay = static_cast<uint16_t>(d.GetDay());
    t.wHour = static_cast<uint16_t>(d.GetHour());
    t.wMinute = static_cast<uint16_t>(d.GetMinute());
    t.wSecond = static_cast<uint16_t>(d.GetSecond());
    return t;
}

// The local time value shown by a date-time control.
uint32_t TimeOf(CSFDateTimeCtrl* ctrl)
{
    _SF_SYSTEMTIME d{}, t{};
    ctrl->GetDate(&d);
    ctrl->GetTime(&t);
    return static_cast<uint32_t>(
        SF_SOFT_BASE::CSFDateTime(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond).GetTime());
}

ImageButtonStyle CommonButton(const wchar_t* number)
{
    const std::wstring base = std::wstring(L"btn_common ") + number;
    ImageButtonStyle style;
    style.strNormal = base + L"_n.png";
    style.strHover = base + L"_h.png";
    style.strPressed = base + L"_p.png";
    style.strDisabled = base + L"_d.png";
    return style;
}

}  // namespace

SF_BEGIN_MSGMAP(CCutVideoDlgEventImp)
SF_ON_COMMAND(kOkId, OnBtnCutVideo)
SF_ON_COMMAND(kCancelId, CloseCutMode)
SF_ON_COMMAND(kOpenPathId, OnBtnOpenPath)
SF_END_MSGMAP()

CCutVideoDlgEventImp::CCutVideoDlgEventImp(std::weak_ptr<IPlayWinTimeLineHost> owner,
                                           std::weak_ptr<ICutVideoExport> exportSide)
    : m_owner(std::move(owner)), m_export(std::move(exportSide))
{
}

CCutVideoDlgEventImp::~CCutVideoDlgEventImp()
{
    if (m_dialogWidget)
        SFDestroyDialog(m_dialog);
}

std::shared_ptr<CCutVideoDlgEventImp> CCutVideoDlgEventImp::Create(std::weak_ptr<IPlayWinTimeLineHost> owner,
                                                                   std::weak_ptr<ICutVideoExport> exportSide,
                                                                   void* parent)
{
    auto dlg = std::make_shared<CCutVideoDlgEventImp>(std::move(owner), std::move(exportSide));
    dlg->InitDlg(parent);
    return dlg;
}

int CCutVideoDlgEventImp::InitDlg(void* parent)
{
    const int s = GetUiSizeScale();
    m_dialog = SFCreateDialog(this, static_cast<QWidget*>(parent), Qt::WindowFlags());
    m_dialogWidget = dynamic_cast<QWidget*>(m_dialog);
    DialogStyle style;
    style.strBgImage = L"DlgBackgorund.png";
    style.strFillImage = L"bg_simpleplayer.png";
    style.strFillMode = L"tile";
    style.strFillColor = L"000000";
    m_dialog->SetSkin(&style);
    m_dialog->SetDrawBackGround(1);
    m_dialog->Create(Translate(L"Video Cut"), parent);
    m_dialog->MoveWindow(0, 0, 350 * s, 224 * s);
    m_dialog->ShowWindow(0);
    return 1;
}

int CCutVideoDlgEventImp::Dlg_OnInitDialog(bool create)
{
    if (!create || m_okButton)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    auto label = [&](const wchar_t* text) {
        CSFStatic* l = SFCreateStatic(nullptr);
        l->Create(Translate(text), kChildStyle, RECT{0, 0, 128 * s, 24 * s}, wnd, static_cast<UINT>(-1));
        l->SetTextColor(0xFFFFFF);
        l->SetTextSize(12 * s);
        return l;
    };
    m_startTimeLabel = label(L"Start Time");
    m_endTimeLabel = label(L"End Time");
    m_exportTypeLabel = label(L"Export type");
    m_exportChannelLabel = label(L"Export Channel");
    m_failedLabel = label(L"Failed");
    m_failedLabel->SetTextAlignFlag(37);  // centred under the icon
    m_failedLabel->ShowWindow(0);

    ImageComboBoxStyle comboStyle;
    comboStyle.strImage = L"ComboBox.png";
    comboStyle.strNormalRect = L"0,0,119,19";
    comboStyle.strHoverRect = L"0,20,119,19";
    comboStyle.strDownRect = L"0,60,119,19";
    comboStyle.strDisableRect = L"0,40,119,19";
    comboStyle.strRect7 = L"0,96,119,19";
    comboStyle.strRect8 = L"0,120,119,19";
    auto combo = [&] {
        CSFComboBox* c = SFCreateComboBox(nullptr);
        c->SetSkin(&comboStyle);
        c->Create(0x10000000, RECT{0, 0, 180 * s - 1, 20 * s - 1}, wnd, kComboId);
        return c;
    };
    m_exportTypeCombo = combo();
    for (const wchar_t* type : {L"DAV", L"AVI", L"MP4"})
        m_exportTypeCombo->AddString(type);
    m_exportTypeCombo->SetCurSel(0);
    m_channelCombo = combo();
    SetChannelItems();
    m_channelCombo->SetCurSel(0);

    auto timeCtrl = [&](int id) {
        CSFDateTimeCtrl* c = SFCreateDateTimeCtrl(this, 1);
        c->Create(0x50010000, RECT{0, 0, 180 * s - 1, 20 * s - 1}, wnd, static_cast<UINT>(id));
        c->SetObjectName(L"CutVideo");
        return c;
    };
    m_startTimeCtrl = timeCtrl(kStartTimeId);
    m_endTimeCtrl = timeCtrl(kEndTimeId);

    auto button = [&](int id, const wchar_t* text, const wchar_t* images) {
        CSFButton* b = SFCreateButton(nullptr);
        ImageButtonStyle style = CommonButton(images);
        b->SetSkin(&style);
        b->Create(Translate(text), kChildStyle, RECT{0, 0, 68 * s, 22 * s}, wnd, static_cast<UINT>(id));
        b->SetTextColor(0xFFFFFF);
        b->SetToolTipText(Translate(text));
        return b;
    };
    m_okButton = button(kOkId, L"OK", L"01");
    m_openPathButton = button(kOpenPathId, L"Open Path", L"02");
    m_openPathButton->ShowWindow(0);
    m_cancelButton = button(kCancelId, L"Cancel", L"02");

    m_failedIcon = SFCreatePictureCtrl(nullptr);
    m_failedIcon->Create(L"", 0x50000000, RECT{0, 0, 40 * s, 40 * s}, wnd, static_cast<UINT>(-1));
    m_failedIcon->SetImage(L"icon_failed.png");
    m_failedIcon->ShowWindow(0);
    int w = 350 * s, h = 224 * s;
    OnDlgSize(0, w, h);
    return 1;
}

void CCutVideoDlgEventImp::SetChannelItems()
{
    m_channelCombo->ResetContent();
    m_channelCombo->AddString(Translate(L"SingleChannel"));
    m_channelCombo->AddString(Translate(L"AllChannel"));
}

void CCutVideoDlgEventImp::OnDlgSize(UINT, int&, int&)
{
    if (!m_okButton)
        return;
    const int s = GetUiSizeScale();
    const bool wide = g_LanguageId.load() == 1;
    const int rows[] = {48 * s, 82 * s, 116 * s, 150 * s};
    CSFStatic* labels[] = {m_startTimeLabel, m_endTimeLabel, m_exportTypeLabel, m_exportChannelLabel};
    for (int i = 0; i < 4; ++i)
        labels[i]->MoveWindow(20 * s, rows[i], (wide ? 150 : 128) * s, 24 * s);
    const int x = 113 * s + (wide ? 40 : 0);
    const int width = wide ? 220 * s - 41 : 180 * s - 1;
    m_startTimeCtrl->MoveWindow(x, rows[0], width, 20 * s - 1);
    m_endTimeCtrl->MoveWindow(x, rows[1], width, 20 * s - 1);
    m_exportTypeCombo->MoveWindow(x, rows[2], width, 20 * s - 1);
    m_channelCombo->MoveWindow(x, rows[3], width, 20 * s - 1);
    m_failedLabel->MoveWindow(100 * s, 108 * s, 70 * s, 24 * s);
    m_failedIcon->MoveWindow(110 * s, 58 * s, 40 * s, 40 * s);
    m_okButton->MoveWindow(56 * s, 188 * s, 68 * s, 22 * s);
    m_openPathButton->MoveWindow(56 * s, 188 * s, 68 * s, 22 * s);
    m_cancelButton->MoveWindow(134 * s, 188 * s, 68 * s, 22 * s);
}

void CCutVideoDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    if (key == kEscapeKey && m_dialog)
        m_dialog->ShowWindow(0);
}

void CCutVideoDlgEventImp::ResetUIText()
{
    if (!m_okButton)
        return;
    if (m_dialog)
        m_dialog->SetWindowTextW(Translate(L"Video Cut"));
    m_startTimeLabel->SetStaticText(Translate(L"Start Time"), false);
    m_endTimeLabel->SetStaticText(Translate(L"End Time"), false);
    m_exportTypeLabel->SetStaticText(Translate(L"Export type"), false);
    m_exportChannelLabel->SetStaticText(Translate(L"Export Channel"), false);
    m_failedLabel->SetStaticText(Translate(L"Failed"), false);
    m_okButton->SetWindowTextW(Translate(L"OK"));
    m_openPathButton->SetWindowTextW(Translate(L"Open Path"));
    m_cancelButton->SetWindowTextW(Translate(m_cutState == 5 ? L"OK" : L"Cancel"));
    // The user's channel choice survives the new texts.
    const int channel = m_channelCombo->GetCurSel();
    SetChannelItems();
    m_channelCombo->SetCurSel(channel == 1 ? 1 : 0);
    int w = 0, h = 0;
    OnDlgSize(0, w, h);
}

void CCutVideoDlgEventImp::SetCutRange(int, int, int start, int end, float startFraction, float endFraction)
{
    if (startFraction != 0.0f || endFraction != 1.0f)
        return;
    m_cutRangeStart = start;
    m_cutRangeEnd = end;
    if (!m_startTimeCtrl)
        return;
    _SF_SYSTEMTIME a = SystemTimeOf(start), b = SystemTimeOf(end);
    m_startTimeCtrl->SetDate(&a);
    m_startTimeCtrl->SetTime(&a);
    m_endTimeCtrl->SetDate(&b);
    m_endTimeCtrl->SetTime(&b);
}

void CCutVideoDlgEventImp::SetCutState(int state)
{
    m_cutState = state;
    if (!m_okButton)
        return;
    const int s = GetUiSizeScale();
    m_failedLabel->ShowWindow(0);
    m_cancelButton->MoveWindow(134 * s, 188 * s, 68 * s, 22 * s);
    m_cancelButton->SetWindowTextW(Translate(L"Cancel"));
    const bool failed = state == 5;
    CSFStatic* labels[] = {m_startTimeLabel, m_endTimeLabel, m_exportTypeLabel, m_exportChannelLabel};
    for (CSFStatic* l : labels)
        l->ShowWindow(failed ? 0 : 1);
    m_startTimeCtrl->ShowWindow(failed ? 0 : 1);
    m_endTimeCtrl->ShowWindow(failed ? 0 : 1);
    m_exportTypeCombo->ShowWindow(failed ? 0 : 1);
    m_channelCombo->ShowWindow(failed ? 0 : 1);
    m_okButton->ShowWindow(failed ? 0 : 1);
    m_openPathButton->ShowWindow(failed ? 1 : 0);
    m_failedLabel->ShowWindow(failed ? 1 : 0);
    m_failedIcon->ShowWindow(failed ? 1 : 0);
    ImageButtonStyle style = CommonButton(failed ? L"01" : L"02");
    m_cancelButton->SetSkin(&style);
    if (failed)
        m_cancelButton->SetWindowTextW(Translate(L"OK"));
}

void CCutVideoDlgEventImp::PausePlayback(bool pause)
{
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    if (!owner)
        return;
    if (pause) {
        if (m_pausedByCut)
            return;  // opened again: the pause is still this dialog's own
        const std::map<int, _QUERY_FILE_INFO> records = owner->GetWindowPlayRecords();
        const auto record = records.find(m_cutWindow);
        if (record != records.end() && record->second.paused) {
            m_pausedByCut = 0;  // the user's pause: ending cut mode leaves it
            return;
        }
        m_pausedByCut = 1;
        owner->ClickPlayPause(false);
    } else if (m_pausedByCut) {
        m_pausedByCut = 0;
        owner->ClickPlayPause(true);
    }
}

void CCutVideoDlgEventImp::EnableChannelSelect(bool enable)
{
    if (!m_channelCombo)
        return;
    m_channelCombo->SetCurSel(0);
    m_channelCombo->EnableWindow(enable ? 1 : 0);
}

void CCutVideoDlgEventImp::OnBtnCutVideo() { CutVideo(true); }

void CCutVideoDlgEventImp::CutVideo(bool start)
{
    if (!start) {
        if (std::shared_ptr<ICutVideoExport> side = m_export.lock())
            side->StopExport();
        return;
    }
    if (!m_startTimeCtrl)
        return;
    const uint32_t from = TimeOf(m_startTimeCtrl), to = TimeOf(m_endTimeCtrl);
    if (!(from < to)) {
        ShowMsgBox(Translate(L"Wrong time,please reset!"), nullptr, 0);
        return;
    }
    m_exportType = m_exportTypeCombo->GetCurSel();
    m_cutStart = static_cast<int>(from);
    m_cutEnd = static_cast<int>(to);
    DoPlayedRecordCut(m_cutStart, m_cutEnd);
}

void CCutVideoDlgEventImp::DoPlayedRecordCut(int start, int end)
{
    m_exportPaths.clear();
    std::wstring folder;
    const int chosen = m_chooseFolder ? m_chooseFolder(folder)
                                      : ChooseFolderWithDialog(folder, static_cast<QWidget*>(GetUIWnd()));
    if (chosen == 0)
        return;
    if (chosen < 0) {
        NotifyMsg(Translate(L"There is not enough system resource!"), true);
        return;
    }
    if (folder.size() > static_cast<size_t>(kMaxFolderLength)) {
        ShowMsgBox(Translate(L"The path is too long!"), Translate(L"Prompt"), 0);
        return;
    }
    m_exportFolder = folder;
    if (!CheckOutputPath(QString::fromStdWString(m_exportFolder)))
        return;
    std::shared_ptr<ICutVideoExport> side = m_export.lock();
    if (!side)
        return;
    if (m_channelCombo && m_channelCombo->GetCurSel() == 1)
        side->AnalyseAllIndex(start, end, m_exportType, m_exportFolder);
    else
        side->AnalysisIndex(start, end, m_exportType, m_exportFolder);
}

void CCutVideoDlgEventImp::CloseCutModeSteps()
{
    CutVideo(false);
    if (m_dialog)
        m_dialog->ShowWindow(0);
    if (std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock()) {
        owner->EndTimeLineCut();
        owner->UncheckVideoCut();
    }
    SetCutState(0);
}

void CCutVideoDlgEventImp::CloseCutMode()
{
    CloseCutModeSteps();
    PausePlayback(false);
}

void CCutVideoDlgEventImp::StopAndCloseCutMode()
{
    CloseCutModeSteps();
    m_pausedByCut = 0;
}

void CCutVideoDlgEventImp::OnPlayWindowChanged(int window, int previous)
{
    const int state = m_cutState;
    const bool resume = m_pausedByCut != 0;
    m_cutWindow = window;
    if (state != 1 && state != 5)
        return;
    StopAndCloseCutMode();
    // Only a pause that cut mode made is undone: a window the user paused
    // stays paused.
    if (state == 1 && resume) {
        if (std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock())
            owner->Pause(0, previous);
    }
}

void CCutVideoDlgEventImp::OnPlayWindowClosed(int window)
{
    if (window != m_cutWindow)
        return;
    m_pausedByCut = 0;
    CloseCutMode();
}

void CCutVideoDlgEventImp::SetmapExportPath(CutExportPathMap paths)
{
    // Everything happens on the GUI loop, in one task: the dialog and the
    // file list belong there.
    SF_POST_TASK(TessaroBase::ML_MAIN,
                 TessaroBase::MakeWeakTask(weak_from_this(), &CCutVideoDlgEventImp::Task_OnExportNamed,
                                           std::move(paths)),
                 "&CCutVideoDlgEventImp::Task_OnExportNamed", "SetmapExportPath");
}

void CCutVideoDlgEventImp::Task_OnExportNamed(CutExportPathMap paths)
{
    CloseDlg(false);
    m_exportPaths = std::move(paths);
    // "Open Path" shows the folder of the first cut.
    m_exportFilePath = m_exportPaths.empty() ? std::wstring() : m_exportPaths.begin()->first;
    if (std::shared_ptr<ICutVideoExport> side = m_export.lock())
        side->DoPlayedRecordCut(m_exportPaths, m_exportType, m_cutStart, m_cutEnd);
}

void CCutVideoDlgEventImp::CloseDlg(bool show)
{
    if (m_dialog)
        m_dialog->ShowWindow(show ? 1 : 0);
}

void CCutVideoDlgEventImp::OnBtnOpenPath()
{
    const QFileInfo file(QString::fromStdWString(m_exportFilePath));
    if (m_exportFilePath.empty() || !file.exists()) {
        ShowMsgBox(Translate(L"File does not exist."), Translate(L"Prompt"), 0);
        return;
    }
    // The desktop opens the folder; no command line is built from the path.
    QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
    CloseCutMode();
}
