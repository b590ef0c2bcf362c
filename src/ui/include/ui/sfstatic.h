#pragma once
// Facade and sink of the label and the text browser (created with
// SFCreateStatic and SFCreateTextBrowser). The facade keeps one extra value
// that no operation reads.
// Threading: GUI thread only. The facade never owns its sink.

#include <string>

#include "ui/sfwintypes.h"

class ISFStaticEvent {
 public:
  virtual ~ISFStaticEvent() = default;
  virtual void STATIC_OnLButtonDown(UINT /*id*/, UINT /*flags*/, POINT /*pt*/) {}
  virtual void STATIC_OnLButtonUp(UINT /*id*/, UINT /*flags*/, POINT /*pt*/) {}
  virtual void STATIC_OnMouseMove(UINT /*id*/, UINT /*flags*/, POINT /*pt*/) {}
};

class CSFStatic {
 public:
  explicit CSFStatic(ISFStaticEvent* pSink = nullptr) : sink(pSink) {}
  CSFStatic(const CSFStatic&) = default;
  CSFStatic& operator=(const CSFStatic&) = default;
  virtual ~CSFStatic() = default;

  virtual int Create(const std::wstring& /*text*/, DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/,
                     UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual int SetSkin() { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  // Copies at most size - 1 characters and a terminating zero.
  virtual int GetStaticText(wchar_t* /*buf*/, int /*size*/) { return 0; }
  virtual void SetStaticText(const std::wstring& /*text*/, bool /*fit*/) {}
  virtual void SetTextAlignFlag(UINT /*flags*/) {}
  virtual UINT GetTextAlignFlag() { return 0; }
  virtual void SetTextColor(COLORREF /*color*/) {}
  virtual void SetTextBold(int /*bold*/) {}
  virtual void GetTextSize(int& /*width*/, int& /*height*/) {}
  virtual void SetBgColor(COLORREF /*color*/, int /*fill*/) {}
  virtual void SetObjectName(const std::wstring& /*name*/) {}
  virtual void SetTextSize(int /*pixels*/) {}
  virtual void GetStaticCtrolPos(RECT& /*rect*/) {}
  virtual void SetTextOffset(int /*x*/) {}
  virtual void SetWordWrap(int /*wrap*/) {}
  virtual int GetWordWrap() { return 0; }
  virtual void SetWrapAnywhere(int /*wrap*/) {}
  virtual int GetWrapAnywher() { return 0; }
  virtual void SetToolTipText(const std::wstring& /*text*/) {}
  virtual void SetTooltipEnable(int /*enable*/) {}
  virtual RECT GetGeometry() { return RECT{0, 0, 0, 0}; }
  virtual void EnableWindow(int /*enable*/) {}
  virtual void SetContextMenu(int /*on*/) {}
  virtual void ShowScrollBar() {}
  virtual void SetScrollTopFlag(int /*flag*/) {}
  virtual void SetTextBrowserText(const std::wstring& /*text*/) {}

 protected:
  ISFStaticEvent* sink;
  int32_t m_nReserved = 0;
};
