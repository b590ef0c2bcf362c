/*
 * Gives dialogs, lists, trees, edits and buttons a shared look. The Fill functions write image
 * names, source rectangles, colours and sizes into a style struct that the caller owns.
 * CreateSkinnedDialog and CreateOkCancelButtons build controls through the factory and skin them,
 * while the Darken functions set Qt style sheets on controls that already exist.
 */
#include "services/dialogskin.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <string>

#include "services/translate.h"
#include "ui/sfdialog.h"
#include "ui/sfeditctrl.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"
#include "ui/sftreectrl.h"

namespace {

void SkinButton(CSFButton* button, const wchar_t* normal, const wchar_t* hover,
                const wchar_t* pressed) {
    ImageButtonStyle style;
    style.strNormal = normal;
    style.strHover = hover;
    style.strPressed = pressed;
    button->SetSkin(&style);
    button->SetTextColor(0xFFFFFF);
}

}  // namespace

// Only a scale of 2 picks the second set of slices; other values get the first. The numbers fit
// x,y,width,height: the top strip is 36 or 72 high, and the side slices start one row below it, at
// 37 or 73.
void FillCommonDialogStyle(DialogStyle& s, int scale) {
    const bool big = scale == 2;
    s.strBgImage = L"DlgBackgorund.png";
    s.strFillImage = L"bg_simpleplayer.png";
    s.strFillMode = L"tile";
    s.strFillColor = L"000000";
    s.strTopLeft = big ? L"0,0,10,72" : L"0,0,10,36";
    s.strTopLeftMode = L"tile";
    s.strTop = big ? L"30,0,1,72" : L"30,0,1,36";
    s.strTopMode = L"stretch";
    s.strTopRight = big ? L"76,0,10,72" : L"76,0,10,36";
    const wchar_t* side = big ? L"0,73,1,1" : L"0,37,1,30";
    s.strLeftUpper = side;
    s.strLeft = side;
    s.strLeftLower = side;
    s.strBottomLeft = L"0,84,10,1";
    s.strBottom = L"10,84,30,1";
    s.strBottomRight = L"76,84,10,1";
    const wchar_t* rightSide = big ? L"85,73,1,1" : L"85,37,1,30";
    s.strRightLower = rightSide;
    s.strRight = rightSide;
    s.strRightUpper = rightSide;
    s.strFontFamily = L"Tahoma";
    s.strFontSize = L"11";
    s.strFontStyle = L"normal";
    s.strColor1 = L"333333";
    s.strColor2 = L"999999";
    s.strTitleAlign = L"left";
    s.strTitleRect = L"10,0,1000,27";
    s.nFlag = 1;
    s.strRect = L"0,0,-1,-1";
}

void FillCommonListStyle(ListCtrlStyle& style, int scale) {
    style.strImage = L"ListCtrlnew.png";
    style.strRect[0] = L"0,0,1,27";
    style.strRect[1] = L"2,0,2,27";
    style.strRect[2] = L"0,34,14,13";
    // Six slices one pixel wide fill the gap between the end pieces: the left piece covers x 0 to
    // 13, these cover 14 to 19, and the right piece starts at 20.
    for (int i = 0; i < 6; ++i)
        style.strRect[3 + i] = std::to_wstring(14 + i) + L",34,1,13";
    style.strRect[9] = L"20,34,14,13";
    style.strRect[10] = L"34,0,13,14";
    for (int i = 0; i < 6; ++i)
        style.strRect[11 + i] = L"34," + std::to_wstring(14 + i) + L",13,1";
    style.strRect[17] = L"34,20,13,14";
    style.strRect[18] = L"5,0,13,27";
    style.strRect[19] = L"34,34,13,13";
    // One mode per entry of strRect, by index. In both strips the second and fifth thin slices
    // stretch (3 + 1 = 4 and 3 + 4 = 7, then 12 and 15), so moving a rectangle means moving its
    // mode too.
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

CSFDialog* CreateSkinnedDialog(ISFDialogEvent* sink, void* parentWnd, DialogStyle& style, const wchar_t* titleKey,
                               const wchar_t* createTitle, int width, int height, int titleDistance) {
    // parentWnd must have become a void* from a QWidget*, since this static_cast neither checks
    // nor adjusts the pointer.
    CSFDialog* dlg = SFCreateDialog(sink, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (dlg == nullptr)
        return nullptr;
    dlg->SetSkin(&style);
    if (titleDistance >= 0)
        dlg->SetTitleToTopDistance(titleDistance);
    dlg->Create(createTitle, parentWnd);
    dlg->SetWindowTextW(TranslateString(titleKey).c_str());
    // The size is set before centring; the other way round, the move to 0,0 would undo the
    // centring.
    dlg->MoveWindow(0, 0, width, height);
    dlg->SetDrawBackGround(1);
    dlg->CenterWindow();
    dlg->ShowWindow(0);
    return dlg;
}

// Gives false while no application object exists, even on the thread that will later create it.
bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Both buttons are created with the same rect, so a caller that wants them side by side has to
// move one afterwards.
void CreateOkCancelButtons(ISFButtonEvent* sink, void* parent, DWORD style, const RECT& rect,
                           CSFButton*& ok, CSFButton*& cancel) {
    ok = SFCreateButton(sink);
    ok->Create(TranslateString(L"OK").c_str(), style, rect, parent, 1);
    SkinButton(ok, L"btn_common 01_n.png", L"btn_common 01_h.png", L"btn_common 01_p.png");
    cancel = SFCreateButton(sink);
    cancel->Create(TranslateString(L"Cancel").c_str(), style, rect, parent, 2);
    SkinButton(cancel, L"btn_common 02_n.png", L"btn_common 02_h.png", L"btn_common 02_p.png");
}

void FillFileTreeStyle(UITreeCtrlStyle& style, int scale)
{
    style.nValue1 = 24 * scale;
    style.nValue2 = 14 * scale;
    style.nValue3 = 14 * scale;
    style.nValue4 = 16 * scale;
    style.nValue5 = 16 * scale;
    style.nValue6 = 24 * scale;
    style.strScrollBar = L"scrollbar.png";
    style.strCheckBox = L"treeCheckbox.png";
    style.strState = L"treeStateRadio.png";
    style.strColor4 = L"FFFFFF";
    // 303030 and D0D0D0 also stand in the style sheet of DarkenFileTree, so change both places
    // together.
    style.strColor5 = L"303030";
    style.strTextColor = L"D0D0D0";
    style.strHilightColor = L"ff7930";
}

void DarkenFileTree(CSFTreeCtrl* tree)
{
    // A null tree, or one that is not also a Qt item view, is left as it is. Eliding in the middle
    // keeps the start and the end of a long name visible.
    if (auto* view = dynamic_cast<QAbstractItemView*>(tree)) {
        view->setStyleSheet(QStringLiteral("QTreeView { background: #303030; color: #D0D0D0; border: none; }"));
        view->setTextElideMode(Qt::ElideMiddle);
    }
}

void DarkenToolEdit(CSFEditCtrl* edit)
{
    if (auto* widget = dynamic_cast<QWidget*>(edit))
        widget->setStyleSheet(
            QStringLiteral("QLineEdit { background: #303030; color: #FFFFFF; border: 1px solid #4A4A4A; }"));
}

// Sets colours and sizes only; the image, rectangles and modes stay as the caller's struct held
// them. Equal even and odd colours give rows without stripes, and rows are as high as the header.
void FillDropListStyle(ListCtrlStyle& style, int scale)
{
    style.strEvenColor = L"444444";
    style.strOddColor = L"444444";
    style.strColor44 = L"5e5e5e";
    style.strColor45 = L"ffffff";
    style.strColor46 = L"ffffff";
    style.nValue47 = 13 * scale;
    style.nValue48 = 13 * scale;
    style.nHeaderHeight = 36 * scale;
    style.nRowHeight = 36 * scale;
}
