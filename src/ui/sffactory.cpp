#include "ui/sffactory.h"

#include "sfqtbutton.h"
#include "sfqtcheckbox.h"
#include "sfqtchildwnd.h"
#include "sfqtdialog.h"
#include "sfqtframe.h"
#include "sfqtmainwindow.h"
#include "sfqtview.h"

CSFButton* SFCreateButton(ISFButtonEvent* sink) { return new CSFQTButton(sink); }
CSFCheckBox* SFCreateCheckBox(ISFCheckBoxEvent* sink) { return new CSFQTCheckBox(sink); }
CSFChildWnd* SFCreateChildWnd(ISFChildWndEvent* sink) { return new CSFQTChildWnd(sink); }
CSFDialog* SFCreateDialog(ISFDialogEvent* sink, QWidget* parent, Qt::WindowFlags flags) {
  return new CSFQTDialog(sink, parent, flags);
}
CSFDialog* SFCreateMainWindow(ISFDialogEvent* sink, QWidget* parent) { return new CSFQTMainWindow(sink, parent); }
CSFFrameWnd* SFCreateFrameWnd(ISFFrameEvent* sink) { return new CSFQTFrame(sink); }
CSFView* SFCreateView(ISFViewEvent* sink) { return new CSFQTView(sink); }

CSFControlBar* SFCreateControlBar(ISFControlBarEvent*) { return nullptr; }
CSFIPAddressCtrl* SFCreateIPAddressCtrl(ISFIPAddressCtrlEvent*) { return nullptr; }
CSFMonthCalCtrl* SFCreateMonthCalCtrl(ISFMonthCalCtrlEvent*) { return nullptr; }
CSFPictureEx* SFCreatePictureEx(ISFPictureExEvent*) { return nullptr; }
CSFPlayControlPanel* SFCreatePlayControlPanel(IPlayControlEvent*) { return nullptr; }
CSFTabCtrl* SFCreateTabCtrl(ISFTabCtrlEvent*) { return nullptr; }
CSFWndTabBar* SFCreateWndTabBar(ISFWndTabBarEvent*) { return nullptr; }

// Dialogs and the main window override the facade's virtual destructor, so
// deleting through the facade destroys the whole window.
void SFDestroyDialog(CSFDialog* dialog) { delete dialog; }
void SFDestroyMainWindow(CSFDialog* mainWindow) { delete mainWindow; }
void SFDestroyView(CSFView*) {}
void SFDestroyButton(CSFButton*) {}
void SFDestroyCheckBox(CSFCheckBox*) {}
void SFDestroyChildWnd(CSFChildWnd*) {}
void SFDestroyFrameWnd(CSFFrameWnd*) {}
