/*
 * Turns a popup kind or an image-name stem into a filled style record for the ui framework to draw
 * from. FillPopupDialogStyle clears the caller's record and passes it to the filler for that kind;
 * the two image fillers do the same with file names built from a stem. CreateFramePopup uses the
 * frame skin itself and returns a finished but hidden dialog. Nothing is kept between calls, so
 * the functions share no state and need no order.
 */
#include "toolbarskin.h"

#include <QString>
#include <QWidget>
#include <algorithm>
#include <QTextDocument>

#include "services/dialogskin.h"
#include "services/uisizescale.h"
#include "ui/sfdialog.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

namespace {

// Only a scale of exactly 2 selects the second string; 1 and any other value fall back to the
// first.
const wchar_t* Pick(int scale, const wchar_t* one, const wchar_t* two) { return scale == 2 ? two : one; }

// Takes no scale, unlike the other two fillers: the frame record is the same at size scale 1 and
// 2.
void FillFrame(DialogStyle& s)
{
    s.strBgImage = L"Frame.png";
    s.strFillImage = L"bg_layout.png";
    s.strFillMode = L"stretch";
    s.strFillColor = L"000000";
    s.strTopLeft = L"0,0,10,10";
    s.strTopLeftMode = L"tile";
    s.strTop = L"30,0,1,1";
    s.strTopMode = L"stretch";
    s.strTopRight = L"146,0,10,10";
    s.strLeftUpper = s.strLeft = s.strLeftLower = L"0,37,1,1";
    s.strBottomLeft = L"0,54,10,10";
    s.strBottom = L"10,54,1,10";
    s.strBottomRight = L"146,54,10,10";
    s.strRightLower = s.strRightUpper = L"155,27,1,30";
    s.strRight = L"155,27,1,10";
    s.strFontSize = L"11";
    s.strColor1 = L"333333";
    s.strColor2 = L"999999";
    s.strTitleAlign = L"left";
    s.nFlag = 0;
    s.strRect = L"0,0,-1,-1";
}

void FillToolBox(DialogStyle& s, int scale)
{
    s.strBgImage = L"ToolBoxDlg_bg.png";
    s.strFillImage = L"bg_ToolBox.png";
    s.strFillMode = L"tile";
    s.strFillColor = L"000000";
    s.strTopLeft = Pick(scale, L"0,0,10,27", L"0,0,10,54");
    s.strTopLeftMode = L"tile";
    s.strTop = Pick(scale, L"30,0,1,27", L"30,0,1,54");
    s.strTopMode = L"stretch";
    s.strTopRight = Pick(scale, L"190,0,10,27", L"190,0,10,54");
    s.strLeftUpper = s.strLeft = s.strLeftLower = Pick(scale, L"0,37,1,30", L"0,55,1,30");
    s.strBottomLeft = L"0,88,10,10";
    s.strBottom = L"10,88,30,10";
    s.strBottomRight = L"190,88,10,10";
    s.strRightLower = s.strRightUpper = s.strRight = Pick(scale, L"147,37,1,30", L"147,55,1,30");
    s.strFontSize = L"11";
    s.strColor1 = L"333333";
    s.strColor2 = L"999999";
    s.strTitleAlign = L"center";
    s.strTitleRect = L"10,0,1000,25";
    s.nFlag = 1;
    s.strRect = L"0,0,4,4";
}

void FillVideoInfo(DialogStyle& s, int scale)
{
    // The tool dialogs' frame on a plain dark fill.
    FillCommonDialogStyle(s, scale);
    // These overrides must follow FillCommonDialogStyle, which works on the same record and could
    // otherwise replace them.
    s.strFillImage.clear();
    s.strFillColor = L"242424";
    s.strFontFamily.clear();
}

}  // namespace

void FillPopupDialogStyle(DialogStyle& style, PopupSkin kind, int scale)
{
    // Starting from a fresh record keeps values of an earlier fill out of the fields that the
    // chosen filler does not set.
    style = DialogStyle();
    switch (kind) {
    case PopupSkin::Frame:
        FillFrame(style);
        break;
    case PopupSkin::ToolBox:
        FillToolBox(style, scale);
        break;
    case PopupSkin::VideoInfo:
        FillVideoInfo(style, scale);
        break;
    }
}

void FillToggleImages(ImageRadioBox& style, const std::wstring& stem)
{
    // With stem "btn_shear" the names are btn_shear_n.png, btn_shear_h.png, btn_shear_p.png and
    // btn_shear_d.png. Checked and unchecked differ only in the normal image.
    const std::wstring n = stem + L"_n.png", h = stem + L"_h.png", p = stem + L"_p.png", d = stem + L"_d.png";
    style = ImageRadioBox();
    style.strCheckedNormal = p;
    style.strCheckedHover = h;
    style.strCheckedPressed = p;
    style.strUncheckedNormal = n;
    style.strUncheckedHover = h;
    style.strUncheckedPressed = p;
    style.strCheckedDisabled = d;
    style.strUncheckedDisabled = d;
}

void FillButtonImages(ImageButtonStyle& style, const std::wstring& stem, bool withDisabled)
{
    style = ImageButtonStyle();
    style.strNormal = stem + L"_n.png";
    style.strHover = stem + L"_h.png";
    style.strPressed = stem + L"_p.png";
    // Without a disabled image strDisabled keeps the default that the reset above gave it.
    if (withDisabled)
        style.strDisabled = stem + L"_d.png";
}

std::wstring PlainToolTip(const std::wstring& text)
{
    if (text.empty())
        return text;
    // Qt shows a tooltip as rich text when it looks like markup. Converting escapes such
    // characters, so "a<b" becomes "a&lt;b" and is displayed as typed, without automatic wrapping.
    return Qt::convertFromPlainText(QString::fromStdWString(text), Qt::WhiteSpaceNoWrap).toStdWString();
}

CSFDialog* CreateFramePopup(ISFDialogEvent* sink, void* parentWnd, int width, int height)
{
    // The record lives on this stack frame, so it is gone once the function returns.
    DialogStyle style;
    FillPopupDialogStyle(style, PopupSkin::Frame, GetUiSizeScale());
    CSFDialog* dialog = SFCreateDialog(sink, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (!dialog)
        return nullptr;
    dialog->SetSkin(&style);
    dialog->SetDrawBackGround(1);
    dialog->Create(L"", nullptr);
    dialog->ModifyDlgStyleEx(0, 8, 0);
    dialog->MoveWindow(0, 0, width, height);
    dialog->SetSizeRoundCorner(L"4,4");
    dialog->ShowWindow(0);
    return dialog;
}
