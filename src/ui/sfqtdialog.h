#pragma once
// The skinned, frameless dialog window behind the CSFDialog facade: frame and
// title buttons drawn from a DialogStyle, dialog timers, modal and modeless
// use, file drops, and the dispatch of custom events to the sink's map.
//
// Threading: GUI thread only; other threads reach it through SFPostMessage.
// Ownership: deleted through its facade by SFDestroyDialog; its child
// controls go with it. The sink is not owned.

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QSize>

#include "sfdlgtimers.h"
#include "sfskinframe.h"
#include "sfwindowutil.h"
#include "ui/sfdialog.h"

class QLabel;

class CSFQTDialog : public QDialog, public CSFDialog {
  Q_OBJECT

 public:
  CSFQTDialog(ISFDialogEvent* sink, QWidget* parent, Qt::WindowFlags flags);
  ~CSFQTDialog() override;

  BOOL CreateDlg(void* parent) override;
  int DoModalDlg() override;
  BOOL Create(const wchar_t* title, void* parent) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void MFCOK() override;
  void MFCCancel() override;
  void CenterWindow(void* ignored = nullptr) override;
  BOOL SetSkin(DialogStyle* style) override;
  void Screen2Client(POINT* pt) override;
  void Screen2Client(RECT* rect) override;
  void GetDlgClientRect(RECT* rect) override;
  void GetDlgWindowRect(RECT* rect) override;
  LRESULT SendDlgMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL IsDlgZoomed() override;
  void SetDrawBackGround(int draw) override;
  BOOL DlgIsWindow() override;
  BOOL SetDlgWindowPos(void* insertAfter, int x, int y, int cx, int cy, UINT flags) override;
  BOOL ModifyDlgStyleEx(DWORD remove, DWORD add, UINT flags) override;
  void SetWindowTextW(const wchar_t* text) override;
  void SetDlgIcon(UINT resourceId) override;
  void SetDlgIcon(const wchar_t* path) override;
  BOOL IsDlgVisible() override;
  void EnableNcLBtnDown(BOOL enable) override;
  int SetDlgTimer(UINT id, UINT ms) override;
  BOOL KillDlgTimer(UINT id) override;
  void SetSizeRoundCorner(const wchar_t* size) override;
  void MacShowFullScreen(bool on) override;
  void MacShowMinimize(bool on) override;
  void MacShowMaximize(bool on) override;
  BOOL HasFocus() override;
  void SetFocus() override;
  BOOL IsActiveWindow() override;
  void ActiveWindow() override;
  void VariableSize(bool on) override;
  void SetMinimumSize(int w, int h) override;
  void SetTitleToTopDistance(int y) override;

  // Inspection for tests and the window's own layout.
  const CSFSkinFrame& skinFrame() const { return m_frame; }
  QSize designSize() const { return m_designSize; }
  QLabel* titleLabel() const { return m_titleLabel; }
  int dialogTimerCount() const { return m_timers.Count(); }

 public slots:
  void accept() override;
  void reject() override;

 signals:
  void sgnClose();
  void sgnMaximized();
  void sgnMinimized();
  void sgnNormal();

 protected slots:
  void OnSwitchSize() {}

 protected:
  void timerEvent(QTimerEvent* e) override;
  void customEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void SetTitle(const QString& text);
  void LayoutTitle();

  CSFSkinFrame m_frame;
  QSize m_designSize;
  QPixmap m_composed;
  QLabel* m_titleLabel = nullptr;
  QString m_titleText;
  bool m_dragging = false;
  bool m_ncLBtnDown = true;
  QPoint m_dragOffset;
  QPoint m_centerPos;
  CSFDlgTimers m_timers;
  sf_window::TitleButtons m_titleButtons;
  bool m_variableSize = false;
  int m_titleTop = 10;
};
