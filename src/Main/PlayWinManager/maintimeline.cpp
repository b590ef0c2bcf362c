/*
 * Shows one window's play position between its start and end times, and turns slider presses into
 * seeks on the host. Ranges and play times arrive per window and are stored in two maps; reports
 * for the current window also go to the controls, and a focus change redraws from the maps. The
 * view takes this object as its event sink, so Create makes the object first and InitView the
 * view; OnCreate then builds the controls and OnSize places them. The host is asked for its play
 * records at each press, so no copy of them can go stale here.
 */
#include "PlayWinManager/maintimeline.h"

#include "PlayWinManager/bottompanelview.h"

#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"
#include "ui/sfvaluestyles.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStartMarkerId = 162;
constexpr int kEndMarkerId = 163;
constexpr int kChangeButtonId = 164;
constexpr DWORD kChildStyle = 0x10010000;
// Wide enough for "dd-MM-yyyy hh:mm:ss" at 12 pixels in the common fonts;
// the slider takes what the labels and the button leave.
constexpr int kLabelWidth = 140;
// At scale 1 a bar 1000 wide gives a slider of 620, from 169 to 789, with the end label from 804
// and the button from 959 to 978. OnSize uses the same gaps, so a change there must be matched
// here.
constexpr int kSliderMargin = 100 + 2 * kLabelWidth;  // margins, gaps and the button

// The small rectangle is only a starting size, since OnSize places the buttons. The tip is
// translated once here, which is why ResetUIText has to set it again after a language change.
CSFButton* MakeButton(ISFButtonEvent* sink, void* parent, int id, const wchar_t* normal, const wchar_t* hover,
                      const wchar_t* pressed, const wchar_t* disabled, const wchar_t* tip)
{
    CSFButton* button = SFCreateButton(sink);
    ImageButtonStyle style;
    style.strNormal = normal;
    style.strHover = hover;
    style.strPressed = pressed;
    style.strDisabled = disabled;
    button->SetSkin(&style);
    button->Create(L"", kChildStyle, RECT{0, 0, 16, 20}, parent, id);
    button->SetToolTipText(Translate(tip));
    return button;
}

}  // namespace

// The pieces are given as x, y, width, height in the sprite. Each scale has its own set: the
// normal handle is 6 by 12 at scale 1 and 13 by 26 at scale 2. A value of s other than 2 gets the
// scale 1 set.
ImageSliderStyle PlayTimeSliderStyle(int s)
{
    ImageSliderStyle style;
    style.strImage = L"slider_play-time.png";
    if (s == 2) {
        style.strGrooveBefore = L"10,0,105,28";
        style.strGrooveAfter = L"147,0,105,28";
        style.strHandleNormal = L"272,1,13,26";
        style.strHandleHover = L"291,1,15,26";
        style.strHandlePressed = L"311,1,15,26";
        style.strHandleDisabled = L"332,1,13,26";
    } else {
        style.strGrooveBefore = L"5,0,55,14";
        style.strGrooveAfter = L"72,0,55,14";
        style.strHandleNormal = L"136,1,6,12";
        style.strHandleHover = L"144,1,9,12";
        style.strHandlePressed = L"155,1,9,12";
        style.strHandleDisabled = L"166,1,6,12";
    }
    return style;
}

// The change button is created without a sink, so its click is routed here by id; the id must stay
// the one passed to MakeButton.
SF_BEGIN_MSGMAP(CMainTimeLineEventImp)
SF_ON_COMMAND(kChangeButtonId, SwitchToDetailTimeLine)
SF_END_MSGMAP()

std::shared_ptr<CMainTimeLineEventImp> CMainTimeLineEventImp::Create(std::weak_ptr<IPlayWinTimeLineHost> owner)
{
    auto line = std::make_shared<CMainTimeLineEventImp>(std::move(owner));
    line->InitView();
    return line;
}

CMainTimeLineEventImp::~CMainTimeLineEventImp()
{
    // If the Qt parent has already destroyed the widget, the QPointer reads null and this delete
    // does nothing, so the view is not deleted twice.
    delete m_viewWidget.data();
}

int CMainTimeLineEventImp::InitView()
{
    m_view = CreateBottomPanelView(this, m_owner);
    m_viewWidget = static_cast<QWidget*>(GetUIWnd());
    return 0;
}

int CMainTimeLineEventImp::OnCreate()
{
    const int s = GetUiSizeScale();
    void* parent = GetUIWnd();

    m_slider = SFCreateSliderCtrl(this);
    ImageSliderStyle sliderStyle = PlayTimeSliderStyle(s);
    m_slider->SetSkin(&sliderStyle);
    m_slider->Create(kChildStyle, RECT{0, 0, 20, 20}, parent, kSliderId, SLIDER_RESPONSE_NO_WHEEL);
    m_slider->SetTooltipEnable(1, 2, 0);
    // Positions run from 0 to 10000 whatever the length of the file; the length in seconds goes
    // separately to SetTimeRange.
    m_slider->SetRange(0, kSliderMax, 0);
    m_slider->SetPos(0);
    m_slider->SetTimeRange(0, 0);

    auto makeLabel = [&] {
        CSFStatic* label = SFCreateStatic(nullptr);
        label->Create(L"", kChildStyle, RECT{0, 0, kLabelWidth * s, 20 * s}, parent, static_cast<UINT>(-1));
        label->SetTextAlignFlag(36);
        label->SetTextColor(0xFFFFFF);
        label->SetTextSize(12 * s);
        return label;
    };
    m_startLabel = makeLabel();
    m_endLabel = makeLabel();
    m_startText = m_endText = QString();  // nothing open: no time to show

    // Both markers start hidden and appear only through ShowCutMarkers.
    m_startMarker = MakeButton(this, parent, kStartMarkerId, L"vediocutleft_n.png", L"vediocutleft_h.png",
                               L"vediocutleft_h.png", L"vediocutleft_n.png", L"Start time");
    m_startMarker->ShowWindow(0);
    m_endMarker = MakeButton(this, parent, kEndMarkerId, L"vediocutright_n.png", L"vediocutright_h.png",
                             L"vediocutright_h.png", L"vediocutright_n.png", L"End time");
    m_endMarker->ShowWindow(0);
    m_changeButton = MakeButton(nullptr, parent, kChangeButtonId, L"btn_multi-axis_n.png", L"btn_multi-axis_h.png",
                                L"btn_multi-axis_p.png", L"btn_multi-axis_d.png", L"Change Timeline");
    m_changeButton->ShowWindow(1);
    return 1;
}

void CMainTimeLineEventImp::OnSize(UINT, int w, int h)
{
    // The slider is the first control OnCreate makes, so while it is null there is nothing to lay
    // out.
    if (!m_slider)
        return;
    const int s = GetUiSizeScale();
    const int labelLeft = 14 * s;
    m_startLabel->MoveWindow(labelLeft, (h - 20 * s) / 2 + 5 * s, kLabelWidth * s, 20 * s);
    // A bar narrower than the fixed parts would give a width of zero or less; the slider keeps at
    // least one pixel.
    const int sliderWidth = std::max(1, w - kSliderMargin * s);
    const int sliderLeft = labelLeft + kLabelWidth * s + 15 * s;
    m_slider->MoveWindow(sliderLeft, (h - 14 * s) / 2 + 5 * s, sliderWidth, 14 * s);
    m_slider->ResizeImg(sliderWidth, 14 * s);
    // The slider's edges and the marker height are kept because ShowCutMarkers places the markers
    // again without a size event. A marker is 16 wide and moved left by 8, which centres it on the
    // edge: for an edge at 169 it spans 161 to 177 at scale 1.
    m_sliderLeft = sliderLeft;
    m_sliderRight = sliderLeft + sliderWidth;
    m_markerTop = (h - 14 * s) / 2 - 4 * s;
    m_startMarker->MoveWindow(m_sliderLeft - 8 * s, m_markerTop, 16 * s, 20 * s);
    m_endMarker->MoveWindow(m_sliderRight - 8 * s, m_markerTop, 16 * s, 20 * s);
    const int endLeft = m_sliderRight + 15 * s;
    m_endLabel->MoveWindow(endLeft, (h - 20 * s) / 2 + 5 * s, kLabelWidth * s, 20 * s);
    m_changeButton->MoveWindow(endLeft + kLabelWidth * s + 15 * s, (h - 14 * s) / 2 + 2 * s, 20 * s - 1, 20 * s - 1);
    m_slider->SetSliderMode(0);
}

void CMainTimeLineEventImp::SetWindowTimeRange(ChannelTimeInfo info)
{
    // The range is stored for every window, focused or not, so that SwitchWindow can find it
    // later; a newer range replaces the older one.
    m_ranges[info.window] = TimeLineRange{info.window, info.start, info.end, 1};
    if (info.window != m_currentWindow)
        return;
    // The new file's range holds from now on: a press before the next
    // position report must not seek within the previous file's range.
    m_rangeStart = info.start;
    m_rangeEnd = info.end;
    if (m_slider) {
        m_slider->SetPos(0);
        // The subtraction is unsigned and would wrap for a reversed range, so such a range is sent
        // as length 0.
        m_slider->SetTimeRange(0, static_cast<int>(info.end >= info.start ? info.end - info.start : 0));
    }
    m_shownPos = 0;
    SetTimeLabel(0, info.start);
    SetTimeLabel(1, info.end);
}

void CMainTimeLineEventImp::SetWindowPlayTime(int window, unsigned time)
{
    m_playTimes[window] = time;
    if (window != m_currentWindow)
        return;
    // An entry added here has end 0, which makes ShowPosition clear the bar and OnPositionChanged
    // refuse to seek.
    const TimeLineRange& range = m_ranges[window];  // an all-zero entry until the range arrives
    m_rangeStart = range.start;
    m_rangeEnd = range.end;
    ShowPosition(time);
}

// Uses find, so asking about an unknown window adds no entry to the maps. A window without a range
// gets end 0, and ShowPosition then clears the bar. The previous window is not needed.
void CMainTimeLineEventImp::SwitchWindow(int window, int)
{
    m_currentWindow = window;
    const auto range = m_ranges.find(window);
    m_rangeStart = range != m_ranges.end() ? range->second.start : 0;
    m_rangeEnd = range != m_ranges.end() ? range->second.end : 0;
    const auto time = m_playTimes.find(window);
    ShowPosition(time != m_playTimes.end() ? time->second : 0);
}

void CMainTimeLineEventImp::RemoveWindow(int window)
{
    if (window < 0)
        return;
    m_ranges.erase(window);
    m_playTimes.erase(window);
    if (window != m_currentWindow)
        return;
    // ResetDisplay does not touch the slider's time range, so it is cleared here. The current
    // window's number stays, and a later report for that window fills the bar again.
    m_rangeStart = m_rangeEnd = 0;
    if (m_slider)
        m_slider->SetTimeRange(0, 0);
    ResetDisplay();
}

void CMainTimeLineEventImp::ResetDisplay()
{
    m_shownPos = 0;
    if (m_slider)
        m_slider->SetPos(0);
    SetTimeLabel(0, 0);
    SetTimeLabel(1, 0);
}

// Maps a time to the slider scale: with a range of 1000 to 5000, time 2000 gives 0.25 and position
// 2500. A time outside the range, or a range without length, puts the handle at 0, while the
// labels still show the range and the tooltip the time itself.
void CMainTimeLineEventImp::ShowPosition(unsigned t)
{
    if (m_rangeEnd == 0) {
        ResetDisplay();
        return;
    }
    float fraction = 0.0f;
    if (m_rangeStart <= t && t <= m_rangeEnd && m_rangeStart < m_rangeEnd)
        fraction = static_cast<float>(t - m_rangeStart) / static_cast<float>(m_rangeEnd - m_rangeStart);
    m_shownPos = static_cast<int>(fraction * static_cast<float>(kSliderMax));
    if (m_slider) {
        m_slider->SetPos(m_shownPos);
        m_slider->SetTimeRange(0, static_cast<int>(m_rangeEnd >= m_rangeStart ? m_rangeEnd - m_rangeStart : 0));
        m_slider->SetTimeToolTipText(FormatTime(t));
    }
    SetTimeLabel(0, m_rangeStart);
    SetTimeLabel(1, m_rangeEnd);
}

void CMainTimeLineEventImp::SetTimeLabel(int which, unsigned time)
{
    // The text is stored before the label is checked, so GetStartText and GetEndText answer even
    // when no control exists.
    const QString text = FormatTime(time);
    (which == 0 ? m_startText : m_endText) = text;
    CSFStatic* label = which == 0 ? m_startLabel : m_endLabel;
    if (label)
        label->SetStaticText(text.toStdWString(), false);
}

QString CMainTimeLineEventImp::FormatTime(unsigned time)
{
    // Time 0 is no time: a timeline with nothing open shows no date.
    if (time == 0)
        return QString();
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(time)).toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"));
}

// Needs end to be no less than start, because the unsigned difference would wrap;
// OnPositionChanged checks this first. For 100 to 110 and a fraction of 0.55 the offset is 5.5, so
// forward play seeks to 106 and backward play to 105. At fraction 1 forward play gets 109 and
// backward play 110.
unsigned CMainTimeLineEventImp::SeekTime(unsigned start, unsigned end, float fraction, bool forward)
{
    const float f = std::min(1.0f, std::max(0.0f, fraction));
    const float offset = static_cast<float>(end - start) * f;
    const double rounded = forward ? std::ceil(offset) : std::floor(offset);
    const unsigned t = start + static_cast<unsigned>(rounded);
    // Forward play rounds up to a whole second, but not past the last
    // second that holds pictures: the range's end is the time after its last
    // picture, and a seek there ends the file at once (a playing window is
    // closed), though the press was on footage.
    return std::min(t, forward && end > start ? end - 1 : end);
}

// The valid field is 1 even when nothing is known, so a caller recognises an unknown range by its
// end being 0.
TimeLineRange CMainTimeLineEventImp::GetCurrentTimeRange() const
{
    return TimeLineRange{m_currentWindow, m_rangeStart, m_rangeEnd, 1};
}

void CMainTimeLineEventImp::OnPositionChanged(UINT id, int, float fraction)
{
    if (id != kSliderId)
        return;
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    if (!owner)
        return;
    // Only the window's own latest range: nothing known, nothing to seek to.
    const auto range = m_ranges.find(m_currentWindow);
    // Passing this test guarantees start below end, which SeekTime relies on.
    if (range == m_ranges.end() || range->second.end == 0 || range->second.start >= range->second.end)
        return;
    // The record supplies the play direction and the ended flag. A window without one has nothing
    // to seek in, so the press is dropped.
    const std::map<int, _QUERY_FILE_INFO> records = owner->GetWindowPlayRecords();
    const auto record = records.find(m_currentWindow);
    if (record == records.end())
        return;
    const unsigned t = SeekTime(range->second.start, range->second.end, fraction, record->second.forward != 0);
    // The ended mark is removed before the seek, so the host handles the seek with the window no
    // longer marked as ended. The bar's own position is left alone here and follows the next play
    // time report.
    if (record->second.ended == 1)
        owner->ClearWindowEnded(m_currentWindow);
    owner->Seek(nullptr, t, m_currentWindow);
}

void CMainTimeLineEventImp::ResetUIText()
{
    if (m_startMarker)
        m_startMarker->SetToolTipText(Translate(L"Start time"));
    if (m_endMarker)
        m_endMarker->SetToolTipText(Translate(L"End time"));
    if (m_changeButton)
        m_changeButton->SetToolTipText(Translate(L"Change Timeline"));
}

void CMainTimeLineEventImp::SetBackgroundColor(COLORREF colour)
{
    if (m_view)
        m_view->SetBGClr(static_cast<UINT>(colour));
}

void CMainTimeLineEventImp::ShowCutMarkers(bool show)
{
    if (!m_startMarker)
        return;
    const int s = GetUiSizeScale();
    // The positions come from the last OnSize and are applied before the markers are shown, so
    // they appear at the slider's present edges.
    m_startMarker->MoveWindow(m_sliderLeft - 8 * s, m_markerTop, 16 * s, 20 * s);
    m_endMarker->MoveWindow(m_sliderRight - 8 * s, m_markerTop, 16 * s, 20 * s);
    m_startMarker->ShowWindow(show ? 1 : 0);
    m_endMarker->ShowWindow(show ? 1 : 0);
}

void CMainTimeLineEventImp::SwitchToDetailTimeLine()
{
    if (std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock())
        owner->ShowBottomPanel(true);
}
