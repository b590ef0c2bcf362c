#pragma once
// The child window behind CSFChildWnd: a plain widget with a title.
//
// Threading: GUI thread only. Ownership: owned by its Qt parent.

#include <QWidget>

#include "ui/sfchildwnd.h"

class CSFQTChildWnd : public QWidget, public CSFChildWnd {
  Q_OBJECT

 public:
  explicit CSFQTChildWnd(ISFChildWndEvent* sink);
  ~CSFQTChildWnd() override;

  BOOL Create(UINT id, const wchar_t* title, int show) override;
  void ShowWindow(int show) override;
};
