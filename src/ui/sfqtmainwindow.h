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
#include <QRect>

#include "sfframedwidget.h"

class CSFQTMainWindow : public CSFFramedWidget<QMainWindow> {
  Q_OBJECT

 public:
  CSFQTMainWindow(ISFDialogEvent* sink, QWidget* parent);
  ~CSFQTMainWindow() override;

  using CSFFramedWidget<QMainWindow>::SetDlgIcon;
  int DoModalDlg() override;
  void ShowWindow(int show) override;
  BOOL IsDlgZoomed() override;
  BOOL ModifyDlgStyleEx(DWORD remove, DWORD add, UINT flags) override;
  void SetDlgIcon(const wchar_t* name) override;
  void MacShowFullScreen(bool on) override;
  void MacShowMaximize(bool on) override;
  void SetParentWindow(void* parent) override;

  // A path handed over by another start of the program, in the local 8-bit
  // encoding; reaches the sink as OnDlgCopyData.
  void DeliverCopyData(const QByteArray& localPath);

  // The border hit test at a point in window coordinates; HTNOWHERE while
  // border resizing is off.
  int HitTest(const QPoint& pos) const;

 signals:
  void sgnClose();
  void sgnMaximized();
  void sgnMinimized();
  void sgnNormal();

 protected slots:
  void OnSwitchSize() {}

 protected:
  void FrameOk() override;
  void FrameCancel() override;
  void SetTitle(const QString& text) override;
  void RelayoutTitle() override;
  void TitleClicked(int button) override;
  bool FrameZoomed() const override;
  bool TakePress(QMouseEvent* e) override;
  void HoverWithoutButton(QMouseEvent* e) override;

 private:
  void OnOK();
  void OnCancel();

  QRect m_normalRect;
  int m_zoomed = 0;
  QRect m_maxRect{0, 0, 0, 0};
};
