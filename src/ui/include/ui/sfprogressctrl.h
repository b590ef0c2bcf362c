#pragma once
// Facade and sink of the progress bar (created with SFCreateProgressCtrl).
// Threading: GUI thread only. The facade never owns its sink.

#include <string>

#include "ui/sfwintypes.h"

struct ImageProgressCtrlStyle;

class ISFProgressCtrlEvent {
 public:
  virtual ~ISFProgressCtrlEvent() = default;
  virtual void PROGRESS_OnLButtonDown() = 0;
  virtual void PROGRESS_OnLButtonUp() = 0;
  virtual void PROGRESS_OnMouseMove() = 0;
};

class CSFProgressCtrl {
 public:
  explicit CSFProgressCtrl(ISFProgressCtrlEvent* pSink) : sink(pSink) {}
  CSFProgressCtrl(const CSFProgressCtrl&) = default;
  CSFProgressCtrl& operator=(const CSFProgressCtrl&) = default;
  virtual ~CSFProgressCtrl() = default;

  virtual int Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual int SetSkin(ImageProgressCtrlStyle* /*style*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual int ModifyStyleEx(DWORD /*remove*/, DWORD /*add*/, UINT /*flags*/) { return 0; }
  virtual int GetPos() { return 0; }
  virtual void GetRange(int& /*min*/, int& /*max*/) {}
  virtual void SetPos(int /*pos*/) {}
  virtual void SetRange(int /*min*/, int /*max*/) {}
  virtual int SetStep(int /*step*/) { return 0; }
  virtual int StepIt() { return 0; }
  virtual void SetTextVisible(int /*visible*/) {}
  virtual void SetObjectName(const std::wstring& /*name*/) {}
  virtual void SetProgressColor(bool /*green*/) {}

 protected:
  ISFProgressCtrlEvent* sink;
};
