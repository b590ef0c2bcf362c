#pragma once
// Facade and sink of the child window (created with SFCreateChildWnd).
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class ISFChildWndEvent {
 public:
  ISFChildWndEvent() = default;
  ISFChildWndEvent(const ISFChildWndEvent&) = default;
  ISFChildWndEvent& operator=(const ISFChildWndEvent&) = default;
  virtual ~ISFChildWndEvent() = default;

  virtual void Dlg_OnCommand(UINT /*id*/) {}
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}

  // The child window's Qt widget.
  void* GetUIWnd() const { return ui_wnd; }
  void SetUIWnd(void* wnd) { ui_wnd = wnd; }

 private:
  void* ui_wnd = nullptr;
};

class CSFChildWnd {
 public:
  explicit CSFChildWnd(ISFChildWndEvent* pSink) : sink(pSink) {}
  CSFChildWnd(const CSFChildWnd&) = default;
  CSFChildWnd& operator=(const CSFChildWnd&) = default;
  virtual ~CSFChildWnd();

  void* GetUIWnd() const { return sink ? sink->GetUIWnd() : nullptr; }

  virtual BOOL Create(UINT /*id*/, const wchar_t* /*title*/, int /*show*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}

 protected:
  ISFChildWndEvent* sink;
};
