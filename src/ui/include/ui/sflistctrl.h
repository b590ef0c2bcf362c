#pragma once
// Facade and sink of the report-style list (created with SFCreateListCtrl).
// Clicks also reach the parent window as notifications (78) carrying a
// NMLISTVIEW record. Threading: GUI thread only. The facade never owns its
// sink.

#include "ui/sfwintypes.h"

struct ListCtrlStyle;
struct ImageRadioBox;

class ISFListCtrlEvent {
 public:
  virtual ~ISFListCtrlEvent() = default;
  virtual void OnLVKeyPress(UINT /*modifiers*/, UINT /*key*/) {}
  virtual void ListMenu_OnAction(int /*id*/, int /*row*/) {}
};

class CSFListCtrl {
 public:
  explicit CSFListCtrl(ISFListCtrlEvent* pSink) : sink(pSink) {}
  CSFListCtrl(const CSFListCtrl&) = default;
  CSFListCtrl& operator=(const CSFListCtrl&) = default;
  virtual ~CSFListCtrl() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/, bool /*flag*/) {
    return 0;
  }
  virtual void SetCursor() {}
  virtual BOOL SetSkin(ListCtrlStyle* /*style*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual BOOL GetCheck(int /*row*/) { return 0; }
  virtual BOOL GetColumn(int /*col*/, void* /*column*/) { return 0; }
  virtual int GetItemCount() { return 0; }
  virtual DWORD GetItemData(int /*row*/) { return 0; }
  // len is the buffer's capacity: copies at most len - 1 characters and a
  // terminating zero.
  virtual int GetItemText(int /*row*/, int /*col*/, wchar_t* /*buf*/, int /*len*/) { return 0; }
  virtual void* GetFirstSelectedItemPosition() { return nullptr; }
  virtual int GetNextSelectedItem(void*& /*pos*/) { return 0; }
  virtual DWORD GetExtendedStyle() { return 0; }
  virtual BOOL SetCheck(int /*row*/, int /*check*/) { return 0; }
  virtual BOOL SetItemData(int /*row*/, DWORD /*data*/) { return 0; }
  virtual BOOL SetItemText(int /*row*/, int /*col*/, const wchar_t* /*text*/) { return 0; }
  virtual int SubItemHitTest(void* /*info*/) { return 0; }
  virtual int InsertColumn(int /*col*/, const wchar_t* /*text*/, int /*format*/, int /*width*/, int /*sub*/) {
    return 0;
  }
  virtual int InsertColumnCheck(int /*col*/, ImageRadioBox& /*style*/) { return 0; }
  virtual int InsertItem(int /*row*/, const wchar_t* /*text*/) { return 0; }
  virtual DWORD SetExtendedStyle(DWORD /*style*/) { return 0; }
  virtual BOOL DeleteAllItems() { return 0; }
  virtual BOOL DeleteAllColumns() { return 0; }
  virtual BOOL SetColumnWidth(int /*col*/, int /*w*/) { return 0; }
  virtual BOOL SetColumnHidden(int /*col*/, bool /*hidden*/) { return 0; }
  virtual void SetColumnTextAlign(int /*col*/, UINT /*fmt*/) {}
  virtual void SetItemWidget(int /*row*/, int /*col*/, void* /*widget*/) {}
  virtual void SetItemIcon(int /*row*/, int /*col*/, const wchar_t* /*name*/) {}
  virtual void SetObjectName(const wchar_t* /*name*/) {}
  virtual void SetHorizontalHeaderVisible(int /*visible*/) {}
  virtual void ScrollToBottom() {}
  virtual void ScrollToTop() {}
  virtual void SetToolTipText(int /*row*/, int /*col*/, const wchar_t* /*text*/) {}
  virtual void SetShowGrid(int /*show*/) {}
  virtual int GetFirstSelectedRow() { return -1; }
  virtual void InsertRow(int /*count*/) {}
  virtual void SetItemCheckBox(int /*row*/) {}
  virtual int SetAllCheck() { return 1; }
  virtual void SetRowColor(int /*row*/, int /*r*/, int /*g*/, int /*b*/) {}
  virtual void SetTextColor(int /*row*/, int /*col*/, int /*r*/, int /*g*/, int /*b*/) {}
  virtual void SetItemSelected(int /*row*/, int /*col*/, bool /*selected*/) {}
  virtual void SetHeaderViewTextAlignLeft() {}
  virtual void EnableWindow(bool /*enable*/) {}
  virtual void SetIconSize(int /*w*/, int /*h*/, float /*scale*/) {}
  virtual int GetCurID() { return 0; }
  virtual void AddMenuAction(const wchar_t* /*text*/, int /*id*/) {}

 protected:
  ISFListCtrlEvent* sink;
};
