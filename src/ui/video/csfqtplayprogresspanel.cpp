/*
 * Hosts a recording timeline together with its scroll buttons, zoom controls and horizontal bar,
 * behind the CSFPlayProgressPanel facade. The view state lives in m_state, which the timeline
 * child shares by pointer: facade calls and controls change it and then ask for a repaint.
 * OnPropertyChanged carries the state back to the slider and the bar. Timeline signals travel the
 * other way, through the slots to the sink. SetSkin gives the children their places from the
 * layout strings, and later resizes move them from there.
 */
#include "csfqtplayprogresspanel.h"

#include "mydateedit.h"
#include "sfqtplayprogresspanel.h"
#include "ui/sffactory.h"
#include "ui/sfskin.h"
#include "ui/sfstyles.h"
#include "ui/sfvaluestyles.h"

#include <QAbstractSlider>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <cmath>
#include <limits>

CSFPlayProgressPanel::~CSFPlayProgressPanel() = default;

// The four buttons share this sink and are told apart by the id each was given in Create. An id
// without a case here is ignored.
void CSFQTPlayProgressPanel::ButtonSink::BTN_OnClicked(UINT id)
{
    switch (id) {
    case ScrollDownId:
        m_panel->OnSBDown();
        break;
    case ScrollUpId:
        m_panel->OnSBUp();
        break;
    case ZoomOutId:
        m_panel->OnSBZoomDown();
        break;
    case ZoomInId:
        m_panel->OnSBZoomUp();
        break;
    default:
        break;
    }
}

CSFQTPlayProgressPanel::CSFQTPlayProgressPanel(IPlayProgressEvent* pSink)
    : QWidget(nullptr), CSFPlayProgressPanel(pSink), m_buttonSink(this)
{
    // The buttons and the slider are created with an empty rectangle and get their real places in
    // SetSkin.
    const RECT none{0, 0, 0, 0};
    m_scrollDown = SFCreateButton(&m_buttonSink);
    m_scrollDown->Create(L"", WS_VISIBLE, none, this, ScrollDownId);
    m_scrollUp = SFCreateButton(&m_buttonSink);
    m_scrollUp->Create(L"", WS_VISIBLE, none, this, ScrollUpId);
    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    // A flat bar on the panel's dark ground (the platform look draws a
    // hatched page there).
    m_scrollBar->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal{background:#262626;border:none;margin:0;}"
        "QScrollBar::handle:horizontal{background:#5a5a5a;min-width:24px;border-radius:3px;margin:4px 0;}"
        "QScrollBar::handle:horizontal:hover{background:#7a7a7a;}"
        "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;border:none;background:none;}"
        "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}"));
    m_zoomSlider = SFCreateSliderCtrl(nullptr);
    m_zoomSlider->Create(WS_VISIBLE, none, this, ZoomSliderId, SLIDER_RESPONSE_NORMAL);
    m_zoomSlider->SetTooltipEnable(0, 0, 0);
    // The cross-cast reaches the Qt slider behind the facade pointer, whose valueChanged signal is
    // needed below. It gives null when the control is not a QAbstractSlider, hence the check
    // before connecting.
    m_zoomSliderWidget = dynamic_cast<QAbstractSlider*>(m_zoomSlider);
    m_zoomOut = SFCreateButton(&m_buttonSink);
    m_zoomOut->Create(L"", WS_VISIBLE, none, this, ZoomOutId);
    m_zoomIn = SFCreateButton(&m_buttonSink);
    m_zoomIn->Create(L"", WS_VISIBLE, none, this, ZoomInId);
    // The timeline works on this panel's m_state rather than a copy, so after a change here a
    // repaint is enough to show it.
    m_timeline = new SFQtPlayProgressPanel(&m_state, this);
    connect(m_timeline, &SFQtPlayProgressPanel::PropertyChanged, this, &CSFQTPlayProgressPanel::OnPropertyChanged);
    connect(m_timeline, &SFQtPlayProgressPanel::HighlightChannelChanged, this,
            &CSFQTPlayProgressPanel::OnHighlightChannelChanged);
    connect(m_timeline, &SFQtPlayProgressPanel::MouseOver, this, &CSFQTPlayProgressPanel::OnMouseOver);
    connect(m_timeline, &SFQtPlayProgressPanel::PositionChanged, this, &CSFQTPlayProgressPanel::OnPositionChanged);
    connect(m_timeline, &SFQtPlayProgressPanel::MousePress, this, &CSFQTPlayProgressPanel::OnMousePress);
    connect(m_timeline, &SFQtPlayProgressPanel::MouseRelease, this, &CSFQTPlayProgressPanel::OnMouseRelease);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &CSFQTPlayProgressPanel::OnHorizontalBarValueChanged);
    if (m_zoomSliderWidget)
        connect(m_zoomSliderWidget, &QAbstractSlider::valueChanged, this, &CSFQTPlayProgressPanel::OnZoomerValueChanged);
}

CSFQTPlayProgressPanel::~CSFQTPlayProgressPanel() = default;

// Repaints only the timeline child. Changes to the panel's own ground or pictures call update() on
// the panel instead.
void CSFQTPlayProgressPanel::Refresh()
{
    m_timeline->update();
}

// ---- facade -----------------------------------------------------------------

void CSFQTPlayProgressPanel::SetLanguage(int language)
{
    // Other values leave the picker's locale as it is.
    if (language == 0)
        m_timeline->SetPickerLocale(QLocale(QLocale::English));
    else if (language == 1)
        m_timeline->SetPickerLocale(QLocale(QLocale::Portuguese));
}

void CSFQTPlayProgressPanel::AddChannel(PlayProgressChannel* row, int current)
{
    if (!row)
        return;
    // The state takes the row first, because the calendar marks and the day picker are brought up
    // to date for the channels it then holds.
    m_state.AddChannel(*row, current);
    m_timeline->RebuildCalendarMarks();
    m_timeline->SyncDayPicker();
    Refresh();
}

void CSFQTPlayProgressPanel::RemoveChannel(int channel)
{
    m_state.RemoveChannel(channel);
    m_timeline->RebuildCalendarMarks();
    Refresh();
}

const PlayProgressChannel* CSFQTPlayProgressPanel::FindChannel(int channel)
{
    return m_state.FindChannel(channel);
}

void CSFQTPlayProgressPanel::SetBackgroundImage(const wchar_t* name)
{
    // A null name keeps the present picture.
    if (name)
        SFLoadSkinImage(name, &m_backgroundPicture);
    update();
}

void CSFQTPlayProgressPanel::SetZoom(int n)
{
    OnZoomerValueChanged(n);
}

int CSFQTPlayProgressPanel::Create(int, const wchar_t* title, unsigned, RECT* rect, void* parent, int id)
{
    // The pointer must have been a QWidget* when it became void*, since this cast adjusts nothing.
    // Changing the parent also hides the widget, so ShowWindow has to follow before it can be
    // seen.
    setParent(static_cast<QWidget*>(parent));
    if (title)
        setWindowTitle(QString::fromWCharArray(title));
    if (rect)
        setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    // The id is the first argument of the highlight, mouse-over and position calls to the sink, so
    // they carry the right one only after Create.
    m_panelId = id;
    return 1;
}

void CSFQTPlayProgressPanel::ShowWindow(int show)
{
    setVisible(show != 0);
}

void CSFQTPlayProgressPanel::MoveWindowByRect(RECT* rect)
{
    if (!rect)
        return;
    // Right and bottom count as the last pixels inside: left 10 and right 109 give a width of 100.
    const int w = rect->right - rect->left + 1;
    const int h = rect->bottom - rect->top + 1;
    qDebug("MoveWindow:%d,%d,%d,%d", rect->left, rect->top, w, h);
    MoveWindow(rect->left, rect->top, w, h);
}

void CSFQTPlayProgressPanel::MoveWindow(int x, int y, int w, int h)
{
    setGeometry(x, y, w, h);
}

void CSFQTPlayProgressPanel::SetChannelTime(int channel, int time)
{
    // The drag state goes along and the decision is left to the state, whereas OffsetChannelTime
    // tests it here.
    m_state.SetChannelTime(channel, time, m_drag != 0, m_draggedChannel);
    m_timeline->SyncDayPicker();
    Refresh();
}

int CSFQTPlayProgressPanel::GetChannelTime(int channel)
{
    return m_state.ChannelTime(channel);
}

void CSFQTPlayProgressPanel::OffsetChannelTime(int channel, int offset)
{
    // During a drag, offsets for the dragged channel are dropped so that they do not work against
    // the mouse, and a dragged channel of -1 blocks every channel. While channel 3 is dragged, an
    // offset for 3 is ignored and one for 5 is applied.
    if (m_drag && (m_draggedChannel == channel || m_draggedChannel == -1))
        return;
    m_state.OffsetChannelTime(channel, offset);
    Refresh();
}

void CSFQTPlayProgressPanel::SetHighlightChannel(int channel)
{
    // Does not call the sink itself; OnSetHighlight goes out when the timeline signals a change.
    m_state.SetHighlightChannel(channel);
    OnPropertyChanged();
    m_timeline->SyncDayPicker();
    Refresh();
}

void CSFQTPlayProgressPanel::SetRecordView(int channel, int mode)
{
    m_state.SetRecordView(channel, mode);
    OnPropertyChanged();
    Refresh();
}

void CSFQTPlayProgressPanel::SetSkin(PlayProgressPanelLayout* layout, int)
{
    if (!layout)
        return;
    // The layout is read by fixed index: 0 to 2 are areas for the state, 3 is the timeline widget,
    // 4 the second picture, 5 to 11 the slider images, 12 the slider's place and 25 to 28 the
    // buttons.
    const QRect timelineArea = SFParseRect(layout->items[0]);
    m_state.SetAreas(timelineArea, SFParseRect(layout->items[1]), SFParseRect(layout->items[2]));
    const QRect drawn = SFParseRect(layout->items[3]);
    m_timeline->setGeometry(drawn);
    m_timeline->update();
    // The order pairs items 25 to 28 with scroll up, scroll down, zoom out and zoom in.
    // resizeEvent walks m_buttonRects with the same order, so the two arrays must change together.
    CSFButton* buttons[4] = {m_scrollUp, m_scrollDown, m_zoomOut, m_zoomIn};
    for (int i = 0; i < 4; ++i) {
        m_buttonRects[i] = SFParseRect(layout->items[25 + i]);
        const QRect& r = m_buttonRects[i];
        buttons[i]->MoveWindow(r.x(), r.y(), r.width(), r.height());
    }
    m_secondRect = SFParseRect(layout->items[4]);
    m_timeline->SetNameCellLeft(m_secondRect.left());
    ImageSliderStyle zoomStyle;
    zoomStyle.strImage = layout->items[5];
    zoomStyle.strGrooveBefore = layout->items[6];
    zoomStyle.strGrooveAfter = layout->items[7];
    zoomStyle.strHandleNormal = layout->items[8];
    zoomStyle.strHandleHover = layout->items[9];
    zoomStyle.strHandlePressed = layout->items[10];
    zoomStyle.strHandleDisabled = layout->items[11];
    m_zoomSlider->SetSkin(&zoomStyle);
    m_zoomSlider->ResizeImg(m_secondRect.width(), m_secondRect.height());
    const QRect zoomRect = SFParseRect(layout->items[12]);
    m_zoomSlider->MoveWindow(zoomRect.x(), zoomRect.y(), zoomRect.width(), zoomRect.height());
    // timelineArea is relative to the timeline widget, so the widget's origin is added.
    // QRect::bottom() is the last row inside, and + 1 puts the bar right below it: a widget at
    // (10, 20) with an area of 600 x 100 at its origin gives a bar at (10, 120).
    const QRect bar(drawn.left() + timelineArea.left(), drawn.top() + timelineArea.bottom() + 1,
                    std::max(0, timelineArea.width()), 17);
    m_scrollBar->setGeometry(bar);
    // Signals are not blocked here: if the bar stood elsewhere, its value drops to 0 and
    // OnHorizontalBarValueChanged passes that to the state. The real range comes from
    // OnPropertyChanged at the end.
    m_scrollBar->setRange(0, 0);
    // Both steps are at least 1, so an empty or very narrow bar can still move; a width of 600
    // gives a page of 600 and a step of 60.
    m_scrollBar->setPageStep(std::max(1, bar.width()));
    m_scrollBar->setSingleStep(std::max(1, bar.width() / 10));
    OnPropertyChanged();
}

void CSFQTPlayProgressPanel::SetButtonSkin(PlayProgressPanelImages* images)
{
    if (!images)
        return;
    const auto style = [images](int n, int h, int p, int d) {
        ImageButtonStyle s;
        s.strNormal = images->items[n];
        s.strHover = images->items[h];
        s.strPressed = images->items[p];
        s.strDisabled = images->items[d];
        return s;
    };
    // The indexes are the normal, hover, pressed and disabled pictures. The zoom buttons use their
    // normal picture for disabled as well (35 and 39), while the scroll buttons have their own (28
    // and 33).
    ImageButtonStyle up = style(24, 25, 26, 28), down = style(29, 30, 31, 33), out = style(35, 36, 37, 35),
                     in = style(39, 40, 41, 39);
    m_scrollUp->SetSkin(&up);
    m_scrollDown->SetSkin(&down);
    m_zoomOut->SetSkin(&out);
    m_zoomIn->SetSkin(&in);
    m_timeline->PlaceDayPicker(m_state.DayPicker());
    QPixmap first, second;
    SFLoadSkinImage(images->items[44], &first);
    SFLoadSkinImage(images->items[43], &second);
    m_timeline->SetPictures(first, second);
    SFLoadSkinImage(images->items[49], &m_secondPicture);
    update();
}

void CSFQTPlayProgressPanel::ShowCutRange(int on)
{
    // What is switched here is the state's common cursor; cut mode is set separately, by
    // SetCutMode.
    m_state.SetCommonCursor(on != 0);
    Refresh();
}

void CSFQTPlayProgressPanel::SetCutMode(int on)
{
    m_state.SetCutMode(on != 0);
}

void CSFQTPlayProgressPanel::ScrollToTime(int time)
{
    m_state.ScrollToTime(time);
    OnPropertyChanged();
    Refresh();
}

// Calls are ignored during a drag, for an index other than 0 or 1, and outside cut mode, so
// SetCutMode has to come first.
void CSFQTPlayProgressPanel::SetCutPos(unsigned index, double value)
{
    // A value that is not a number or lies outside the time range is ignored.
    if (m_drag || index >= 2 || !m_state.CutMode() || !std::isfinite(value) ||
        value < double(std::numeric_limits<int>::min()) || value > double(std::numeric_limits<int>::max()))
        return;
    // The range check above is what makes this conversion defined, as a double that does not fit
    // an int has no valid result. Fractions are dropped towards zero: 12.9 becomes 12.
    m_state.SetCutMarker(static_cast<int>(index), static_cast<int>(value));
    Refresh();
}

void CSFQTPlayProgressPanel::SetPanelFlag(float scale)
{
    m_sizeScale = scale;
    m_timeline->SetSizeScale(scale);
    Refresh();
}

void CSFQTPlayProgressPanel::SetBkColor(int r, int g, int b, int a)
{
    // QColor turns invalid when a component lies outside 0 to 255, so each one is clamped first.
    m_background = QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255), std::clamp(a, 0, 255));
    update();
}

void CSFQTPlayProgressPanel::SetBkColorRef(unsigned colour)
{
    // Red is the lowest byte, then green and blue; the top byte is transparency, the reverse of
    // Qt's alpha. 0x000000ff is opaque red, and 0x80ff0000 is blue with alpha 127.
    m_background = QColor(static_cast<int>(colour & 0xff), static_cast<int>((colour >> 8) & 0xff),
                          static_cast<int>((colour >> 16) & 0xff), 255 - static_cast<int>((colour >> 24) & 0xff));
    update();
}

// ---- slots ------------------------------------------------------------------

void CSFQTPlayProgressPanel::OnPropertyChanged()
{
    // Without the blockers, the new ranges and values would emit valueChanged and run
    // OnZoomerValueChanged, which calls this method again, and write half-updated values into the
    // state. A null slider pointer is allowed by QSignalBlocker.
    const QSignalBlocker blockBar(m_scrollBar);
    const QSignalBlocker blockSlider(m_zoomSliderWidget);
    const PlayProgressState::Controls c = m_state.ControlsForView();
    m_zoomSlider->SetRange(c.sliderMin, c.sliderMax, 1);
    m_zoomSlider->SetPos(c.sliderValue);
    // The range is set before the value, because the bar clamps a value to the range it has at
    // that moment.
    m_scrollBar->setRange(0, c.barMax);
    m_scrollBar->setValue(c.barValue);
    // In view mode 0 the zoom is taken back from the state, so that the zoom buttons step from the
    // value in force rather than the one last asked for.
    if (m_state.ViewMode() == 0)
        m_zoom = m_state.DayZoom();
    Refresh();
}

void CSFQTPlayProgressPanel::OnHighlightChannelChanged(int channel)
{
    // The sink may be null, so each notification tests it first.
    if (sink)
        sink->OnSetHighlight(static_cast<unsigned>(m_panelId), channel);
}

void CSFQTPlayProgressPanel::OnMouseOver(int channel, QPoint globalPoint, int time)
{
    if (sink)
        sink->OnMouseOverChannel(static_cast<unsigned>(m_panelId), channel, POINT{globalPoint.x(), globalPoint.y()},
                                 time);
}

void CSFQTPlayProgressPanel::OnPositionChanged(int channel, int recordId, int position, bool cutLeft)
{
    if (sink)
        sink->OnPositionChanged(static_cast<unsigned>(m_panelId), channel, recordId, position,
                                cutLeft ? VIDEOCUT_LEFT : VIDEOCUT_RIGHT);
}

void CSFQTPlayProgressPanel::OnMousePress(int channel)
{
    // From here until the release, SetCutPos is ignored and OffsetChannelTime leaves the dragged
    // channel alone.
    m_drag = 1;
    m_draggedChannel = channel;
}

void CSFQTPlayProgressPanel::OnMouseRelease(int)
{
    // m_draggedChannel keeps its old value, which does no harm because it is used together with
    // m_drag.
    m_drag = 0;
}

void CSFQTPlayProgressPanel::OnSBDown()
{
    m_state.ScrollRows(1);
    Refresh();
}

void CSFQTPlayProgressPanel::OnSBUp()
{
    m_state.ScrollRows(-1);
    Refresh();
}

void CSFQTPlayProgressPanel::OnSBZoomDown()
{
    // The lower limit is 1 in view mode 0 and 0 otherwise: a step down from 5 in mode 0 gives
    // max(-5, 1) = 1.
    m_zoom = std::max(m_zoom - 10, m_state.ViewMode() == 0 ? 1 : 0);
    OnZoomerValueChanged(m_zoom);
}

void CSFQTPlayProgressPanel::OnSBZoomUp()
{
    // The upper limit is the slider's current one: with sliderMax 100, a step up from 95 stops at
    // 100.
    m_zoom = std::min(m_zoom + 10, m_state.ControlsForView().sliderMax);
    OnZoomerValueChanged(m_zoom);
}

void CSFQTPlayProgressPanel::OnZoomerValueChanged(int value)
{
    // The slider, the zoom buttons and SetZoom all end here. The value is kept for the next button
    // step, but in view mode 0 OnPropertyChanged replaces it with the zoom the state reports.
    m_zoom = value;
    m_state.SetZoom(value, m_state.ZoomAnchorPixel());
    OnPropertyChanged();
}

void CSFQTPlayProgressPanel::OnHorizontalBarValueChanged(int value)
{
    // The bar already shows this value, so only the timeline needs a repaint and OnPropertyChanged
    // is not called.
    m_state.SetViewScroll(value);
    Refresh();
}

// ---- events -----------------------------------------------------------------

void CSFQTPlayProgressPanel::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends the painter before the base class handles the event, since a widget
        // can have only one active painter at a time.
        QPainter painter(this);
        if (!m_backgroundPicture.isNull())
            painter.drawPixmap(rect(), m_backgroundPicture);
        if (!m_secondPicture.isNull())
            painter.drawPixmap(m_secondRect, m_secondPicture);
        // The colour is laid over the pictures, so its alpha decides how much of them shows; at
        // 255 they are fully covered.
        painter.fillRect(rect(), m_background);
    }
    QWidget::paintEvent(event);
}

void CSFQTPlayProgressPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The first resize event has an invalid old size of -1 x -1, which gives no difference to
    // apply. The event is also skipped when the names column filled the whole old width.
    const QSize old = event->oldSize();
    if (old.width() <= 0 || m_state.NamesColumn().width() >= old.width())
        return;
    const int dx = event->size().width() - old.width();
    const int dy = event->size().height() - old.height();
    // Must run before the bar is placed below, because the bar's new width is read from the
    // timeline area this changes.
    m_state.GrowTimeline(dx);
    CSFButton* buttons[4] = {m_scrollUp, m_scrollDown, m_zoomOut, m_zoomIn};
    for (int i = 0; i < 4; ++i) {
        // The buttons keep their distance from the bottom right corner: growing from 800 x 200 to
        // 900 x 220 moves one from (760, 170) to (860, 190). The moved rectangle is stored, so the
        // next resize starts from it.
        m_buttonRects[i].translate(dx, dy);
        const QRect& r = m_buttonRects[i];
        buttons[i]->MoveWindow(r.x(), r.y(), r.width(), r.height());
    }
    m_timeline->resize(m_timeline->width() + dx, m_timeline->height() + dy);
    const QRect bar = m_scrollBar->geometry();
    m_scrollBar->setGeometry(bar.left(), bar.top() + dy, std::max(0, m_state.TimelineArea().width()), bar.height());
    OnPropertyChanged();
}

void CSFQTPlayProgressPanel::leaveEvent(QEvent* event)
{
    // Qt sends no leave event to a parent when the pointer moves onto its child, so crossing from
    // the ground to the timeline does not count as leaving.
    if (sink)
        sink->PPP_OnMouseLeave(static_cast<unsigned>(m_panelId));
    QWidget::leaveEvent(event);
}

void CSFQTPlayProgressPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (sink)
        sink->OnMouseMoveEvent(0);
    QWidget::mouseMoveEvent(event);
}
