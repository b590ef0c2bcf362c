#pragma once
// Facade and sink of the one-line text field (created with SFCreateEditCtrl).
// The facade's bodies are harmless defaults; the Qt implementation overrides
// them. Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class ISFEditCtrlEvent {
 public:
  virtual ~ISFEditCtrlEvent() = default;
  virtual void EDIT_OnTextChange(UINT /*id*/, wchar_t* /*text*/) {}
  virtual void EDIT_OnEditingFinished(UINT /*id*/, wchar_t* /*text*/) {}
  virtual void EDIT_OnEditclicked(UINT /*id*/) {}
  virtual void edit_FocusOutEvent(UINT /*id*/, wchar_t* /*text*/) {}
  virtual void OnDlgKeyDown(UINT /*modifiers*/, UINT /*key*/) {}
};

class CSFEditCtrl {
 public:
  explicit CSFEditCtrl(ISFEditCtrlEvent* pSink) : sink(pSink) {}
  CSFEditCtrl(const CSFEditCtrl&) = default;
  CSFEditCtrl& operator=(const CSFEditCtrl&) = default;
  virtual ~CSFEditCtrl() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin(const wchar_t* /*image*/) { return 0; }
  virtual void SetEchoMode(int /*password*/) {}
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  // len is the buffer's capacity: copies at most len - 1 characters and a
  // terminating zero.
  virtual int GetWindowTextW(wchar_t* /*buf*/, int /*len*/) { return 0; }
  virtual void SetWindowTextW(const wchar_t* /*text*/) {}
  virtual void SetPlaceholderText(const wchar_t* /*text*/) {}
  virtual void EnableWindow(int /*enable*/) {}
  virtual void InputNumberOnly() {}
  virtual void GetmapToGlobal(int& /*x*/, int& /*y*/) {}
  virtual void SetMaxLenth(int /*length*/) {}
  virtual void SetReadOnly(int /*readOnly*/) {}
  virtual void SetTextAlignFlag(UINT /*fmt*/) {}
  virtual void SetObjectName(const wchar_t* /*name*/) {}
  // Gives the field the keyboard focus (at once in an active window, else
  // when its window becomes active).
  virtual void SetFocus() {}

 protected:
  ISFEditCtrlEvent* sink;
};
