#pragma once
// The image toggle button: a picture chosen by checked and mouse state, an
// optional icon over it, a text beside it and optional background colours.
// A completed click toggles the box and reaches the sink and then the parent
// window as command 273. Boxes are never grouped automatically.
//
// Threading: GUI thread only. Ownership: belongs to its Qt parent; owns its
// move animation (a new move replaces a running one).

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>

#include "ui/sfradiobox.h"

#include <QPropertyAnimation>

class CSFQTRadioBox : public QRadioButton, public CSFRadioBox {
  Q_OBJECT
  Q_PROPERTY(qreal picTransparence READ picTransparence WRITE setPicTransparence)

 public:
  enum Picture {
    CheckedNormal, CheckedHover, CheckedPressed, UncheckedNormal, UncheckedHover, UncheckedPressed,
    CheckedDisabled, UncheckedDisabled, Icon, kPictures
  };

  explicit CSFQTRadioBox(ISFRadioBoxEvent* sink);
  ~CSFQTRadioBox() override;

  BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  BOOL SetSkin(ImageRadioBox* style) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect, int animate) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void SetCheck(int check) override;
  int GetCheck() override { return m_checked ? 1 : 0; }
  int GetWindowTextW(wchar_t* buf, int size) override;
  void SetWindowTextW(const wchar_t* text) override;
  void SetBoldHeavy(int bold) override;
  void SetTextColor(COLORREF normal, COLORREF checked) override;
  void SetTextSize(int pixels) override;
  void SetTextOffset(int offset) override;
  void SetTextAlign(DWORD fmt) override;
  void SetIconOffsetLeft(int left) override { m_picLeft = left; }
  void GetRadioClientRect(RECT* rect) override;
  void GetRadioWindowRect(RECT* rect) override;
  void SetImageInfo(void*, void*) override {}
  void SetBkColor(COLORREF checked, COLORREF unchecked) override;
  void SetBkRect(bool on) override { m_wholeBackground = on; }
  void SetTooltipEnable(int) override {}
  void SetToolTipText(const wchar_t* text) override;
  BOOL IsWindowVisible() override { return isVisible() ? 1 : 0; }
  BOOL IsWindow() override { return 1; }
  void SetEnabled(int enable) override;
  void EnableAnimation(int enable) override { m_animationSwitch = enable; }
  void SetExpendBGImge(int expand) override { m_tile = expand; }
  void SetIconAlign(DWORD align) override { m_iconAlign = static_cast<int>(align); }
  void Geometry(RECT* rect) override;
  UINT GetRadioId() override { return static_cast<UINT>(m_id); }
  void GetBTNWindowRect(RECT* rect) override { GetRadioWindowRect(rect); }

  qreal picTransparence() const { return m_opacity; }
  void setPicTransparence(qreal v);
  int textFlags() const { return m_textFlags; }
  QColor textColor() const { return m_textColor; }
  QColor checkedTextColor() const { return m_checkedTextColor; }
  QPropertyAnimation* moveAnimation() const { return m_moveAnimation; }
  // The picture painting uses now (null: painted as a plain radio button).
  const QPixmap& CurrentPicture() const;

 private slots:
  void OnClicked(bool checked, QPoint pos);
  void OnAnimationPicTransFinished() {}
  void OnAnimationMoveFinished();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent*) override {}
  void hideEvent(QHideEvent*) override {}

 private:
  int m_mouseState = 0;
  bool m_checked = false;
  bool m_wholeBackground = true;
  QFont m_font;
  int m_textSize = 0;
  QColor m_checkedBg;
  QColor m_uncheckedBg;
  QColor m_textColor;
  QColor m_checkedTextColor;
  int m_textGap = 0;
  int m_id = -1;
  int m_textFlags = 0x184;
  int m_iconAlign = 0;
  int m_picLeft = 0;
  QPixmap m_pictures[kPictures];
  QPointer<QPropertyAnimation> m_moveAnimation;
  qreal m_opacity = 1.0;
  int m_tile = 0;
  int m_animationSwitch = 0;
};
