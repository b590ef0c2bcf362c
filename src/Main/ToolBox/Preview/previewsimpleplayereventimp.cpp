/*
 * Builds the widgets of the player pane, lays them out, and carries traffic between them and the
 * UI logic. Clicks and slider moves go down to m_uiLogic; answers come back through the view
 * methods, which redraw the slider, the time labels and the speed label. Segments and last
 * positions are kept per window, so a focus change can redraw without asking the player, and
 * m_segmentStart and m_segmentEnd hold the range on display. List and host requests pass through
 * the weak m_owner and come to nothing once the dialog is gone. The object must be made with
 * Create, and the widgets exist only after OnCreate.
 */
#include "Preview/previewsimpleplayereventimp.h"

#include "Preview/previewdlgeventimp.h"
#include "Preview/previewpageplaylogic.h"
#include "Preview/previewsimpleplayeruilogic.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sfbutton.h"
#include "ui/sffactory.h"
#include "ui/sfstatic.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"
#include "ui/sfvaluestyles.h"
#include "video/sfvideofactory.h"

#include <cmath>
#include <cstdio>

namespace {

// The message map, RADIO_OnClicked and OnPositionChanged tell the controls apart by these ids, so
// two controls must not share one.
constexpr UINT kIdPrevFrame = 332;
constexpr UINT kIdNextFrame = 333;
constexpr UINT kIdStop = 334;
constexpr UINT kIdView = 335;
constexpr UINT kIdSlider = 336;
constexpr UINT kIdPlay = 337;
constexpr UINT kIdSpeedDown = 338;
constexpr UINT kIdSpeedUp = 339;
constexpr DWORD kChildStyle = 0x10010000;

// Entry i belongs to the factor 2^(i - 6) that SpeedFactor computes: entry 0 is 1/64, entry 6 is
// 1, entry 12 is 64. Table and formula must change together.
const wchar_t* const kSpeedLabels[13] = {L"1/64X", L"1/32X", L"1/16X", L"1/8X", L"1/4X", L"1/2X", L"1X",
                                         L"2X",    L"4X",    L"8X",    L"16X",  L"32X",  L"64X"};

}  // namespace

// The id is what ties the button to its handler in the message map. A stem of btn_stop gives
// btn_stop_n.png, btn_stop_h.png and so on.
CSFButton* CPreviewSimplePlayerEventImp::CreateSkinButton(const wchar_t* stem, UINT id, void* parent)
{
    CSFButton* button = SFCreateButton(nullptr);
    ImageButtonStyle style;
    const std::wstring base(stem);
    style.strNormal = base + L"_n.png";
    style.strHover = base + L"_h.png";
    style.strPressed = base + L"_p.png";
    style.strDisabled = base + L"_d.png";
    button->SetSkin(&style);
    // This size lasts only until OnSize places the button.
    button->Create(L"", kChildStyle, RECT{0, 0, 30, 30}, parent, id);
    return button;
}

// The play button and the slider are not listed here: they report through RADIO_OnClicked and
// OnPositionChanged.
SF_BEGIN_MSGMAP(CPreviewSimplePlayerEventImp)
SF_ON_COMMAND(kIdPrevFrame, OnPrevFrame)
SF_ON_COMMAND(kIdNextFrame, OnNextFrame)
SF_ON_COMMAND(kIdStop, OnStop)
SF_ON_COMMAND(kIdSpeedDown, OnSpeedDown)
SF_ON_COMMAND(kIdSpeedUp, OnSpeedUp)
SF_END_MSGMAP()

std::shared_ptr<CPreviewSimplePlayerEventImp> CPreviewSimplePlayerEventImp::Create(
    const std::shared_ptr<CPreviewDlgEventImp>& owner, void* parentWnd)
{
    // Two steps, because Init calls shared_from_this, which works only once a shared_ptr owns the
    // object. Doing Init's work in the constructor would fail.
    std::shared_ptr<CPreviewSimplePlayerEventImp> self(new CPreviewSimplePlayerEventImp(owner));
    self->Init(parentWnd);
    return self;
}

// The credentials are fetched here, before Init, because the UI logic's constructor reads them
// back through GetCredentials. With no owner or no host they stay null.
CPreviewSimplePlayerEventImp::CPreviewSimplePlayerEventImp(const std::shared_ptr<CPreviewDlgEventImp>& owner)
    : m_owner(owner)
{
    if (owner) {
        if (std::shared_ptr<IPreviewHost> host = owner->GetHost())
            m_credentials = host->GetCredentials();
    }
}

CPreviewSimplePlayerEventImp::~CPreviewSimplePlayerEventImp() = default;

void CPreviewSimplePlayerEventImp::Init(void* parentWnd)
{
    // The UI logic gets a weak pointer to this view, since the view holds the UI logic strongly
    // and a strong pointer back would keep both alive for good. The logics are made before the
    // window, because the handlers use m_uiLogic without a null check.
    m_uiLogic = CPreviewSimplePlayerUILogic::Create(std::weak_ptr<IPreviewPlayerView>(shared_from_this()));
    m_playLogic = std::make_shared<CPreviewPagePlayLogic>();
    m_playLogic->SetUILogic(m_uiLogic);
    // Until this link is set, the UI logic drops whatever it would post to the play loop.
    m_uiLogic->SetPlayLogic(m_playLogic);
    m_view = SFCreateView(this);
    m_view->Create(nullptr, L"Video Preview", 0x50000000, RECT{0, 0, 400, 300}, parentWnd, kIdView);
    m_view->SetBackground(L"bg_simpleplayer.png");
}

// Needs m_video. The skin carries translated texts, which is why ResetUIText applies the whole
// skin again.
void CPreviewSimplePlayerEventImp::SetVideoSkin()
{
    ImageVideoWindowStyle style;
    style.strNoVideo = L"NoVideo.png";
    style.strCloseNormal = L"btn_videoclose.png";
    style.strCloseHover = L"btn_videoclose.png";
    style.strClosePressed = L"btn_videoclosedown.png";
    style.strSnapNormal = L"btn_videosnap.png";
    style.strSnapHover = L"btn_videosnap.png";
    style.strSnapPressed = L"btn_videosnapdown.png";
    style.strAmplifyNormal = L"btn_propertynor.png";
    style.strAmplifyPressed = L"btn_propertydown.png";
    style.strAmplifyHover = L"btn_propertynor.png";
    style.strDragPressed = L"btn_videorecordcheck.png";
    style.strDragNormal = L"btn_videorecord.png";
    style.strButtonSize = L"16,16";
    style.strCellBackground = L"191919";
    style.strWindowBackground = L"313131";
    style.strSelectedBar = L"fa0000";
    style.strHiddenBar = L"586f1b";
    style.strSelectedHidden = L"00fa00";
    style.strFocusFrame = L"00a335";
    style.strBarThickness = L"2";
    style.strDashThickness = L"2";
    style.strLoadingText = TranslateString(L"Loading...");
    style.strReplayText = TranslateString(L"Replay");
    m_video->SetSkin(&style);
}

int CPreviewSimplePlayerEventImp::OnCreate()
{
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    // The background and the video grid get the same rectangle in OnSize, so the two must be moved
    // together.
    m_background = SFCreateView(nullptr);
    m_background->Create(nullptr, L"", 0x50000000, RECT{0, 0, 400, 300}, wnd, 0);
    m_background->SetBGClr(0x242424u);
    m_background->SetFrameClr(0x313131u, 255, 1);

    m_video = SFCreateVideoWindow(0, this, 4, 4);
    m_video->SetSubWinCtrlsVisible(0);
    SetVideoSkin();
    m_video->Create(L"VideoWindow", RECT{10, 10, 390, 290}, wnd, kIdView);
    // Type 1 is what LayoutTypeOf returns for a split of 4, so the grid starts with four windows.
    m_video->SetDefaultLayout(static_cast<LAYOUT_TYPE>(1), nullptr);

    m_slider = SFCreateSliderCtrl(this);
    ImageSliderStyle slider;
    slider.strImage = L"slider_play-time.png";
    // The rectangles are cut from one slider image. The set for scale 2 is not an exact doubling
    // (the third number of the normal handle goes from 6 to 13), so it can't be computed from the
    // set for scale 1.
    if (s == 1) {
        slider.strGrooveBefore = L"5,0,55,14";
        slider.strGrooveAfter = L"72,0,55,14";
        slider.strHandleNormal = L"136,1,6,12";
        slider.strHandleHover = L"144,1,9,12";
        slider.strHandlePressed = L"155,1,9,12";
        slider.strHandleDisabled = L"166,1,6,12";
    } else if (s == 2) {
        slider.strGrooveBefore = L"10,0,105,28";
        slider.strGrooveAfter = L"147,0,105,28";
        slider.strHandleNormal = L"272,1,13,26";
        slider.strHandleHover = L"291,1,15,26";
        slider.strHandlePressed = L"311,1,15,26";
        slider.strHandleDisabled = L"332,1,13,26";
    }
    m_slider->SetSkin(&slider);
    m_slider->Create(kChildStyle, RECT{0, 0, 20, 20}, wnd, kIdSlider, static_cast<SLIDER_RESPONSE_MODE>(1));
    m_slider->SetTooltipEnable(1, 2, 0);
    // ShowFocused multiplies its fraction by the same 10000, so half of a segment stands at 5000.
    // Change both numbers together.
    m_slider->SetRange(0, 10000, 0);
    m_slider->SetPos(0);
    m_slider->SetTimeRange(0, 0);

    // The loop variable is a reference to the pointer, so the new widget lands in m_timeLabels.
    // ShowFocused puts the elapsed time in label 0 and the segment length in label 1.
    for (CSFStatic*& label : m_timeLabels) {
        label = SFCreateStatic(nullptr);
        label->Create(L"00:00:00", kChildStyle, RECT{0, 0, 20, 20}, wnd, static_cast<UINT>(-1));
        label->SetTextAlignFlag(36);
        label->SetTextColor(0xffffff);
        label->SetTextSize(12 * s);
    }

    // Checked means playing. SetPlayState and RADIO_OnClicked rely on that, and the tooltip names
    // what the next click will do, so it starts as "Play".
    m_play = SFCreateRadioBox(this);
    ImageRadioBox play;
    play.strCheckedNormal = L"btn_parse_n.png";
    play.strCheckedHover = L"btn_parse_h.png";
    play.strCheckedPressed = L"btn_parse_p.png";
    play.strUncheckedNormal = L"btn_pla_n.png";
    play.strUncheckedHover = L"btn_pla_h.png";
    play.strUncheckedPressed = L"btn_pla_p.png";
    play.strCheckedDisabled = L"btn_parse_d.png";
    play.strUncheckedDisabled = L"btn_pla_d.png";
    m_play->SetSkin(&play);
    m_play->Create(L"", kChildStyle, RECT{0, 0, 46, 47}, wnd, kIdPlay);
    m_play->SetToolTipText(TranslateString(L"Play").c_str());

    m_stop = CreateSkinButton(L"btn_stop", kIdStop, wnd);
    m_stop->SetToolTipText(TranslateString(L"Stop").c_str());
    m_prev = CreateSkinButton(L"btn_prev", kIdPrevFrame, wnd);
    m_prev->SetToolTipText(TranslateString(L"Previous Frame").c_str());
    m_next = CreateSkinButton(L"btn_next", kIdNextFrame, wnd);
    m_next->SetToolTipText(TranslateString(L"Next Frame").c_str());
    m_speedDown = CreateSkinButton(L"btn_rate-last", kIdSpeedDown, wnd);
    m_speedDown->SetToolTipText(TranslateString(L"Speed Down").c_str());
    m_speedLabel = SFCreateStatic(nullptr);
    m_speedLabel->SetTextAlignFlag(37);
    // The text matches the initial m_speedIndex, kSpeedNormal.
    m_speedLabel->Create(L"1X", kChildStyle, RECT{0, 0, 30, 25}, wnd, static_cast<UINT>(-1));
    m_speedLabel->SetTextColor(0xD0D0D0);
    m_speedLabel->SetTextSize(14 * s);
    // Made last: OnSize takes a non-null m_speedUp as the sign that the other widgets exist too.
    m_speedUp = CreateSkinButton(L"btn_rate-next", kIdSpeedUp, wnd);
    m_speedUp->SetToolTipText(TranslateString(L"Speed Up").c_str());
    return 1;
}

// Keeps a control strip of 90 scaled pixels under the grid, with the time row above the button
// row. At scale 1 and height 600 the grid is 508 high, the time row starts at 523 and the play
// button at 551.
void CPreviewSimplePlayerEventImp::OnSize(UINT type, int width, int height)
{
    (void)type;
    // A size event that comes before OnCreate is through has nothing complete to lay out.
    if (!m_video || !m_slider || !m_speedUp)
        return;
    const double s = GetUiSizeScale();
    const double d = 90 * s;
    const int gridHeight = static_cast<int>(height - d - 2 * s);
    m_background->MoveWindow(0, 0, width, gridHeight);
    m_video->MoveWindow(0, 0, width, gridHeight);
    const int labelW = static_cast<int>(55 * s), labelH = static_cast<int>(20 * s);
    const int labelX = static_cast<int>(10 * s), labelY = static_cast<int>(gridHeight + 15 * s);
    m_timeLabels[0]->MoveWindow(labelX, labelY, labelW, labelH);
    // What is left after two labels of 55, two gaps of 5 and two margins of 10. At scale 1 a width
    // of 800 leaves 660: the slider runs from 70 to 730 and the right label starts at 735.
    const int sliderW = static_cast<int>(width - 2 * 55 * s - 2 * 5 * s - 2 * 10 * s);
    const int sliderH = static_cast<int>(14 * s);
    m_slider->MoveWindow(static_cast<int>(labelX + labelW + 5 * s), static_cast<int>(labelY + 3 * s), sliderW,
                         sliderH);
    m_slider->ResizeImg(sliderW, sliderH);
    m_slider->SetSliderMode(0);
    m_timeLabels[1]->MoveWindow(static_cast<int>(width - 65 * s), labelY, labelW, labelH);
    const int playSide = static_cast<int>(40 * s - 1);
    const int playX = static_cast<int>(200 * s), playY = static_cast<int>(height - playSide - 10 * s);
    m_play->MoveWindow(playX, playY, playSide, playSide);
    const int side = static_cast<int>(20 * s - 1);
    const int gap = static_cast<int>(12 * s);
    int x = playX + playSide + gap;
    // The small buttons are 19 high at scale 1 and the play button 39, so an offset of 10 centres
    // them against it.
    const int y = static_cast<int>(playY + 10 * s);
    // At scale 1 x starts at 200 + 39 + 12 = 251 and grows by 31, giving 251, 282, 313 and 344.
    // The speed label follows at 375 and the speed-up button at 437.
    for (CSFButton* button : {m_stop, m_prev, m_next, m_speedDown}) {
        button->MoveWindow(x, y, side, side);
        x += side + gap;
    }
    const int speedW = static_cast<int>(50 * s);
    m_speedLabel->MoveWindow(x, y, speedW, side);
    m_speedUp->MoveWindow(x + speedW + gap, y, side, side);
}

// ---- speed ----

const wchar_t* CPreviewSimplePlayerEventImp::SpeedLabel(int index)
{
    return index >= 0 && index <= 12 ? kSpeedLabels[index] : L"1X";
}

float CPreviewSimplePlayerEventImp::SpeedFactor(int index)
{
    // Index 3 gives 2^-3 = 0.125 and index 8 gives 4. Powers of two are exact in a float, so the
    // UI logic's comparison with 2.0f has no rounding trouble.
    return index >= 0 && index <= 12 ? std::ldexp(1.0f, index - 6) : 1.0f;
}

float CPreviewSimplePlayerEventImp::SetSpeedText(int index)
{
    // An index outside the table becomes the normal speed. SpeedLabel and SpeedFactor fall back in
    // the same way, so the stored index, the text and the returned factor agree.
    m_speedIndex = index >= 0 && index <= 12 ? index : kSpeedNormal;
    if (m_speedLabel)
        m_speedLabel->SetStaticText(SpeedLabel(index), false);
    return SpeedFactor(index);
}

std::wstring CPreviewSimplePlayerEventImp::GetSpeedLabel() const { return SpeedLabel(m_speedIndex); }

void CPreviewSimplePlayerEventImp::OnSpeedDown()
{
    // Index 0 is the slowest entry, so there is nothing below it to step to.
    if (m_speedIndex < 1) {
        ShowMessage(TranslateString(L"It's the min speed already!"), TranslateString(L"Prompt"));
        return;
    }
    // The label follows the speed only when the preview took it.
    if (m_uiLogic->IsPreviewing() || m_uiLogic->GetWindowHandles().empty()) {
        // This call can't change the speed: SetPlaySpeed shows its message while a preview is
        // being prepared and returns silently when there are no windows. m_speedIndex therefore
        // stays as it was.
        m_uiLogic->SetPlaySpeed(SpeedFactor(m_speedIndex - 1));
        return;
    }
    const float factor = SetSpeedText(m_speedIndex - 1);
    m_uiLogic->SetPlaySpeed(factor);
}

void CPreviewSimplePlayerEventImp::OnSpeedUp()
{
    // Index 12 is the last entry of the speed table.
    if (m_speedIndex > 11) {
        ShowMessage(TranslateString(L"It's the max speed already!"), TranslateString(L"Prompt"));
        return;
    }
    if (m_uiLogic->IsPreviewing() || m_uiLogic->GetWindowHandles().empty()) {
        m_uiLogic->SetPlaySpeed(SpeedFactor(m_speedIndex + 1));
        return;
    }
    const float factor = SetSpeedText(m_speedIndex + 1);
    m_uiLogic->SetPlaySpeed(factor);
}

// ---- commands ----

void CPreviewSimplePlayerEventImp::OnPrevFrame()
{
    // A result of 1 means the step was posted, and only then does the button go back to "Play". A
    // refused step leaves the button as it is.
    if (m_uiLogic->StepBackward() == 1)
        SetPlayState(0);
}

void CPreviewSimplePlayerEventImp::OnNextFrame()
{
    if (m_uiLogic->StepForward() == 1)
        SetPlayState(0);
}

void CPreviewSimplePlayerEventImp::OnStop() { StopPreview(); }

void CPreviewSimplePlayerEventImp::StopPreview() { m_uiLogic->StopPreview(); }

// Changes the button only and makes no call to the UI logic, so the caller must see to the player
// itself.
void CPreviewSimplePlayerEventImp::SetPlayState(int playing)
{
    if (!m_play)
        return;
    m_play->SetCheck(playing ? 1 : 0);
    m_play->SetToolTipText(TranslateString(playing ? L"Pause" : L"Play").c_str());
}

void CPreviewSimplePlayerEventImp::RADIO_OnClicked(int checked, int id, POINT pos)
{
    (void)pos;
    if (id != static_cast<int>(kIdPlay))
        return;
    // Pause would be posted without such a check, so the refusal has to happen here. The button is
    // unchecked again so that it doesn't claim to be playing.
    if (m_uiLogic->IsPreviewing()) {
        m_play->SetCheck(0);
        ShowMessage(TranslateString(
                        L"This operation can't accomplish as the video is previewing now, please retry later!"),
                    std::wstring());
        return;
    }
    m_play->SetToolTipText(TranslateString(checked ? L"Pause" : L"Play").c_str());
    if (!checked && m_video)
        m_video->SnapLastFrame(-1);
    // The argument of Pause reads the other way round from its name: 1 plays, 0 pauses.
    m_uiLogic->Pause(checked ? 1 : 0);
}

// The layout is set before StartPreview, because the run maps its windows from the grid as it then
// stands. The count n is not handed over: the UI logic asks for it through GetSplitNum. The empty
// path means "the same recording again" and does nothing if there is none.
void CPreviewSimplePlayerEventImp::SetSplitNum(int n)
{
    SetPlayState(0);
    if (m_video)
        m_video->SetDefaultLayout(static_cast<LAYOUT_TYPE>(LayoutTypeOf(n)), nullptr);
    m_uiLogic->StartPreview(std::wstring());
}

int CPreviewSimplePlayerEventImp::LayoutTypeOf(int n)
{
    switch (n) {
    case 1: return 0;
    case 4: return 1;
    case 6: return 2;
    case 8: return 3;
    case 9: return 4;
    case 13: return 5;
    case 16: return 6;
    default: return 1;
    }
}

void CPreviewSimplePlayerEventImp::ResetUIText()
{
    if (!m_video)
        return;
    SetVideoSkin();
    // Passing the current check state back leaves the state alone and renews only the tooltip.
    SetPlayState(m_play->GetCheck());
    m_prev->SetToolTipText(TranslateString(L"Previous Frame").c_str());
    m_next->SetToolTipText(TranslateString(L"Next Frame").c_str());
    m_stop->SetToolTipText(TranslateString(L"Stop").c_str());
    m_speedDown->SetToolTipText(TranslateString(L"Speed Down").c_str());
    m_speedUp->SetToolTipText(TranslateString(L"Speed Up").c_str());
    // The label keeps showing the speed in force.
    m_speedLabel->SetStaticText(TranslateString(SpeedLabel(m_speedIndex)), false);
}

// ---- segments ----

std::wstring CPreviewSimplePlayerEventImp::FormatTime(long long seconds)
{
    if (seconds < 0)
        return std::wstring();
    wchar_t text[128];
    // 3725 gives 01:02:05. Hours are not wrapped at a day, so 90000 gives 25:00:00.
    std::swprintf(text, 128, L"%02lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    return text;
}

void CPreviewSimplePlayerEventImp::ShowTime(int label, long long seconds)
{
    const std::wstring text = FormatTime(seconds);
    // A negative time formats to an empty text, so the label keeps what it showed before. The text
    // is stored even while the label widget does not exist yet, which lets GetTimeText answer at
    // that stage.
    if (text.empty() || label < 0 || label > 1)
        return;
    m_timeTexts[label] = text;
    if (m_timeLabels[label])
        m_timeLabels[label]->SetStaticText(text, false);
}

std::wstring CPreviewSimplePlayerEventImp::GetTimeText(int label) const
{
    return label >= 0 && label <= 1 ? m_timeTexts[label] : std::wstring();
}

// Draws the range in m_segmentStart and m_segmentEnd, so callers set those first. For a segment
// from 100 to 300 and position 150 the slider stands at 2500 and the labels read 00:00:50 and
// 00:03:20.
void CPreviewSimplePlayerEventImp::ShowFocused(unsigned position)
{
    const unsigned start = m_segmentStart, end = m_segmentEnd;
    float fraction = 0;
    // A position outside the segment puts the slider at 0, and start < end keeps the division away
    // from zero.
    if (start <= position && position <= end && start < end)
        fraction = static_cast<float>(position - start) / static_cast<float>(end - start);
    m_sliderPos = static_cast<int>(fraction * 10000);
    const int length = end >= start ? static_cast<int>(end - start) : 0;
    if (m_slider) {
        m_slider->SetPos(m_sliderPos);
        m_slider->SetTimeRange(0, length);
    }
    // Both values are widened before the subtraction. A position before the start then comes out
    // negative and is ignored by ShowTime, where unsigned arithmetic would wrap to a huge time.
    ShowTime(0, static_cast<long long>(position) - static_cast<long long>(start));
    ShowTime(1, length);
}

void CPreviewSimplePlayerEventImp::SetSegment(int window, unsigned start, unsigned end)
{
    // Stored for a window without the focus too, so that OnFocusWndChanged finds it later. Only
    // the current window is drawn at once.
    m_segments[window] = Segment{window, start, end};
    if (!m_video || m_video->GetCurrentSubWinID() != window)
        return;
    m_focused = window;
    m_segmentStart = start;
    m_segmentEnd = end;
    ShowFocused(start);
}

void CPreviewSimplePlayerEventImp::UpdatePosition(int windowId, unsigned position)
{
    // Remembered even when another window has the focus, so that a later focus change can show it.
    m_positions[windowId] = position;
    if (windowId != m_focused)
        return;
    // operator[] adds a segment from 0 to 0 when none is known, and for such a segment ShowFocused
    // leaves the slider at 0.
    const Segment segment = m_segments[windowId];
    m_segmentStart = segment.start;
    m_segmentEnd = segment.end;
    ShowFocused(position);
}

void CPreviewSimplePlayerEventImp::OnFocusWndChanged(int newId, int oldId)
{
    (void)oldId;
    if (!m_owner.lock())
        return;
    m_focused = newId;
    const auto segment = m_segments.find(newId);
    // A window without a segment gets the range 0 to 0, so the previous window's range does not
    // stay on display.
    m_segmentStart = segment != m_segments.end() ? segment->second.start : 0;
    m_segmentEnd = segment != m_segments.end() ? segment->second.end : 0;
    const auto position = m_positions.find(newId);
    ShowFocused(position != m_positions.end() ? position->second : 0);
}

void CPreviewSimplePlayerEventImp::ClearSegment(int windowId)
{
    if (windowId < 0)
        return;
    m_segments.erase(windowId);
    m_positions.erase(windowId);
    // The display is zeroed whichever window is cleared. The UI logic calls this for one window
    // after another while it closes a run.
    m_sliderPos = 0;
    if (m_slider) {
        m_slider->SetPos(0);
        m_slider->SetTimeRange(0, 0);
    }
    ShowTime(0, 0);
    ShowTime(1, 0);
}

void CPreviewSimplePlayerEventImp::OnPositionChanged(UINT id, int reserved, float pos)
{
    (void)reserved;
    if (id != kIdSlider || !std::isfinite(pos))
        return;
    const unsigned span = m_segmentEnd >= m_segmentStart ? m_segmentEnd - m_segmentStart : 0;
    // pos is taken as a fraction of the focused segment and rounded up to a whole second. With a
    // segment from 100 to 300 and pos 0.252, 50.4 becomes 51 and the target is 151.
    const unsigned time = m_segmentStart + static_cast<unsigned>(std::ceil(static_cast<float>(span) * pos));
    // A paused window reports no position: the labels show where it went.
    if (m_uiLogic->Seek(nullptr, static_cast<int>(time), m_focused) && !m_uiLogic->IsPreviewing())
        UpdatePosition(m_focused, time);
}

// ---- the list dialog and the program ----

void CPreviewSimplePlayerEventImp::EnableSplitList(int enable)
{
    if (std::shared_ptr<CPreviewDlgEventImp> owner = m_owner.lock())
        owner->EnableSplitList(enable);
}

int CPreviewSimplePlayerEventImp::GetSplitNum()
{
    std::shared_ptr<CPreviewDlgEventImp> owner = m_owner.lock();
    // Without a dialog the count is 0, which the UI logic treats as no windows to prepare.
    return owner ? owner->GetSplitNum() : 0;
}

void CPreviewSimplePlayerEventImp::ClearSelection()
{
    if (std::shared_ptr<CPreviewDlgEventImp> owner = m_owner.lock())
        owner->ClearSelection();
}

bool CPreviewSimplePlayerEventImp::IsPreviewVisible()
{
    std::shared_ptr<CPreviewDlgEventImp> owner = m_owner.lock();
    return owner && owner->IsVisible();
}

void CPreviewSimplePlayerEventImp::ShowMessage(const std::wstring& text, const std::wstring& title)
{
    std::shared_ptr<CPreviewDlgEventImp> owner = m_owner.lock();
    // The host is reached through the dialog, so once either is gone the message is dropped
    // silently.
    if (std::shared_ptr<IPreviewHost> host = owner ? owner->GetHost() : nullptr)
        host->ShowMessage(text, title);
}

void CPreviewSimplePlayerEventImp::AskPassword(const std::shared_ptr<_QUERY_FILE_INFO>& request, bool firstAsk,
                                               bool force, int encryptType)
{
    std::shared_ptr<CPreviewDlgEventImp> owner = m_owner.lock();
    if (std::shared_ptr<IPreviewHost> host = owner ? owner->GetHost() : nullptr)
        host->AskPassword(request, firstAsk, force, encryptType);
}

void CPreviewSimplePlayerEventImp::OnCloseSuccess(int page)
{
    std::shared_ptr<CPreviewDlgEventImp> owner = m_owner.lock();
    if (std::shared_ptr<IPreviewHost> host = owner ? owner->GetHost() : nullptr)
        host->OnCloseSuccess(page);
}

bool CPreviewSimplePlayerEventImp::IsRecorderDiskMode()
{
    std::shared_ptr<CPreviewDlgEventImp> owner = m_owner.lock();
    std::shared_ptr<IPreviewHost> host = owner ? owner->GetHost() : nullptr;
    // Without a host the answer is false, and the UI logic then checks the recording as an
    // ordinary file.
    return host && host->IsRecorderDiskMode();
}
