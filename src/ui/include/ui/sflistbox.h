#pragma once
// Facade and sink of the plain list (created with SFCreateListBox).
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class ISFListBoxEvent {
 public:
  virtual ~ISFListBoxEvent() = default;
  virtual void LIST_OnLButtonDown() = 0;
  virtual void LIST_OnLButtonUp() = 0;
  virtual void LIST_OnMouseMove() = 0;
};

class CSFListBox {
 public:
  explicit CSFListBox(ISFListBoxEvent* pSink) : sink(pSink) {}
  CSFListBox(const CSFListBox&) = default;
  CSFListBox& operator=(const CSFListBox&) = default;
  virtual ~CSFListBox() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin() { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual int GetCount() { return 0; }
  // Copies the item's characters into buf; bounded by size and terminated.
  virtual int GetText(int /*index*/, wchar_t* /*buf*/, int /*size*/) { return 0; }
  virtual int GetCurSel() { return 0; }
  virtual int SetCurSel(int /*index*/) { return 0; }
  virtual int AddString(const wchar_t* /*text*/) { return 0; }
  virtual int DeleteString(UINT /*index*/) { return 0; }

 protected:
  ISFListBoxEvent* sink;
};
