// Factories and destroyers of the value, picture, text and date controls.
#include "sfqtsliderctrl.h"
#include "ui/sffactory.h"

CSFSliderCtrl* SFCreateSliderCtrl(ISFSliderCtrlEvent* sink) { return new CSFQTSliderCtrl(sink); }

void SFDestroySliderCtrl(CSFSliderCtrl*) {}
void SFDestroyStatic(CSFStatic*) {}
void SFDestroyProgressCtrl(CSFProgressCtrl*) {}
void SFDestroyPictureCtrl(CSFPictureCtrl*) {}
void SFDestroyScrollArea(CSFScrollArea*) {}
void SFDestroyNumSpiner(CSFNumSpiner*) {}
void SFDestroyDateTimeCtrl(CSFDateTimeCtrl*) {}
void SFDestroyCalendarCtrl(CSFCalendarCtrl*) {}
void SFDestroyImagePanel(CSFImagePanel*) {}
