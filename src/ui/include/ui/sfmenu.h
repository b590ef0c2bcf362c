#pragma once
// Facade and sink of the context menu (created with SFCreateMenu).
// Threading: GUI thread only. The facade never owns its sink.

#include "ui/sfwintypes.h"

class QAction;
class QMenu;

class ISFMenuEvent {
 public:
  virtual ~ISFMenuEvent() = default;
  virtual void Menu_OnAction(int /*id*/) {}
};

class CSFMenu {
 public:
  explicit CSFMenu(ISFMenuEvent* pSink) : sink(pSink) {}
  CSFMenu(const CSFMenu&) = default;
  CSFMenu& operator=(const CSFMenu&) = default;
  virtual ~CSFMenu() = default;

  virtual BOOL Create(DWORD /*style*/, const RECT& /*rect*/, void* /*parent*/, UINT /*id*/) { return 0; }
  virtual BOOL SetSkin(const wchar_t* /*image*/) { return 0; }
  virtual QAction* AddMenu(CSFMenu* /*sub*/, const wchar_t* /*icon*/, const wchar_t* /*text*/, int /*id*/) {
    return nullptr;
  }
  virtual QMenu* AddMenu(const wchar_t* /*title*/) { return nullptr; }
  virtual void Popup(int /*x*/, int /*y*/) {}
  virtual QAction* AddAction(const wchar_t* /*icon*/, const wchar_t* /*text*/, int /*id*/) { return nullptr; }
  virtual QAction* AddAction(const wchar_t* /*text*/, int /*id*/) { return nullptr; }
  virtual void AddSeparator() {}
  virtual bool SetActionEnable(int /*id*/, bool /*enable*/) { return false; }
  virtual void SetActionCheckable(int /*id*/, bool /*checkable*/) {}
  virtual void SetActionChecked(int /*id*/, bool /*checked*/) {}
  virtual void IsActionChecked(int /*id*/, bool& /*checked*/) {}
  virtual void SetActionVisible(int /*id*/, bool /*visible*/) {}
  virtual void SetActionText(int /*id*/, const wchar_t* /*text*/) {}

 protected:
  ISFMenuEvent* sink;
};
