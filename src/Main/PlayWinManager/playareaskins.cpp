/*
 * Fills skin records by writing a list of texts through an array of pointers to the record's
 * string members. The order of each array is the contract with the callers: text n lands in field
 * n, so moving an entry gives pictures to the wrong states without a compile error. The toggle
 * form builds its eight names and goes through the radio form. The bar helper differs from the
 * rest in that it creates a window.
 */
#include "PlayWinManager/playareaskins.h"

#include "ui/sffactory.h"

ImageButtonStyle PlayAreaButtonSkin(const std::wstring& stem)
{
    ImageButtonStyle style;
    style.strNormal = stem + L"_n.png";
    style.strHover = stem + L"_h.png";
    style.strPressed = stem + L"_p.png";
    style.strDisabled = stem + L"_d.png";
    return style;
}

ImageRadioBox PlayAreaRadioSkin(std::initializer_list<const wchar_t*> names)
{
    ImageRadioBox style;
    std::wstring* fields[] = {&style.strCheckedNormal,   &style.strCheckedHover,   &style.strCheckedPressed,
                              &style.strUncheckedNormal, &style.strUncheckedHover, &style.strUncheckedPressed,
                              &style.strCheckedDisabled, &style.strUncheckedDisabled};
    size_t i = 0;
    for (const wchar_t* n : names) {
        // Names past the eighth are dropped, and a shorter list leaves the last fields at their
        // defaults. A name must not be null here, unlike in PlayAreaDialogSkin.
        if (i < 8)
            *fields[i++] = n;
    }
    return style;
}

ImageRadioBox PlayAreaToggleSkin(const std::wstring& stem)
{
    // Named strings, because the c_str() pointers below must stay valid until PlayAreaRadioSkin
    // has copied them.
    const std::wstring p = stem + L"_p.png", h = stem + L"_h.png", n = stem + L"_n.png", d = stem + L"_d.png";
    return PlayAreaRadioSkin({p.c_str(), h.c_str(), p.c_str(), n.c_str(), h.c_str(), p.c_str(), d.c_str(), d.c_str()});
}

DialogStyle PlayAreaDialogSkin(std::initializer_list<const wchar_t*> texts, int flag, const wchar_t* rect)
{
    DialogStyle style;
    std::wstring* fields[] = {
        &style.strBgImage,        &style.strFillImage,      &style.strFillMode,       &style.strFillColor,
        &style.strTopLeft,        &style.strTopLeftMode,    &style.strTop,            &style.strTopMode,
        &style.strTopRight,       &style.strTopRightMode,   &style.strLeftUpper,      &style.strLeftUpperMode,
        &style.strLeft,           &style.strLeftMode,       &style.strLeftLower,      &style.strLeftLowerMode,
        &style.strBottomLeft,     &style.strBottomLeftMode, &style.strBottom,         &style.strBottomMode,
        &style.strBottomRight,    &style.strBottomRightMode, &style.strRightLower,    &style.strRightLowerMode,
        &style.strRight,          &style.strRightMode,      &style.strRightUpper,     &style.strRightUpperMode,
        &style.strBtn4Normal,     &style.strBtn4Over,       &style.strBtn4Down,       &style.strMinNormal,
        &style.strMinOver,        &style.strMinDown,        &style.strMaxNormal,      &style.strMaxOver,
        &style.strMaxDown,        &style.strCloseNormal,    &style.strCloseOver,      &style.strCloseDown,
        &style.strText,           &style.strBtn4Rect,       &style.strMinRect,        &style.strMaxRect,
        &style.strCloseRect,      &style.strFontFamily,     &style.strFontSize,       &style.strFontStyle,
        &style.strColor1,         &style.strColor2,         &style.strText1,          &style.strText2,
        &style.strText3,          &style.strTitleAlign,     &style.strTitleRect};
    size_t i = 0;
    for (const wchar_t* t : texts) {
        if (i >= sizeof(fields) / sizeof(fields[0]))
            break;
        // A null text still uses up its position: {nullptr, L"bg_layout.png", L"stretch"} leaves
        // strBgImage alone and sets strFillImage and strFillMode.
        if (t)
            *fields[i] = t;
        ++i;
    }
    style.nFlag = flag;
    // A std::wstring can't be assigned a null pointer, so null becomes the empty text.
    style.strRect = rect ? rect : L"";
    return style;
}

CSFView* PlayAreaMakeBarView(ISFViewEvent* sink, const wchar_t* name, const RECT& rect, void* parent, UINT id)
{
    CSFView* view = SFCreateView(sink);
    view->SetBGClr(0x1D1D1Du);
    view->SetFrameClr(0x1D1D1Du, 0, 1);
    // The sink's OnCreate runs inside this call, before the caller has received the view pointer.
    view->Create(L"", name, 0x50000000, rect, parent, id);
    return view;
}
