#pragma once
// The pop-up menu. Entries carry action ids chosen by the screen; a left
// release over an enabled entry reports its id to the sink. Operations by id
// reach the entry added last under that id.
//
// Threading: GUI thread only. Ownership: made without a Qt parent unless
// Create gives one; sub-menus handed to AddMenu stay owned by their makers.

#include <QMap>
#include <QMenu>

#include "ui/sfmenu.h"

class CSFQTMenu : public QMenu, public CSFMenu {
  Q_OBJECT

 public:
  explicit CSFQTMenu(ISFMenuEvent* sink);
  ~CSFQTMenu() override;

  BOOL Create(DWORD style, const RECT& rect, void* parent, UINT id) override;
  BOOL SetSkin(const wchar_t* image) override;
  QAction* AddMenu(CSFMenu* sub, const wchar_t* icon, const wchar_t* text, int id) override;
  QMenu* AddMenu(const wchar_t* title) override;
  void Popup(int x, int y) override;
  QAction* AddAction(const wchar_t* icon, const wchar_t* text, int id) override;
  QAction* AddAction(const wchar_t* text, int id) override;
  void AddSeparator() override;
  bool SetActionEnable(int id, bool enable) override;
  void SetActionCheckable(int id, bool checkable) override;
  void SetActionChecked(int id, bool checked) override;
  void IsActionChecked(int id, bool& checked) override;
  void SetActionVisible(int id, bool visible) override;
  void SetActionText(int id, const wchar_t* text) override;

  QAction* actionOf(int id) const { return m_actions.value(id, nullptr); }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QAction* Enter(QAction* action, int id);

  QMap<int, QAction*> m_actions;
};
