/*
 * Builds a pop-up menu whose entries carry ids and passes a mouse click on an entry to the sink.
 * Enter stores the id twice: in the action's data, which the mouse release reads, and in
 * m_actions, through which the methods taking an id find the entry. Separators and menus added by
 * title alone do not pass through Enter, so those methods cannot reach them.
 */
#include "sfqtmenu.h"

#include <QMouseEvent>

#include "sfskinpath.h"
#include "sftext.h"

CSFQTMenu::CSFQTMenu(ISFMenuEvent* pSink) : QMenu(nullptr), CSFMenu(pSink) {}

CSFQTMenu::~CSFQTMenu() = default;

BOOL CSFQTMenu::Create(DWORD /*style*/, const RECT& /*rect*/, void* parent, UINT /*id*/) {
  // A menu stays a pop-up window when it gets a parent.
  setParent(static_cast<QWidget*>(parent), windowFlags());
  return 1;
}

BOOL CSFQTMenu::SetSkin(const wchar_t* image) {
  // Image names of menus are used as given.
  QPixmap pix(sf_text::FromWide(image));
  QPalette pal = palette();
  pal.setBrush(QPalette::All, QPalette::Base, QBrush(pix));
  setPalette(pal);
  return 1;
}

QAction* CSFQTMenu::Enter(QAction* action, int id) {
  action->setData(id);
  // A second entry under the same id replaces the first in the map, but the first keeps its data
  // and still reports that id when clicked.
  m_actions.insert(id, action);
  return action;
}

QAction* CSFQTMenu::AddMenu(CSFMenu* sub, const wchar_t* icon, const wchar_t* text, int id) {
  // CSFMenu and QMenu are separate bases, so a cross cast is needed. A null sub, or one that is no
  // QMenu, adds nothing.
  auto* subMenu = dynamic_cast<QMenu*>(sub);
  if (!subMenu) return nullptr;
  QAction* a = addMenu(subMenu);
  a->setText(sf_text::FromWide(text));
  a->setIcon(QIcon(sf_text::FromWide(icon)));
  return Enter(a, id);
}

QMenu* CSFQTMenu::AddMenu(const wchar_t* title) { return addMenu(sf_text::FromWide(title)); }

void CSFQTMenu::Popup(int x, int y) { popup(QPoint(x, y)); }

QAction* CSFQTMenu::AddAction(const wchar_t* icon, const wchar_t* text, int id) {
  return Enter(addAction(QIcon(sf_text::FromWide(icon)), sf_text::FromWide(text)), id);
}

QAction* CSFQTMenu::AddAction(const wchar_t* text, int id) { return Enter(addAction(sf_text::FromWide(text)), id); }

void CSFQTMenu::AddSeparator() { addSeparator(); }

bool CSFQTMenu::SetActionEnable(int id, bool enable) {
  QAction* a = actionOf(id);
  if (!a) return false;
  a->setEnabled(enable);
  return true;
}

void CSFQTMenu::SetActionCheckable(int id, bool checkable) {
  if (QAction* a = actionOf(id)) a->setCheckable(checkable);
}

void CSFQTMenu::SetActionChecked(int id, bool checked) {
  if (QAction* a = actionOf(id)) a->setChecked(checked);
}

void CSFQTMenu::IsActionChecked(int id, bool& checked) {
  // An unknown id leaves the caller's variable as it was, so it needs a starting value.
  if (QAction* a = actionOf(id)) checked = a->isChecked();
}

void CSFQTMenu::SetActionVisible(int id, bool visible) {
  if (QAction* a = actionOf(id)) a->setVisible(visible);
}

void CSFQTMenu::SetActionText(int id, const wchar_t* text) {
  if (QAction* a = actionOf(id)) a->setText(sf_text::FromWide(text));
}

void CSFQTMenu::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    QAction* a = actionAt(e->pos());
    // The sink is told before QMenu handles the release. An entry without data, such as a menu
    // added by title alone, reports 0.
    if (a && sink && a->isEnabled() && !a->isSeparator()) sink->Menu_OnAction(a->data().toInt());
  }
  QMenu::mouseReleaseEvent(e);
}
