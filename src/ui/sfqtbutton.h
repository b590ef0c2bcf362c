#pragma once
// The image push button: four skin images by state (normal, hover, pressed,
// disabled) stretched over the button, with an optional line of text. Clicks
// reach the sink and then the parent window as command 273.
//
// Threading: GUI thread only.

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QSize>

#include "ui/sfbutton.h"

class CSFQTButton : public QPushButton, public CSFButton {
  Q_OBJECT
  Q_PROPERTY(qreal picTransparence READ picTransparence WRITE setPicTransparence)

 public:
  enum State { StateHover = 0, StatePressed = 1, StateNormal = 2 };

  explicit CSFQTButton(ISFButtonEvent* sink, QWidget* parent = nullptr);
  ~CSFQTButton() override;

  BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  BOOL SetSkin(ImageButtonStyle* style) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void EnableWindow(int enable) override;
  void SetTextColor(COLORREF color) override;
  void SetTextOffset(int x, int y) override;
  void SetTextAlign(UINT flags) override;
  void SetTooltipEnable(int enable) override;
  int GetTextHeight(int width) override;
  void SetToolTipText(const wchar_t* text) override;
  int GetWindowTextW(wchar_t* buffer, int size) override;
  void SetWindowTextW(const wchar_t* text) override;
  void GetBTNWindowRect(RECT* rect) override;

  State state() const { return m_state; }
  int textFlags() const { return m_textFlags; }
  Qt::TextElideMode elideMode() const { return m_elideMode; }
  // The text as it is painted: whole, or with its end elided to the text
  // area's width when the alignment flags ask so (0x8000, single line).
  QString ShownText() const;
  qreal picTransparence() const { return m_opacity; }
  void setPicTransparence(qreal v);

 private slots:
  void OnClicked();
  void OnAnimationPicTransFinished();

 protected:
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void SetState(State s);
  QRect TextRect() const;

  UINT m_id = 0;
  int m_textFlags = 0x184;
  Qt::TextElideMode m_elideMode = Qt::ElideNone;
  State m_state = StateNormal;
  QColor m_textColor = Qt::black;
  QSize m_textOffset{0, 0};
  int m_tooltipEnable = 1;
  QPixmap m_hover;
  QPixmap m_pressed;
  QPixmap m_normal;
  QPixmap m_disabled;
  qreal m_opacity = 1.0;
  int m_pressX = 0;
};
