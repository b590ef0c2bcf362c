/*
 * Cuts a time range out of what a play window shows. CutVideo checks the two times, then either
 * starts the export engine, whose job is set up in StartCutExport, or asks for a cut download in
 * DoPlayedRecordCut. The OnExport methods report back, and SetCutState turns the state into what
 * is visible: 1 takes input, 2 and 3 lock the inputs, 3 also shows the percent, 4 is complete, 5
 * failed, and 0 means cut mode was left. Playback may be paused meanwhile, and m_pausedByCut tells
 * whether that pause is the dialog's own to undo.
 */
#include "PlayWinManager/cutvideodlg.h"

#include "PlayWinManager/cutvideokeyframes.h"
#include "PlayWinManager/playcredentialstore.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "ToolBox/Export/exportviewexportlogic.h"
#include "ToolBox/Export/exportviewplaylogic.h"
#include "ToolBox/Export/exportviewuilogic.h"
#include "base/sfdatetime.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/configmanager.h"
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
#include "ui/sfvaluestyles.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QTimer>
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
// The value of Qt::Key_Escape.
constexpr UINT kEscapeKey = 0x1000000;
constexpr int kFolderBufferLength = 256;
// Counted in wchar_t elements, not bytes: the folder text starts at element 1040 of the record.
constexpr int kFolderRecordOffset = 1040;

// Leaves folder unchanged unless the dialog returns 1. The result is passed on as it is, and
// ChooseExportFolder reads 0 as cancelled and a negative value as an error.
int ChooseFolderWithDialog(std::wstring& folder, QWidget* parent)
{
    // 1040 + 256 = 1296 zeroed elements, so a folder text shorter than 256 characters is followed
    // by a NUL.
    std::vector<wchar_t> record(kFolderRecordOffset + kFolderBufferLength, L'\0');
    wchar_t file[kFolderBufferLength] = {};
    const int result = SFDoFileDialog(record.data(), file, kFolderBufferLength, 0, 0, nullptr, 0, 0x800206, nullptr,
                                      L"", L"", parent);
    if (result == 1)
        folder = record.data() + kFolderRecordOffset;
    return result;
}

// The reverse of TimeOf: splits a time value into the fields that the date-time controls take.
// Fields not set here stay zero.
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
    // The control gives date and time of day through separate calls, so two structures are filled
    // and only the matching half of each is used.
    _SF_SYSTEMTIME d{}, t{};
    ctrl->GetDate(&d);
    ctrl->GetTime(&t);
    return static_cast<uint32_t>(
        SF_SOFT_BASE::CSFDateTime(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond).GetTime());
}

// "01" gives "btn_common 01_n.png" and its hover, pressed and disabled pictures.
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

CCutVideoDlgEventImp::CCutVideoDlgEventImp(std::weak_ptr<IPlayWinTimeLineHost> owner) : m_owner(std::move(owner)) {}

CCutVideoDlgEventImp::~CCutVideoDlgEventImp()
{
    if (m_dialogWidget)
        SFDestroyDialog(m_dialog);
}

std::shared_ptr<CCutVideoDlgEventImp> CCutVideoDlgEventImp::Create(std::weak_ptr<IPlayWinTimeLineHost> owner,
                                                                   void* parent)
{
    auto dlg = std::make_shared<CCutVideoDlgEventImp>(std::move(owner));
    // Has to follow make_shared: InitDlg calls shared_from_this, which throws while no shared_ptr
    // owns the object, as in a constructor.
    dlg->InitDlg(parent);
    return dlg;
}

// A null logic is allowed and clears the play logic of the key frames as well. TakePlaySnapshot
// locks m_playUILogic each time, so a logic that has gone is noticed there.
void CCutVideoDlgEventImp::SetPlayUILogic(const std::shared_ptr<CPlayManagerUILogic>& logic)
{
    m_playUILogic = logic;
    if (m_keyFrames)
        m_keyFrames->SetPlayLogic(logic ? logic->GetPlayLogic() : nullptr);
}

void CCutVideoDlgEventImp::SetCutDownloader(std::shared_ptr<IExportCutDownloader> downloader)
{
    m_cutDownloader = std::move(downloader);
    if (m_exportUILogic)
        m_exportUILogic->SetCutDownloader(m_cutDownloader);
}

// Creates the hidden dialog, then the export objects and the timer that polls the engine. The
// child controls are made in Dlg_OnInitDialog.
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
    // The title a little in from the edges, as on the other dialogs.
    style.strTitleRect = L"10,0,1000,27";
    m_dialog->SetSkin(&style);
    m_dialog->SetDrawBackGround(1);
    m_dialog->SetTitleToTopDistance(6 * s);
    m_dialog->Create(Translate(L"Video Cut"), parent);
    m_dialog->MoveWindow(0, 0, 350 * s, 224 * s);
    m_dialog->ShowWindow(0);

    // The export side, wired as its objects expect; the dialog keeps them.
    m_exportUILogic = std::make_shared<CExportViewUILogic>();
    m_exportPlayLogic = std::make_shared<CExportViewPlayLogic>();
    m_exportLogic = CExportViewExportLogic::Create();
    m_exportUILogic->SetCutDlg(shared_from_this());
    m_exportUILogic->SetPlayLogic(m_exportPlayLogic);
    m_exportUILogic->SetExportLogic(m_exportLogic);
    m_keyFrames = std::make_shared<CutVideoKeyFrames>();
    m_exportPlayLogic->Init(m_exportUILogic, m_keyFrames);
    m_exportLogic->SetListener(m_exportUILogic);

    if (m_dialogWidget) {
        // The dialog widget is the timer's Qt parent, so the timer is deleted along with it.
        m_percentTimer = new QTimer(m_dialogWidget);
        m_percentTimer->setInterval(500);
        // Captured weakly, so the timer does not keep this object alive and a tick after its end
        // does nothing.
        std::weak_ptr<CCutVideoDlgEventImp> self = weak_from_this();
        QObject::connect(m_percentTimer, &QTimer::timeout, [self] {
            if (std::shared_ptr<CCutVideoDlgEventImp> dlg = self.lock())
                dlg->PollEnginePercent();
        });
    }
    return 1;
}

int CCutVideoDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // A set m_okButton means the controls are already built, so a second call does not make them
    // twice.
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
    m_progressLabel = label(L"");
    m_progressLabel->SetTextAlignFlag(37);
    m_progressLabel->ShowWindow(0);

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
        // Both boxes get the same id, so an id cannot tell them apart; the code reads each through
        // its own pointer.
        c->Create(0x10000000, RECT{0, 0, 180 * s - 1, 20 * s - 1}, wnd, kComboId);
        return c;
    };
    m_exportTypeCombo = combo();
    // The position in this list is the export type stored in m_exportType: DAV 0, AVI 1, MP4 2,
    // JPEG 3, BMP 4. Inserting an entry in the middle shifts the types after it.
    for (const wchar_t* type : {L"DAV", L"AVI", L"MP4", L"JPEG", L"BMP"})
        m_exportTypeCombo->AddString(type);
    m_exportTypeCombo->SetCurSel(0);
    m_channelCombo = combo();
    SetChannelItems();
    m_channelCombo->SetCurSel(0);

    // The date-time fields take the dark field of the skin with its spin
    // arrows.
    ImageDateTimeStyle timeSkin = SpinArrowDateTimeStyle();
    auto timeCtrl = [&](int id) {
        CSFDateTimeCtrl* c = SFCreateDateTimeCtrl(this, 1);
        c->SetSkin(&timeSkin, static_cast<float>(s));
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
    // Shares its place with the OK button, so only one of the two is shown at a time; SetCutState
    // swaps them.
    m_openPathButton->ShowWindow(0);
    m_cancelButton = button(kCancelId, L"Cancel", L"02");

    m_failedIcon = SFCreatePictureCtrl(nullptr);
    m_failedIcon->Create(L"", 0x50000000, RECT{0, 0, 40 * s, 40 * s}, wnd, static_cast<UINT>(-1));
    m_failedIcon->SetImage(L"icon_failed.png");
    m_failedIcon->ShowWindow(0);
    int w = 350 * s, h = 224 * s;
    // The creation rectangles carry sizes only; this call puts the controls in place.
    OnDlgSize(0, w, h);
    return 1;
}

// Index 0 is the single channel and index 1 every channel, which is what the tests for GetCurSel()
// == 1 rely on. The list is emptied first, so callers set the selection again afterwards.
void CCutVideoDlgEventImp::SetChannelItems()
{
    m_channelCombo->ResetContent();
    m_channelCombo->AddString(Translate(L"SingleChannel"));
    m_channelCombo->AddString(Translate(L"AllChannel"));
}

// Ignores the size passed in: the positions are fixed for the 350 by 224 dialog and depend only on
// the UI scale and the language.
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
    // The wide case moves the fields right by 40 pixels. At scale 1 they span x 113 to 292
    // normally and 153 to 332 when wide, both within the 350 of the dialog.
    const int x = 113 * s + (wide ? 40 : 0);
    const int width = wide ? 220 * s - 41 : 180 * s - 1;
    m_startTimeCtrl->MoveWindow(x, rows[0], width, 20 * s - 1);
    m_endTimeCtrl->MoveWindow(x, rows[1], width, 20 * s - 1);
    m_exportTypeCombo->MoveWindow(x, rows[2], width, 20 * s - 1);
    m_channelCombo->MoveWindow(x, rows[3], width, 20 * s - 1);
    m_failedLabel->MoveWindow(100 * s, 108 * s, 70 * s, 24 * s);
    PlaceProgressLabel();
    m_failedIcon->MoveWindow(110 * s, 58 * s, 40 * s, 40 * s);
    m_okButton->MoveWindow(56 * s, 188 * s, 68 * s, 22 * s);
    // Exactly the place of the OK button, which is hidden whenever this one is shown.
    m_openPathButton->MoveWindow(56 * s, 188 * s, 68 * s, 22 * s);
    m_cancelButton->MoveWindow(134 * s, 188 * s, 68 * s, 22 * s);
}

// Escape only hides the dialog. The cut state, a running job and the playback pause are left
// alone; CloseCutMode is what ends those.
void CCutVideoDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    if (key == kEscapeKey && m_dialog)
        m_dialog->ShowWindow(0);
}

void CCutVideoDlgEventImp::ResetUIText()
{
    // The texts are set in Dlg_OnInitDialog too, so nothing is lost by returning before the
    // controls exist.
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
    // "Complete" and "Failed" show OK where the inputs show Cancel.
    m_cancelButton->SetWindowTextW(Translate(m_cutState == 4 || m_cutState == 5 ? L"OK" : L"Cancel"));
    // The user's channel choice survives the new texts.
    const int channel = m_channelCombo->GetCurSel();
    SetChannelItems();
    m_channelCombo->SetCurSel(channel == 1 ? 1 : 0);
    int w = 0, h = 0;
    // Run again because the label and field widths depend on the language; the zero sizes do no
    // harm, as OnDlgSize does not read them.
    OnDlgSize(0, w, h);
}

// Takes over a range only when the fractions are exactly 0 and 1, that is, when it spans the
// whole; calls for a part of it are ignored. The stored ends later limit the cut in
// StartCutExport.
void CCutVideoDlgEventImp::SetCutRange(int, int, int start, int end, float startFraction, float endFraction)
{
    if (startFraction != 0.0f || endFraction != 1.0f)
        return;
    // Stored before the test for the controls, so the limits are known even if the dialog has not
    // been built yet.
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

// The one place that matches the controls to a state. It can run before the controls exist: the
// state, the percent and the timer are then still updated.
void CCutVideoDlgEventImp::SetCutState(int state)
{
    m_cutState = state;
    // A new cut begins at 0, so the percent of the one before does not flash up.
    if (state == 1 || state == 2)
        m_percent = 0;
    // Polling the engine makes sense only while a cut runs, so every state but 3 stops the timer.
    if (m_percentTimer) {
        if (state == 3)
            m_percentTimer->start();
        else
            m_percentTimer->stop();
    }
    if (!m_okButton)
        return;
    const int s = GetUiSizeScale();
    m_failedLabel->ShowWindow(0);
    m_cancelButton->MoveWindow(134 * s, 188 * s, 68 * s, 22 * s);
    m_cancelButton->SetWindowTextW(Translate(L"Cancel"));
    const bool failed = state == 5;
    const bool complete = state == 4;
    const bool inputs = !failed && !complete;
    const int enable = state == 2 || state == 3 ? 0 : 1;  // nothing changes under a running job
    CSFStatic* labels[] = {m_startTimeLabel, m_endTimeLabel, m_exportTypeLabel, m_exportChannelLabel};
    for (CSFStatic* l : labels)
        l->ShowWindow(inputs ? 1 : 0);
    m_startTimeCtrl->ShowWindow(inputs ? 1 : 0);
    m_endTimeCtrl->ShowWindow(inputs ? 1 : 0);
    m_exportTypeCombo->ShowWindow(inputs ? 1 : 0);
    m_channelCombo->ShowWindow(inputs ? 1 : 0);
    m_startTimeCtrl->EnableWindow(enable);
    m_endTimeCtrl->EnableWindow(enable);
    m_exportTypeCombo->EnableWindow(enable);
    m_okButton->EnableWindow(enable);
    m_okButton->ShowWindow(inputs ? 1 : 0);
    m_openPathButton->ShowWindow(inputs ? 0 : 1);
    m_failedLabel->ShowWindow(failed ? 1 : 0);
    m_failedIcon->ShowWindow(failed ? 1 : 0);
    PlaceProgressLabel();
    // Passing the stored percent leaves the number alone but rebuilds the text, which depends on
    // the state just set.
    ShowProgress(m_percent);
    // In states 4 and 5 the Cancel button takes the look and text of an OK button. Its id stays
    // kCancelId, so a press still runs CloseCutMode.
    ImageButtonStyle style = CommonButton(inputs ? L"02" : L"01");
    m_cancelButton->SetSkin(&style);
    if (!inputs)
        m_cancelButton->SetWindowTextW(Translate(L"OK"));
}

// Empty in every state but 3 and 4, and ShowProgress hides the label when the text is empty.
std::wstring CCutVideoDlgEventImp::GetProgressText() const
{
    if (m_cutState == 4)
        return Translate(L"Complete");
    if (m_cutState == 3)
        return std::to_wstring(m_percent) + L"%";
    return std::wstring();
}

void CCutVideoDlgEventImp::ShowProgress(int percent)
{
    // Keeps the value within 0 to 100: -1 becomes 0 and 130 becomes 100. It is stored even when
    // there is no label to show it.
    m_percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    if (!m_progressLabel)
        return;
    const std::wstring text = GetProgressText();
    m_progressLabel->SetStaticText(text, false);
    m_progressLabel->ShowWindow(text.empty() ? 0 : 1);
}

void CCutVideoDlgEventImp::PlaceProgressLabel()
{
    // While a cut runs its inputs stay on show: the percent goes in the free
    // line between them and the buttons. "Complete" stands where they were.
    const int s = GetUiSizeScale();
    // At scale 1 this line spans y 170 to 188, between the channel box, which ends at 169, and the
    // buttons, which start at 188.
    if (m_cutState == 3)
        m_progressLabel->MoveWindow(20 * s, 170 * s, 310 * s, 18 * s);
    else
        m_progressLabel->MoveWindow(20 * s, 74 * s, 310 * s, 24 * s);
}

void CCutVideoDlgEventImp::PollEnginePercent()
{
    // Guards against a tick that arrives after the state has moved on. Without an export object
    // the percent last shown stays.
    if (m_cutState != 3 || !m_exportLogic)
        return;
    if (std::shared_ptr<ExportObject> engine = m_exportLogic->GetExportObject())
        ShowProgress(engine->GetPercent());
}

// Pauses the cut window for the time of cut mode, or undoes that pause. Only a pause made here is
// undone, which m_pausedByCut records; calling with false when it is 0 does nothing.
void CCutVideoDlgEventImp::PausePlayback(bool pause)
{
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    if (!owner)
        return;
    if (pause) {
        if (m_pausedByCut)
            return;  // opened again: the pause is still this dialog's own
        // The play records tell whether the user had already paused this window. A window without
        // a record counts as playing.
        const std::map<int, _QUERY_FILE_INFO> records = owner->GetWindowPlayRecords();
        const auto record = records.find(m_cutWindow);
        if (record != records.end() && record->second.paused) {
            m_pausedByCut = 0;  // the user's pause: ending cut mode leaves it
            return;
        }
        m_pausedByCut = 1;
        // Remembered separately, because m_cutWindow follows the focus and may name another window
        // when playback is to go on.
        m_pausedWindow = m_cutWindow;
        owner->ClickPlayPause(false);
    } else if (m_pausedByCut) {
        // Cleared before resuming, so a second call cannot resume again. If window 2 was paused
        // and the cut window is now 3, the branch below resumes window 2 by its number.
        m_pausedByCut = 0;
        // Only the window this dialog paused goes on, wherever the focus is
        // now.
        if (m_pausedWindow == m_cutWindow)
            owner->ClickPlayPause(true);
        else
            owner->Pause(0, m_pausedWindow);
    }
}

void CCutVideoDlgEventImp::EnableChannelSelect(bool enable)
{
    if (!m_channelCombo)
        return;
    // The choice returns to the single channel in both cases, so a disabled box never keeps "all
    // channels" selected.
    m_channelCombo->SetCurSel(0);
    m_channelCombo->EnableWindow(enable ? 1 : 0);
}

void CCutVideoDlgEventImp::OnBtnCutVideo() { CutVideo(true); }

// With false it only stops the export. With true it reads the inputs and picks the engine or the
// download.
void CCutVideoDlgEventImp::CutVideo(bool start)
{
    if (!start) {
        if (m_exportUILogic)
            m_exportUILogic->StopExport();
        return;
    }
    if (!m_startTimeCtrl)
        return;
    const uint32_t from = TimeOf(m_startTimeCtrl), to = TimeOf(m_endTimeCtrl);
    // Equal times are refused too, as the cut would be empty.
    if (!(from < to)) {
        ShowMsgBox(Translate(L"Wrong time,please reset!"), nullptr, 0);
        return;
    }
    // Has to be read before UsesExportEngine, which decides by m_exportType and not by the box
    // itself.
    m_exportType = m_exportTypeCombo->GetCurSel();
    m_cutStart = static_cast<int>(from);
    m_cutEnd = static_cast<int>(to);
    if (UsesExportEngine()) {
        // m_exportUILogic needs no test here, because UsesExportEngine returns false without it.
        m_exportUILogic->StartCutExport();
        return;
    }
    // Picture types get here only when the engine was ruled out, for example for recorder-disk
    // playback or with all channels selected.
    if (m_exportType == kTypeJpeg || m_exportType == kTypeBmp) {
        // Pictures are taken from one local recording only.
        ShowMsgBox(Translate(L"This format is not supported by the cut!"), Translate(L"Prompt"), 0);
        return;
    }
    DoPlayedRecordCut(m_cutStart, m_cutEnd);
}

bool CCutVideoDlgEventImp::UsesExportEngine() const
{
    // A local recording of the one window is a byte range of that file: the
    // export engine copies it (DAV), converts it (AVI) or takes pictures of
    // it (JPEG, BMP). Recorder-disk records, every channel at once and MP4
    // go through the cut download.
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    // A host that is gone also counts as a no, so the caller then goes on to the other path.
    if (!m_exportUILogic || !owner || owner->IsRecorderDiskMode())
        return false;
    if (m_channelCombo && m_channelCombo->GetCurSel() == 1)
        return false;
    return m_exportType == kTypeDav || m_exportType == kTypeAvi || m_exportType == kTypeJpeg ||
           m_exportType == kTypeBmp;
}

// Asks for the target folder and returns true only when it may be used. A cancelled choice returns
// false without a message; the error and length cases tell the user first.
bool CCutVideoDlgEventImp::ChooseExportFolder()
{
    std::wstring folder;
    // A set m_chooseFolder takes the place of the dialog and must follow the same results: 0 for
    // cancelled, negative for an error, positive for chosen.
    const int chosen = m_chooseFolder ? m_chooseFolder(folder)
                                      : ChooseFolderWithDialog(folder, static_cast<QWidget*>(GetUIWnd()));
    if (chosen == 0)
        return false;
    if (chosen < 0) {
        NotifyMsg(Translate(L"There is not enough system resource!"), true);
        return false;
    }
    // A folder of exactly kMaxFolderLength characters is still accepted.
    if (folder.size() > static_cast<size_t>(kMaxFolderLength)) {
        ShowMsgBox(Translate(L"The path is too long!"), Translate(L"Prompt"), 0);
        return false;
    }
    m_exportFolder = folder;
    return CheckOutputPath(QString::fromStdWString(m_exportFolder));
}

void CCutVideoDlgEventImp::DoPlayedRecordCut(int start, int end)
{
    // Emptied before the user is asked, so a cancelled choice leaves no paths of an earlier cut
    // behind.
    m_exportPaths.clear();
    if (!ChooseExportFolder() || !m_exportUILogic)
        return;
    const unsigned from = static_cast<unsigned>(start), to = static_cast<unsigned>(end);
    // Every channel at once needs its own search; the range, type and folder passed are the same
    // for both.
    if (m_channelCombo && m_channelCombo->GetCurSel() == 1)
        m_exportUILogic->AnalysisAllIndex(from, to, m_exportType, m_exportFolder);
    else
        m_exportUILogic->AnalysisIndex(from, to, m_exportType, m_exportFolder);
}

// Sets up the engine's job: checks the range against the recording, notes which ends coincide with
// the file's own, asks for the folder and starts.
void CCutVideoDlgEventImp::StartCutExport()
{
    if (!m_startTimeCtrl || !m_exportUILogic)
        return;
    const uint32_t from = TimeOf(m_startTimeCtrl), to = TimeOf(m_endTimeCtrl);
    // A negative end means that the range is not known. The limits are then not checked and both
    // end flags below stay 0.
    const bool known = m_cutRangeStart >= 0 && m_cutRangeEnd >= 0;
    if (!(from < to) || (known && (from < static_cast<uint32_t>(m_cutRangeStart) ||
                                   to > static_cast<uint32_t>(m_cutRangeEnd)))) {
        ShowMsgBox(Translate(L"Wrong time,please reset!"), nullptr, 0);
        return;
    }
    // Tells the export that the cut begins or ends with the recording. For a recording from 1000
    // to 2000, a cut from 1000 to 1500 gives 1 and 0, and the whole of it gives 1 and 1.
    const int fromFileStart = known && from == static_cast<uint32_t>(m_cutRangeStart) ? 1 : 0;
    const int toFileEnd = known && to == static_cast<uint32_t>(m_cutRangeEnd) ? 1 : 0;
    int64_t fileSize = 0;
    // The size is looked up only when an end coincides; it stays 0 when there is no snapshot or no
    // record for the cut window.
    if (fromFileStart || toFileEnd) {
        const std::shared_ptr<const ExportPlaySnapshot> snapshot = TakePlaySnapshot();
        const auto record = snapshot ? snapshot->windowRecords.find(m_cutWindow)
                                     : std::map<int, _QUERY_FILE_INFO>::const_iterator();
        // The snapshot is tested first, so the empty iterator made for a null snapshot is never
        // compared.
        if (snapshot && record != snapshot->windowRecords.end())
            fileSize = QFileInfo(QString::fromStdWString(record->second.path)).size();
    }
    if (!ChooseExportFolder())
        return;
    m_exportType = m_exportTypeCombo->GetCurSel();
    // Set after the folder is chosen, so a cancelled choice leaves the inputs usable, and before
    // StartExport, so a state reported from within that call is not overwritten.
    SetCutState(2);
    // The export's type numbers lie two above the list positions: DAV 0 is passed as 2 and BMP 4
    // as 6.
    m_exportUILogic->StartExport(m_exportType + 2, m_exportFolder, from, to, fromFileStart, toFileEnd, fileSize,
                                 m_pictureInterval);
}

// Copies what the export needs to know about playback, so the job works on its own data while the
// windows go on changing. A set m_snapshotSource replaces all of this.
std::shared_ptr<const ExportPlaySnapshot> CCutVideoDlgEventImp::TakePlaySnapshot()
{
    if (m_snapshotSource)
        return m_snapshotSource();
    auto snapshot = std::make_shared<ExportPlaySnapshot>();
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    // 1 stands for recorder-disk mode and 0 for local recordings; a host that is gone counts as 0.
    snapshot->sourceIndex = owner && owner->IsRecorderDiskMode() ? 1 : 0;
    if (snapshot->sourceIndex == 1 && m_diskRecords)
        snapshot->records = m_diskRecords();
    snapshot->language = g_config.Language;
    std::shared_ptr<CPlayManagerUILogic> play = m_playUILogic.lock();
    // Without the play logic the snapshot still carries the source, disk records and language, but
    // no windows and no passwords.
    if (!play)
        return snapshot;
    for (const auto& entry : play->GetHandleWindowMap())
        snapshot->handleWindows.emplace_back(entry.first, entry.second);
    snapshot->windowRecords = play->GetWindowPlayRecords();
    // Only the passwords of what may be cut travel with the snapshot.
    if (std::shared_ptr<CPlayCredentialStore> credentials = play->GetCredentials()) {
        auto keep = [&](const std::wstring& path) {
            // Several windows or records can share one path, so a password already stored is not
            // fetched again.
            if (path.empty() || snapshot->passwords.count(path))
                return;
            std::wstring password = credentials->GetFilePassword(path);
            if (!password.empty())
                snapshot->passwords[path] = password;
            // Clears the local copy at once; the snapshot holds its own.
            WipeText(password);
        };
        for (const auto& record : snapshot->windowRecords)
            keep(record.second.path);
        for (const ExportDiskRecord& record : snapshot->records)
            keep(record.path);
    }
    return snapshot;
}

// The part shared by both ways of leaving cut mode. It does not touch playback: CloseCutMode
// resumes it afterwards, while StopAndCloseCutMode drops the claim on the pause.
void CCutVideoDlgEventImp::CloseCutModeSteps()
{
    CutVideo(false);
    if (m_dialog)
        m_dialog->ShowWindow(0);
    if (std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock()) {
        owner->EndTimeLineCut();
        owner->UncheckVideoCut();
    }
    // Comes last, so cut mode ends in state 0 whatever a stopping job reports on the way.
    // OnExportEnd and OnExportFailed then ignore a late result.
    SetCutState(0);
}

void CCutVideoDlgEventImp::CloseCutMode()
{
    CloseCutModeSteps();
    PausePlayback(false);
}

// For when the window to resume is no longer simply the current one: forgetting the pause leaves
// the caller to decide about playback.
void CCutVideoDlgEventImp::StopAndCloseCutMode()
{
    CloseCutModeSteps();
    m_pausedByCut = 0;
}

void CCutVideoDlgEventImp::OnPlayWindowChanged(int window, int previous)
{
    // State and pause are read before StopAndCloseCutMode, which resets both.
    const int state = m_cutState;
    const bool resume = m_pausedByCut != 0;
    m_cutWindow = window;
    // Only a dialog waiting for input (1) or showing a failure (5) is closed by a change of
    // window. A running or completed cut stays, with just m_cutWindow updated.
    if (state != 1 && state != 5)
        return;
    StopAndCloseCutMode();
    // Only a pause that cut mode made is undone: a window the user paused
    // stays paused.
    if (state == 1 && resume) {
        // Names the window that was left, since the focus is already on the new one.
        if (std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock())
            owner->Pause(0, previous);
    }
}

// Closing the cut window ends cut mode in any state. Closing another window matters only if it is
// the one this dialog paused.
void CCutVideoDlgEventImp::OnPlayWindowClosed(int window)
{
    if (m_pausedByCut && window == m_pausedWindow)
        m_pausedByCut = 0;  // nothing left to resume
    if (window != m_cutWindow)
        return;
    // Cleared first, so the PausePlayback(false) inside CloseCutMode does not try to resume a
    // window that is closed.
    m_pausedByCut = 0;
    CloseCutMode();
}

void CCutVideoDlgEventImp::SetmapExportPath(const ExportPathMap& paths)
{
    // Called on the GUI loop by the export UI logic, which then hands the
    // same map to the cut download.
    CloseDlg(false);
    m_exportPaths = paths;
    // The dialog keeps the names, not the passwords (the download has its own copy).
    for (auto& entry : m_exportPaths) {
        // Taken by reference, so the text inside the dialog's own map is wiped and not a temporary
        // copy.
        for (std::wstring& password : entry.second.passwords)
            WipeText(password);
    }
    // "Open Path" shows the folder of the first cut.
    m_exportFilePath = m_exportPaths.empty() ? std::wstring() : m_exportPaths.begin()->first;
    m_percent = 0;
}

void CCutVideoDlgEventImp::OnExportEnd()
{
    // A job that ends after cut mode was left does not bring the dialog back.
    if (m_cutState == 0)
        return;
    // The state is set before the dialog is shown, so it appears with its "Complete" view already
    // in place.
    SetCutState(4);
    CloseDlg(true);
}

// Ends in state 0 and resumes playback if cut mode had paused it. Whether the dialog is visible is
// not changed here.
void CCutVideoDlgEventImp::OnExportStop()
{
    SetCutState(0);
    PausePlayback(false);
}

void CCutVideoDlgEventImp::OnExportProgress(int percent)
{
    ShowProgress(percent);
}

void CCutVideoDlgEventImp::OnExportFailed()
{
    // As in OnExportEnd, a failure reported after cut mode was left is dropped.
    if (m_cutState == 0)
        return;
    SetCutState(5);
    CloseDlg(true);
}

// Despite the name, true shows the dialog and false hides it; neither changes the cut state or the
// job.
void CCutVideoDlgEventImp::CloseDlg(bool show)
{
    if (m_dialog)
        m_dialog->ShowWindow(show ? 1 : 0);
}

void CCutVideoDlgEventImp::OnBtnOpenPath()
{
    const QFileInfo file(QString::fromStdWString(m_exportFilePath));
    // The file may have been moved or deleted since the cut. The dialog then stays open after the
    // message, because cut mode is closed only once the folder has been handed to the desktop.
    if (m_exportFilePath.empty() || !file.exists()) {
        ShowMsgBox(Translate(L"File does not exist."), Translate(L"Prompt"), 0);
        return;
    }
    // The desktop opens the folder; no command line is built from the path.
    QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
    CloseCutMode();
}
