#include "Watermark/watermarkskin.h"

#include <QWidget>

#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"

CSFDialog* CreateWaterMarkWindow(ISFDialogEvent* sink, void* parentWnd, const wchar_t* titleKey, int width,
                                 int height)
{
    const int s = GetUiSizeScale();
    DialogStyle style;
    InitWaterMarkDialogStyle(style, s);
    CSFDialog* dlg = SFCreateDialog(sink, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (!dlg)
        return nullptr;
    dlg->SetSkin(&style);
    dlg->SetTitleToTopDistance(8 * s);
    dlg->Create(TranslateString(titleKey).c_str(), parentWnd);
    dlg->SetWindowTextW(TranslateString(titleKey).c_str());
    dlg->MoveWindow(0, 0, width * s, height * s);
    dlg->CenterWindow();
    dlg->SetDrawBackGround(1);
    dlg->ShowWindow(0);
    return dlg;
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
    static const wchar_t* const rects[20] = {
        L"0,0,1,27",    L"2,0,2,27",    L"0,34,14,13",  L"14,34,1,13", L"15,34,1,13", L"16,34,1,13", L"17,34,1,13",
        L"18,34,1,13",  L"19,34,1,13",  L"20,34,14,13", L"34,0,13,14", L"34,14,13,1", L"34,15,13,1", L"34,16,13,1",
        L"34,17,13,1",  L"34,18,13,1",  L"34,19,13,1",  L"34,20,13,14", L"5,0,13,27", L"34,34,13,13"};
    static const wchar_t* const modes[20] = {
        L"stretch", L"tile", L"tile",    L"tile", L"stretch", L"tile", L"tile", L"stretch", L"tile", L"tile",
        L"tile",    L"tile", L"stretch", L"tile", L"tile",    L"stretch", L"tile", L"tile", L"tile", L"tile"};
    style.strImage = L"ListCtrlnew.png";
    for (int i = 0; i < 20; ++i) {
        style.strRect[i] = rects[i];
        style.strMode[i] = modes[i];
    }
    style.strEvenColor = L"444444";
    style.strOddColor = L"494949";
    style.strColor44 = L"727272";
    style.strColor45 = L"ffffff";
    style.strColor46 = L"ffffff";
    style.nValue47 = 13 * scale;
    style.nValue48 = 13 * scale;
    style.nHeaderHeight = 39 * scale;
    style.nRowHeight = 27 * scale;
}
