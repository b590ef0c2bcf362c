#pragma once
// Facade and sink of the drop-down month calendar (created with
// SFCreateCalendarCtrl). Threading: GUI thread only. The facade never owns
// its sink.

#include "ui/sfwintypes.h"

class ISFCalendarCtrlEvent {
 public:
  virtual ~ISFCalendarCtrlEvent() = default;
  virtual void SelectionChanged(UINT /*id*/, int /*year*/, int /*month*/, int /*day*/) {}
};

class CSFCalendarCtrl {
 public:
  explicit CSFCalendarCtrl(ISFCalendarCtrlEvent* pSink) : sink(pSink) {}
  CSFCalendarCtrl(const CSFCalendarCtrl&) = default;
  CSFCalendarCtrl& operator=(const CSFCalendarCtrl&) = default;
  virtual ~CSFCalendarCtrl() = default;

  virtual void SetDate(UINT /*year*/, UINT /*month*/, UINT /*day*/, int /*flag*/) {}
  virtual int Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void ClearSelData(UINT /*year*/, UINT /*month*/, UINT /*day*/) {}
  virtual void GetDate(UINT& /*year*/, UINT& /*month*/, UINT& /*day*/) {}
  virtual void SetEditDate(UINT /*year*/, UINT /*month*/, UINT /*day*/) {}
  virtual void ShowWindow(int /*show*/) {}
  virtual void SetLanguage(int /*language*/) {}
  virtual void SetRectTimes(float /*factor*/) {}

 protected:
  ISFCalendarCtrlEvent* sink;
};
