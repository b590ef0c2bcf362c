#pragma once
// Month calendar: a facade without an implementation. Every operation keeps
// its harmless default; SFCreateMonthCalCtrl returns null.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfsystemtime.h"
#include "ui/sfwintypes.h"

struct ImageMonthCalStyle;

class ISFMonthCalCtrlEvent {
 public:
  virtual ~ISFMonthCalCtrlEvent() = default;
  virtual void MONTHCAL_DateSelected(UINT /*id*/, _SF_SYSTEMTIME /*date*/) {}
};

class CSFMonthCalCtrl {
 public:
  explicit CSFMonthCalCtrl(ISFMonthCalCtrlEvent* pSink) : sink(pSink) {}
  CSFMonthCalCtrl(const CSFMonthCalCtrl&) = default;
  CSFMonthCalCtrl& operator=(const CSFMonthCalCtrl&) = default;
  virtual ~CSFMonthCalCtrl() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin(ImageMonthCalStyle* /*style*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void GetClientRect(RECT* /*rect*/) {}
  virtual BOOL GetCurSel(_SF_SYSTEMTIME* /*date*/) const { return 0; }
  virtual BOOL GetToday(_SF_SYSTEMTIME* /*date*/) const { return 0; }
  virtual BOOL SetCurSel(_SF_SYSTEMTIME* /*date*/) { return 0; }
  virtual void SetToday(_SF_SYSTEMTIME* /*date*/) {}

 protected:
  ISFMonthCalCtrlEvent* sink;
};
