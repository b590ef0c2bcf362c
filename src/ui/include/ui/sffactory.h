#pragma once
// Factories and destroyers: the only places that name the Qt classes behind
// the facades. A factory builds the control object and returns its facade;
// the screen then calls the facade's Create (or SetSkin and Create).
// Factories of kinds without an implementation return null.
//
// Destroyers: dialogs and the main window are deleted with everything on
// them; every other control belongs to its Qt parent, so its destroyer does
// nothing and the control goes with its parent. A null pointer is ignored.
//
// Threading: GUI thread only.

#include <Qt>

#include "ui/sfbutton.h"
#include "ui/sfcheckbox.h"
#include "ui/sfchildwnd.h"
#include "ui/sfcombobox.h"
#include "ui/sfcontrolbar.h"
#include "ui/sfdialog.h"
#include "ui/sfeditctrl.h"
#include "ui/sfframewnd.h"
#include "ui/sfgraphiclist.h"
#include "ui/sfgroupbox.h"
#include "ui/sfipaddressctrl.h"
#include "ui/sflistbox.h"
#include "ui/sflistctrl.h"
#include "ui/sfmenu.h"
#include "ui/sfmonthcalctrl.h"
#include "ui/sfpictureex.h"
#include "ui/sfplaycontrolpanel.h"
#include "ui/sfradiobox.h"
#include "ui/sftabctrl.h"
#include "ui/sftreectrl.h"
#include "ui/sfview.h"
#include "ui/sfwndtabbar.h"

class QWidget;

CSFButton* SFCreateButton(ISFButtonEvent* sink);
CSFCheckBox* SFCreateCheckBox(ISFCheckBoxEvent* sink);
CSFChildWnd* SFCreateChildWnd(ISFChildWndEvent* sink);
// The flags passed are replaced by the dialog's own frameless flags.
CSFDialog* SFCreateDialog(ISFDialogEvent* sink, QWidget* parent, Qt::WindowFlags flags);
CSFDialog* SFCreateMainWindow(ISFDialogEvent* sink, QWidget* parent);
CSFFrameWnd* SFCreateFrameWnd(ISFFrameEvent* sink);
CSFView* SFCreateView(ISFViewEvent* sink);

// Kinds without an implementation.
CSFControlBar* SFCreateControlBar(ISFControlBarEvent* sink);
CSFIPAddressCtrl* SFCreateIPAddressCtrl(ISFIPAddressCtrlEvent* sink);
CSFMonthCalCtrl* SFCreateMonthCalCtrl(ISFMonthCalCtrlEvent* sink);
CSFPictureEx* SFCreatePictureEx(ISFPictureExEvent* sink);
CSFPlayControlPanel* SFCreatePlayControlPanel(IPlayControlEvent* sink);
CSFTabCtrl* SFCreateTabCtrl(ISFTabCtrlEvent* sink);
CSFWndTabBar* SFCreateWndTabBar(ISFWndTabBarEvent* sink);

void SFDestroyDialog(CSFDialog* dialog);
void SFDestroyMainWindow(CSFDialog* mainWindow);
void SFDestroyView(CSFView* view);

// Value, picture, text and date controls.
#include "ui/sfcalendarctrl.h"
#include "ui/sfdatetimectrl.h"
#include "ui/sfimagepanel.h"
#include "ui/sfnumspiner.h"
#include "ui/sfpicturectrl.h"
#include "ui/sfprogressctrl.h"
#include "ui/sfscrollarea.h"
#include "ui/sfsliderctrl.h"
#include "ui/sfstatic.h"

CSFSliderCtrl* SFCreateSliderCtrl(ISFSliderCtrlEvent* sink);
CSFStatic* SFCreateStatic(ISFStaticEvent* sink);
CSFStatic* SFCreateTextBrowser(ISFStaticEvent* sink);
CSFProgressCtrl* SFCreateProgressCtrl(ISFProgressCtrlEvent* sink);
CSFPictureCtrl* SFCreatePictureCtrl(ISFPictureCtrlEvent* sink);
CSFScrollArea* SFCreateScrollArea(ISFScrollAreaEvent* sink);
CSFNumSpiner* SFCreateNumSpiner(ISFNumSpinerEvent* sink);
// showDate non-zero: "dd-MM-yyyy hh:mm:ss"; 0: the time only, "h:mm:ss".
CSFDateTimeCtrl* SFCreateDateTimeCtrl(ISFDateTimeCtrlEvent* sink, int showDate);
CSFCalendarCtrl* SFCreateCalendarCtrl(ISFCalendarCtrlEvent* sink);
CSFImagePanel* SFCreateImagePanel(ISFImagePanelEvent* sink);

// List, tree, edit and selection controls. Each belongs to its Qt parent;
// the radio box's destroyer does nothing.
CSFEditCtrl* SFCreateEditCtrl(ISFEditCtrlEvent* sink);
CSFComboBox* SFCreateComboBox(ISFComboBoxEvent* sink);
CSFGroupBox* SFCreateGroupBox(ISFGroupBoxEvent* sink);
CSFListBox* SFCreateListBox(ISFListBoxEvent* sink);
CSFTreeCtrl* SFCreateTreeCtrl(ISFTreeCtrlEvent* sink);
CSFMenu* SFCreateMenu(ISFMenuEvent* sink);
CSFListCtrl* SFCreateListCtrl(ISFListCtrlEvent* sink);
CSFRadioBox* SFCreateRadioBox(ISFRadioBoxEvent* sink);
CSFGraphicList* SFCreateGraphicList(ISFGraphicListEvent* sink);
void SFDestroyRadioBox(CSFRadioBox* radio);
// A menu without a Qt parent belongs to whoever made it: this deletes it.
void SFDestroyMenu(CSFMenu* menu);
