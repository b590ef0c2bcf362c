// Factories and destroyers of the list, tree, edit and selection controls.

#include <QCoreApplication>
#include <QThread>

#include "sfqtcombobox.h"
#include "sfqteditctrl.h"
#include "sfqtgraphiclist.h"
#include "sfqtgroupbox.h"
#include "sfqtlistbox.h"
#include "sfqtlistctrl.h"
#include "sfqtmenu.h"
#include "sfqtradiobox.h"
#include "sfqttreectrl.h"
#include "ui/sffactory.h"

namespace {
// The unnamed namespace gives this source its own copy, so the helper of the same name in
// sffactory.cpp does not clash at link time.
inline void AssertGuiThread() {
  Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}
}  // namespace

// As with the other creators here, the thread is checked before the control is built, because a Qt
// widget's constructor must already run on the GUI thread. The result is a plain heap object, with
// no smart pointer to free it.
CSFEditCtrl* SFCreateEditCtrl(ISFEditCtrlEvent* sink) {
  AssertGuiThread();
  return new CSFQTEditCtrl(sink);
}
CSFComboBox* SFCreateComboBox(ISFComboBoxEvent* sink) {
  AssertGuiThread();
  return new CSFQTComboBox(sink);
}
CSFGroupBox* SFCreateGroupBox(ISFGroupBoxEvent* sink) {
  AssertGuiThread();
  return new CSFQTGroupBox(sink);
}
CSFListBox* SFCreateListBox(ISFListBoxEvent* sink) {
  AssertGuiThread();
  return new CSFQTListBox(sink);
}
CSFTreeCtrl* SFCreateTreeCtrl(ISFTreeCtrlEvent* sink) {
  AssertGuiThread();
  return new CSFQTTreeCtrl(sink);
}
CSFMenu* SFCreateMenu(ISFMenuEvent* sink) {
  AssertGuiThread();
  return new CSFQTMenu(sink);
}
CSFListCtrl* SFCreateListCtrl(ISFListCtrlEvent* sink) {
  AssertGuiThread();
  return new CSFQTListCtrl(sink);
}
CSFRadioBox* SFCreateRadioBox(ISFRadioBoxEvent* sink) {
  AssertGuiThread();
  return new CSFQTRadioBox(sink);
}
CSFGraphicList* SFCreateGraphicList(ISFGraphicListEvent* sink) {
  AssertGuiThread();
  return new CSFQTGraphicList(sink);
}

void SFDestroyRadioBox(CSFRadioBox*) {}
// The object was made as a CSFQTMenu but is deleted through CSFMenu, which relies on that facade
// having a virtual destructor. Null does nothing.
void SFDestroyMenu(CSFMenu* menu) {
  AssertGuiThread();
  delete menu;
}
