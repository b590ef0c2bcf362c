#pragma once
// Facade and sink of the vertical scroller (created with SFCreateScrollArea).
// Its GetUIWnd is the content widget that parents the controls inside.
// Threading: GUI thread only. The facade never owns its sink.

#include <string>

#include "ui/sfwintypes.h"

struct ScrollAreaStyle;

class ISFScrollAreaEvent {
 public:
  virtual ~ISFScrollAreaEvent() = default;
  virtual void OnChange(int /*id*/, UINT /*position*/, UINT /*maximum*/) {}
};

class CSFScrollArea {
 public:
  explicit CSFScrollArea(ISFScrollAreaEvent* pSink) : sink(pSink) {}
  CSFScrollArea(const CSFScrollArea&) = default;
  CSFScrollArea& operator=(const CSFScrollArea&) = default;
  virtual ~CSFScrollArea() = default;

  virtual int Create(DWORD /*style*/, const RECT& /*rect*/, UINT /*contentWidth*/, UINT /*contentHeight*/,
                     void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void SetTooltipEnable(int /*enable*/) {}
  virtual void SetToolTipText(const std::wstring& /*text*/) {}
  virtual int IsWindowVisible() { return 0; }
  virtual int IsWindow() { return 0; }
  virtual void SetEnabled(int /*enable*/) {}
  virtual void* GetUIWnd() { return nullptr; }
  virtual void SetSkin(ScrollAreaStyle* /*style*/) {}
  virtual void SetEnableScrollBar(int /*on*/) {}
  virtual void ResizeScrollArea(UINT /*width*/, UINT /*height*/) {}
  virtual void SetRange(int /*min*/, int /*max*/, int /*step*/) {}
  virtual void SetUPNextValue() {}
  virtual void SetDownNextValue() {}
  virtual void SrollToTop(int /*unused*/) {}
  virtual void SetValue(int /*value*/, bool /*animate*/) {}

 protected:
  ISFScrollAreaEvent* sink;
};
