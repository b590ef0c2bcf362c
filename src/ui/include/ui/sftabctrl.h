#pragma once
// Tab control: a facade without an implementation. Every operation keeps its
// harmless default; SFCreateTabCtrl returns null.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class ISFTabCtrlEvent {
 public:
  virtual ~ISFTabCtrlEvent() = default;
  virtual void TAB_OnSelChange(UINT id, int index) = 0;
  virtual void TAB_OnSelChanging(UINT id, int index) = 0;
  virtual void TAB_OnClick(UINT id, int index) = 0;
};

class CSFTabCtrl {
 public:
  explicit CSFTabCtrl(ISFTabCtrlEvent* pSink) : sink(pSink) {}
  CSFTabCtrl(const CSFTabCtrl&) = default;
  CSFTabCtrl& operator=(const CSFTabCtrl&) = default;
  virtual ~CSFTabCtrl() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin() { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual int GetCurSel() const { return 0; }
  virtual DWORD GetExtendedStyle() { return 0; }
  virtual int GetItemCount() const { return 0; }
  virtual int SetCurSel(int /*index*/) { return 0; }
  virtual DWORD SetExtendedStyle(DWORD /*mask*/, DWORD /*style*/) { return 0; }
  virtual BOOL DeleteAllItems() { return 0; }
  virtual BOOL DeleteItem(int /*index*/) { return 0; }
  virtual int InsertItem(int /*index*/, const wchar_t* /*text*/) { return 0; }

 protected:
  ISFTabCtrlEvent* sink;
};
