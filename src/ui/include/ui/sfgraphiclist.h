#pragma once
// Facade and sink of the thumbnail list (created with SFCreateGraphicList).
// Threading: GUI thread only. The facade never owns its sink.

#include <string>
#include <vector>

#include "ui/sfglistiteminfo.h"
#include "ui/sfwintypes.h"

struct ImageButtonStyle;

class ISFGraphicListEvent {
 public:
  virtual ~ISFGraphicListEvent() = default;
  virtual void OnListItemClick(int /*id*/) {}
  virtual void OnListItemDelete(int /*id*/) {}
  virtual void OnListItemDbClick(int /*id*/, POINT& /*pt*/, int /*code*/) {}
  virtual void OnListDragEnterEvent(std::wstring /*path*/) {}
  virtual void OnGraphicLBtnDown(UINT /*flags*/, POINT /*pt*/) {}
  // A row came into view (a scroll, a resize, a row added or removed).
  virtual void OnListItemsInViewChanged() {}
};

class CSFGraphicList {
 public:
  explicit CSFGraphicList(ISFGraphicListEvent* pSink) : sink(pSink) {}
  CSFGraphicList(const CSFGraphicList&) = default;
  CSFGraphicList& operator=(const CSFGraphicList&) = default;
  virtual ~CSFGraphicList() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual BOOL SetSkin(const wchar_t* /*image*/) { return 0; }
  virtual void* AddListItem(tagGListItem_Info& /*info*/) { return nullptr; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual void SetItemSize(int /*w*/, int /*h*/) {}
  virtual void DeleteListItem(int /*id*/) {}
  virtual void DeleteAllListItem() {}
  virtual tagGListItem_Info GetItemInfoByID(int /*id*/) { return tagGListItem_Info(); }
  virtual int GetItemNumber() { return 0; }
  virtual void SetItemPicture(int /*id*/, std::wstring /*path*/) {}
  virtual void SetItemFileTime(int /*id*/, std::wstring /*text*/) {}
  virtual void SetItemFileSize(int /*id*/, std::wstring /*text*/) {}
  virtual void SetItemProgressPos(int /*id*/, int /*pos*/) {}
  virtual void ChangeOthersSelectedState(int /*id*/) {}
  virtual void DeleteSelectedItem() {}
  virtual BOOL SetItemBtnSkin(ImageButtonStyle* /*style*/) { return 0; }
  virtual BOOL IsItemIDExist(UINT /*id*/) { return 0; }
  virtual BOOL IsItemExist(const std::wstring& /*path*/) { return 0; }
  virtual void Set4KSize(int /*scale*/) {}
  virtual void SetItemSelected(int /*id*/, bool /*state*/) {}
  virtual void SetItemHilight(int /*id*/, bool /*on*/) {}
  // The ids of the rows in view, then of a page of rows below them and a
  // page above them, each in row order.
  virtual std::vector<int> GetItemIdsNearView() { return {}; }

 protected:
  ISFGraphicListEvent* sink;
};
