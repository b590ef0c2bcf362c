#include "services/verifierpassworddlgeventimp.h"

#include <QWidget>
#include <algorithm>
#include <cassert>

#include "services/dialogskin.h"
#include "services/passwordrequestqueue.h"
#include "services/qtguiposter.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sfcustomevent.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"

namespace {

constexpr uint32_t kMsgShow = 2003;
constexpr UINT kKeyReturn = 0x1000004;
constexpr UINT kKeyEnter = 0x1000005;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kEditCapacity = 100;  // at most 99 characters are read

void Wipe(std::wstring& text) {
    std::fill(text.begin(), text.end(), L'\0');
    text.clear();
}

}  // namespace

SF_BEGIN_MSGMAP(CVerifierPasswordDlgEventImp)
SF_ON_MESSAGE(kMsgShow, ShowModal)
SF_END_MSGMAP()

std::shared_ptr<CVerifierPasswordDlgEventImp> CVerifierPasswordDlgEventImp::Create(
    void* parentWnd, std::weak_ptr<IPasswordPlayOwner> playOwner,
    std::weak_ptr<IPasswordToolBoxOwner> toolBoxOwner, WindowIdSource currentWindowId,
    std::shared_ptr<IGuiPoster> poster) {
    assert(OnGuiThread());
    std::shared_ptr<CVerifierPasswordDlgEventImp> self(
        new CVerifierPasswordDlgEventImp(std::move(currentWindowId)));
    if (!poster) {
        poster = std::make_shared<CQtGuiPoster>();
    }
    self->m_toolBoxOwner = toolBoxOwner;
    self->m_queue = CPasswordRequestQueue::Create(
        std::move(poster), std::weak_ptr<IPasswordPrompt>(self), std::move(playOwner),
        std::move(toolBoxOwner));
    if (!self->CreateDlg(parentWnd)) {
        return nullptr;
    }
    return self;
}

CVerifierPasswordDlgEventImp::CVerifierPasswordDlgEventImp(WindowIdSource currentWindowId)
    : m_currentWindowId(std::move(currentWindowId)) {}

CVerifierPasswordDlgEventImp::~CVerifierPasswordDlgEventImp() {
    if (GetUIWnd() != nullptr) {
        SFDestroyDialog(m_dlg);
    }
}

bool CVerifierPasswordDlgEventImp::CreateDlg(void* parentWnd) {
    const int s = GetUiSizeScale();
    DialogStyle style;
    FillCommonDialogStyle(style, s);
    style.strFillImage.clear();
    style.strFillColor = L"242424";
    m_dlg = SFCreateDialog(this, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (m_dlg == nullptr) {
        return false;
    }
    m_dlg->SetSkin(&style);
    m_dlg->Create(L"", parentWnd);
    m_dlg->SetTitleToTopDistance(8 * s);
    m_dlg->SetWindowTextW(TranslateString(L"Password").c_str());
    m_dlg->MoveWindow(0, 0, 300 * s, 200 * s);
    m_dlg->SetDrawBackGround(1);
    m_dlg->CenterWindow();
    m_dlg->ShowWindow(0);
    return m_edit != nullptr;
}

int CVerifierPasswordDlgEventImp::Dlg_OnInitDialog(bool create) {
    if (!create || m_edit != nullptr) {
        return 1;
    }
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    // Two lines or more: the reason over the name of the recording asked for.
    m_hint = SFCreateStatic(nullptr);
    m_hint->SetTextAlignFlag(kPromptHintAlignment);
    m_hint->SetTextSize(13 * s);
    m_hint->Create(L"", 0x10010000, RECT{20 * s, 32 * s, 280 * s, 80 * s}, wnd,
                   static_cast<UINT>(-1));
    m_hint->SetTextColor(kWhite);
    m_hint->SetWordWrap(1);
    m_hint->SetWrapAnywhere(1);

    m_edit = SFCreateEditCtrl(nullptr);
    m_edit->Create(0x10810000, RECT{20 * s, 85 * s, 280 * s, 115 * s}, wnd, 410);
    m_edit->SetPlaceholderText(TranslateString(L"Please enter the password").c_str());
    m_edit->SetEchoMode(1);

    const RECT buttonRect{0, 0, 68 * s, 22 * s};
    CreateOkCancelButtons(this, wnd, 0x10000000, buttonRect, m_ok, m_cancel);
    // Placed now, so the controls stand right before the first resize.
    int width = 300 * s;
    int height = 200 * s;
    OnDlgSize(0, width, height);
    return 1;
}

void CVerifierPasswordDlgEventImp::OnDlgSize(UINT, int&, int&) {
    if (m_edit == nullptr) {
        return;
    }
    const int s = GetUiSizeScale();
    const int margin = 20 * s;
    const int gap = 5 * s;
    const int hintBottom = 32 * s + std::max(m_hintHeight, 48 * s);
    m_hint->MoveWindow(margin, 32 * s, 260 * s, hintBottom - 32 * s);
    const int editTop = hintBottom + gap;
    const int editRight = margin + 260 * s;
    m_edit->MoveWindow(margin, editTop, 260 * s, 30 * s);
    const int bw = 68 * s;
    const int bh = 22 * s;
    // Cancel ends under the edit's right edge at every scale (edit right -
    // 115 + 115 x s would put it past the dialog's edge at scale 2).
    const int cancelRight = editRight;
    const int buttonTop = editTop + 30 * s + 45 * s;
    m_cancel->MoveWindow(cancelRight - bw, buttonTop, bw, bh);
    const int okRight = cancelRight - bw - 20 * s;
    m_ok->MoveWindow(okRight - bw, buttonTop, bw, bh);
}

void CVerifierPasswordDlgEventImp::OnDlgShowWindow(int show, UINT)
{
    // What the user types goes into the field, and Enter gives it.
    if (show != 0 && m_edit != nullptr)
        m_edit->SetFocus();
}

void CVerifierPasswordDlgEventImp::OnDlgKeyDown(UINT, UINT key) {
    if ((key == kKeyReturn || key == kKeyEnter) && m_dlg != nullptr) {
        m_dlg->MFCOK();
    }
}

void CVerifierPasswordDlgEventImp::AskPassword(const QueryFileInfoPtr& request, bool toolBox,
                                               bool firstAttempt, bool force, int value) {
    m_queue->AskPassword(request, toolBox, firstAttempt, force, value);
}

int CVerifierPasswordDlgEventImp::GetWaitingCount() const { return m_queue->GetWaitingCount(); }

void CVerifierPasswordDlgEventImp::ResetUIText() {
    assert(OnGuiThread());
    if (m_dlg == nullptr || m_edit == nullptr) {
        return;
    }
    m_dlg->SetWindowTextW(TranslateString(L"Password").c_str());
    m_hint->SetStaticText(L"", false);
    m_edit->SetPlaceholderText(TranslateString(L"Please enter the password").c_str());
    m_ok->SetWindowTextW(TranslateString(L"OK").c_str());
    m_cancel->SetWindowTextW(TranslateString(L"Cancel").c_str());
}

void CVerifierPasswordDlgEventImp::ShowModal(WPARAM, LPARAM) {
    assert(OnGuiThread());
    m_showPosted = false;
    if (m_modalRunning) {
        // Asked again while the previous prompt is closing: show once it has.
        m_showAgain = true;
        return;
    }
    // An owner called from OK or Cancel may let go of the dialog meanwhile.
    const std::shared_ptr<CVerifierPasswordDlgEventImp> keep = shared_from_this();
    do {
        m_showAgain = false;
        m_modalRunning = true;
        m_queue->OnShowModal();
        m_modalRunning = false;
    } while (m_showAgain && GetUIWnd() != nullptr);
}

void CVerifierPasswordDlgEventImp::Dlg_OnOK() {
    assert(OnGuiThread());
    if (m_edit == nullptr) {
        return;
    }
    std::wstring typed(kEditCapacity, L'\0');
    const int n = m_edit->GetWindowTextW(&typed[0], kEditCapacity);
    typed.resize(static_cast<size_t>(std::clamp(n, 0, kEditCapacity - 1)));
    m_queue->OnOK(typed);
    Wipe(typed);
    ClearEdit();
}

void CVerifierPasswordDlgEventImp::Dlg_OnCancel() {
    assert(OnGuiThread());
    m_queue->OnCancel();
    ClearEdit();
}

int CVerifierPasswordDlgEventImp::Dlg_Close() {
    // Closing the window is a Cancel.
    if (m_dlg != nullptr && m_dlg->IsDlgVisible()) {
        m_dlg->MFCCancel();
        return 1;
    }
    return 0;
}

bool CVerifierPasswordDlgEventImp::IsVisible() const {
    return m_dlg != nullptr && GetUIWnd() != nullptr && m_dlg->IsDlgVisible() != 0;
}

void CVerifierPasswordDlgEventImp::SetHint(const std::wstring& text) {
    if (m_hint == nullptr) {
        return;
    }
    // The hint is as high as its wrapped lines (the reason over a long file
    // name takes four), never lower than the base; the box and the buttons
    // below it and the window's bottom move down with it.
    const int s = GetUiSizeScale();
    m_hint->MoveWindow(20 * s, 32 * s, 260 * s, 48 * s);
    m_hint->SetStaticText(text, true);
    const RECT fitted = m_hint->GetGeometry();
    m_hintHeight = std::max(static_cast<int>(fitted.bottom - fitted.top) + 1, 48 * s);
    int width = 300 * s;
    int height = 200 * s + m_hintHeight - 48 * s;
    m_dlg->MoveWindow(0, 0, width, height);
    OnDlgSize(0, width, height);
}

void CVerifierPasswordDlgEventImp::ClearEdit() {
    if (m_edit != nullptr) {
        m_edit->SetWindowTextW(L"");
    }
}

void CVerifierPasswordDlgEventImp::PostShowRequest() {
    // Requests that arrive before the dialog has shown need one prompt, not
    // one each: a second prompt would have nothing left to answer.
    if (m_showPosted) {
        return;
    }
    m_showPosted = true;
    SFPostMessage(GetUIWnd(), kMsgShow, 0);
}

int CVerifierPasswordDlgEventImp::RunModal() {
    if (m_dlg == nullptr || GetUIWnd() == nullptr) {
        return -1;
    }
    // The prompt stands over the window that asked: the tool's for the tool
    // box, else the one it was created under (the main window).
    void* owner = nullptr;
    if (m_queue->IsToolBoxPrompt()) {
        if (auto toolBox = m_toolBoxOwner.lock()) {
            owner = toolBox->GetAskingToolWindow();
        }
    }
    m_dlg->SetOwnerWindow(owner);
    m_dlg->CenterWindow();
    return m_dlg->DoModalDlg();
}

int CVerifierPasswordDlgEventImp::GetCurrentWindowId() const {
    return m_currentWindowId ? m_currentWindowId() : -1;
}
