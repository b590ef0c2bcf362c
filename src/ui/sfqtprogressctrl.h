#pragma once
// The progress bar: a QProgressBar with fixed style sheets (a dark bar with
// a red chunk after SetSkin, a grey bar with a green or red chunk after
// SetProgressColor; the last one applied wins). Raises nothing.
//
// Threading: GUI thread only.

#include <QProgressBar>

#include "ui/sfprogressctrl.h"

class CSFQTProgressCtrl : public QProgressBar, public CSFProgressCtrl {
  Q_OBJECT

 public:
  explicit CSFQTProgressCtrl(ISFProgressCtrlEvent* sink, QWidget* parent = nullptr);
  ~CSFQTProgressCtrl() override;

  int Create(DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  int SetSkin(ImageProgressCtrlStyle* style) override;
  void ShowWindow(int show) override;
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  int ModifyStyleEx(DWORD, DWORD, UINT) override { return 1; }
  int GetPos() override;
  void GetRange(int& min, int& max) override;
  void SetPos(int pos) override;
  void SetRange(int min, int max) override;
  int SetStep(int) override { return 0; }
  int StepIt() override { return 0; }
  void SetTextVisible(int visible) override;
  void SetObjectName(const std::wstring& name) override;
  void SetProgressColor(bool green) override;

 private:
  UINT m_id = 0;
};
