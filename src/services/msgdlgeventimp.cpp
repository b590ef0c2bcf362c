#include "services/msgdlgeventimp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cassert>

#include "services/dialogskin.h"
#include "services/messagenotifier.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"

std::shared_ptr<CMsgDlgEventImp> g_MsgDlg;

namespace {

// The lines of text that hold a '/', each on a line of its own.
std::wstring PathLines(const std::wstring& text) {
    std::wstring lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(L'\n', start), text.size());
        const std::wstring line = text.substr(start, end - start);
        if (line.find(L'/') != std::wstring::npos) {
            lines += lines.empty() ? line : L"\n" + line;
        }
        start = end + 1;
    }
    return lines;
}

constexpr UINT kKeyEscape = 0x1000000;
constexpr UINT kKeyReturn = 0x1000004;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr UINT kTextAlign = 0x2014;

}  // namespace

SF_BEGIN_MSGMAP(CMsgDlgEventImp)
SF_END_MSGMAP()

std::shared_ptr<CMsgDlgEventImp> CMsgDlgEventImp::Create(void* parentWnd) {
    assert(OnGuiThread());
    std::shared_ptr<CMsgDlgEventImp> self(new CMsgDlgEventImp());
    if (!self->CreateDlg(parentWnd)) {
        return nullptr;
    }
    InstallMessageHooks();
    return self;
}

CMsgDlgEventImp::~CMsgDlgEventImp() {
    // A window still alive here has no parent that would delete it.
    if (GetUIWnd() != nullptr) {
        SFDestroyDialog(m_dlg);
    }
}

bool CMsgDlgEventImp::CreateDlg(void* parentWnd) {
    const int s = GetUiSizeScale();
    DialogStyle style;
    FillCommonDialogStyle(style, s);
    m_dlg = SFCreateDialog(this, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (m_dlg == nullptr) {
        return false;
    }
    m_dlg->SetSkin(&style);
    m_dlg->SetTitleToTopDistance(10 * s);
    m_dlg->Create(L"MsgDlg", parentWnd);
    m_dlg->SetWindowTextW(TranslateString(L"Msg").c_str());
    m_dlg->MoveWindow(0, 0, 360 * s, 150 * s);
    m_dlg->CenterWindow();
    m_dlg->SetDrawBackGround(1);
    m_dlg->ShowWindow(0);
    return m_text != nullptr;
}

int CMsgDlgEventImp::Dlg_OnInitDialog(bool create) {
    if (!create || m_text != nullptr) {
        return 1;
    }
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    m_text = SFCreateStatic(nullptr);
    m_text->SetTextAlignFlag(kTextAlign);
    m_text->SetTextSize(12 * s);
    m_text->Create(L"", 0x10010000, RECT{20 * s, 45 * s, 340 * s, 95 * s}, wnd, static_cast<UINT>(-1));
    m_text->SetTextColor(kWhite);
    m_text->SetWordWrap(1);

    const RECT buttonRect{0, 0, 70 * s, 28 * s};
    CreateOkCancelButtons(this, wnd, 0x10000, buttonRect, m_ok, m_cancel);
    return 1;
}

void CMsgDlgEventImp::OnDlgSize(UINT, int&, int&) {}

void CMsgDlgEventImp::OnDlgKeyDown(UINT, UINT key) {
    if (m_dlg == nullptr) {
        return;
    }
    if (key == kKeyEscape) {
        m_dlg->MFCCancel();
    } else if (key == kKeyReturn) {
        m_dlg->MFCOK();
    }
}

void CMsgDlgEventImp::ResetUIText() {
    assert(OnGuiThread());
    if (m_ok != nullptr) {
        m_ok->SetWindowTextW(TranslateString(L"OK").c_str());
    }
    if (m_cancel != nullptr) {
        m_cancel->SetWindowTextW(TranslateString(L"Cancel").c_str());
    }
}

int CMsgDlgEventImp::ShowMsg(const wchar_t* text, const wchar_t* title, int type) {
    assert(OnGuiThread());
    if (!OnGuiThread() || m_dlg == nullptr || m_text == nullptr || GetUIWnd() == nullptr) {
        return -1;
    }
    if (m_running) {
        return -1;  // one message at a time: a nested box would stack modal loops
    }
    const int s = GetUiSizeScale();
    const int top = 45 * s;
    const int side = 20 * s;
    const int gap = 10 * s;
    const int bw = 68 * s;
    const int bh = 22 * s;
    m_type = type;

    // The text is measured in the widest area the base width leaves, or
    // wider: a line that names a path (it holds a '/') is not broken at its
    // slashes, as far as the screen allows.
    m_text->SetTextColor(kWhite);
    m_text->SetTextAlignFlag(kTextAlign);
    const std::wstring shownText = text != nullptr ? text : L"";
    int textWidth = 360 * s - 2 * side;
    const std::wstring pathLines = PathLines(shownText);
    if (!pathLines.empty()) {
        m_text->SetWordWrap(0);
        m_text->MoveWindow(side, top, 1, 1);
        m_text->SetStaticText(pathLines, true);
        int pathWidth = 0;
        int pathHeight = 0;
        m_text->GetTextSize(pathWidth, pathHeight);
        m_text->SetWordWrap(1);
        auto* window = static_cast<QWidget*>(GetUIWnd());
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        const int room = screen ? screen->availableGeometry().width() - 4 * side : textWidth;
        textWidth = std::max(textWidth, std::min(pathWidth + 1, room));
    }
    m_text->MoveWindow(side, top, textWidth, 1);
    m_text->SetStaticText(shownText, true);
    int w = 0;
    int h = 0;
    m_text->GetTextSize(w, h);
    h = std::max(h, 50 * s);
    m_text->MoveWindow(side, top, w, h);

    const int width = w + 2 * side;
    const int buttonTop = top + h + gap;
    // The base height, grown only when a long text would push the buttons out.
    const int height = std::max(150 * s, buttonTop + bh + 13 * s);

    m_ok->ShowWindow(0);
    m_cancel->ShowWindow(0);
    if (type == 1) {
        const int okLeft = (width - 2 * bw - side) / 2;
        m_ok->MoveWindow(okLeft, buttonTop, bw, bh);
        m_cancel->MoveWindow(okLeft + bw + side, buttonTop, bw, bh);
        m_ok->ShowWindow(1);
        m_cancel->ShowWindow(1);
    } else {
        m_ok->MoveWindow((width - bw) / 2, buttonTop, bw, bh);
        m_ok->ShowWindow(1);
    }

    const std::wstring shownTitle = title != nullptr ? std::wstring(title) : TranslateString(L"Prompt");
    m_dlg->SetWindowTextW(shownTitle.c_str());
    m_dlg->MoveWindow(0, 0, width, height);
    m_dlg->CenterWindow();
    m_running = true;
    const int result = m_dlg->DoModalDlg();
    m_running = false;
    return result;
}

void InstallMessageHooks() {
    assert(OnGuiThread());
    // Called from a worker loop, both hooks behave alike in every build: the
    // message is handed to the GUI loop, and a message box answers -1 at once
    // since its answer cannot be waited for off the GUI thread.
    SetMsgBoxHook([](const wchar_t* text, const wchar_t* title, int type) -> int {
        if (!OnGuiThread()) {
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) {
                return -1;
            }
            const std::wstring shownText = text != nullptr ? text : L"";
            const bool hasTitle = title != nullptr;
            const std::wstring shownTitle = hasTitle ? title : L"";
            QMetaObject::invokeMethod(
                app,
                [shownText, shownTitle, hasTitle, type] {
                    // The dialog is looked up when the task runs: it may be gone.
                    if (std::shared_ptr<CMsgDlgEventImp> dlg = g_MsgDlg) {
                        dlg->ShowMsg(shownText.c_str(), hasTitle ? shownTitle.c_str() : nullptr, type);
                    }
                },
                Qt::QueuedConnection);
            return -1;
        }
        std::shared_ptr<CMsgDlgEventImp> dlg = g_MsgDlg;
        return dlg ? dlg->ShowMsg(text, title, type) : -1;
    });
    SetNotifyHook([](const wchar_t* text, bool show) {
        std::wstring line = text != nullptr ? text : L"";
        if (!OnGuiThread()) {
            // Hand the line to the GUI loop; no widget is touched here.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app, [line, show] { CMessageNotifier::GetInstance()->Notify(line, show); },
                    Qt::QueuedConnection);
            }
            return;
        }
        CMessageNotifier::GetInstance()->Notify(line, show);
    });
}
