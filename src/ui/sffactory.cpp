/*
 * Creates the button, check box, window and view controls behind their toolkit-neutral facade
 * types, and destroys dialogs and main windows. A creator hands the event sink to a new Qt object
 * and returns it as a facade pointer, so callers need no Qt control class.
 */
#include "ui/sffactory.h"

#include "sfqtbutton.h"
#include "sfqtcheckbox.h"
#include "sfqtchildwnd.h"
#include "sfqtdialog.h"
#include "sfqtframe.h"
#include "sfqtmainwindow.h"
#include "sfqtview.h"

#include <QCoreApplication>
#include <QThread>

namespace {
// Controls are made and destroyed on the GUI thread only.
inline void AssertGuiThread() {
  // Passes while no application object exists, since there is no GUI thread to compare with yet.
  // Q_ASSERT vanishes in ordinary release builds, so callers must keep to the thread rule
  // themselves.
  Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}
}  // namespace

CSFButton* SFCreateButton(ISFButtonEvent* sink) {
  AssertGuiThread();
  return new CSFQTButton(sink);
}
CSFCheckBox* SFCreateCheckBox(ISFCheckBoxEvent* sink) {
  AssertGuiThread();
  return new CSFQTCheckBox(sink);
}
CSFChildWnd* SFCreateChildWnd(ISFChildWndEvent* sink) {
  AssertGuiThread();
  return new CSFQTChildWnd(sink);
}
CSFDialog* SFCreateDialog(ISFDialogEvent* sink, QWidget* parent, Qt::WindowFlags flags) {
  AssertGuiThread();
  return new CSFQTDialog(sink, parent, flags);
}
// The main window shares the dialog facade, so callers drive both through CSFDialog.
CSFDialog* SFCreateMainWindow(ISFDialogEvent* sink, QWidget* parent) {
  AssertGuiThread();
  return new CSFQTMainWindow(sink, parent);
}
CSFFrameWnd* SFCreateFrameWnd(ISFFrameEvent* sink) {
  AssertGuiThread();
  return new CSFQTFrame(sink);
}
CSFView* SFCreateView(ISFViewEvent* sink) {
  AssertGuiThread();
  return new CSFQTView(sink);
}

// For this group of control kinds the result is null and the sink is not used; callers must test
// the pointer before using it.
CSFControlBar* SFCreateControlBar(ISFControlBarEvent*) { return nullptr; }
CSFIPAddressCtrl* SFCreateIPAddressCtrl(ISFIPAddressCtrlEvent*) { return nullptr; }
CSFMonthCalCtrl* SFCreateMonthCalCtrl(ISFMonthCalCtrlEvent*) { return nullptr; }
CSFPictureEx* SFCreatePictureEx(ISFPictureExEvent*) { return nullptr; }
CSFPlayControlPanel* SFCreatePlayControlPanel(IPlayControlEvent*) { return nullptr; }
CSFTabCtrl* SFCreateTabCtrl(ISFTabCtrlEvent*) { return nullptr; }
CSFWndTabBar* SFCreateWndTabBar(ISFWndTabBarEvent*) { return nullptr; }

// Dialogs and the main window override the facade's virtual destructor, so
// deleting through the facade destroys the whole window.
void SFDestroyDialog(CSFDialog* dialog) {
  AssertGuiThread();
  delete dialog;
}
void SFDestroyMainWindow(CSFDialog* mainWindow) {
  AssertGuiThread();
  delete mainWindow;
}
void SFDestroyView(CSFView*) {}
