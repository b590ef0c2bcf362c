#pragma once
// The drawn timeline inside the play-progress panel: paints the state's rows,
// segments, scale and cursors, and turns mouse gestures into position,
// highlight and hover signals. All geometry and every mapping come from
// PlayProgressState; this widget only paints and routes. Also holds the day
// picker with its calendar, in which days with recordings are marked.
//
// Threading: GUI thread only. The state is owned by the panel and outlives
// this widget.

#include "video/playprogressstate.h"

#include <QDate>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class MyDateEdit;
class QCalendarWidget;

class SFQtPlayProgressPanel : public QWidget
{
    Q_OBJECT

public:
    SFQtPlayProgressPanel(PlayProgressState* state, QWidget* parent);
    ~SFQtPlayProgressPanel() override;

    // Left edge of the name cells (the panel's second-picture rectangle).
    void SetNameCellLeft(int left) { m_nameCellLeft = left; }
    // Size scale of the fonts: the scale labels and the day picker's text.
    void SetSizeScale(float scale);
    void SetPictures(const QPixmap& first, const QPixmap& second);
    void PlaceDayPicker(const QRect& rect);
    void SetPickerLocale(const QLocale& locale);
    // The calendar's marks: every day with recordings.
    void RebuildCalendarMarks();
    // The day picker shows the state's day, without a change signal.
    void SyncDayPicker();

    MyDateEdit* DayPicker() const { return m_dayPicker; }
    QCalendarWidget* Calendar() const { return m_calendar; }
    bool Pressed() const { return m_pressed != 0; }

signals:
    void PropertyChanged();
    void HighlightChannelChanged(int nChannel);
    void MousePress(int nChannelId);
    void MouseRelease(int nChannelId);
    void MouseOver(int nChannel, QPoint ptGlobal, int nTime);
    void PositionChanged(int nChannelId, int nRecordID, int nPos, bool bCutLeft);

public slots:
    void OnCurrentDateChanged(const QDate& date);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintDayView(QPainter& painter);
    void PaintRecordView(QPainter& painter);
    void PaintCursorLabel(QPainter& painter, int x, const QString& text, int top, int height, const QColor& fill,
                          const QColor& textColour);
    QRect NameCell(int place) const;
    int ClampX(int x) const;
    void EmitCutMove(int widgetX);

    int m_pressed = 0;
    int m_pressedRow = -1;
    PlayProgressState* m_state;
    QPixmap m_first;
    QPixmap m_second;
    MyDateEdit* m_dayPicker = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    int m_nameCellLeft = 0;
    float m_sizeScale = 1.0f;
};
