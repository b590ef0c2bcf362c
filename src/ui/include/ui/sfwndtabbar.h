#pragma once
// Window tab bar: a facade without an implementation. Every operation keeps
// its harmless default; SFCreateWndTabBar returns null.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class ISFWndTabBarEvent {
 public:
  void* GetUIWnd() const { return ui_wnd; }

 private:
  void* ui_wnd = nullptr;
};

class CSFWndTabBar {
 public:
  explicit CSFWndTabBar(ISFWndTabBarEvent* pSink) : sink(pSink) {}
  CSFWndTabBar(const CSFWndTabBar&) = default;
  CSFWndTabBar& operator=(const CSFWndTabBar&) = default;
  virtual ~CSFWndTabBar() = default;

  void* GetUIWnd() const { return sink ? sink->GetUIWnd() : nullptr; }
  virtual BOOL Create(void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void Add(void* /*wnd*/) {}
  virtual void Remove(void* /*wnd*/) {}

 protected:
  ISFWndTabBarEvent* sink;
};
