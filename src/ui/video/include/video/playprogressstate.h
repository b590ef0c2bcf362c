#pragma once
// The state of the detail timeline: the channel rows with their recorded
// segments, the play positions, the day shown, the zoom and scroll of the
// day view (four rows over the 86400 seconds of a day) and of the record view
// (one channel's recordings across the width), the cut markers, and the
// mappings between pixels, times and percentages that painting and the mouse
// use. The timeline widget only paints and forwards what this computes.
//
// Threading: a plain value type on the GUI thread.
//
// Times are 32-bit local time values in seconds; seconds of day count from
// local midnight. Pixel x values handed to the mappings are relative to the
// left edge of the timeline area (left0) unless a name says otherwise. Until
// the areas are set (SetAreas) the widths are 0 and every mapping that would
// divide by a width answers "no time" (-1) or leaves the state unchanged.

#include <QDate>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

#include <optional>
#include <string>
#include <vector>

struct PlayProgressSegment {
    int recordId = 0;  // the caller's file index
    int start = 0;     // local time, seconds
    int end = 0;
    int flag = 0;  // not read
};

struct PlayProgressChannel {
    int channelId = 0;
    std::wstring name;
    std::vector<PlayProgressSegment> segments;  // in the caller's order
    std::vector<PlayProgressSegment> second;    // copied, not read
    std::wstring caption;                       // drawn over the row when not empty
};

// One mark of the day view's scale.
struct TimelineTick {
    int x = 0;            // in timeline pixels, relative to left0
    bool line = false;    // a line and a label
    bool dot = false;     // a dot
    QString label;        // for lines
    int labelShift = 0;   // +5 at the day's first index, -5 at its last
};

struct TimelineSegmentRect {
    int recordId = 0;
    QRect rect;  // widget coordinates
};

class PlayProgressState
{
public:
    static constexpr int kVisiblePlaces = 4;

    PlayProgressState();

    // Areas from the skin: timeline area, names column and day picker, in
    // the drawn widget's coordinates. The widths are recomputed.
    void SetAreas(const QRect& timelineArea, const QRect& namesColumn, const QRect& dayPicker);
    // The timeline area grows by dx (the panel was resized).
    void GrowTimeline(int dx);

    void AddChannel(const PlayProgressChannel& row, int current);
    void RemoveChannel(int channel);
    const PlayProgressChannel* FindChannel(int channel) const;
    // Ignored while a drag of this channel (or of no channel, -1) is in
    // progress, and for a time more than 10 s outside the channel's records.
    void SetChannelTime(int channel, int time, bool dragging = false, int draggedChannel = 0);
    // The play position becomes the channel's earliest start + offset, when
    // that is not past its latest end (offset >= 0).
    void OffsetChannelTime(int channel, int offset);
    int ChannelTime(int channel) const { return m_playPositions.value(channel, 0); }
    bool HasChannelTime(int channel) const { return m_playPositions.contains(channel); }
    void SetHighlightChannel(int channel);
    void SelectChannel(int channel);
    void RecomputeVisibleRows();
    void ScrollRows(int delta);
    void ScrollToTime(int time);
    void SetRecordView(int channel, int mode);

    // Zoom to n around pixel p (the slider and the zoom buttons).
    void SetZoom(int n, int pixel);
    // One wheel notch at pixel x: 1..49 in steps of 1, then 50, 52 ... 100.
    void WheelZoom(bool forward, int x);

    // The row place (0..3) whose band holds y, -1 for none.
    int PlaceAt(int y) const;
    // The channel at a widget point of the timeline, -1 for none.
    int ChannelAt(const QPoint& widgetPoint) const;
    // Day view: seconds of the day shown; record view: a time within the
    // record channel's current segment. -1 when there is none.
    int PixelToTime(int x) const;
    double PixelToPercent(int x) const;
    int TimeToPixel(int time) const;
    // The record under a percentage of the view for a channel; -1 for none.
    // inner receives the percentage inside that record (may be null).
    int SegmentAtPercent(int channel, double percent, double* inner = nullptr) const;

    // A click at widget x in the day view: the absolute time under it on the
    // day shown, or -1.
    int DayClickTime(int widgetX) const;

    struct PositionReport {
        int channel = -1;
        int recordId = -1;
        int time = 0;
        bool cutLeft = false;
    };
    // Day view press outside cut mode: the row's play position, the highlight
    // and the common time move to the clicked time. Report channel -1 when no
    // row or time is under the point.
    PositionReport PressDayView(const QPoint& widgetPoint);
    // Release in the day view outside cut mode for the pressed place: its
    // channel's play position becomes the time under x on the day shown.
    // The channel, or -1.
    int ReleaseDayView(int place, int widgetX);
    // Moves the cut marker nearer to the time under widget x (marker 0 only
    // when strictly nearer). In the day view the time is on the day shown.
    // Report channel -1 when there is no channel to report.
    PositionReport MoveCutMarker(int widgetX);

    // Painting geometry.
    int RowHeight() const;
    QRect RowBand(int place) const;
    QVector<TimelineSegmentRect> DaySegmentRects(int place) const;
    QVector<TimelineTick> DayScaleTicks() const;
    // Day view: x of a play cursor (relative to left0) for a time on the day
    // shown, or nullopt when the time is not on it.
    std::optional<int> DayCursorX(int time) const;
    // Day view: the common cursor's x (relative to left0) when the flag is on
    // and there is a common time.
    std::optional<int> CommonCursorX() const;
    // The box of a cursor label of textWidth: left-aligned at x when x is
    // less than the text width, else right-aligned ending at x (relative to
    // left0).
    static QRect CursorLabelBox(int x, int textWidth, int top, int height);
    // The cut range between the two markers over the names column's height,
    // in widget coordinates; nullopt outside cut mode or when it does not
    // meet the timeline area.
    std::optional<QRect> CutSpan() const;
    // Record view: x of the record channel's cursor (relative to left0) and
    // its time within the current segment; nullopt without a position.
    std::optional<int> RecordCursorX(int* secondsIntoSegment = nullptr) const;

    // Record view: the 100 scale ticks across the visible width (x relative
    // to left0); every tenth is long and labelled "k%", then the closing
    // "100%" label.
    struct PercentTick {
        int x = 0;
        bool major = false;
        QString label;
    };
    QVector<PercentTick> RecordScaleTicks() const;

    // The zoom slider and scroll bar for the view: slider range and value,
    // bar maximum and value.
    struct Controls {
        int sliderMin = 1, sliderMax = 100, sliderValue = 1;
        int barMax = 0, barValue = 0;
    };
    Controls ControlsForView() const;
    // The pixel (relative to left0) that a slider zoom keeps in place: the
    // record channel's position in the record view, the highlighted visible
    // channel's position in the day view, when inside the visible width;
    // else half the visible width (half the day view's total width in the
    // record view).
    int ZoomAnchorPixel() const;
    // A scroll bar move: the scroll of the current view.
    void SetViewScroll(int value);

    // The day's marked days for the calendar: sorted, without repeats.
    QVector<QDate> MarkedDays() const;

    // Local midnight of a day, and seconds of day of a time.
    static int Midnight(const QDate& day);
    static int SecondsOfDay(int time);
    static QDate DayOf(int time);

    // State, read by the widget.
    int FirstVisibleRow() const { return m_firstVisibleRow; }
    int VisibleChannel(int place) const
    {
        return (place >= 0 && place < kVisiblePlaces) ? m_visible[place] : -1;
    }
    QDate DayShown() const { return m_dayShown; }
    void SetDayShown(const QDate& day) { m_dayShown = day; }
    int DayStart() const { return Midnight(m_dayShown); }
    int Highlighted() const { return m_highlighted; }
    int CommonTime() const { return m_commonTime; }
    int DayZoom() const { return m_dayZoom; }
    int DayScroll() const { return m_dayScroll; }
    int DayTotal() const { return m_dayTotal; }
    int VisibleWidth() const { return m_visibleWidth; }
    int RecordScroll() const { return m_recordScroll; }
    int ViewMode() const { return m_viewMode; }
    int RecordChannel() const { return m_recordChannel; }
    bool CutMode() const { return m_cutMode; }
    void SetCutMode(bool on) { m_cutMode = on; }
    bool CommonCursor() const { return m_commonCursor; }
    void SetCommonCursor(bool on) { m_commonCursor = on; }
    int CutMarker(int index) const { return (index == 0 || index == 1) ? m_cut[index] : 0; }
    void SetCutMarker(int index, int value)
    {
        if (index == 0 || index == 1)
            m_cut[index] = value;
    }
    QRect TimelineArea() const { return m_timelineArea; }
    QRect NamesColumn() const { return m_namesColumn; }
    QRect DayPicker() const { return m_dayPicker; }
    const QMap<int, PlayProgressChannel>& Rows() const { return m_rows; }
    QDate FirstRecordDay(int channel) const { return m_recordDays.value(channel).first; }

private:
    struct RecordDays {
        QDate first;
        QMap<QDate, QVector<PlayProgressSegment>> days;
    };
    bool ChannelRange(int channel, int* start, int* end) const;
    bool CurrentSegment(int channel, int* start, int* end) const;
    void RecomputeWidths();

    QMap<int, PlayProgressChannel> m_rows;
    int m_firstVisibleRow = -1;
    QMap<int, int> m_playPositions;
    QMap<int, RecordDays> m_recordDays;
    QDate m_dayShown;
    int m_visible[kVisiblePlaces] = {-1, -1, -1, -1};
    int m_highlighted = -1;
    bool m_commonCursor = false;
    bool m_cutMode = false;
    int m_cut[2] = {0, 0};
    int m_commonTime = 0;
    int m_viewMode = 0;
    int m_recordChannel = -1;
    int m_recordZoom = 1;
    int m_recordMaxZoom = 1;
    int m_recordScroll = 0;
    int m_recordTotal = 0;
    int m_dayZoom = 1;
    int m_dayScroll = 0;
    int m_dayTotal = 0;
    int m_visibleWidth = 0;
    QRect m_namesColumn, m_timelineArea, m_dayPicker;
};
