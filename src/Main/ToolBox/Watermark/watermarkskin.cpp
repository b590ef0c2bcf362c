/*
 * Fills the style records of the watermark windows and builds a window from them. Creation reads
 * the size scale once and uses it for both the frame style and the pixel sizes, so the two agree.
 * The list style is filled separately, by whoever sets up a list.
 */
#include "Watermark/watermarkskin.h"

#include <QWidget>

#include "services/dialogskin.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"

CSFDialog* CreateWaterMarkWindow(ISFDialogEvent* sink, void* parentWnd, const wchar_t* titleKey, int width,
                                 int height)
{
    const int s = GetUiSizeScale();
    DialogStyle style;
    InitWaterMarkDialogStyle(style, s);
    // Sizes are given for scale 1: a width of 400 becomes 800 at scale 2. The title goes in twice,
    // as the key and as its translation.
    return CreateSkinnedDialog(sink, parentWnd, style, titleKey, TranslateString(titleKey).c_str(), width * s,
                               height * s, 8 * s);
}

void InitWaterMarkDialogStyle(DialogStyle& style, int scale)
{
    style.strBgImage = L"DlgBackgorund.png";
    style.strFillImage = L"bg_monitor.png";
    style.strFillMode = L"tile";
    style.strFillColor = L"242424";
    style.strColor1 = L"000000";
    style.strText1 = L"333333";
    style.strText2 = L"999999";
    style.strTitleAlign = L"left";
    style.strTitleRect = L"10,0,1000,27";
    style.nFlag = 1;
    style.strRect = L"0,0,-1,-1";
    // Both tables run top left, top, top right, left, bottom left, bottom, bottom right, right.
    // The assignments below rely on that order, with the right edge last. Only these rectangles
    // depend on the scale, and any scale of 2 or more takes the second table.
    const wchar_t* const one[] = {L"0,0,10,36",  L"30,0,1,36",   L"76,0,10,36",  L"0,37,1,30",
                                  L"0,75,10,10", L"10,75,30,10", L"76,75,10,10", L"85,37,1,30"};
    const wchar_t* const two[] = {L"0,0,10,72",  L"30,0,1,72",   L"76,0,10,72",  L"0,73,1,1",
                                  L"0,75,10,10", L"10,75,30,10", L"76,75,10,10", L"85,73,1,1"};
    const wchar_t* const* r = scale >= 2 ? two : one;
    style.strTopLeft = r[0];
    style.strTop = r[1];
    style.strTopRight = r[2];
    style.strLeft = r[3];
    style.strBottomLeft = r[4];
    style.strBottom = r[5];
    style.strBottomRight = r[6];
    style.strRight = r[7];
    for (std::wstring* mode : {&style.strTopLeftMode, &style.strTopMode, &style.strTopRightMode, &style.strLeftMode,
                               &style.strBottomLeftMode, &style.strBottomMode, &style.strBottomRightMode,
                               &style.strRightMode})
        *mode = L"tile";
}

void InitWaterMarkListStyle(ListCtrlStyle& style, int scale)
{
    // The tool windows' list with a deeper header.
    FillCommonListStyle(style, scale);
    // Set after the shared fill so that this height is the one that stays: 39 at scale 1, 78 at
    // scale 2.
    style.nHeaderHeight = 39 * scale;
}
