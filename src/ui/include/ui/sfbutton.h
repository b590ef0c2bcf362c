#pragma once
// Facade and sink of the image push button. Screens create it with
// SFCreateButton and hold only the facade; the facade's own bodies are
// harmless defaults that the Qt implementation overrides.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

struct ImageButtonStyle;

class ISFButtonEvent {
 public:
  virtual ~ISFButtonEvent() = default;
  virtual void BTN_OnLButtonDown(UINT /*id*/, UINT /*flags*/, POINT /*pt*/) {}
  virtual void BTN_OnLButtonUp(UINT /*id*/, UINT /*flags*/, POINT /*pt*/) {}
  virtual void BTN_OnMouseMove(UINT /*id*/, UINT /*flags*/, POINT /*pt*/) {}
  virtual void BTN_OnMouseMoveX(UINT /*id*/, UINT /*flags*/, int /*dx*/) {}
  virtual void BTN_OnMouseLeave(UINT /*id*/, UINT /*flags*/, int /*reserved*/) {}
  virtual void BTN_OnClicked(UINT /*id*/) {}
  virtual void BTN_OnCustomerClicked() {}
};

class CSFButton {
 public:
  explicit CSFButton(ISFButtonEvent* pSink = nullptr) : sink(pSink) {}
  CSFButton(const CSFButton&) = default;
  CSFButton& operator=(const CSFButton&) = default;
  virtual ~CSFButton();

  virtual BOOL Create(const wchar_t* /*text*/, DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/,
                      UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin(ImageButtonStyle* /*style*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void EnableWindow(int /*enable*/) {}
  virtual void SetTextColor(COLORREF /*color*/) {}
  virtual void SetTextOffset(int /*x*/, int /*y*/) {}
  virtual void SetTextAlign(UINT /*flags*/) {}
  virtual void SetTooltipEnable(int /*enable*/) {}
  // The height the text takes when painted, with the alignment flags set, in
  // a button width pixels wide (0: not measured).
  virtual int GetTextHeight(int /*width*/) { return 0; }
  virtual void SetToolTipText(const wchar_t* /*text*/) {}
  // Copies at most size - 1 characters and a terminating zero; returns the
  // number of characters copied.
  virtual int GetWindowTextW(wchar_t* /*buffer*/, int /*size*/) { return 0; }
  virtual void SetWindowTextW(const wchar_t* /*text*/) {}
  virtual void GetBTNWindowRect(RECT* /*rect*/) {}

 protected:
  ISFButtonEvent* sink;
};
