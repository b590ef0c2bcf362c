// Factories and destroyers of the value, picture, text and date controls.
#include "sfqtcalendarctrl.h"
#include "sfqtdatetimectrl.h"
#include "sfqtimagepanel.h"
#include "sfqtnumspiner.h"
#include "sfqtpicturectrl.h"
#include "sfqtprogressctrl.h"
#include "sfqtscrollarea.h"
#include "sfqtsliderctrl.h"
#include "sfqtstatic.h"
#include "sfqttextbrowser.h"
#include "ui/sffactory.h"

// The creators in this group make no thread check of their own, so the caller must already be on
// the GUI thread, as Qt requires for widgets.
CSFSliderCtrl* SFCreateSliderCtrl(ISFSliderCtrlEvent* sink) { return new CSFQTSliderCtrl(sink); }
CSFStatic* SFCreateStatic(ISFStaticEvent* sink) { return new CSFQTStatic(sink); }
// A text browser comes back as a CSFStatic and takes the same sink type, so callers handle it like
// a static text and can swap one for the other.
CSFStatic* SFCreateTextBrowser(ISFStaticEvent* sink) { return new CSFQTTextBrowser(sink); }
CSFProgressCtrl* SFCreateProgressCtrl(ISFProgressCtrlEvent* sink) { return new CSFQTProgressCtrl(sink); }
CSFPictureCtrl* SFCreatePictureCtrl(ISFPictureCtrlEvent* sink) { return new CSFQTPictureCtrl(sink); }
CSFScrollArea* SFCreateScrollArea(ISFScrollAreaEvent* sink) { return new CSFQTScrollArea(sink); }
CSFNumSpiner* SFCreateNumSpiner(ISFNumSpinerEvent* sink) { return new CSFQTNumSpiner(sink); }
// showDate goes to the constructor unchanged; its meaning is settled there, not here.
CSFDateTimeCtrl* SFCreateDateTimeCtrl(ISFDateTimeCtrlEvent* sink, int showDate) {
  return new CSFQTDateTimeCtrl(sink, showDate);
}
CSFCalendarCtrl* SFCreateCalendarCtrl(ISFCalendarCtrlEvent* sink) { return new CSFQtCalendarCtrl(sink); }
CSFImagePanel* SFCreateImagePanel(ISFImagePanelEvent* sink) { return new CSFQTImagePanel(sink); }
