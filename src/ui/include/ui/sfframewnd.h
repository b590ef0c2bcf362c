#pragma once
// Facade and sink of the frame window (created with SFCreateFrameWnd).
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

struct DialogStyle;
class CSFChildWnd;
class ISFChildWndEvent;

class ISFFrameEvent {
 public:
  ISFFrameEvent() = default;
  ISFFrameEvent(const ISFFrameEvent&) = default;
  ISFFrameEvent& operator=(const ISFFrameEvent&) = default;
  virtual ~ISFFrameEvent() = default;

  virtual int OnFrameCommand(UINT id) = 0;
  virtual void OnDistroy() {}

  // The frame's Qt widget.
  void* GetUIWnd() const { return ui_wnd; }
  void SetUIWnd(void* wnd) { ui_wnd = wnd; }

 private:
  void* ui_wnd = nullptr;
};

class CSFFrameWnd {
 public:
  explicit CSFFrameWnd(ISFFrameEvent* pSink) : sink(pSink) {}
  CSFFrameWnd(const CSFFrameWnd&) = default;
  CSFFrameWnd& operator=(const CSFFrameWnd&) = default;
  virtual ~CSFFrameWnd();

  void* GetUIWnd() const { return sink ? sink->GetUIWnd() : nullptr; }

  virtual BOOL Create(const wchar_t* /*className*/, const wchar_t* /*windowName*/, DWORD /*style*/,
                      const RECT& /*rect*/, void* /*parent*/, const wchar_t* /*menuName*/,
                      DWORD /*exStyle*/, void* /*param*/) { return 0; }
  virtual CSFChildWnd* CreateChildWnd(ISFChildWndEvent* /*sink*/) { return nullptr; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void DockControlBar() {}
  virtual void UIEnableDocking() {}
  virtual void SetSkin(DialogStyle* /*style*/) {}

 protected:
  ISFFrameEvent* sink;
};
