#pragma once
// Facade and sink of the picture with a caption (created with
// SFCreatePictureCtrl). Threading: GUI thread only. The facade never owns
// its sink.

#include <string>

#include "ui/sfwintypes.h"

class ISFPictureCtrlEvent {
 public:
  virtual ~ISFPictureCtrlEvent() = default;
  virtual void PICTRL_OnLButtonDown(UINT /*id*/, UINT /*flags*/, POINT /*pt*/) {}
  virtual void PICTRL_OnLButtonUp(UINT /*id*/, UINT /*flags*/, POINT /*pt*/) {}
  virtual void PICTRL_OnMouseMove(UINT /*id*/, UINT /*flags*/, POINT /*pt*/) {}
};

class CSFPictureCtrl {
 public:
  explicit CSFPictureCtrl(ISFPictureCtrlEvent* pSink) : sink(pSink) {}
  CSFPictureCtrl(const CSFPictureCtrl&) = default;
  CSFPictureCtrl& operator=(const CSFPictureCtrl&) = default;
  virtual ~CSFPictureCtrl() = default;

  virtual int Create(const std::wstring& /*text*/, DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/,
                     UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual int SetSkin() { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void SetImage(const std::wstring& /*name*/) {}
  virtual void SetDrawPicture(int /*draw*/) {}
  virtual void* GetHWnd() { return nullptr; }
  virtual void SetPictureCtrlText(const std::wstring& /*text*/) {}

 protected:
  ISFPictureCtrlEvent* sink;
};
