#include "ToolBox/Download/tooldialogskin.h"

#include <QTableWidget>
#include <QWidget>
#include <string>

#include "services/dialogskin.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sffactory.h"
#include "ui/sflistctrl.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

void FillToolDialogStyle(DialogStyle& style, int scale, bool scaledBottom)
{
    FillCommonDialogStyle(style, scale);
    if (scale == 2 && scaledBottom) {
        style.strBottomLeft = L"0,75,10,10";
        style.strBottom = L"10,75,30,10";
        style.strBottomRight = L"76,75,10,10";
    }
}

void FillToolListStyle(ListCtrlStyle& style, int scale)
{
    style.strImage = L"ListCtrlnew.png";
    style.strRect[0] = L"0,0,1,27";
    style.strRect[1] = L"2,0,2,27";
    style.strRect[2] = L"0,34,14,13";
    for (int i = 0; i < 6; ++i)
        style.strRect[3 + i] = std::to_wstring(14 + i) + L",34,1,13";
    style.strRect[9] = L"20,34,14,13";
    style.strRect[10] = L"34,0,13,14";
    for (int i = 0; i < 6; ++i)
        style.strRect[11 + i] = L"34," + std::to_wstring(14 + i) + L",13,1";
    style.strRect[17] = L"34,20,13,14";
    style.strRect[18] = L"5,0,13,27";
    style.strRect[19] = L"34,34,13,13";
    static const wchar_t* const kModes[20] = {L"stretch", L"tile", L"tile", L"tile", L"stretch", L"tile", L"tile",
                                              L"stretch", L"tile", L"tile", L"tile", L"tile", L"stretch", L"tile",
                                              L"tile", L"stretch", L"tile", L"tile", L"tile", L"tile"};
    for (int i = 0; i < 20; ++i)
        style.strMode[i] = kModes[i];
    style.strEvenColor = L"444444";
    style.strOddColor = L"494949";
    style.strColor44 = L"727272";
    style.strColor45 = L"ffffff";
    style.strColor46 = L"ffffff";
    style.nValue47 = 13 * scale;
    style.nValue48 = 13 * scale;
    style.nHeaderHeight = 36 * scale;
    style.nRowHeight = 27 * scale;
}

void SetListColumnWidth(CSFListCtrl* list, int column, int width)
{
    if (auto* table = dynamic_cast<QTableWidget*>(list))
        table->setColumnWidth(column, width);
}

void FillToolComboStyle(ImageComboBoxStyle& style)
{
    style.strImage = L"ComboBox.png";
    style.strNormalRect = L"0,0,119,19";
    style.strHoverRect = L"0,20,119,19";
    style.strDownRect = L"0,40,119,19";
    style.strUpRect = L"";
    style.strDisableRect = L"0,60,119,19";
    style.strRect7 = L"0,96,119,19";
    style.strRect8 = L"0,120,119,19";
}

void SkinToolButton(CSFButton* button, const wchar_t* stem, uint32_t textColor)
{
    ImageButtonStyle style;
    style.strNormal = std::wstring(stem) + L"_n.png";
    style.strHover = std::wstring(stem) + L"_h.png";
    style.strPressed = std::wstring(stem) + L"_p.png";
    style.strDisabled = std::wstring(stem) + L"_d.png";
    button->SetSkin(&style);
    button->SetTextColor(textColor);
}

CSFDialog* CreateToolDialog(ISFDialogEvent* sink, void* parentWnd, const wchar_t* titleKey, const wchar_t* createTitle,
                            int width, int height, bool scaledBottom, int titleDistance)
{
    DialogStyle style;
    FillToolDialogStyle(style, GetUiSizeScale(), scaledBottom);
    CSFDialog* dlg = SFCreateDialog(sink, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (dlg == nullptr)
        return nullptr;
    dlg->SetSkin(&style);
    if (titleDistance >= 0)
        dlg->SetTitleToTopDistance(titleDistance);
    dlg->Create(createTitle, parentWnd);
    dlg->SetWindowTextW(TranslateString(titleKey).c_str());
    dlg->MoveWindow(0, 0, width, height);
    dlg->SetDrawBackGround(1);
    dlg->CenterWindow();
    dlg->ShowWindow(0);
    return dlg;
}
