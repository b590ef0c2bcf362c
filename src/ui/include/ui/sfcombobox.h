#pragma once
// Facade and sink of the drop-down list (created with SFCreateComboBox).
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

struct ImageComboBoxStyle;

class ISFComboBoxEvent {
 public:
  virtual ~ISFComboBoxEvent() = default;
  virtual void SelectChanged(int /*id*/, int /*index*/) {}
  virtual void OnSelectChangedEx(int /*id*/, int /*index*/) {}
};

class CSFComboBox {
 public:
  explicit CSFComboBox(ISFComboBoxEvent* pSink) : sink(pSink) {}
  CSFComboBox(const CSFComboBox&) = default;
  CSFComboBox& operator=(const CSFComboBox&) = default;
  virtual ~CSFComboBox() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual void SetCursor() {}
  virtual BOOL SetSkin(ImageComboBoxStyle* /*style*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual int AddString(const wchar_t* /*text*/) { return 0; }
  virtual int DeleteString(UINT /*index*/) { return 0; }
  // Copies the item's characters into buf; bounded by size and terminated.
  virtual int GetLBText(int /*index*/, wchar_t* /*buf*/, int /*size*/) { return 0; }
  virtual int SetLBText(int /*index*/, const wchar_t* /*text*/) { return -2; }
  virtual int GetCurSel() { return -1; }
  virtual int SetCurSel(int /*index*/) { return 0; }
  virtual int GetCount() { return 0; }
  virtual void EnableWindow(int /*enable*/) {}
  virtual void SetOriginStyle(int /*origin*/) {}
  virtual void Clear() {}
  virtual void ResetContent() {}

 protected:
  ISFComboBoxEvent* sink;
};
