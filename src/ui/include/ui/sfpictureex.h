#pragma once
// Extended picture: a facade without an implementation. Every operation
// keeps its harmless default; SFCreatePictureEx returns null.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class ISFPictureExEvent {};

class CSFPictureEx {
 public:
  explicit CSFPictureEx(ISFPictureExEvent* pSink = nullptr) : sink(pSink) {}
  CSFPictureEx(const CSFPictureEx&) = default;
  CSFPictureEx& operator=(const CSFPictureEx&) = default;
  virtual ~CSFPictureEx() = default;

  virtual BOOL Create(const wchar_t* /*text*/, DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/,
                      UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin() { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual BOOL Draw() { return 0; }
  virtual BOOL Load(const wchar_t* /*path*/, int /*type*/) { return 0; }

 protected:
  ISFPictureExEvent* sink;
};
