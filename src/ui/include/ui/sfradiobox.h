#pragma once
// Facade and sink of the image toggle button (created with SFCreateRadioBox).
// Clicks also reach the parent window as command 273.
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

struct ImageRadioBox;

class ISFRadioBoxEvent {
 public:
  virtual ~ISFRadioBoxEvent() = default;
  virtual void RADIO_OnClicked(int /*checked*/, int /*id*/, POINT /*pos*/) {}
  virtual void RADIO_OnShowWindow(int /*show*/, UINT /*status*/, int /*id*/) {}
  virtual void RADIO_OnEnterEvent(UINT /*id*/, POINT /*pt*/) {}
  virtual void RADIO_OnLeaveEvent(UINT /*id*/, POINT /*pt*/) {}
};

class CSFRadioBox {
 public:
  explicit CSFRadioBox(ISFRadioBoxEvent* pSink) : sink(pSink) {}
  CSFRadioBox(const CSFRadioBox&) = default;
  CSFRadioBox& operator=(const CSFRadioBox&) = default;
  virtual ~CSFRadioBox() = default;

  virtual BOOL Create(const wchar_t* /*text*/, DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/,
                      UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin(ImageRadioBox* /*style*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/, int /*animate*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void SetCheck(int /*check*/) {}
  virtual int GetCheck() { return 0; }
  // Copies at most size - 1 characters and a terminating zero.
  virtual int GetWindowTextW(wchar_t* /*buf*/, int /*size*/) { return 0; }
  virtual void SetWindowTextW(const wchar_t* /*text*/) {}
  virtual void SetBoldHeavy(int /*bold*/) {}
  virtual void SetTextColor(COLORREF /*normal*/, COLORREF /*checked*/) {}
  virtual void SetTextSize(int /*pixels*/) {}
  virtual void SetTextOffset(int /*offset*/) {}
  virtual void SetTextAlign(DWORD /*fmt*/) {}
  virtual void SetIconOffsetLeft(int /*left*/) {}
  virtual void GetRadioClientRect(RECT* /*rect*/) {}
  virtual void GetRadioWindowRect(RECT* /*rect*/) {}
  virtual void SetImageInfo(void* /*a*/, void* /*b*/) {}
  virtual void SetBkColor(COLORREF /*checked*/, COLORREF /*unchecked*/) {}
  virtual void SetBkRect(bool /*on*/) {}
  virtual void SetTooltipEnable(int /*enable*/) {}
  virtual void SetToolTipText(const wchar_t* /*text*/) {}
  virtual BOOL IsWindowVisible() { return 0; }
  virtual BOOL IsWindow() { return 0; }
  virtual void Invalidate(int /*erase*/) {}
  virtual void SetEnabled(int /*enable*/) {}
  virtual void EnableAnimation(int /*enable*/) {}
  virtual void SetExpendBGImge(int /*expand*/) {}
  virtual void SetIconAlign(DWORD /*align*/) {}
  virtual void Geometry(RECT* /*rect*/) {}
  virtual UINT GetRadioId() { return 0; }
  virtual void GetBTNWindowRect(RECT* /*rect*/) {}

 protected:
  ISFRadioBoxEvent* sink;
};
