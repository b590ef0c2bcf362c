#pragma once
// Facade and sink of the group frame (created with SFCreateGroupBox). Its
// GetUIWnd is the inner widget that parents the controls placed in it.
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class ISFGroupBoxEvent {
 public:
  virtual ~ISFGroupBoxEvent() = default;
  virtual void BTN_OnLButtonDown() {}
  virtual void BTN_OnLButtonUp() {}
  virtual void BTN_OnMouseMove() {}
};

class CSFGroupBox {
 public:
  explicit CSFGroupBox(ISFGroupBoxEvent* pSink) : sink(pSink) {}
  CSFGroupBox(const CSFGroupBox&) = default;
  CSFGroupBox& operator=(const CSFGroupBox&) = default;
  virtual ~CSFGroupBox() = default;

  virtual BOOL Create(const wchar_t* /*title*/, DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/,
                      UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin() { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void SetWindowTextW(const wchar_t* /*text*/) {}
  virtual int GetWindowTextW(wchar_t* /*buf*/, int /*size*/) { return 0; }
  virtual void SetBorderColor(COLORREF /*color*/) {}
  virtual void* GetUIWnd() { return nullptr; }

 protected:
  ISFGroupBoxEvent* sink;
};
