#pragma once
// The one-line text field. Text changes, end of editing, left presses, loss
// of focus and the Return and Enter keys reach the sink with the control id.
//
// Threading: GUI thread only. Ownership: belongs to its Qt parent; it owns
// the validators it installs.

#include <QLineEdit>

#include "ui/sfeditctrl.h"

class CSFQTEditCtrl : public QLineEdit, public CSFEditCtrl {
  Q_OBJECT

 public:
  explicit CSFQTEditCtrl(ISFEditCtrlEvent* sink);
  ~CSFQTEditCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  BOOL SetSkin(const wchar_t* image) override;
  void SetEchoMode(int password) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  int GetWindowTextW(wchar_t* buf, int len) override;
  void SetWindowTextW(const wchar_t* text) override;
  void SetPlaceholderText(const wchar_t* text) override;
  void EnableWindow(int enable) override;
  void InputNumberOnly() override;
  void GetmapToGlobal(int& x, int& y) override;
  void SetMaxLenth(int length) override;
  void SetReadOnly(int readOnly) override;
  void SetTextAlignFlag(UINT fmt) override;
  void SetObjectName(const wchar_t* name) override;
  void SetFocus() override;

  int textAlignFlags() const { return m_align; }

 signals:
  void clicked();

 private slots:
  void OnTextChange(const QString& strText);
  void OnEditingFinished();
  void OnEditclicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  int m_id = -1;
  int m_align = Qt::AlignLeft;
};
