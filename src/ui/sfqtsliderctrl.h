#pragma once
// The skinned slider: a horizontal or vertical bar drawn from six images of
// one strip, a handle that follows a click or drag, an optional tool tip
// (percentage, value or time) and a cut mode that shows a segment between
// two marks. Events go to the sink only; the parent gets no custom events.
//
// Threading: GUI thread only.

#include <QPixmap>
#include <QSlider>
#include <QString>

#include "qsliderexstyle.h"
#include "ui/sfsliderctrl.h"

class CSFQTSliderCtrl : public QSlider, public CSFSliderCtrl {
  Q_OBJECT

 public:
  explicit CSFQTSliderCtrl(ISFSliderCtrlEvent* sink, QWidget* parent = nullptr);
  ~CSFQTSliderCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, void* parent, UINT id, SLIDER_RESPONSE_MODE mode) override;
  void SetCursor() override {}
  int SetSkin(ImageSliderStyle* style) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  int GetPos() override;
  void GetRange(int& min, int& max) override;
  void SetPos(int pos) override;
  void SetRange(int min, int max, int redraw) override;
  void SetTooltipEnable(int enable, int mode, int reverse) override;
  void EnableWindow(int enable) override;
  void ResizeImg(int w, int h) override;
  void SetSliderMode(int mode) override;
  int GetSliderMode() override;
  void SetCutPosByTime(int keep, float a, float b, float c, float d) override;
  void SetCutPosByBTN(float, float) override {}
  int GetCutPos(int) override { return 0; }
  void SetOrientation(int horizontal) override;
  void SetTimeToolTipText(QString text) override;

  // Image 0..5: groove before, groove after, handle normal, hover, pressed,
  // disabled. A null pixmap when not loaded.
  const QPixmap& Image(int index) const;
  float CutStart() const { return m_cutStart; }
  float CutEnd() const { return m_cutEnd; }
  // The tool tip text for the current value at pointer fraction f, by the
  // tool tip mode; empty for an unknown mode.
  QString ToolTipText(float f) const;
  // The text last shown as a tool tip.
  QString LastToolTip() const { return m_lastToolTip; }
  // The value a pointer at widget coordinate pos (x or y) selects.
  int ValueAt(int pos) const;

 signals:
  void PositionChanged(int mode, float pos);

 private slots:
  void OnPositionChanged(int mode, float pos);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  float Fraction(const QPoint& p) const;
  void ShowToolTip(QMouseEvent* e, float f);

  QPixmap m_images[6];
  QSliderExStyle m_style;
  int m_sliderMode = 0;
  float m_cutStart = 0.0f;
  float m_cutEnd = 0.0f;
  bool m_hovered = false;
  int m_pressed = 0;
  int m_id = -1;
  bool m_tooltipEnable = true;
  int m_tooltipMode = 0;
  int m_responseMode = 0;
  bool m_reversePercent = false;
  bool m_horizontal = true;
  QString m_lastToolTip;
};
