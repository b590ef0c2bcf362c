/*
 * Shows time-stamped notices as rows of a list in one popup window shared by the program.
 * GetInstance makes only the object and its style; CreateDlg has to build the window, whose
 * Dlg_OnInitDialog makes the buttons and the list, before Notify has any effect. OnDlgSize lays
 * the controls out for the window's current width and height. Everything works on the GUI thread
 * without locks, and m_rows has to stay equal to the number of rows in the list.
 */
#include "services/messagenotifier.h"

#include <algorithm>
#include <QWidget>
#include <cassert>
#include <ctime>
#include <cwchar>

#include "services/dialogskin.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

// Filled by the first GetInstance call and shared by all later ones; a caller's copy keeps the
// object alive even if this one is reset.
std::shared_ptr<CMessageNotifier> g_MessageNotifier;

namespace {

constexpr UINT kIdClear = 500;
constexpr UINT kIdAutoHide = 501;
constexpr UINT kIdTop = 502;
constexpr UINT kIdClose = 109;
constexpr UINT kKeyEscape = 0x1000000;
constexpr DWORD kStayOnTop = 0x40000;
constexpr DWORD kToolWindow = 11;

void FillListStyle(ListCtrlStyle& st, int s) {
    st.strImage = L"ListCtrlnew.png";
    static const wchar_t* const kRects[20] = {
        L"0,0,1,27",     L"2,0,2,27",     L"0,34,14,13",   L"14,34,1,13",   L"15,34,1,13",
        L"16,34,1,13",   L"17,34,1,13",   L"18,34,1,13",   L"19,34,1,13",   L"20,34,14,13",
        L"34,0,13,14",   L"34,14,13,1",   L"34,15,13,1",   L"34,16,13,1",   L"34,17,13,1",
        L"34,18,13,1",   L"34,19,13,1",   L"34,20,13,14",  L"5,0,13,27",    L"34,34,13,13"};
    static const wchar_t* const kModes[20] = {
        L"stretch", L"tile", L"tile", L"tile", L"stretch", L"tile", L"tile",
        L"stretch", L"tile", L"tile", L"tile", L"tile",    L"stretch", L"tile",
        L"tile",    L"stretch", L"tile", L"tile", L"tile", L"tile"};
    // Rectangle and mode of the same index belong together, so both tables must keep the same
    // order and length.
    for (int i = 0; i < 20; ++i) {
        st.strRect[i] = kRects[i];
        st.strMode[i] = kModes[i];
    }
    // Rows in the popup's dark tones; the framework paints every row with
    // these, so they cannot stay empty.
    st.strEvenColor = L"2b3038";
    st.strOddColor = L"262a31";
    st.nValue47 = 13 * s;
    st.nValue48 = 13 * s;
    st.nHeaderHeight = 20 * s;
    st.nRowHeight = 24 * s;
}

// The tip is passed untranslated and translated here. The 16 by 16 rectangle is only a start;
// OnDlgSize gives the button its real place. With a null sink no click reaches BTN_OnClicked.
CSFButton* MakeIconButton(ISFButtonEvent* sink, void* parent, UINT id, const wchar_t* tip,
                          const wchar_t* normal, const wchar_t* hover, const wchar_t* pressed,
                          const wchar_t* disabled, bool shown) {
    CSFButton* b = SFCreateButton(sink);
    b->Create(L"", 0x10010000, RECT{0, 0, 16, 16}, parent, id);
    ImageButtonStyle style;
    style.strNormal = normal;
    style.strHover = hover;
    style.strPressed = pressed;
    style.strDisabled = disabled;
    b->SetSkin(&style);
    b->SetToolTipText(TranslateString(tip).c_str());
    b->ShowWindow(shown ? 1 : 0);
    return b;
}

}  // namespace

// Clear and Close act through these command entries. The two buttons that change the window's
// pinned state go through BTN_OnClicked instead, which ignores other ids.
SF_BEGIN_MSGMAP(CMessageNotifier)
SF_ON_COMMAND(kIdClear, ClearMessages)
SF_ON_COMMAND(kIdClose, OnCloseCommand)
SF_END_MSGMAP()

CMessageNotifier::CMessageNotifier() = default;

CMessageNotifier::~CMessageNotifier() {
    if (GetUIWnd() != nullptr) {
        SFDestroyDialog(m_dlg);
    }
}

std::shared_ptr<CMessageNotifier> CMessageNotifier::GetInstance() {
    assert(OnGuiThread());
    if (!g_MessageNotifier) {
        g_MessageNotifier.reset(new CMessageNotifier());
        g_MessageNotifier->InitDialogStyle();
    }
    return g_MessageNotifier;
}

// The style is a member because CreateDlg needs it again whenever it has to make the window anew.
void CMessageNotifier::InitDialogStyle() {
    m_style = std::make_shared<DialogStyle>();
    FillCommonDialogStyle(*m_style, GetUiSizeScale());
}

bool CMessageNotifier::CreateDlg() {
    assert(OnGuiThread());
    // While the window lives a further call changes nothing; once it is gone the call builds a new
    // one.
    if (m_dlg != nullptr && GetUIWnd() != nullptr) {
        return true;
    }
    const int s = GetUiSizeScale();
    // Cleared so that the final test reports on this window: only Dlg_OnInitDialog sets it again,
    // and a pointer left from an earlier window would pass for success.
    m_list = nullptr;
    m_dlg = SFCreateDialog(this, nullptr, Qt::WindowFlags(3));
    if (m_dlg == nullptr) {
        return false;
    }
    m_dlg->SetSkin(m_style.get());
    m_dlg->SetTitleToTopDistance(8 * s);
    m_dlg->SetDrawBackGround(1);
    m_dlg->Create(TranslateString(L"Notification").c_str(), nullptr);
    // kStayOnTop is passed in the same position as in the Top branch of BTN_OnClicked, so the
    // window starts in the state a click on Top brings back, with Auto hide as the visible button.
    m_dlg->ModifyDlgStyleEx(kStayOnTop, kToolWindow, 0);
    m_dlg->CenterWindow();
    m_dlg->ShowWindow(0);
    return m_list != nullptr;
}

int CMessageNotifier::Dlg_OnInitDialog(bool create) {
    if (!create) {
        return 1;
    }
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    const RECT window{0, 0, 450 * s, 317 * s};
    m_close = MakeIconButton(this, wnd, kIdClose, L"Close", L"btn_close_n.png", L"btn_close_h.png",
                             L"btn_close_p.png", L"btn_close_d.png", true);
    // Top and Auto hide share one place in the title band, so exactly one of them is shown at a
    // time; Top starts hidden.
    m_top = MakeIconButton(this, wnd, kIdTop, L"Top", L"btn_settop_normal.png",
                           L"btn_settop_over.png", L"btn_settop_over.png", L"", false);
    m_autoHide = MakeIconButton(this, wnd, kIdAutoHide, L"Auto hide", L"btn_setHide_normal.png",
                                L"btn_setHide_down.png", L"btn_setHide_down.png", L"", true);
    m_clear = MakeIconButton(nullptr, wnd, kIdClear, L"Clear", L"btn_clear_normal.png",
                             L"btn_clear_normal.png", L"btn_clear_over.png", L"", true);

    ListCtrlStyle listStyle;
    FillListStyle(listStyle, s);
    m_list = SFCreateListCtrl(nullptr);
    m_list->SetSkin(&listStyle);
    const RECT listRect{window.left + 1, window.top + 37 + 1, window.right - 1, window.bottom - 1};
    m_list->Create(0x10010001, listRect, wnd, static_cast<UINT>(-1), false);
    // A notice that does not fit the row's width (a long recorder file name)
    // goes onto further lines of a higher row instead of being cut.
    m_list->SetColumnTextAlign(0, 0x2814);
    m_list->SetObjectName(L"NotifyDlg");
    m_list->InsertColumn(0, TranslateString(L"File Name").c_str(), 0, 420, -1);
    m_list->SetHorizontalHeaderVisible(0);
    m_list->SetShowGrid(0);
    m_list->ShowWindow(1);

    // The size is set last, when all controls exist, because OnDlgSize does nothing while the
    // Close button or the list is missing.
    m_dlg->MoveWindow(window.left, window.top, window.right - window.left,
                      window.bottom - window.top);
    return 1;
}

void CMessageNotifier::OnDlgSize(UINT, int& width, int& height) {
    // A size event can arrive while the controls are still being made.
    if (m_close == nullptr || m_list == nullptr) {
        return;
    }
    const int s = GetUiSizeScale();
    const int band = 36 * s;
    const int size = 16 * s - 1;
    const int y = (band - size) / 2;
    const int closeLeft = width - 27 * s;
    // Places run from the right edge. At scale 1 and width 450 a button is 15 wide at y (36 - 15)
    // / 2 = 10; Close is at 423, Top and Auto hide at 423 - 30 - 20 = 373, and Clear at 373 + 15 +
    // 10 = 398, ten short of Close.
    const int topLeft = closeLeft - 2 * size - 20 * s;
    m_close->MoveWindow(closeLeft, y, size, size);
    m_top->MoveWindow(topLeft, y, size, size);
    m_autoHide->MoveWindow(topLeft, y, size, size);
    m_clear->MoveWindow(topLeft + size + 10 * s, y, size, size);
    const int listWidth = width - 2;
    // One pixel stays free on each side as a border: at height 317 the list starts at 37 and is
    // 317 - 36 - 2 = 279 high. The single column follows the list's width.
    m_list->MoveWindow(1, band + 1, listWidth, height - band - 2);
    m_list->SetColumnWidth(0, listWidth);
}

std::wstring CMessageNotifier::FormatLine(int year, int month, int day, int hour, int minute,
                                          int second, const std::wstring& text) {
    wchar_t stamp[32] = {0};
    // Every part but the year is padded to two digits, so hour 9 becomes 09. A four-digit year
    // makes 19 characters, well within the buffer.
    std::swprintf(stamp, 32, L"%d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return std::wstring(stamp) + L"  " + text;
}

// A notice that comes before CreateDlg, or after the window is gone, is dropped. With show false
// the row is added but the window is neither shown nor activated.
void CMessageNotifier::Notify(const std::wstring& text, bool show) {
    assert(OnGuiThread());
    if (m_dlg == nullptr || m_list == nullptr || GetUIWnd() == nullptr) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // localtime_r counts years from 1900 and months from 0, so January arrives as 0 and is written
    // as 01.
    const std::wstring line = FormatLine(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                         local.tm_hour, local.tm_min, local.tm_sec, text);
    // m_rows is the index of the new row until it is counted below; the tooltip and the colour
    // must be set before that or they would miss the row.
    m_list->InsertItem(m_rows, line.c_str());
    m_list->SetToolTipText(m_rows, 0, line.c_str());
    m_list->SetTextColor(m_rows, 0, 0xdd, 0xdd, 0xdd);
    ++m_rows;
    m_list->ScrollToBottom();
    if (show) {
        if (!m_dlg->IsDlgVisible()) {
            m_dlg->ShowWindow(1);
        }
        if (!m_dlg->IsActiveWindow()) {
            m_dlg->ActiveWindow();
        }
    }
}

void CMessageNotifier::ClearMessages() {
    assert(OnGuiThread());
    if (m_list != nullptr) {
        m_list->DeleteAllItems();
    }
    // Reset together with the list; otherwise the next notice would be inserted at an index beyond
    // its end.
    m_rows = 0;
}

// For a change of language: window title and tooltips are translated again. The notices are stored
// as finished text that cannot be translated again, so the list is emptied.
void CMessageNotifier::ResetUIText() {
    assert(OnGuiThread());
    if (m_dlg == nullptr || m_close == nullptr) {
        return;
    }
    m_dlg->SetWindowTextW(TranslateString(L"Notification").c_str());
    m_top->SetToolTipText(TranslateString(L"Top").c_str());
    m_autoHide->SetToolTipText(TranslateString(L"Auto hide").c_str());
    m_clear->SetToolTipText(TranslateString(L"Clear").c_str());
    m_close->SetToolTipText(TranslateString(L"Close").c_str());
    ClearMessages();
}

void CMessageNotifier::CloseDlg() {
    assert(OnGuiThread());
    if (m_dlg != nullptr && GetUIWnd() != nullptr) {
        // Closing goes through the window's own message handling; no pointer is reset here, so
        // CreateDlg tells by GetUIWnd whether the window still exists.
        m_dlg->SendDlgMessage(WM_CLOSE, 0, 0);
    }
}

CSFButton* CMessageNotifier::GetButton(UINT id) const {
    switch (id) {
        case kIdClear: return m_clear;
        case kIdAutoHide: return m_autoHide;
        case kIdTop: return m_top;
        case kIdClose: return m_close;
        default: return nullptr;
    }
}

void CMessageNotifier::OnDlgTimer(UINT id) {
    // Only timer 2 hides the window; its rows stay and are there when it is shown again.
    if (id == 2 && m_dlg != nullptr) {
        m_dlg->ShowWindow(0);
    }
}

void CMessageNotifier::OnDlgKeyDown(UINT, UINT key) {
    if (key == kKeyEscape && m_dlg != nullptr) {
        m_dlg->MFCCancel();
    }
}

// The Close button ends in the same MFCCancel as the Escape key, so both ways of dismissing the
// popup behave alike.
void CMessageNotifier::OnCloseCommand() {
    if (m_dlg != nullptr) {
        m_dlg->MFCCancel();
    }
}

void CMessageNotifier::BTN_OnClicked(UINT id) {
    if (m_dlg == nullptr) {
        return;
    }
    // The two branches mirror each other: each flips m_pinned, swaps which button is visible and
    // passes kStayOnTop in the opposite position. A change to one needs its counterpart in the
    // other, or button and window state drift apart.
    if (id == kIdAutoHide) {
        m_pinned = 1;
        m_autoHide->ShowWindow(0);
        m_top->ShowWindow(1);
        m_dlg->ModifyDlgStyleEx(0, kStayOnTop, 0);
        m_dlg->ActiveWindow();
    } else if (id == kIdTop) {
        m_pinned = 0;
        m_autoHide->ShowWindow(1);
        m_top->ShowWindow(0);
        m_dlg->ModifyDlgStyleEx(kStayOnTop, 0, 0);
        m_dlg->ActiveWindow();
    }
}
