/*
 * Holds the state behind a recording timeline and converts between pixels, times and recorded
 * segments. View mode 0 shows one day for several channels; other modes show the recording of a
 * single channel, and each view has its own zoom, scroll and total width. SetAreas must supply the
 * geometry first, because RecomputeWidths derives from it the widths that the conversions divide
 * by. Mouse handlers turn a pixel into a time and store it as a play position or cut marker, and
 * the rectangle, tick and cursor methods turn that state back into pixels for drawing.
 */
#include "video/playprogressstate.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kDaySeconds = 86400;

int ClampScroll(int64_t value, int64_t maximum)
{
    // std::clamp needs its upper bound to be no lower than its lower one, so a negative maximum
    // becomes 0.
    if (maximum < 0)
        maximum = 0;
    return static_cast<int>(std::clamp<int64_t>(value, 0, maximum));
}

// The scroll that keeps pixel p in place when a view oldTotal pixels wide
// becomes zoom x visible wide, within [0, (zoom - 1) x visible]; 0 while the
// view has no width.
int ScrollAround(int pixel, int scroll, int zoom, int visible, int64_t oldTotal)
{
    if (oldTotal <= 0)
        return 0;
    // With pixel 100, scroll 0, zoom 2 and both widths 1000, the point moves to 200 and the scroll
    // becomes 100, which leaves it at pixel 100. The 64-bit start keeps the product from
    // overflowing.
    const int64_t v = (int64_t(pixel) + scroll) * zoom * visible / oldTotal - pixel;
    return ClampScroll(v, int64_t(zoom - 1) * visible);
}

QString Two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// One row of the scale: {10, 6, 30, 1} puts a dot at every minute and a label at every fifth
// minute. DayScaleTicks jumps from dot to dot, so labelPeriod must stay a multiple of dotPeriod or
// labels would be skipped.
struct ScaleLevel {
    int unitSeconds;
    int dotPeriod;    // in units, 0 for none
    int labelPeriod;  // in units
    int labelKind;    // 0 h:m:s, 1 h:m:00, 2 hour, 3 hour padded with a blank
};

// ph is the width of one hour in pixels. A day 1920 wide gives 80, hence a dot every 10 minutes
// and a label every hour; at 60 or less only hours are marked.
ScaleLevel LevelFor(int ph)
{
    if (ph > 3600)
        return {1, 12, 60, 0};
    if (ph > 2400)
        return {1, 60, 120, 1};
    if (ph > 800)
        return {10, 6, 30, 1};
    if (ph > 400)
        return {30, 6, 30, 1};
    if (ph > 160)
        return {60, 5, 30, 1};
    if (ph > 60)
        return {60, 10, 60, 2};
    return {900, 0, 4, 3};
}

}  // namespace

PlayProgressState::PlayProgressState() : m_dayShown(QDate::currentDate()) {}

// Seconds since the epoch at local midnight, the base to which seconds of the day are added.
int PlayProgressState::Midnight(const QDate& day)
{
    return static_cast<int>(QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
}

// Drops the date and gives the local clock time as 0 to 86399, so times on different days can give
// the same value.
int PlayProgressState::SecondsOfDay(int time)
{
    return QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime).time().msecsSinceStartOfDay() / 1000;
}

QDate PlayProgressState::DayOf(int time)
{
    return QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime).date();
}

void PlayProgressState::SetAreas(const QRect& timelineArea, const QRect& namesColumn, const QRect& dayPicker)
{
    m_timelineArea = timelineArea;
    m_namesColumn = namesColumn;
    m_dayPicker = dayPicker;
    RecomputeWidths();
}

// The day picker moves along with the right edge of the timeline.
void PlayProgressState::GrowTimeline(int dx)
{
    m_timelineArea.setRight(m_timelineArea.right() + dx);
    m_dayPicker.translate(dx, 0);
    RecomputeWidths();
}

void PlayProgressState::RecomputeWidths()
{
    m_visibleWidth = std::max(0, m_timelineArea.width());
    const int64_t newDayTotal = int64_t(m_visibleWidth) * m_dayZoom;
    // The scroll is scaled with the old total, before that is replaced, so the same time stays at
    // the left edge: a total going from 2000 to 3000 turns scroll 500 into 750.
    if (m_dayTotal > 0)
        m_dayScroll = static_cast<int>(int64_t(m_dayScroll) * newDayTotal / m_dayTotal);
    else
        m_dayScroll = 0;
    m_dayTotal = static_cast<int>(newDayTotal);
    m_recordTotal = m_visibleWidth * m_recordZoom;
}

// Looks through every segment, as they need not be in time order. On false the outputs are left
// untouched.
bool PlayProgressState::ChannelRange(int channel, int* start, int* end) const
{
    const auto it = m_rows.constFind(channel);
    if (it == m_rows.constEnd() || it->segments.empty())
        return false;
    int s = it->segments.front().start, e = it->segments.front().end;
    for (const PlayProgressSegment& seg : it->segments) {
        s = std::min(s, seg.start);
        e = std::max(e, seg.end);
    }
    *start = s;
    *end = e;
    return true;
}

// Finds the segment that holds the play position, both ends included; where two touch, the first
// one wins. False when the position lies in a gap.
bool PlayProgressState::CurrentSegment(int channel, int* start, int* end) const
{
    const auto it = m_rows.constFind(channel);
    if (it == m_rows.constEnd() || !m_playPositions.contains(channel))
        return false;
    const int t = m_playPositions.value(channel);
    for (const PlayProgressSegment& seg : it->segments) {
        if (seg.start <= t && t <= seg.end) {
            *start = seg.start;
            *end = seg.end;
            return true;
        }
    }
    return false;
}

void PlayProgressState::AddChannel(const PlayProgressChannel& row, int current)
{
    // A row already stored under this ID is replaced.
    m_rows.insert(row.channelId, row);
    RecordDays days;
    int index = 0;
    int earliest = 0;
    for (const PlayProgressSegment& seg : row.segments) {
        const QDate startDay = DayOf(seg.start);
        const QDate endDay = DayOf(seg.end);
        days.days[startDay].append(seg);
        // A segment that crosses midnight is filed under both days, so that DaySegmentRects finds
        // it on either one.
        if (endDay != startDay)
            days.days[endDay].append(seg);
        // If current matches no segment, no play position is set here.
        if (index == current)
            m_playPositions.insert(row.channelId, seg.start);
        if (index == 0 || seg.start < earliest)
            earliest = seg.start;
        ++index;
    }
    if (!row.segments.empty())
        days.first = DayOf(earliest);
    m_recordDays.insert(row.channelId, days);
    // The first channel to arrive becomes the highlighted one. This comes after the loop because
    // SelectChannel reads the play position to choose the day.
    if (m_highlighted == -1)
        SelectChannel(row.channelId);
    RecomputeVisibleRows();
}

void PlayProgressState::RemoveChannel(int channel)
{
    m_rows.remove(channel);
    m_recordDays.remove(channel);
    m_playPositions.remove(channel);
    // The common time belongs to all channels, so it is cleared only with the last of them.
    if (m_rows.isEmpty())
        m_commonTime = 0;
    if (m_highlighted == channel)
        m_highlighted = -1;
    RecomputeVisibleRows();
}

// The pointer leads into the stored rows, so don't keep it across AddChannel or RemoveChannel.
const PlayProgressChannel* PlayProgressState::FindChannel(int channel) const
{
    const auto it = m_rows.constFind(channel);
    return it == m_rows.constEnd() ? nullptr : &*it;
}

void PlayProgressState::SetChannelTime(int channel, int time, bool dragging, int draggedChannel)
{
    // During a drag, reports for the dragged channel are dropped so that they don't pull the
    // cursor from under the pointer; a dragged channel of -1 blocks them for every channel.
    if (dragging && (draggedChannel == channel || draggedChannel == -1))
        return;
    if (channel == -1) {
        m_commonTime = time;
        return;
    }
    int start = 0, end = 0;
    if (!m_rows.contains(channel))
        return;
    // Ten seconds of slack on either side: a recording from 1000 to 2000 accepts 990 to 2010. A
    // channel without segments accepts any time.
    if (ChannelRange(channel, &start, &end) && (int64_t(time) > int64_t(end) + 10 || int64_t(time) < int64_t(start) - 10))
        return;
    m_playPositions.insert(channel, time);
    // The common time follows only when all stored positions agree, so one channel running apart
    // leaves it where it was.
    bool all = true;
    for (auto it = m_playPositions.constBegin(); it != m_playPositions.constEnd(); ++it)
        all = all && it.value() == time;
    if (all)
        m_commonTime = time;
    // A position exactly at midnight starts a new day, so the day shown is switched. The position
    // must be stored before this, since SelectChannel reads it.
    if (channel == m_highlighted && SecondsOfDay(time) == 0)
        SelectChannel(channel);
}

// The offset counts from the channel's earliest start, not from its present position, and one that
// reaches past the latest end is ignored.
void PlayProgressState::OffsetChannelTime(int channel, int offset)
{
    int start = 0, end = 0;
    if (offset < 0 || !ChannelRange(channel, &start, &end) || int64_t(start) + offset > end)
        return;
    SetChannelTime(channel, start + offset);
}

// The highlight changes in either view, but the day shown and its scroll only move in the day view
// and for a channel with a position.
void PlayProgressState::SelectChannel(int channel)
{
    m_highlighted = channel;
    if (m_viewMode != 0 || !m_playPositions.contains(channel))
        return;
    const int t = m_playPositions.value(channel);
    m_dayShown = DayOf(t);
    // Scrolled so that the position sits in the middle of the day shown.
    const int64_t m = Midnight(m_dayShown);
    // With a total of 4800 and 1000 visible, noon lies at 2400 and gives scroll 1900. Near either
    // end of the day the clamp wins and the position is off centre.
    const double v = double(m_dayTotal) * double(t - m) / kDaySeconds - m_visibleWidth / 2.0;
    m_dayScroll = ClampScroll(static_cast<int64_t>(v), int64_t(m_dayTotal) - m_visibleWidth);
}

void PlayProgressState::SetHighlightChannel(int channel)
{
    if (!m_rows.contains(channel)) {
        m_highlighted = -1;
        return;
    }
    // A channel that is already highlighted is not selected again, which keeps the user's scroll.
    if (m_highlighted != channel)
        SelectChannel(channel);
    bool shown = false;
    for (int id : m_visible)
        shown = shown || id == channel;
    if (!shown) {
        // The row number follows the map's own order, the same one keys() gives in
        // RecomputeVisibleRows. That call may pull it back so that the last places are filled.
        m_firstVisibleRow = static_cast<int>(std::distance(m_rows.constBegin(), m_rows.constFind(channel)));
        RecomputeVisibleRows();
    }
}

// Brings the first row into range and refills the visible places. Call it after any change to the
// rows or to m_firstVisibleRow; places without a channel hold -1, and so does the first row when
// there are no rows.
void PlayProgressState::RecomputeVisibleRows()
{
    const int n = m_rows.size();
    if (n == 0) {
        m_firstVisibleRow = -1;
    } else if (n < kVisiblePlaces || m_firstVisibleRow < 0) {
        m_firstVisibleRow = 0;
    } else if (m_firstVisibleRow > n - kVisiblePlaces) {
        m_firstVisibleRow = n - kVisiblePlaces;
    }
    const QList<int> ids = m_rows.keys();
    for (int k = 0; k < kVisiblePlaces; ++k) {
        const int index = m_firstVisibleRow + k;
        m_visible[k] = (m_firstVisibleRow >= 0 && index < n) ? ids[index] : -1;
    }
}

void PlayProgressState::ScrollRows(int delta)
{
    // The sum may leave the range at either end; the call below brings it back.
    if (m_firstVisibleRow >= 0)
        m_firstVisibleRow += delta;
    RecomputeVisibleRows();
}

void PlayProgressState::ScrollToTime(int time)
{
    const int s = SecondsOfDay(time);
    if (m_viewMode == 0) {
        // Here the time goes to the left edge, not to the middle as in SelectChannel, and the day
        // shown stays as it is.
        m_dayScroll = ClampScroll(int64_t(m_dayTotal) * s / kDaySeconds, int64_t(m_dayTotal) - m_visibleWidth);
        return;
    }
    int start = 0, end = 0;
    if (!ChannelRange(m_recordChannel, &start, &end))
        return;
    const int64_t length = int64_t(end) - start;
    if (length < 1)
        return;
    const double v = double(m_recordTotal) * s / double(length) - m_visibleWidth / 2.0;
    m_recordScroll = ClampScroll(static_cast<int64_t>(v), int64_t(m_recordTotal) - m_visibleWidth);
}

void PlayProgressState::SetRecordView(int channel, int mode)
{
    m_viewMode = mode;
    m_recordChannel = channel;
    if (m_rows.contains(channel)) {
        m_recordZoom = 1;
        m_recordMaxZoom = 1;
        m_recordScroll = 0;
    }
    // Runs after the zoom is reset because the record width is derived from it.
    RecomputeWidths();
}

void PlayProgressState::SetZoom(int n, int pixel)
{
    if (m_viewMode == 0) {
        m_dayZoom = std::clamp(n, 1, 100);
        // ScrollAround needs the total from before the change, so m_dayTotal is updated only
        // afterwards.
        m_dayScroll = ScrollAround(pixel, m_dayScroll, m_dayZoom, m_visibleWidth, m_dayTotal);
        m_dayTotal = m_visibleWidth * m_dayZoom;
        return;
    }
    m_recordZoom = std::min(m_recordMaxZoom, 1);
    m_recordScroll = ScrollAround(pixel, m_recordScroll, m_recordZoom, m_visibleWidth, m_recordTotal);
    m_recordTotal = m_visibleWidth * m_recordZoom;
}

// In the day view, zooms by one step and keeps the time under pixel x in place, as far as the
// scroll range allows.
void PlayProgressState::WheelZoom(bool forward, int x)
{
    if (m_viewMode != 0) {
        m_recordZoom = 1;
        if (!forward)
            m_recordScroll = 0;
        return;
    }
    int zoom = m_dayZoom;
    if (forward) {
        // Steps double above 50: 50 goes to 52, then 54.
        zoom += 1;
        if (zoom > 50)
            zoom += 1;
    } else {
        zoom -= 1;
        // The way back mirrors this: 54 goes to 52, then 50, then 49. The exception for 50 makes
        // sure that value is not jumped over.
        if (zoom > 49 && zoom != 50)
            zoom -= 1;
    }
    zoom = std::clamp(zoom, 1, 100);
    const int64_t old = m_dayTotal;
    if (old > 0) {
        const double v = double(int64_t(x) + m_dayScroll) * zoom * m_visibleWidth / double(old) - x;
        m_dayScroll = ClampScroll(static_cast<int64_t>(v), int64_t(zoom - 1) * m_visibleWidth);
    } else {
        m_dayScroll = 0;
    }
    m_dayZoom = zoom;
    m_dayTotal = m_visibleWidth * zoom;
}

int PlayProgressState::PlaceAt(int y) const
{
    const int band = (m_timelineArea.bottom() - m_namesColumn.top() + 1) / kVisiblePlaces;
    if (band <= 0)
        return -1;
    for (int k = 0; k < kVisiblePlaces; ++k) {
        const int top = m_namesColumn.top() + k * band;
        // Both comparisons are strict, so the first pixel row of each band belongs to no place and
        // gives -1.
        if (top < y && y < top + band)
            return k;
    }
    return -1;
}

int PlayProgressState::ChannelAt(const QPoint& widgetPoint) const
{
    if (!m_timelineArea.contains(widgetPoint))
        return -1;
    return VisibleChannel(PlaceAt(widgetPoint.y()));
}

// The unit depends on the view: seconds since midnight in the day view, where callers add
// DayStart(), but a full time in the record view. x counts from the left edge of the timeline, and
// -1 means there is no width or no such channel.
int PlayProgressState::PixelToTime(int x) const
{
    if (m_viewMode == 0) {
        if (m_dayTotal <= 0)
            return -1;
        // With a total of 2400 and scroll 600, x = 300 gives 900 x 86400 / 2400 = 32400, which is
        // 09:00. A negative x can give a negative result, which callers treat as no time.
        return static_cast<int>((int64_t(x) + m_dayScroll) * kDaySeconds / m_dayTotal);
    }
    if (!m_rows.contains(m_recordChannel) || m_recordTotal <= 0)
        return -1;
    int start = 0, end = 0;
    // The record view maps onto the segment being played, so without a play position inside a
    // segment there is nothing to map and the result is 0.
    if (!CurrentSegment(m_recordChannel, &start, &end) || int64_t(end) - start < 1)
        return 0;
    return start + static_cast<int>(double(int64_t(x) + m_recordScroll) / m_recordTotal * (int64_t(end) - start));
}

double PlayProgressState::PixelToPercent(int x) const
{
    const int scroll = m_viewMode == 0 ? m_dayScroll : m_recordScroll;
    const int total = m_viewMode == 0 ? m_dayTotal : m_recordTotal;
    if (total <= 0)
        return 0.0;
    // A share of the whole zoomed width, not of the visible part.
    return double(int64_t(x) + scroll) / total * 100.0;
}

// The result is measured from the start of the zoomed timeline; subtract the scroll to get a
// position on the screen. In the day view only the time of day counts, whatever the date.
int PlayProgressState::TimeToPixel(int time) const
{
    if (m_viewMode == 0)
        return static_cast<int>(int64_t(SecondsOfDay(time)) * m_dayTotal / kDaySeconds);
    int start = 0, end = 0;
    if (!ChannelRange(m_recordChannel, &start, &end) || int64_t(end) - start < 1)
        return -1;
    return static_cast<int>((int64_t(time) - start) * m_recordTotal / (int64_t(end) - start));
}

// Returns the record ID at a percentage and, in inner, how far into that segment it lies. The day
// view takes the percentage of 24 hours, so a gap gives -1; the record view takes it of the
// recorded seconds alone, so gaps don't count.
int PlayProgressState::SegmentAtPercent(int channel, double percent, double* inner) const
{
    if (inner)
        *inner = 0.0;
    const auto it = m_rows.constFind(channel);
    if (it == m_rows.constEnd())
        return -1;
    if (m_viewMode == 0) {
        const double t = DayStart() + percent * kDaySeconds / 100.0;
        for (const PlayProgressSegment& seg : it->segments) {
            if (seg.start <= t && t <= seg.end) {
                if (inner && seg.end > seg.start)
                    *inner = (t - seg.start) / (double(seg.end) - seg.start) * 100.0;
                return seg.recordId;
            }
        }
        return -1;
    }
    double total = 0;
    for (const PlayProgressSegment& seg : it->segments)
        total += double(seg.end) - seg.start;
    if (total <= 0)
        return -1;
    // With segments of 100 s and 300 s, 50 percent is second 200, which lies 100 s into the second
    // one, so inner is about 33.3.
    const double target = percent * total / 100.0;
    double walked = 0;
    for (const PlayProgressSegment& seg : it->segments) {
        const double length = double(seg.end) - seg.start;
        // A target exactly on a boundary belongs to the earlier segment.
        if (target <= walked + length) {
            if (inner && length > 0)
                *inner = (target - walked) / length * 100.0;
            return seg.recordId;
        }
        walked += length;
    }
    return -1;
}

int PlayProgressState::DayClickTime(int widgetX) const
{
    if (m_viewMode != 0)
        return -1;
    // Widget coordinates become timeline coordinates here, as PixelToTime expects.
    const int s = PixelToTime(widgetX - m_timelineArea.left());
    return s < 0 ? -1 : DayStart() + s;
}

// Meant for the day view only, since it adds DayStart() to what PixelToTime gives. The report
// keeps its initial values when the press hits no channel or no time.
PlayProgressState::PositionReport PlayProgressState::PressDayView(const QPoint& widgetPoint)
{
    PositionReport report;
    const int channel = VisibleChannel(PlaceAt(widgetPoint.y()));
    if (channel < 0 || !m_rows.contains(channel))
        return report;
    const int x = widgetPoint.x() - m_timelineArea.left();
    const int s = PixelToTime(x);
    if (s < 0)
        return report;
    const int t = DayStart() + s;
    m_playPositions.insert(channel, t);
    // Set directly rather than through SelectChannel, which would centre the scroll again and move
    // the timeline under the pointer.
    m_highlighted = channel;
    m_commonTime = t;
    report.channel = channel;
    // A press in a gap still moves the position; the record ID is then -1.
    report.recordId = SegmentAtPercent(channel, PixelToPercent(x));
    report.time = t;
    return report;
}

int PlayProgressState::ReleaseDayView(int place, int widgetX)
{
    const int channel = VisibleChannel(place);
    if (channel < 0)
        return -1;
    const int s = PixelToTime(widgetX - m_timelineArea.left());
    // A release at or before the start of the day leaves the position alone, yet the channel is
    // still returned.
    if (s > 0)
        m_playPositions.insert(channel, DayStart() + s);
    return channel;
}

PlayProgressState::PositionReport PlayProgressState::MoveCutMarker(int widgetX)
{
    PositionReport report;
    const int x = widgetX - m_timelineArea.left();
    int t = PixelToTime(x);
    if (t < 0)
        return report;
    if (m_viewMode == 0)
        t += DayStart();
    // The nearer marker moves: with cuts at 1000 and 2000, a time of 1400 moves the first. A tie
    // moves the second.
    const bool first = std::llabs(int64_t(t) - m_cut[0]) < std::llabs(int64_t(t) - m_cut[1]);
    m_cut[first ? 0 : 1] = t;
    const int channel = m_viewMode == 0 ? m_visible[0] : m_recordChannel;
    // The marker has moved by now even if there is no channel to report.
    if (channel < 0)
        return report;
    report.channel = channel;
    report.recordId = SegmentAtPercent(channel, PixelToPercent(x));
    report.time = t;
    report.cutLeft = first;
    return report;
}

int PlayProgressState::RowHeight() const
{
    return m_namesColumn.height() / kVisiblePlaces;
}

QRect PlayProgressState::RowBand(int place) const
{
    const int h = RowHeight();
    return QRect(m_timelineArea.left(), m_namesColumn.top() + place * h, m_timelineArea.width(), h);
}

QVector<TimelineSegmentRect> PlayProgressState::DaySegmentRects(int place) const
{
    QVector<TimelineSegmentRect> out;
    const int channel = VisibleChannel(place);
    if (channel < 0 || m_dayTotal <= 0)
        return out;
    const auto days = m_recordDays.constFind(channel);
    if (days == m_recordDays.constEnd())
        return out;
    const QVector<PlayProgressSegment> segments = days->days.value(m_dayShown);
    const int64_t dayStart = DayStart();
    const QRect band = RowBand(place);
    const int left0 = m_timelineArea.left();
    for (const PlayProgressSegment& seg : segments) {
        // Clips the segment to the day shown: one that began 600 s before midnight starts at 0
        // and, ending at 01:00, is 100 pixels wide in a total of 2400.
        const double from = double(std::max<int64_t>(seg.start - dayStart, 0));
        const double to = double(std::min<int64_t>(seg.end - dayStart, kDaySeconds));
        const int left = left0 + static_cast<int>(from * m_dayTotal / kDaySeconds - m_dayScroll);
        const int right = left0 + static_cast<int>(to * m_dayTotal / kDaySeconds - m_dayScroll);
        QRect r;
        // Bars fill the lowest third of the row: in a band 30 high they run from row 21 to row 29.
        r.setCoords(left, band.top() + band.height() * 2 / 3 + 1, right, band.bottom());
        if (r.intersects(m_timelineArea))
            out.append(TimelineSegmentRect{seg.recordId, r});
    }
    return out;
}

QVector<TimelineTick> PlayProgressState::DayScaleTicks() const
{
    QVector<TimelineTick> ticks;
    if (m_dayTotal <= 0)
        return ticks;
    const ScaleLevel level = LevelFor(m_dayTotal / 24);
    const double u = double(m_dayTotal) * level.unitSeconds / kDaySeconds;
    if (!(u > 0))
        return ticks;
    const int lastIndex = kDaySeconds / level.unitSeconds;
    // Starts with the unit at or just left of the visible edge. The loop runs one unit past the
    // right edge, so marks that are partly in view are included.
    int64_t i = static_cast<int64_t>(m_dayScroll / u);
    for (double x = i * u - m_dayScroll; x < m_visibleWidth + u && i <= lastIndex; x = i * u - m_dayScroll) {
        TimelineTick tick;
        tick.x = static_cast<int>(x);
        // Units are walked one by one until the first dot or label; from there the step is a whole
        // period, which saves visiting units that carry no mark.
        int step = 1;
        if (i % level.labelPeriod == 0) {
            tick.line = true;
            const int seconds = static_cast<int>(i) * level.unitSeconds;
            const int h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
            switch (level.labelKind) {
            case 0:
                tick.label = QStringLiteral("%1:%2:%3").arg(Two(h), Two(m), Two(s));
                break;
            case 1:
                tick.label = QStringLiteral("%1:%2:00").arg(Two(h), Two(m));
                break;
            case 2:
                tick.label = Two(h);
                break;
            default:
                tick.label = QStringLiteral("%1").arg(h, 2, 10, QLatin1Char(' '));
                break;
            }
            // Labels at the two ends of the day are shifted inwards.
            if (i == 0)
                tick.labelShift = 5;
            else if (i == lastIndex)
                tick.labelShift = -5;
        }
        if (level.dotPeriod > 0 && i % level.dotPeriod == 0) {
            tick.dot = true;
            step = level.dotPeriod;
        } else if (level.dotPeriod == 0 && i % level.labelPeriod == 0) {
            step = level.labelPeriod;
        }
        if (tick.line || tick.dot)
            ticks.append(tick);
        i += step;
    }
    return ticks;
}

QVector<QDate> PlayProgressState::MarkedDays() const
{
    QVector<QDate> days;
    for (const RecordDays& rd : m_recordDays)
        for (auto it = rd.days.constBegin(); it != rd.days.constEnd(); ++it)
            days.append(it.key());
    // std::unique removes only neighbouring duplicates, so the days must be sorted first. A day
    // shared by several channels then appears once.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

// The position counts from the left edge of the timeline and may lie outside the visible width, so
// callers check it. No value means that the time is not within the day shown.
std::optional<int> PlayProgressState::DayCursorX(int time) const
{
    const int64_t v = int64_t(time) - DayStart();
    if (v < 0 || v > kDaySeconds)
        return std::nullopt;
    const int ph = m_dayTotal / 24;
    // With a total of 2400, ph is 100; 09:00 lies at 900, and scroll 600 puts it at 300.
    return static_cast<int>(double(v) * ph / 3600.0 - m_dayScroll);
}

std::optional<int> PlayProgressState::CommonCursorX() const
{
    // A common time of 0 stands for none, the value RemoveChannel leaves after the last channel.
    if (!m_commonCursor || m_commonTime <= 0)
        return std::nullopt;
    const int ph = m_dayTotal / 24;
    return static_cast<int>(double(SecondsOfDay(m_commonTime)) * ph / 3600.0 - m_dayScroll);
}

QRect PlayProgressState::CursorLabelBox(int x, int textWidth, int top, int height)
{
    // The label sits left of the cursor unless it would cross pixel 0, in which case it goes to
    // the right.
    if (x < textWidth)
        return QRect(x, top, textWidth, height);
    return QRect(x - textWidth, top, textWidth, height);
}

std::optional<QRect> PlayProgressState::CutSpan() const
{
    if (!m_cutMode)
        return std::nullopt;
    int x0 = 0, x1 = 0;
    if (m_viewMode == 0) {
        if (m_dayTotal <= 0)
            return std::nullopt;
        x0 = static_cast<int>(double(SecondsOfDay(m_cut[0])) * m_dayTotal / kDaySeconds - m_dayScroll);
        x1 = static_cast<int>(double(SecondsOfDay(m_cut[1])) * m_dayTotal / kDaySeconds - m_dayScroll);
    } else {
        const auto it = m_rows.constFind(m_recordChannel);
        if (it == m_rows.constEnd() || it->segments.empty())
            return std::nullopt;
        int start = it->segments.front().start;
        double total = 0;
        for (const PlayProgressSegment& seg : it->segments) {
            start = std::min(start, seg.start);
            total += double(seg.end) - seg.start;
        }
        if (total <= 0)
            return std::nullopt;
        x0 = static_cast<int>((double(m_cut[0]) - start) * m_recordTotal / total - m_recordScroll);
        x1 = static_cast<int>((double(m_cut[1]) - start) * m_recordTotal / total - m_recordScroll);
    }
    QRect span;
    // MoveCutMarker lets the markers pass each other, so the span is ordered here.
    span.setCoords(m_timelineArea.left() + std::min(x0, x1), m_namesColumn.top(),
                   m_timelineArea.left() + std::max(x0, x1), m_namesColumn.bottom());
    if (!span.intersects(m_timelineArea))
        return std::nullopt;
    return span;
}

// The cursor runs over the visible width once per segment, without zoom or scroll: a quarter of
// the way through, it is at 250 of 1000.
std::optional<int> PlayProgressState::RecordCursorX(int* secondsIntoSegment) const
{
    int start = 0, end = 0;
    if (!m_playPositions.contains(m_recordChannel) || !CurrentSegment(m_recordChannel, &start, &end))
        return std::nullopt;
    const int64_t length = int64_t(end) - start;
    // A record may span more than an int can hold between its ends.
    const int64_t s = int64_t(std::max(m_playPositions.value(m_recordChannel), start)) - start;
    // Written before the length check, so a segment of no length still reports 0 seconds.
    if (secondsIntoSegment)
        *secondsIntoSegment = static_cast<int>(std::min<int64_t>(s, INT_MAX));
    if (length < 1)
        return 0;
    return static_cast<int>(double(s) / double(length) * m_visibleWidth);
}

PlayProgressState::Controls PlayProgressState::ControlsForView() const
{
    Controls c;
    if (m_viewMode != 0) {
        c.sliderMin = 0;
        c.sliderMax = m_recordMaxZoom;
        c.sliderValue = 1;
        // The bar covers what doesn't fit: a total of 3000 with 1000 visible gives a maximum of
        // 2000.
        c.barMax = std::max(0, m_recordTotal - m_visibleWidth);
        c.barValue = m_recordScroll;
    } else {
        c.sliderMin = 1;
        c.sliderMax = 100;
        c.sliderValue = m_dayZoom;
        c.barMax = std::max(0, m_dayTotal - m_visibleWidth);
        c.barValue = m_dayScroll;
    }
    return c;
}

int PlayProgressState::ZoomAnchorPixel() const
{
    if (m_viewMode != 0) {
        if (m_playPositions.contains(m_recordChannel)) {
            const int x = TimeToPixel(m_playPositions.value(m_recordChannel)) - m_recordScroll;
            if (x >= 0 && x <= m_visibleWidth)
                return x;
        }
        return m_dayTotal / 2;
    }
    bool visible = false;
    // Empty places hold -1, as does the highlight when there is none; the test for id >= 0 keeps
    // those two from matching.
    for (int id : m_visible)
        visible = visible || (id == m_highlighted && id >= 0);
    if (visible && m_playPositions.contains(m_highlighted)) {
        if (const auto x = DayCursorX(m_playPositions.value(m_highlighted)))
            if (*x >= 0 && *x <= m_visibleWidth)
                return *x;
    }
    // Without a highlighted cursor on the screen, the zoom is anchored at the middle.
    return m_visibleWidth / 2;
}

// The value is stored unchecked, so it should lie between 0 and the barMax from ControlsForView.
void PlayProgressState::SetViewScroll(int value)
{
    if (m_viewMode != 0)
        m_recordScroll = value;
    else
        m_dayScroll = value;
}

QVector<PlayProgressState::PercentTick> PlayProgressState::RecordScaleTicks() const
{
    QVector<PercentTick> ticks;
    if (m_visibleWidth <= 0)
        return ticks;
    for (int k = 0; k < 100; ++k) {
        PercentTick t;
        // Multiplying before dividing keeps rounding from adding up: a width of 250 gives 0, 2, 5,
        // 7.
        t.x = k * m_visibleWidth / 100;
        t.major = k % 10 == 0;
        if (t.major)
            t.label = QStringLiteral("%1%").arg(k);
        ticks.append(t);
    }
    // The closing mark is added apart from the loop so that it sits exactly at the right edge.
    PercentTick last;
    last.x = m_visibleWidth;
    last.major = true;
    last.label = QStringLiteral("100%");
    ticks.append(last);
    return ticks;
}
