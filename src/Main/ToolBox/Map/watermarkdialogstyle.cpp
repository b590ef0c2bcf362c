#include "Map/watermarkdialogstyle.h"

#include "ui/sfstyles.h"

void FillWaterMarkDialogStyle(DialogStyle& s, int scale) {
    const bool big = scale == 2;
    s.strBgImage = L"DlgBackgorund.png";
    s.strFillImage = L"bg_monitor.png";
    s.strFillMode = L"tile";
    s.strFillColor = L"000000";
    s.strTopLeft = big ? L"0,0,10,72" : L"0,0,10,36";
    s.strTopLeftMode = L"tile";
    s.strTop = big ? L"30,0,1,72" : L"30,0,1,36";
    s.strTopMode = L"stretch";
    s.strTopRight = big ? L"76,0,10,72" : L"76,0,10,36";
    const wchar_t* left = big ? L"0,73,1,1" : L"0,37,1,30";
    s.strLeftUpper = left;
    s.strLeft = left;
    s.strLeftLower = left;
    s.strBottomLeft = L"0,75,10,10";
    s.strBottom = L"10,75,30,10";
    s.strBottomRight = L"76,75,10,10";
    const wchar_t* right = big ? L"85,73,1,1" : L"85,37,1,30";
    s.strRightLower = right;
    s.strRight = right;
    s.strRightUpper = right;
    s.strColor1 = L"333333";
    s.strColor2 = L"999999";
    s.strTitleAlign = L"left";
    s.strTitleRect = L"10,0,1000,27";
    s.nFlag = 1;
    s.strRect = L"0,0,-1,-1";
}
