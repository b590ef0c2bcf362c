#pragma once
// The scroll area: a transparent, frameless vertical scroller around one
// content widget of a fixed size, scrolled by steps, by value or with an
// eased animation. Every change of the scroll position reaches the sink.
//
// Threading: GUI thread only. The content widget and the animation belong
// to the control.

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QString>

#include "ui/sfscrollarea.h"

class CSFQTScrollArea : public QScrollArea, public CSFScrollArea {
  Q_OBJECT
  Q_PROPERTY(int CurValue READ CurValue WRITE SetCurValue)

 public:
  explicit CSFQTScrollArea(ISFScrollAreaEvent* sink, QWidget* parent = nullptr);
  ~CSFQTScrollArea() override;

  int Create(DWORD style, const RECT& rect, UINT contentWidth, UINT contentHeight, void* parent,
             UINT id) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void SetTooltipEnable(int) override {}
  void SetToolTipText(const std::wstring& text) override;
  int IsWindowVisible() override;
  int IsWindow() override { return 1; }
  void SetEnabled(int enable) override;
  void* GetUIWnd() override;
  void SetSkin(ScrollAreaStyle* style) override;
  void SetEnableScrollBar(int on) override;
  void ResizeScrollArea(UINT width, UINT height) override;
  void SetRange(int min, int max, int step) override;
  void SetUPNextValue() override;
  void SetDownNextValue() override;
  void SrollToTop(int unused) override;
  void SetValue(int value, bool animate) override;

  int CurValue() const;
  void SetCurValue(int v);
  int step() const { return m_step; }
  // The animation of the last animated SetValue, or null.
  QPropertyAnimation* animation() const { return m_animation; }

 private slots:
  void OnVerPosBarChanged(int nPos);

 private:
  int m_id = 0;
  QWidget* m_content;
  QString m_bgPath;
  int m_step = 0;
  QPointer<QPropertyAnimation> m_animation;
};
