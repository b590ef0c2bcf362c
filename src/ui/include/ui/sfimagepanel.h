#pragma once
// Facade and sink of the record panel (created with SFCreateImagePanel).
// Threading: GUI thread only. The facade never owns its sink.

#include <string>

#include "ui/sfwintypes.h"

struct UIImagePanelStyle;

enum DISPLAY_TYPE : int32_t { DT_DISPLAY_DEFAULT = 0 };

class ISFImagePanelEvent {
 public:
  virtual ~ISFImagePanelEvent() = default;
  virtual void IMGPNL_OnPlayImage(std::wstring /*imagePath*/) {}
};

class CSFImagePanel {
 public:
  explicit CSFImagePanel(ISFImagePanelEvent* pSink = nullptr) : sink(pSink) {}
  CSFImagePanel(const CSFImagePanel&) = default;
  CSFImagePanel& operator=(const CSFImagePanel&) = default;
  virtual ~CSFImagePanel() = default;

  virtual int Create(const std::wstring& /*title*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) {
    return 0;
  }
  virtual void SetCursor() {}
  virtual int SetSkin(UIImagePanelStyle* /*style*/) { return 0; }
  virtual void ShowWindow(int /*show*/) {}
  virtual void MoveWindow(RECT* /*rect*/) {}
  virtual void MoveWindow(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  virtual int GetCount() { return 0; }
  virtual int AddItem(const std::wstring& /*imagePath*/, const std::wstring& /*name*/, const std::wstring& /*type*/,
                      const std::wstring& /*start*/, const std::wstring& /*end*/) {
    return 0;
  }
  virtual void ClearItems() {}
  virtual void DelByItemName(const std::wstring& /*name*/) {}
  virtual void SetScrollType(DISPLAY_TYPE /*type*/) {}
  // The chosen record's image path, or empty.
  virtual std::wstring GetHotImagePath() { return std::wstring(); }

 protected:
  ISFImagePanelEvent* sink;
};
