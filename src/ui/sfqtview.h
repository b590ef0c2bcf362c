#pragma once
// The view: a plain child panel that paints a colour or a stretched image,
// optionally a one-pixel frame and rounded corners, reports clicks, double
// clicks, resizes and (on request) mouse entry to its sink, and parents the
// controls placed on it.
//
// Threading: GUI thread only; other threads reach it through SFPostMessage.
// Ownership: owned by its Qt parent (SFDestroyView does nothing).

#include <QColor>
#include <QPixmap>
#include <QVector>
#include <QWidget>

#include "ui/sfview.h"

class CSFQTView : public QWidget, public CSFView {
  Q_OBJECT

 public:
  explicit CSFQTView(ISFViewEvent* sink);
  ~CSFQTView() override;

  BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, void* parent,
              UINT id) override;
  void ShowWindow(int show) override;
  void SetBackground(const wchar_t* name) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void GetViewClientRect(RECT* rect) override;
  void GetViewWindowRect(RECT* rect) override;
  void GetViewGeometryRect(RECT* rect) override;
  void Screen2Client(POINT* pt) override;
  void Screen2Client(RECT* rect) override;
  BOOL isShow() override;
  BOOL isWindow() override;
  BOOL SubclassWindow(void* wnd) override;
  void* UnsubclassWindow() override;
  void SetRoundCornerRadius(UINT radius) override;
  void SetBGClr(int r, int g, int b, int a) override;
  void SetBGClr(UINT packed) override;
  void SetParentWindow(void* parent, WINDOW_TYPE type) override;
  void SetFrameClr(UINT packed, int alpha, int frame) override;
  void SetFocusEnable() override;
  void SetBgtransparent(int transparent) override;
  void SetBar(int bar) override;

  // Places the widget in a row: at (10, row y) when the row is empty, else
  // 10 pixels right of the last widget; the widget keeps its size.
  void AddRowWidget(QWidget* widget);
  int m_rowY = 0;

  QColor backgroundColor() const { return m_bgColor; }
  bool transparent() const { return m_transparent != 0; }

 protected:
  void customEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QColor m_bgColor{92, 101, 118};
  QPixmap m_bgImage;
  int m_frame = 0;
  QColor m_frameColor{128, 128, 128};
  UINT m_radius = 0;
  UINT m_id = 0;
  QVector<QWidget*> m_rows[3];
  int m_enterLeave = 0;
  int m_transparent = 0;
  int m_bar = 1;
};
