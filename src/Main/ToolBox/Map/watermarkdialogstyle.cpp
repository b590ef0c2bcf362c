#include "Map/watermarkdialogstyle.h"

#include "services/dialogskin.h"
#include "ui/sfstyles.h"

void FillWaterMarkDialogStyle(DialogStyle& s, int scale) {
    // The tool dialogs' frame with the monitor fill and deeper bottom pieces.
    FillCommonDialogStyle(s, scale);
    s.strFillImage = L"bg_monitor.png";
    s.strBottomLeft = L"0,75,10,10";
    s.strBottom = L"10,75,30,10";
    s.strBottomRight = L"76,75,10,10";
}
