#pragma once
// The skinned, frameless dialog window behind the CSFDialog facade: frame and
// title buttons drawn from a DialogStyle, dialog timers, modal and modeless
// use, file drops, and the dispatch of custom events to the sink's map.
//
// Threading: GUI thread only; other threads reach it through SFPostMessage.
// Ownership: deleted through its facade by SFDestroyDialog; its child
// controls go with it. The sink is not owned.

#include <QDialog>
#include <QString>

#include "sfframedwidget.h"

class QLabel;

class CSFQTDialog : public CSFFramedWidget<QDialog> {
  Q_OBJECT

 public:
  CSFQTDialog(ISFDialogEvent* sink, QWidget* parent, Qt::WindowFlags flags);
  ~CSFQTDialog() override;

  using CSFFramedWidget<QDialog>::SetDlgIcon;
  int DoModalDlg() override;
  void ShowWindow(int show) override;
  BOOL IsDlgZoomed() override;
  BOOL ModifyDlgStyleEx(DWORD remove, DWORD add, UINT flags) override;
  void SetDlgIcon(const wchar_t* path) override;
  void MacShowFullScreen(bool on) override;
  void MacShowMaximize(bool on) override;
  BOOL HasFocus() override;
  void SetFocus() override;
  BOOL IsActiveWindow() override;
  void SetTitleToTopDistance(int y) override;

  // Inspection for tests and the window's own layout.
  QLabel* titleLabel() const { return m_titleLabel; }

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
  void FrameOk() override;
  void FrameCancel() override;
  void SetTitle(const QString& text) override;
  void RelayoutTitle() override;
  void TitleClicked(int button) override;
  bool FrameZoomed() const override;

 private:
  void LayoutTitle();

  QString m_titleText;
  int m_titleTop = 10;
};
