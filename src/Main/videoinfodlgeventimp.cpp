/*
 * Builds, fills and shows a dialog of five caption and value rows. CreateVideoInfoDlg makes the
 * window hidden and Dlg_OnInitDialog makes its controls; m_path, made last, tells the other
 * methods that they exist. SetVideoInfo writes the texts, fits the window to the height of the
 * path and posts kMsgShow, whose handler runs the modal loop.
 */
#include "videoinfodlgeventimp.h"

#include <QWidget>
#include <algorithm>

#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "toolbarskin.h"
#include "ui/sfcustomevent.h"
#include "ui/sffactory.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"

namespace {

const wchar_t* const kCaptions[5] = {L"Resolution:", L"Frame Rate:", L"Time:", L"Size:", L"Path:"};

CSFStatic* MakeLabel(const std::wstring& text, UINT align, void* wnd, int scale)
{
    CSFStatic* label = SFCreateStatic(nullptr);
    label->Create(text, WS_VISIBLE | 0x00010000u, RECT{0, 0, 80, 20}, wnd, static_cast<UINT>(-1));
    label->SetTextAlignFlag(align);
    label->SetTextColor(0xFFFFFF);
    label->SetTextSize(ScaledSize(12, scale));
    return label;
}

}  // namespace

SF_BEGIN_MSGMAP(CVideoInfoDlgEventImp)
SF_ON_MESSAGE(CVideoInfoDlgEventImp::kMsgShow, OnShowVideoInfo)
SF_END_MSGMAP()

std::shared_ptr<CVideoInfoDlgEventImp> CreateVideoInfoDlg(const std::shared_ptr<IToolBarOwner>& owner)
{
    if (!owner)
        return nullptr;
    std::shared_ptr<CVideoInfoDlgEventImp> dialog(new CVideoInfoDlgEventImp(owner));
    // On failure the only shared pointer goes away here, and the destructor cleans up a dialog
    // that was already made.
    if (!dialog->InitWindow(owner->GetUIWnd()))
        return nullptr;
    return dialog;
}

CVideoInfoDlgEventImp::~CVideoInfoDlgEventImp()
{
    if (m_dlg && GetUIWnd())
        SFDestroyDialog(m_dlg);
}

bool CVideoInfoDlgEventImp::InitWindow(void* parentWnd)
{
    const int s = GetUiSizeScale();
    DialogStyle style;
    FillPopupDialogStyle(style, PopupSkin::VideoInfo, s);
    m_dlg = SFCreateDialog(this, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (!m_dlg)
        return false;
    m_dlg->SetSkin(&style);
    m_dlg->Create(L"", nullptr);
    m_dlg->SetTitleToTopDistance(ScaledSize(8, s));
    m_dlg->SetWindowTextW(Translate(L"Property"));
    m_dlg->MoveWindow(0, 0, ScaledSize(300, s), ScaledSize(200, s));
    m_dlg->SetDrawBackGround(1);
    m_dlg->CenterWindow(nullptr);
    m_dlg->ShowWindow(0);
    // m_path is set in Dlg_OnInitDialog, so success means that the controls were made before this
    // line is reached.
    return m_path != nullptr;
}

int CVideoInfoDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // The controls are made once: a repeated call finds m_path set and leaves them as they are.
    if (!create || m_path)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    m_close = SFCreateButton(this);
    ImageButtonStyle closeSkin;
    FillButtonImages(closeSkin, L"btn_close", false);
    m_close->SetSkin(&closeSkin);
    const int side = ScaledSize(16, s);
    m_close->Create(L"", WS_VISIBLE, RECT{0, 0, side, side}, wnd, kIdClose);
    m_close->SetToolTipText(Translate(L"Close"));
    for (int i = 0; i < 5; ++i)
        m_captions[i] = MakeLabel(TranslateString(kCaptions[i]), 38, wnd, s);
    // Four labels for five captions: the value of the last row is the path button made below.
    for (int i = 0; i < 4; ++i)
        m_values[i] = MakeLabel(L"", 37, wnd, s);
    m_path = SFCreateButton(nullptr);
    m_path->Create(L"", WS_VISIBLE | 0x00010000u, RECT{0, 0, 200, 20}, wnd, static_cast<UINT>(-1));
    // Centred; a path wider than the field is broken onto further lines.
    m_path->SetTextAlign(0x15);
    m_path->SetTooltipEnable(1);
    m_path->SetTextColor(0xFFFFFF);
    return 1;
}

void CVideoInfoDlgEventImp::OnDlgSize(UINT, int& width, int&)
{
    // A size event may come before the controls are made; they must not be touched then.
    if (!m_path)
        return;
    const int s = GetUiSizeScale();
    const int band = ScaledSize(35, s);
    const int gap = ScaledSize(10, s);
    const int side = static_cast<int>(16.0 * s - 1);
    m_close->MoveWindow(static_cast<int>(width - 27.0 * s), (band - side) / 2, side, side);
    const int rowH = ScaledSize(20, s);
    int top = static_cast<int>(band + 10.0 * s);
    // With a scale of 1, and ScaledSize leaving sizes as they are, the rows start at 45, 75, 105,
    // 135 and 165. Only the last row can be taller than the others, so a long path moves none of
    // them. While m_pathHeight is still 0, the path field gets the height of one row.
    for (int i = 0; i < 5; ++i) {
        m_captions[i]->MoveWindow(0, top, ScaledSize(80, s), rowH);
        if (i < 4)
            m_values[i]->MoveWindow(ScaledSize(80, s), top, ScaledSize(200, s), rowH);
        else
            m_path->MoveWindow(ScaledSize(80, s), top, ScaledSize(200, s), std::max(rowH, m_pathHeight));
        top += rowH + gap;
    }
}

void CVideoInfoDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    if (key == kKeyEscape && m_dlg)
        m_dlg->MFCCancel();
}

void CVideoInfoDlgEventImp::SetVideoInfo(const std::wstring& resolution, const std::wstring& frameRate,
                                         const std::wstring& time, const std::wstring& size,
                                         const std::wstring& path)
{
    // Without controls nothing is filled in and no message is posted.
    if (!m_path)
        return;
    const std::wstring* texts[4] = {&resolution, &frameRate, &time, &size};
    for (int i = 0; i < 4; ++i)
        m_values[i]->SetStaticText(*texts[i], false);
    m_path->SetWindowTextW(path.c_str());
    m_path->SetToolTipText(PlainToolTip(path).c_str());
    // Comes after the path is set, because the height is measured from the text in the field.
    FitPathField();
    // Runs modally on the next turn of the loop, not inside the caller.
    SFPostMessage(GetUIWnd(), kMsgShow, 0);
}

void CVideoInfoDlgEventImp::FitPathField()
{
    const int s = GetUiSizeScale();
    const int rowH = ScaledSize(20, s);
    // One line, with a little room above and below it, keeps the row's
    // height; more lines make the field as high as they need.
    m_pathHeight = std::max(rowH, m_path->GetTextHeight(ScaledSize(200, s)) + ScaledSize(4, s));
    // Local variables, because OnDlgSize takes both sizes by reference.
    int width = ScaledSize(300, s);
    // The base height already holds one row for the path, so only the excess is added: with a row
    // of 20 and a field of 56, a base of 200 becomes 236.
    int height = ScaledSize(200, s) + m_pathHeight - rowH;
    m_dlg->MoveWindow(0, 0, width, height);
    // Called directly so that the new m_pathHeight is applied even if the move raises no size
    // event.
    OnDlgSize(0, width, height);
    // The height may differ from that of the last recording, so the window is centred anew.
    m_dlg->CenterWindow(nullptr);
}

void CVideoInfoDlgEventImp::OnShowVideoInfo(WPARAM, LPARAM)
{
    if (!m_dlg)
        return;
    // Returns once the dialog is closed; -1 is taken as a failure to open it and is reported to
    // the user.
    if (m_dlg->DoModalDlg() == -1)
        NotifyMsg(Translate(L"There is not enough system resource!"), true);
}
