/*
 * Builds the look of the tool dialogs: fillers write sprite rectangles into style structs, and
 * helpers apply such styles to buttons or pass them to dialog creation. Dialog and list styles
 * start from the common skin, and CreateToolDialog runs the dialog filler with the current UI size
 * scale before it makes the dialog.
 */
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
    // Comes after the common fill so that these rectangles are the ones that stay; at another
    // scale, or without scaledBottom, the common result is left as it is.
    if (scale == 2 && scaledBottom) {
        style.strBottomLeft = L"0,75,10,10";
        style.strBottom = L"10,75,30,10";
        style.strBottomRight = L"76,75,10,10";
    }
}

void FillToolListStyle(ListCtrlStyle& style, int scale)
{
    FillCommonListStyle(style, scale);
}

void SetListColumnWidth(CSFListCtrl* list, int column, int width)
{
    // The cast reaches setColumnWidth of the Qt table; a null list, or one that is no
    // QTableWidget, is left unchanged.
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
    return CreateSkinnedDialog(sink, parentWnd, style, titleKey, createTitle, width, height, titleDistance);
}
