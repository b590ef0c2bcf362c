#pragma once
// The titled frame around a group of options. Its content widget is a child
// of the frame that always covers it, shown with it, and parents the
// controls a screen places in the group (GetUIWnd).
//
// Threading: GUI thread only. Ownership: belongs to its Qt parent and owns
// its content widget.

#include <QGroupBox>

#include "ui/sfgroupbox.h"

class CSFQTGroupBox : public QGroupBox, public CSFGroupBox {
  Q_OBJECT

 public:
  explicit CSFQTGroupBox(ISFGroupBoxEvent* sink);
  ~CSFQTGroupBox() override;

  BOOL Create(const wchar_t* title, DWORD style, const RECT& rect, void* parent, UINT id) override;
  void SetCursor() override {}
  BOOL SetSkin() override { return 0; }
  void ShowWindow(int /*show*/) override {}
  void MoveWindow(RECT* rect) override;
  void MoveWindow(int x, int y, int w, int h) override;
  void SetWindowTextW(const wchar_t* text) override;
  int GetWindowTextW(wchar_t* /*buf*/, int /*size*/) override { return -1; }
  void SetBorderColor(COLORREF color) override;
  void* GetUIWnd() override { return m_content; }

 private:
  void FitContent(int w, int h);

  QWidget* m_content;
};
