#pragma once
// Control bar: a facade without an implementation. Every operation keeps its
// harmless default; SFCreateControlBar returns null.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class ISFControlBarEvent {
 public:
  ISFControlBarEvent() = default;
  ISFControlBarEvent(const ISFControlBarEvent&) = default;
  ISFControlBarEvent& operator=(const ISFControlBarEvent&) = default;
  virtual ~ISFControlBarEvent() = default;

  virtual void OnControlBarCommand(UINT id) = 0;

  void* GetUIWnd() const { return ui_wnd; }

 private:
  void* ui_wnd = nullptr;
};

class CSFControlBar {
 public:
  explicit CSFControlBar(ISFControlBarEvent* pSink) : sink(pSink) {}
  CSFControlBar(const CSFControlBar&) = default;
  CSFControlBar& operator=(const CSFControlBar&) = default;
  virtual ~CSFControlBar() = default;

  void* GetUIWnd() const { return sink ? sink->GetUIWnd() : nullptr; }
  virtual BOOL Create(void* /*parent*/, UINT /*id*/, DWORD /*style*/, const wchar_t* /*title*/) { return 0; }

 protected:
  ISFControlBarEvent* sink;
};
