/*
 * Draws a channel timeline from a shared state object and feeds mouse gestures back into that
 * object. View mode 0 shows the rows of a day, other modes show a single recording, and cut mode
 * turns drags into cut marker moves. A press sets m_pressed and, for a day view seek, the row in
 * m_pressedRow; moves and the release then work on that row wherever the pointer goes, and the
 * release clears both. Nothing drawn is cached here: handlers change the state and call update(),
 * and painting reads it again.
 */
#include "sfqtplayprogresspanel.h"

#include "mydateedit.h"
#include "ui/sfskin.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kDarkGrey(64, 64, 64);

// Hours are not wrapped at 24: 90061 seconds gives 25:01:01. Callers that want a time of day must
// take off the day's start first.
QString Clock(int seconds)
{
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1:%2:%3").arg(two(seconds / 3600), two((seconds / 60) % 60), two(seconds % 60));
}

QString Name(const std::wstring& name)
{
    return QString::fromUtf8(QString::fromStdWString(name).toUtf8());
}

}  // namespace

SFQtPlayProgressPanel::SFQtPlayProgressPanel(PlayProgressState* state, QWidget* parent)
    : QWidget(parent), m_state(state)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover branch of
    // mouseMoveEvent would not run.
    setMouseTracking(true);
    m_dayPicker = new MyDateEdit(this);
    m_dayPicker->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    m_dayPicker->setCalendarPopup(true);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setWindowFlags(m_calendar->windowFlags() | Qt::WindowStaysOnTopHint);
    m_calendar->setFixedSize(300, 300);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setGridVisible(true);
    m_calendar->setFocusPolicy(Qt::NoFocus);
    // Qt accepts a custom calendar only once the popup is enabled, so setCalendarPopup(true) has
    // to come before this.
    m_dayPicker->setCalendarWidget(m_calendar);
    // The state must not be null, as it is read here at once. Today is a fallback for display
    // only: the state is not told of it, because dateChanged is connected at the end of the
    // constructor.
    m_dayPicker->setDate(state->DayShown().isValid() ? state->DayShown() : QDate::currentDate());
    m_dayPicker->setStyleSheet(
        QStringLiteral("QDateTimeEdit {border-image: url(") + SFSkinFilePath(QStringLiteral("bg_time_noal.png")) +
        QStringLiteral(");}") + QStringLiteral("QDateEdit::drop-down {background-color:rgb(161, 161, 161);border-image: url(") +
        SFSkinFilePath(QStringLiteral("Calendar-n.png")) + QStringLiteral(");}") +
        QStringLiteral("QDateTimeEdit{ color:rgb(161, 161, 161);}"));
    m_calendar->setStyleSheet(QStringLiteral(
        " QWidget{font-size:12px;background-color:rgb(161, 161, 161);}QCalendarWidget QTableView{margin-top: "
        "0px;alternate-background-color:rgb(161, 161, 161);background-color:rgb(208, 208, 208);}"
        "QAbstractItemView {font-size:12px;selection-background-color: #87c984;background-color: rgb(208, 208, "
        "208);}QCalendarWidget QAbstractItemView:selected { font-size:15px;}QListView {background-color:rgb(208, "
        "208, 208);}"));
    QTextCharFormat weekend;
    weekend.setForeground(QColor(QStringLiteral("#1d1d1d")));
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    // The arrow buttons are found by the object names Qt gives them inside the calendar. If a
    // lookup finds nothing, that button keeps its default arrow.
    if (auto* prev = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(QIcon(SFSkinFilePath(QStringLiteral("prevMonth.ico"))));
    if (auto* next = m_calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(QIcon(SFSkinFilePath(QStringLiteral("nextMonth.ico"))));
    // Only the text is read-only: a read-only date edit would not open its
    // calendar either. The drop-down opens it, and a pick changes the day.
    if (QLineEdit* text = m_dayPicker->findChild<QLineEdit*>()) {
        text->setReadOnly(true);
        text->setEnabled(false);
    }
    connect(m_dayPicker, &QDateEdit::dateChanged, this, &SFQtPlayProgressPanel::OnCurrentDateChanged);
}

SFQtPlayProgressPanel::~SFQtPlayProgressPanel() = default;

void SFQtPlayProgressPanel::SetSizeScale(float scale)
{
    m_sizeScale = scale;
    QFont font = m_dayPicker->font();
    // Qt needs a pixel size above zero, hence the floor of 1. The product is truncated, so a scale
    // of 1.3 gives 15 pixels, not 16.
    font.setPixelSize(std::max(1, static_cast<int>(scale * 12)));
    m_dayPicker->setFont(font);
}

void SFQtPlayProgressPanel::SetPictures(const QPixmap& first, const QPixmap& second)
{
    m_first = first;
    m_second = second;
}

void SFQtPlayProgressPanel::PlaceDayPicker(const QRect& rect)
{
    // A rectangle without width or height is not valid in Qt, and then the picker keeps its old
    // place.
    if (rect.isValid())
        m_dayPicker->setGeometry(rect);
}

void SFQtPlayProgressPanel::SetPickerLocale(const QLocale& locale)
{
    m_dayPicker->setLocale(locale);
    m_calendar->setLocale(locale);
}

void SFQtPlayProgressPanel::RebuildCalendarMarks()
{
    // A null date clears the formats of all dates. Without this, days that have dropped out of
    // MarkedDays() would stay red.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat marked;
    marked.setForeground(QColor(QStringLiteral("#ffffff")));
    marked.setBackground(QColor(QStringLiteral("#cb0202")));
    const QVector<QDate> days = m_state->MarkedDays();
    for (const QDate& day : days)
        m_calendar->setDateTextFormat(day, marked);
}

void SFQtPlayProgressPanel::SyncDayPicker()
{
    // Unblocked, dateChanged would reach OnCurrentDateChanged, which writes the day back into the
    // state and emits PropertyChanged. When the state has no valid day, the picker keeps the date
    // it shows.
    const QSignalBlocker block(m_dayPicker);
    if (m_state->DayShown().isValid())
        m_dayPicker->setDate(m_state->DayShown());
}

void SFQtPlayProgressPanel::OnCurrentDateChanged(const QDate& date)
{
    // The state takes the new day before the signal goes out, so slots that read it see the new
    // day.
    m_state->SetDayShown(date);
    emit PropertyChanged();
    update();
}

QRect SFQtPlayProgressPanel::NameCell(int place) const
{
    // Cells end just before the timeline: a cell left of 4 and a timeline left of 104 give a width
    // of 100, covering x 4 to 103. With a names top of 30 and a row height of 20, place 2 starts
    // at y 70.
    const int h = m_state->RowHeight();
    const int left0 = m_state->TimelineArea().left();
    return QRect(m_nameCellLeft, m_state->NamesColumn().top() + place * h, left0 - m_nameCellLeft, h);
}

// ---- painting ---------------------------------------------------------------

void SFQtPlayProgressPanel::PaintCursorLabel(QPainter& painter, int x, const QString& text, int top, int height,
                                             const QColor& fill, const QColor& textColour)
{
    // x counts from the timeline's left edge, while top is already a widget coordinate, so the box
    // is shifted sideways only. The caller must set the label font first, because the text width
    // measured here decides the box.
    const int tw = painter.fontMetrics().horizontalAdvance(text);
    const QRect box =
        PlayProgressState::CursorLabelBox(x, tw, top, height).translated(m_state->TimelineArea().left(), 0);
    painter.fillRect(box, fill);
    painter.setPen(textColour);
    painter.drawText(box, Qt::AlignCenter, text);
}

// Paint order is stacking order: row lines, highlight and names first, then scale, segments,
// captions and row cursors, and at last the common cursor and the cut span. Names lie left of the
// timeline, so they are drawn before the clip is set.
void SFQtPlayProgressPanel::PaintDayView(QPainter& painter)
{
    const QRect area = m_state->TimelineArea();
    const QRect names = m_state->NamesColumn();
    const int left0 = area.left();
    const int dayStart = m_state->DayStart();
    for (int place = 0; place < PlayProgressState::kVisiblePlaces; ++place) {
        const QRect band = m_state->RowBand(place);
        // Drawn before the channel lookup, so empty rows get their separator line too.
        painter.fillRect(QRect(left0, band.top(), area.width(), 1), QColor(100, 100, 100));
        const int channel = m_state->VisibleChannel(place);
        const PlayProgressChannel* row = m_state->FindChannel(channel);
        if (!row)
            continue;
        if (channel == m_state->Highlighted()) {
            painter.setPen(QPen(QColor(56, 182, 255), 1));
            painter.setBrush(Qt::NoBrush);
            // A one-pixel pen makes drawRect reach one pixel past the rectangle on the right and
            // at the bottom. So the lower edge lands on the band's last row and the right edge on
            // area.right() - 1.
            painter.drawRect(QRect(QPoint(left0 + 1, band.top()), QPoint(area.right() - 2, band.bottom() - 1)));
        }
        painter.setPen(Qt::white);
        painter.drawText(NameCell(place), Qt::AlignLeft | Qt::AlignVCenter, Name(row->name));
    }

    painter.save();
    painter.setClipRect(area);
    QFont font = painter.font();
    const int small = std::max(1, static_cast<int>(m_sizeScale * 9));
    // Qt fonts hold either a point or a pixel size and the later call wins, so the text is sized
    // in pixels. The floor of 1 keeps a very small scale valid.
    font.setPointSize(small);
    font.setPixelSize(small);
    painter.setFont(font);
    const QVector<TimelineTick> ticks = m_state->DayScaleTicks();
    for (const TimelineTick& tick : ticks) {
        const int x = left0 + tick.x;
        if (tick.line) {
            painter.fillRect(QRect(x, area.top() + 8, 1, names.height() + 2), QColor(100, 100, 100));
            const int tw = painter.fontMetrics().horizontalAdvance(tick.label);
            painter.setPen(Qt::white);
            // The day's first and last labels are moved in by 5 pixels, and
            // further when a larger font would still cut them at the edge.
            int labelLeft = x - tw / 2 + tick.labelShift;
            // The sign of the shift tells which edge to guard. area.right() is the last pixel
            // inside: with an area from 100 to 899 and a 40-pixel label, the left limit is 860 and
            // the label ends on 899.
            if (tick.labelShift > 0)
                labelLeft = std::max(labelLeft, area.left());
            else if (tick.labelShift < 0)
                labelLeft = std::min(labelLeft, area.right() + 1 - tw);
            painter.drawText(QRect(labelLeft, area.top() - 1, tw, 20), Qt::AlignLeft, tick.label);
        }
        if (tick.dot)
            painter.fillRect(QRect(x, area.top() + 9, 1, 1), Qt::black);
    }

    for (int place = 0; place < PlayProgressState::kVisiblePlaces; ++place) {
        const int channel = m_state->VisibleChannel(place);
        const PlayProgressChannel* row = m_state->FindChannel(channel);
        if (!row)
            continue;
        const QRect band = m_state->RowBand(place);
        const QVector<TimelineSegmentRect> segments = m_state->DaySegmentRects(place);
        // The fill is partly transparent, so the scale lines drawn earlier still show through the
        // segments.
        for (const TimelineSegmentRect& seg : segments)
            painter.fillRect(seg.rect, QColor(0, 163, 35, 176));
        if (!row->caption.empty()) {
            painter.setPen(Qt::white);
            painter.drawText(band, Qt::AlignCenter, QString::fromStdWString(row->caption));
        }
        if (!m_state->CommonCursor() && m_state->HasChannelTime(channel)) {
            // Channel times share their base with DayStart(), and the label shows the difference:
            // a day start of 86400 and a time of 90000 give 01:00:00. An empty DayCursorX means no
            // cursor is drawn for this row.
            const int t = m_state->ChannelTime(channel);
            if (const std::optional<int> x = m_state->DayCursorX(t)) {
                painter.fillRect(QRect(left0 + *x, band.top(), 1, band.height()), Qt::white);
                PaintCursorLabel(painter, *x, Clock(t - dayStart), band.top(), band.height(),
                                 QColor(255, 165, 59, 76), QColor(0, 255, 64));
            }
        }
    }

    if (const std::optional<int> x = m_state->CommonCursorX()) {
        painter.fillRect(QRect(left0 + *x, names.top(), 1, names.height()), Qt::white);
        const int th = painter.fontMetrics().height();
        PaintCursorLabel(painter, *x, Clock(PlayProgressState::SecondsOfDay(m_state->CommonTime())),
                         names.center().y() - th / 2, th, QColor(255, 165, 59, 76), Qt::white);
    }
    // The span is in widget coordinates, so left0 is not added. The marker bars lie inside it: a
    // span from 200 to 299 gets bars on columns 200 to 201 and 298 to 299.
    if (const std::optional<QRect> span = m_state->CutSpan()) {
        painter.fillRect(*span, QColor(255, 165, 59, 76));
        painter.fillRect(QRect(span->left(), span->top(), 2, span->height()), Qt::white);
        painter.fillRect(QRect(span->right() - 1, span->top(), 2, span->height()), Qt::white);
    }
    painter.restore();
}

void SFQtPlayProgressPanel::PaintRecordView(QPainter& painter)
{
    const QRect area = m_state->TimelineArea();
    const QRect names = m_state->NamesColumn();
    const int left0 = area.left();
    // The one recording uses the name cell of place 0. If its channel is not found, only the name
    // is left out and the scale is still drawn.
    if (const PlayProgressChannel* row = m_state->FindChannel(m_state->RecordChannel())) {
        painter.setPen(Qt::white);
        painter.drawText(NameCell(0), Qt::AlignLeft | Qt::AlignVCenter, Name(row->name));
    }
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, QColor(171, 173, 178, 1));
    QFont font = painter.font();
    const int size = std::max(1, static_cast<int>(m_sizeScale * 12));
    font.setPointSize(size);
    font.setPixelSize(size);
    painter.setFont(font);
    const QVector<PlayProgressState::PercentTick> ticks = m_state->RecordScaleTicks();
    for (int k = 0; k < ticks.size(); ++k) {
        const PlayProgressState::PercentTick& tick = ticks[k];
        const int x = left0 + tick.x;
        // The last tick gets a label but no line. Its label moves 8 pixels further left: at x 900
        // with a width of 40 it starts at 872 instead of 880.
        const bool last = k == ticks.size() - 1;
        if (!last)
            painter.fillRect(QRect(x, names.top(), 1, tick.major ? 14 : 6), kDarkGrey);
        if (!tick.label.isEmpty()) {
            const int tw = painter.fontMetrics().horizontalAdvance(tick.label);
            int lx = x - tw / 2;
            // Centred on the first tick, half of the label could fall outside the clip, so it
            // starts 2 pixels inside. A lone tick is both first and last, and this case wins.
            if (k == 0)
                lx = left0 + 2;
            else if (last)
                lx = x - tw / 2 - 8;
            painter.setPen(kDarkGrey);
            painter.drawText(QRect(lx, names.top() + 14, tw, 15), Qt::AlignLeft, tick.label);
        }
    }
    int seconds = 0;
    // One call yields both the cursor's x and, through the pointer, the seconds for its label.
    if (const std::optional<int> x = m_state->RecordCursorX(&seconds)) {
        painter.fillRect(QRect(left0 + *x, area.top(), 2, area.height()), Qt::white);
        const int th = painter.fontMetrics().height();
        PaintCursorLabel(painter, *x, Clock(seconds), names.center().y() - th / 2, th, QColor(171, 173, 178, 50),
                         Qt::white);
    }
    if (const std::optional<QRect> span = m_state->CutSpan()) {
        painter.fillRect(*span, QColor(255, 165, 59, 76));
        painter.fillRect(QRect(span->left(), span->top(), 2, span->height()), kDarkGrey);
        painter.fillRect(QRect(span->right() - 1, span->top(), 2, span->height()), kDarkGrey);
    }
    painter.restore();
}

void SFQtPlayProgressPanel::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base handler runs, as Qt allows only one
        // active painter on a widget at a time.
        QPainter painter(this);
        const QRect area = m_state->TimelineArea();
        const QRect names = m_state->NamesColumn();
        painter.fillRect(QRect(QPoint(area.left(), names.top()), QPoint(area.right(), area.bottom())),
                         QColor(50, 50, 50));
        if (m_state->ViewMode() == 0)
            PaintDayView(painter);
        else
            PaintRecordView(painter);
    }
    QWidget::paintEvent(event);
}

// ---- mouse ------------------------------------------------------------------

int SFQtPlayProgressPanel::ClampX(int x) const
{
    const QRect area = m_state->TimelineArea();
    // std::clamp needs an upper bound not below the lower one. An area of zero width at left 100
    // has right() 99, so the maximum makes both bounds 100.
    return std::clamp(x, area.left(), std::max(area.left(), area.right()));
}

void SFQtPlayProgressPanel::EmitCutMove(int widgetX)
{
    // Takes a widget x, not a timeline offset. A negative channel in the report means there is no
    // position to announce; otherwise cutLeft is passed on, where the plain seek signals pass
    // false.
    const PlayProgressState::PositionReport report = m_state->MoveCutMarker(widgetX);
    if (report.channel >= 0)
        emit PositionChanged(report.channel, report.recordId, report.time, report.cutLeft);
}

void SFQtPlayProgressPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    const QRect area = m_state->TimelineArea();
    // A press outside the timeline leaves m_pressed at 0. Later moves then count as hovering, and
    // a channel name is picked on release, not here.
    if (!area.contains(pos)) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = 1;
    const int place = m_state->PlaceAt(pos.y());
    if (m_state->ViewMode() == 0) {
        if (!m_state->CutMode()) {
            m_pressedRow = place;
            const PlayProgressState::PositionReport report = m_state->PressDayView(pos);
            // With a negative channel no signal is sent, but m_pressed and m_pressedRow stay set,
            // so a following drag can still seek in that row.
            if (report.channel >= 0) {
                emit PositionChanged(report.channel, report.recordId, report.time, false);
                emit PropertyChanged();
                emit HighlightChannelChanged(report.channel);
                emit MousePress(report.channel);
            }
        } else {
            EmitCutMove(pos.x());
            const int channel = m_state->VisibleChannel(place);
            if (channel >= 0)
                emit MousePress(channel);
        }
    } else {
        if (m_state->CutMode()) {
            EmitCutMove(pos.x());
        } else {
            // PixelToTime expects an offset from the timeline's left edge. A negative result is
            // not stored, so the channel keeps its earlier time.
            const int t = m_state->PixelToTime(pos.x() - area.left());
            if (t >= 0)
                m_state->SetChannelTime(m_state->RecordChannel(), t);
        }
        // In this view a press is reported as -1, whereas the release reports the record channel's
        // id.
        emit MousePress(-1);
    }
    update();
}

void SFQtPlayProgressPanel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    const QRect area = m_state->TimelineArea();
    const int left0 = area.left();
    if (m_pressed) {
        // Qt keeps sending moves to the pressed widget after the pointer has left it, so x is held
        // to the timeline.
        const int x = ClampX(pos.x());
        if (m_state->ViewMode() == 0 && !m_state->CutMode()) {
            const int s = m_state->PixelToTime(x - left0);
            const int channel = m_state->VisibleChannel(m_pressedRow);
            // The channel comes from the row where the press began, not the one under the pointer.
            // Second 0 and negative results are passed over.
            if (s > 0 && channel >= 0) {
                // Each drag step applies the position to the state before any signal, so slots
                // read the new time. The return value matters only to the real release.
                m_state->ReleaseDayView(m_pressedRow, x);
                const int recordId = m_state->SegmentAtPercent(channel, m_state->PixelToPercent(x - left0));
                emit PositionChanged(channel, recordId, m_state->DayStart() + s, false);
                emit PropertyChanged();
                update();
            }
        } else if (m_state->CutMode()) {
            EmitCutMove(x);
            update();
        } else {
            // Dragging here moves the stored time and the cursor but sends no PositionChanged;
            // that comes once, on release.
            const int t = m_state->PixelToTime(x - left0);
            if (t >= 0)
                m_state->SetChannelTime(m_state->RecordChannel(), t);
            emit PropertyChanged();
            update();
        }
    } else {
        const int place = m_state->PlaceAt(pos.y());
        const int channel = m_state->VisibleChannel(place);
        if (channel >= 0) {
            // The time sent is the plain PixelToTime value without DayStart(), unlike the drag's
            // PositionChanged. The global point lets a receiver place a window of its own.
            if (pos.x() >= left0 && pos.x() <= area.right())
                emit MouseOver(channel, event->globalPos(), m_state->PixelToTime(pos.x() - left0));
            const QRect cell = NameCell(place);
            if (cell.contains(pos)) {
                if (const PlayProgressChannel* row = m_state->FindChannel(channel))
                    QToolTip::showText(event->globalPos(), QString::fromStdWString(row->name), this, cell);
            }
        }
    }
    event->accept();
}

void SFQtPlayProgressPanel::mouseReleaseEvent(QMouseEvent* event)
{
    QPoint pos = event->pos();
    const QRect area = m_state->TimelineArea();
    const int left0 = area.left();
    int released = -1;
    // Tested before m_pressed, so in the day view a release over a name selects that channel even
    // if the press began on the timeline. MouseRelease then carries -1.
    if (m_state->ViewMode() == 0 && m_state->NamesColumn().contains(pos)) {
        for (int place = 0; place < PlayProgressState::kVisiblePlaces; ++place) {
            const int channel = m_state->VisibleChannel(place);
            if (channel >= 0 && NameCell(place).contains(pos)) {
                m_state->SelectChannel(channel);
                // Runs after SelectChannel so the picker shows the day the state holds once the
                // selection is made.
                SyncDayPicker();
                emit PropertyChanged();
                emit HighlightChannelChanged(m_state->Highlighted());
                update();
                break;
            }
        }
    } else if (m_pressed) {
        // A release left of the timeline would give a negative offset. With left0 at 100 and x at
        // 40, x becomes 101 and the offset 1.
        if (pos.x() < left0)
            pos.setX(left0 + 1);
        if (m_state->ViewMode() == 0 && !m_state->CutMode()) {
            released = m_state->ReleaseDayView(m_pressedRow, pos.x());
            emit PropertyChanged();
        } else if (m_state->CutMode()) {
            EmitCutMove(pos.x());
            released = m_state->VisibleChannel(m_state->PlaceAt(pos.y()));
        } else {
            const int channel = m_state->RecordChannel();
            const int t = m_state->PixelToTime(pos.x() - left0);
            if (t >= 0)
                m_state->SetChannelTime(channel, t);
            const double percent = m_state->PixelToPercent(pos.x() - left0);
            // Here the position argument is a percentage cut to a whole number, 42.7 becoming 42,
            // while the day view drag sends a time in seconds. Receivers have to tell the two
            // apart by view mode.
            emit PositionChanged(channel, m_state->SegmentAtPercent(channel, percent), static_cast<int>(percent),
                                 false);
            released = channel;
        }
        update();
    }
    // Sent for each release, with -1 when no channel was involved. m_pressed is cleared only
    // afterwards, so a directly connected slot still sees Pressed() return true.
    emit MouseRelease(released);
    m_pressed = 0;
    m_pressedRow = -1;
}

void SFQtPlayProgressPanel::wheelEvent(QWheelEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QRect area = m_state->TimelineArea();
    // Sideways scrolling has a y delta of 0 and does not zoom. Only the sign counts, so deltas of
    // 120 and 240 each make one WheelZoom call, which also gets the pointer's offset in the
    // timeline.
    if (area.contains(pos) && event->angleDelta().y() != 0) {
        m_state->WheelZoom(event->angleDelta().y() > 0, pos.x() - area.left());
        update();
        emit PropertyChanged();
    }
    // The base handler ignores the event, so Qt offers it to the parent widget even after a zoom.
    QWidget::wheelEvent(event);
}
