#pragma once
// Facade and sink of the tree (created with SFCreateTreeCtrl). Items are
// opaque handles; TVI_ROOT names the root and TVI_LAST appends.
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

struct UITreeCtrlStyle;

class ISFTreeCtrlEvent {
 public:
  virtual ~ISFTreeCtrlEvent() = default;
  virtual void OnTreeItemDbClick(HTREEITEM /*item*/, POINT& /*pos*/, int /*code*/) {}
  virtual int OnItemClick(HTREEITEM /*item*/, UINT /*reserved*/) { return 1; }
  virtual void OnItemCheckStateChanged(HTREEITEM /*item*/, int /*checked*/) {}
  virtual void OnItemCheckBoxClick(HTREEITEM /*item*/, UINT /*userCheckable*/) {}
  virtual void OnDlgKeyDown(UINT /*modifiers*/, UINT /*key*/) {}
  virtual void OnLBtnDown(UINT /*flags*/, POINT /*pt*/) {}
};

class CSFTreeCtrl {
 public:
  explicit CSFTreeCtrl(ISFTreeCtrlEvent* pSink) : sink(pSink) {}
  CSFTreeCtrl(const CSFTreeCtrl&) = default;
  CSFTreeCtrl& operator=(const CSFTreeCtrl&) = default;
  virtual ~CSFTreeCtrl() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/, int /*checkBoxes*/) {
    return 0;
  }
  virtual void SetCursor() {}
  virtual BOOL SetSkin(UITreeCtrlStyle* /*style*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual HTREEITEM GetChildItem(HTREEITEM /*item*/) { return nullptr; }
  virtual UINT GetCount() { return 0; }
  virtual UINT GetChildrenCount(HTREEITEM /*item*/) { return 0; }
  virtual void* GetImageList(UINT /*type*/) { return nullptr; }
  virtual DWORD GetItemData(HTREEITEM /*item*/) { return 0; }
  // Copies the text and a terminating zero; bounded by len.
  virtual int GetTreeItemText(HTREEITEM /*item*/, wchar_t* /*buf*/, int /*len*/) { return 0; }
  virtual HTREEITEM GetNextItem(HTREEITEM /*item*/, UINT /*code*/) { return nullptr; }
  virtual HTREEITEM GetNextSiblingItem(HTREEITEM /*item*/) { return nullptr; }
  virtual HTREEITEM GetParentItem(HTREEITEM /*item*/) { return nullptr; }
  virtual HTREEITEM GetPrevSiblingItem(HTREEITEM /*item*/) { return nullptr; }
  virtual HTREEITEM GetRootItem() { return nullptr; }
  virtual void ExpandTreeItem(HTREEITEM /*item*/, UINT /*code*/) {}
  virtual HTREEITEM FindChildItem(const wchar_t* /*text*/, HTREEITEM /*parent*/) { return nullptr; }
  virtual void* SetImageList(void* /*list*/, int /*type*/) { return nullptr; }
  virtual BOOL SetItemData(HTREEITEM /*item*/, DWORD /*data*/) { return 0; }
  virtual BOOL DeleteAllItems() { return 0; }
  virtual void SetItemImage(HTREEITEM /*item*/, int /*image*/, int /*selected*/) {}
  virtual BOOL GetItemImage(HTREEITEM /*item*/, int& /*image*/, int& /*selected*/) { return 0; }
  virtual BOOL DeleteItem(HTREEITEM /*item*/) { return 0; }
  virtual HTREEITEM InsertItem(const wchar_t* /*text*/, HTREEITEM /*parent*/, HTREEITEM /*after*/) { return nullptr; }
  virtual UINT GetItemState(HTREEITEM /*item*/, UINT /*mask*/) { return 0; }
  virtual BOOL SetCheck(HTREEITEM /*item*/, int /*check*/) { return 0; }
  virtual BOOL GetCheck(HTREEITEM /*item*/) { return 0; }
  virtual void SetItemHilight(HTREEITEM /*item*/, int /*on*/) {}
  virtual BOOL IsItemHilight(HTREEITEM /*item*/) { return 0; }
  virtual BOOL IsAnyChildItemHilight(HTREEITEM /*item*/) { return 0; }
  virtual void SetAllItemCheck(int /*check*/) {}
  virtual BOOL IsAllItemCheck() { return 0; }
  virtual int ItemHasChildren(HTREEITEM /*item*/) { return 0; }
  virtual BOOL SetItemIcon(HTREEITEM /*item*/, const wchar_t* /*name*/) { return 0; }
  virtual BOOL SetItemIcon(DWORD /*data*/, int /*on*/) { return 0; }
  virtual void GetClientRect(RECT* /*rect*/) {}
  virtual void SetEnable(int /*enable*/) {}
  virtual void SetUserCheckable(int /*checkable*/) {}
  virtual void SetItemUserCheckable(HTREEITEM /*item*/, int /*checkable*/) {}
  virtual void SetToolTipText(HTREEITEM /*item*/, const wchar_t* /*text*/) {}
  virtual void SetItemIconSize(int /*w*/, int /*h*/) {}
  virtual void SetObjectName(const wchar_t* /*name*/) {}

 protected:
  ISFTreeCtrlEvent* sink;
};
