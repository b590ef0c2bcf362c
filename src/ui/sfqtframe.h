#pragma once
// The frame window behind CSFFrameWnd: a plain QFrame with a title.
//
// Threading: GUI thread only. Ownership: owned by its Qt parent.

#include <QFrame>

#include "ui/sfframewnd.h"

class CSFQTFrame : public QFrame, public CSFFrameWnd {
  Q_OBJECT

 public:
  explicit CSFQTFrame(ISFFrameEvent* sink);
  ~CSFQTFrame() override;

  BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, void* parent,
              const wchar_t* menuName, DWORD exStyle, void* param) override;
  CSFChildWnd* CreateChildWnd(ISFChildWndEvent* sink) override;
  void ShowWindow(int show) override;
  void DockControlBar() override {}
  void UIEnableDocking() override {}
  void SetSkin(DialogStyle*) override {}
};
