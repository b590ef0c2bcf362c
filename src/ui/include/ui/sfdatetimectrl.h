#pragma once
// Facade and sink of the date-time field (created with SFCreateDateTimeCtrl).
// Threading: GUI thread only. The facade never owns its sink.

#include <string>

#include "ui/sfsystemtime.h"
#include "ui/sfwintypes.h"

struct ImageDateTimeStyle;

class ISFDateTimeCtrlEvent {
 public:
  virtual ~ISFDateTimeCtrlEvent() = default;
  virtual void DTN_DropDownMonthCal(UINT /*id*/) {}
  virtual void DTN_DateTimeChange(UINT /*id*/, _SF_SYSTEMTIME /*time*/) {}
};

class CSFDateTimeCtrl {
 public:
  explicit CSFDateTimeCtrl(ISFDateTimeCtrlEvent* pSink) : sink(pSink) {}
  CSFDateTimeCtrl(const CSFDateTimeCtrl&) = default;
  CSFDateTimeCtrl& operator=(const CSFDateTimeCtrl&) = default;
  virtual ~CSFDateTimeCtrl() = default;

  virtual int Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual int SetSkin(ImageDateTimeStyle* /*style*/, float /*scale*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void EnableWindow(int /*enable*/) {}
  virtual void GetWindowRect(RECT* /*rect*/) {}
  virtual int GetTime(_SF_SYSTEMTIME* /*time*/) { return 0; }
  virtual int GetDate(_SF_SYSTEMTIME* /*date*/) { return 0; }
  virtual int SetTime(_SF_SYSTEMTIME* /*time*/) { return 0; }
  virtual int SetDate(_SF_SYSTEMTIME* /*date*/) { return 0; }
  virtual void SetOriginStyle(int /*origin*/) {}
  virtual int Clear() { return 0; }
  virtual void SetObjectName(const std::wstring& /*name*/) {}

 protected:
  ISFDateTimeCtrlEvent* sink;
};
