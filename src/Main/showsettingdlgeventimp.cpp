/*
 * Builds the colour popup and turns slider moves into calls on its owner. CreateShowSettingDlg
 * makes the object, and InitWindow creates the frame dialog, whose init callback Dlg_OnInitDialog
 * adds the controls; OnDlgSize then places them. A slider move or a Reset updates m_value and the
 * number labels, then SendColour passes on all four values together. The owner is held weakly and
 * locked for each use, so the popup can outlive it.
 */
#include "showsettingdlgeventimp.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>
#include <string>

#include "services/translate.h"
#include "services/uisizescale.h"
#include "toolbarskin.h"
#include "ui/sffactory.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"
#include "ui/sfvaluestyles.h"

namespace {

const wchar_t* const kCaptions[4] = {L"Bright", L"Contrast", L"Saturation", L"Hue"};
const wchar_t* const kSliderImages[4] = {L"slider_speed01.png", L"slider_speed02.png", L"slider_speed03.png",
                                         L"slider_speed04.png"};

// Fills in the groove and handle areas for one slider picture. The groove's last two numbers, 90
// and 14, equal the unscaled slider size used in OnDlgSize, and the scale 2 set doubles them, so a
// change of slider size has to touch both.
void FillSliderStyle(ImageSliderStyle& style, const wchar_t* image, int scale)
{
    style.strImage = image;
    if (scale == 2) {
        style.strGrooveBefore = L"3,0,180,28";
        style.strGrooveAfter = L"3,0,180,28";
        style.strHandleNormal = L"190,1,14,26";
        style.strHandleHover = L"208,1,18,26";
        style.strHandlePressed = L"230,1,18,26";
        style.strHandleDisabled = L"250,1,14,26";
    } else {
        // Every scale other than 2 uses this smaller set.
        style.strGrooveBefore = L"2,0,90,14";
        style.strGrooveAfter = L"2,0,90,14";
        style.strHandleNormal = L"96,1,6,12";
        style.strHandleHover = L"105,1,8,12";
        style.strHandlePressed = L"115,1,8,12";
        style.strHandleDisabled = L"126,1,6,12";
    }
}

// The rectangle given here is only a start value: OnDlgSize moves each label to its place.
CSFStatic* MakeLabel(const std::wstring& text, void* wnd, int scale)
{
    CSFStatic* label = SFCreateStatic(nullptr);
    label->Create(text, WS_VISIBLE | 0x00010000u, RECT{0, 0, 60, 20}, wnd, static_cast<UINT>(-1));
    label->SetTextAlignFlag(36);
    label->SetTextColor(0xFFFFFF);
    label->SetTextSize(ScaledSize(12, scale));
    return label;
}

}  // namespace

// Only Reset comes through the command map; slider moves arrive through SF_OnSliderPos.
SF_BEGIN_MSGMAP(CShowSettingDlgEventImp)
SF_ON_COMMAND(CShowSettingDlgEventImp::kIdReset, OnReset)
SF_END_MSGMAP()

std::shared_ptr<CShowSettingDlgEventImp> CreateShowSettingDlg(const std::shared_ptr<IToolBarOwner>& owner)
{
    if (!owner)
        return nullptr;
    // The constructor is private and open to this friend function only, so std::make_shared could
    // not call it.
    std::shared_ptr<CShowSettingDlgEventImp> popup(new CShowSettingDlgEventImp(owner));
    if (!popup->InitWindow(owner->GetUIWnd()))
        return nullptr;
    return popup;
}

// Covers a failed InitWindow too: with no dialog made there is nothing to destroy.
CShowSettingDlgEventImp::~CShowSettingDlgEventImp()
{
    if (m_dlg && GetUIWnd())
        SFDestroyDialog(m_dlg);
}

bool CShowSettingDlgEventImp::InitWindow(void* parentWnd)
{
    const int s = GetUiSizeScale();
    m_dlg = CreateFramePopup(this, parentWnd, ScaledSize(210, s), ScaledSize(160, s));
    if (!m_dlg)
        return false;
    // Reset is the last control Dlg_OnInitDialog makes, so a non-null pointer shows that the whole
    // set was built while the frame was created.
    return m_reset != nullptr;
}

int CShowSettingDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // m_reset doubles as the "already built" mark; without it a second call would create another
    // set of controls over the first.
    if (!create || m_reset)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    for (int i = 0; i < 4; ++i) {
        const std::wstring caption = TranslateString(kCaptions[i]);
        m_captions[i] = MakeLabel(caption, wnd, s);
        // A caption wider than its column in this font is drawn smaller
        // rather than cut.
        if (auto* widget = dynamic_cast<QWidget*>(m_captions[i])) {
            QFont font = widget->font();
            // If the scaled limits are 12 and 8, sizes 12, 11, 10 and 9 are measured in turn and
            // the first that fits is kept. When none fits, the loop ends at 8, which is used
            // without being measured.
            int px = ScaledSize(12, s);
            for (; px > ScaledSize(8, s); --px) {
                font.setPixelSize(px);
                if (QFontMetrics(font).horizontalAdvance(QString::fromStdWString(caption)) <= ScaledSize(60, s))
                    break;
            }
            m_captions[i]->SetTextSize(px);
        }
    }
    // The text matches kNeutral, the start value of m_value. These labels are made before the
    // sliders because SF_OnSliderPos writes into them.
    for (int i = 0; i < 4; ++i)
        m_values[i] = MakeLabel(L"64", wnd, s);
    for (int i = 0; i < 4; ++i) {
        m_sliders[i] = SFCreateSliderCtrl(this);
        ImageSliderStyle skin;
        FillSliderStyle(skin, kSliderImages[i], s);
        m_sliders[i]->SetSkin(&skin);
        // The ids run on from kIdBright in row order; SF_OnSliderPos subtracts it again to find
        // the row.
        m_sliders[i]->Create(WS_VISIBLE | 0x00010000u, RECT{0, 0, 90, 14}, wnd, kIdBright + static_cast<UINT>(i),
                             SLIDER_RESPONSE_NORMAL);
        m_sliders[i]->SetTooltipEnable(0, 1, 0);
        m_sliders[i]->SetRange(0, 128, 0);
        m_sliders[i]->SetPos(kNeutral);
    }
    m_reset = SFCreateButton(nullptr);
    ImageButtonStyle resetSkin;
    FillButtonImages(resetSkin, L"btn_common 02");
    m_reset->SetSkin(&resetSkin);
    m_reset->Create(Translate(L"Reset"), WS_VISIBLE | 0x00010000u, RECT{0, 0, 68, 22}, wnd, kIdReset);
    m_reset->SetTextColor(0xFFFFFF);
    return 1;
}

void CShowSettingDlgEventImp::OnDlgSize(UINT, int& width, int& height)
{
    // A size event that comes before the controls exist is skipped; m_reset is set last, so past
    // this point the three arrays are filled.
    if (!m_reset)
        return;
    const int s = GetUiSizeScale();
    const int capW = ScaledSize(60, s), capH = ScaledSize(20, s);
    const int sliderW = ScaledSize(90, s), sliderH = ScaledSize(14, s);
    const int valueW = ScaledSize(50, s);
    int top = ScaledSize(16, s);
    for (int i = 0; i < 4; ++i) {
        // Each row starts one caption height plus 7 units below the last. With unscaled sizes the
        // tops are 16, 43, 70 and 97, so the last row ends at 117, above a Reset button that
        // starts at 128 in a popup 160 high.
        if (i > 0)
            top = static_cast<int>(top + capH + 7.0 * s);
        const int capX = ScaledSize(12, s);
        m_captions[i]->MoveWindow(capX, top, capW, capH);
        const int sliderX = static_cast<int>(capX + capW + 10.0 * s);
        m_sliders[i]->MoveWindow(sliderX, static_cast<int>(top + 3.0 * s), sliderW, sliderH);
        m_sliders[i]->ResizeImg(sliderW, sliderH);
        m_values[i]->MoveWindow(static_cast<int>(sliderX + sliderW + 10.0 * s), top, valueW, capH);
    }
    const int resetW = ScaledSize(68, s), resetH = ScaledSize(22, s);
    m_reset->MoveWindow((width - resetW) / 2, static_cast<int>(height - resetH - 10.0 * s), resetW, resetH);
}

void CShowSettingDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    // Escape hides the popup only: the opener's button keeps its check.
    if (key == kKeyEscape && m_dlg)
        m_dlg->ShowWindow(0);
}

void CShowSettingDlgEventImp::SendColour()
{
    if (std::shared_ptr<IToolBarOwner> owner = m_owner.lock())
        owner->SetPlayColor(m_value[0], m_value[1], m_value[2], m_value[3]);
}

void CShowSettingDlgEventImp::SF_OnSliderPos(UINT id, int pos)
{
    // The range check keeps the row inside the arrays; id 125, for example, gives row 2.
    if (id >= kIdBright && id <= kIdHue) {
        const int row = static_cast<int>(id - kIdBright);
        m_value[row] = pos;
        m_values[row]->SetStaticText(std::to_wstring(pos), false);
    }
    SendColour();
}

void CShowSettingDlgEventImp::OnReset()
{
    if (!m_owner.lock())
        return;
    for (int i = 0; i < 4; ++i) {
        // The value is stored directly, so the reset does not depend on SetPos reporting a move.
        // One SendColour after the loop then sends the finished set.
        m_value[i] = kNeutral;
        m_sliders[i]->SetPos(kNeutral);
        m_values[i]->SetStaticText(L"64", false);
    }
    SendColour();
}

void CShowSettingDlgEventImp::Hide()
{
    std::shared_ptr<IToolBarOwner> owner = m_owner.lock();
    // A popup that is already hidden returns here, so the owner's buttons are unchecked only when
    // this call really hides something.
    if (!owner || !m_dlg || !m_dlg->IsDlgVisible())
        return;
    m_dlg->ShowWindow(0);
    owner->UncheckPopupButtons();
}
