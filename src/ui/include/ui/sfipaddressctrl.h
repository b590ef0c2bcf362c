#pragma once
// Address field: a facade without an implementation. Every operation keeps
// its harmless default; SFCreateIPAddressCtrl returns null.
//
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class ISFIPAddressCtrlEvent {
 public:
  virtual ~ISFIPAddressCtrlEvent() = default;
  virtual void IPA_OnFieldChanged(UINT id, int field, int value) = 0;
  virtual void IPA_OnSetFocus(UINT id) = 0;
  virtual void IPA_OnKillFocus(UINT id) = 0;
};

class CSFIPAddressCtrl {
 public:
  explicit CSFIPAddressCtrl(ISFIPAddressCtrlEvent* pSink) : sink(pSink) {}
  CSFIPAddressCtrl(const CSFIPAddressCtrl&) = default;
  CSFIPAddressCtrl& operator=(const CSFIPAddressCtrl&) = default;
  virtual ~CSFIPAddressCtrl() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin() { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void SetAddress(DWORD /*address*/) {}
  virtual void SetAddress(BYTE /*f0*/, BYTE /*f1*/, BYTE /*f2*/, BYTE /*f3*/) {}
  virtual int GetAddress(DWORD& /*address*/) { return 0; }
  virtual int GetAddress(BYTE& /*f0*/, BYTE& /*f1*/, BYTE& /*f2*/, BYTE& /*f3*/) { return 0; }
  virtual void ClearAddress() {}

 protected:
  ISFIPAddressCtrlEvent* sink;
};
