#pragma once
// Facade and sink of the image check box (created with SFCreateCheckBox).
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

struct ImageCheckBox;

class ISFCheckBoxEvent {
 public:
  virtual ~ISFCheckBoxEvent() = default;
  virtual void BTN_OnLButtonDown() {}
  virtual void BTN_OnLButtonUp() {}
  virtual void BTN_OnMouseMove() {}
};

class CSFCheckBox {
 public:
  explicit CSFCheckBox(ISFCheckBoxEvent* pSink) : sink(pSink) {}
  CSFCheckBox(const CSFCheckBox&) = default;
  CSFCheckBox& operator=(const CSFCheckBox&) = default;
  virtual ~CSFCheckBox();

  // The text is narrow UTF-8.
  virtual BOOL Create(const char* /*text*/, DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/,
                      UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void SetCheck(int /*check*/) {}
  virtual int GetCheck(int& /*check*/) { return 0; }
  // Copies at most size - 1 characters and a terminating zero; returns the
  // number of characters copied.
  virtual int GetWindowTextW(wchar_t* /*buffer*/, int /*size*/) { return 0; }
  virtual void SetWindowTextW(const wchar_t* /*text*/) {}
  virtual BOOL SetSkin(ImageCheckBox* /*style*/) { return 0; }

 protected:
  ISFCheckBoxEvent* sink;
};
