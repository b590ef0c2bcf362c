#pragma once
// The program's main window behind the CSFDialog facade: the dialog's skinned
// frame, title buttons, timers, drops and custom events, plus its own
// maximise to the available screen area, full screen, border resizing and
// title drag through the window system, and paths handed over by another
// start of the program (delivered as OnDlgCopyData).
//
// Threading: GUI thread only; other threads reach it through SFPostMessage.
// Ownership: deleted through its facade by SFDestroyMainWindow. The sink is
// not owned; its UI widget stays set until the window is destroyed.

#include <QByteArray>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include "sfdlgtimers.h"
#include "sfskinframe.h"
#include "sfwindowutil.h"
#include "ui/sfdialog.h"

class QLabel;

class CSFQTMainWindow : public QMainWindow, public CSFDialog {
  Q_OBJECT

 public:
  CSFQTMainWindow(ISFDialogEvent* sink, QWidget* parent);
  ~CSFQTMainWindow() override;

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
  void SetDlgIcon(const wchar_t* name) override;
  BOOL IsDlgVisible() override;
  void EnableNcLBtnDown(BOOL enable) override;
  int SetDlgTimer(UINT id, UINT ms) override;
  BOOL KillDlgTimer(UINT id) override;
  void SetSizeRoundCorner(const wchar_t* size) override;
  void MacShowFullScreen(bool on) override;
  void MacShowMinimize(bool on) override;
  void MacShowMaximize(bool on) override;
  void ActiveWindow() override;
  void VariableSize(bool on) override;
  void SetMinimumSize(int w, int h) override;
  void SetParentWindow(void* parent) override;

  // A path handed over by another start of the program, in the local 8-bit
  // encoding; reaches the sink as OnDlgCopyData.
  void DeliverCopyData(const QByteArray& localPath);

  // The border hit test at a point in window coordinates; HTNOWHERE while
  // border resizing is off.
  int HitTest(const QPoint& pos) const;

  const CSFSkinFrame& skinFrame() const { return m_frame; }
  QRect normalRect() const { return m_normalRect; }
  QRect maximizedRect() const { return m_maxRect; }
  int dialogTimerCount() const { return m_timers.Count(); }

 signals:
  void sgnClose();
  void sgnMaximized();
  void sgnMinimized();
  void sgnNormal();

 protected slots:
  void OnSwitchSize() {}
  void OnAniShowMaxFinished() { showMaximized(); }
  void OnAniShowNorFinished() { showNormal(); }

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
  void OnOK();
  void OnCancel();
  void SetTitle(const QString& text);

  CSFSkinFrame m_frame;
  QSize m_designSize;
  QPixmap m_composed;
  QLabel* m_titleLabel = nullptr;
  bool m_dragging = false;
  bool m_ncLBtnDown = true;
  QPoint m_dragOffset;
  QPoint m_centerPos;
  CSFDlgTimers m_timers;
  sf_window::TitleButtons m_titleButtons;
  QRect m_normalRect;
  int m_zoomed = 0;
  QRect m_maxRect{0, 0, 0, 0};
  bool m_variableSize = false;
};
