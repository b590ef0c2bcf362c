/*
 * Asks the user for the key server's password in a modal window, on behalf of any thread. On the
 * GUI thread Ask runs the prompt directly; another thread opens a round, or joins the one already
 * open, and sleeps until PromptRound has shown the window on the GUI thread and counted the round
 * as done. The password itself goes into g_config, and callers learn only whether one was given.
 * m_lock guards the closed flag and the round fields; the widgets, m_prompting and m_given are
 * used without it, on the GUI thread.
 */
#include "services/kmspassworddlgeventimp.h"

#include <QWidget>
#include <algorithm>
#include <cassert>

#include "services/configmanager.h"
#include "services/dialogskin.h"
#include "services/passwordrequestqueue.h"
#include "services/qtguiposter.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"

namespace {

constexpr UINT kKeyReturn = 0x1000004;
constexpr UINT kKeyEnter = 0x1000005;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kEditCapacity = 100;  // at most 99 characters are read

void Wipe(std::wstring& text)
{
    // clear() alone would only set the length to zero and leave the characters in the buffer.
    std::fill(text.begin(), text.end(), L'\0');
    text.clear();
}

}  // namespace

// The object has to live in a shared_ptr, since Ask and RunPrompt take weak and shared pointers to
// it from itself. Returns null when the window or its password field could not be made.
std::shared_ptr<CKmsPasswordDlgEventImp> CKmsPasswordDlgEventImp::Create(void* parentWnd,
                                                                         std::shared_ptr<IGuiPoster> poster)
{
    assert(OnGuiThread());
    if (!poster)
        poster = std::make_shared<CQtGuiPoster>();
    std::shared_ptr<CKmsPasswordDlgEventImp> self(new CKmsPasswordDlgEventImp(std::move(poster)));
    if (!self->CreateDlg(parentWnd))
        return nullptr;
    return self;
}

CKmsPasswordDlgEventImp::CKmsPasswordDlgEventImp(std::shared_ptr<IGuiPoster> poster) : m_poster(std::move(poster)) {}

CKmsPasswordDlgEventImp::~CKmsPasswordDlgEventImp()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
    }
    m_answered.notify_all();
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dlg);
}

bool CKmsPasswordDlgEventImp::CreateDlg(void* parentWnd)
{
    const int s = GetUiSizeScale();
    DialogStyle style;
    FillCommonDialogStyle(style, s);
    style.strFillImage.clear();
    style.strFillColor = L"242424";
    m_dlg = SFCreateDialog(this, static_cast<QWidget*>(parentWnd), Qt::WindowFlags());
    if (m_dlg == nullptr)
        return false;
    m_dlg->SetSkin(&style);
    m_dlg->Create(L"", parentWnd);
    m_dlg->SetTitleToTopDistance(8 * s);
    m_dlg->SetWindowTextW(TranslateString(L"Password").c_str());
    m_dlg->MoveWindow(0, 0, 300 * s, 235 * s);
    m_dlg->SetDrawBackGround(1);
    m_dlg->ShowWindow(0);
    // m_edit is set by Dlg_OnInitDialog, so this tells whether the window's creation got as far as
    // making the controls.
    return m_edit != nullptr;
}

int CKmsPasswordDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // A repeated call must not make a second set of controls over the first.
    if (!create || m_edit != nullptr)
        return 1;
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    // Up to four lines: the reason, the recording, the server and the user.
    m_hint = SFCreateStatic(nullptr);
    m_hint->SetTextAlignFlag(kPromptHintAlignment);
    m_hint->SetTextSize(13 * s);
    m_hint->Create(L"", 0x10010000, RECT{20 * s, 35 * s, 280 * s, 115 * s}, wnd, static_cast<UINT>(-1));
    m_hint->SetTextColor(kWhite);
    m_hint->SetWordWrap(1);
    m_hint->SetWrapAnywhere(1);
    m_hint->MoveWindow(20 * s, 35 * s, 260 * s, 80 * s);

    m_edit = SFCreateEditCtrl(nullptr);
    m_edit->Create(0x10810000, RECT{20 * s, 120 * s, 280 * s, 150 * s}, wnd, 410);
    m_edit->SetPlaceholderText(TranslateString(L"Please enter the password").c_str());
    m_edit->SetEchoMode(1);
    m_edit->MoveWindow(20 * s, 120 * s, 260 * s, 30 * s);

    const RECT buttonRect{0, 0, 68 * s, 22 * s};
    CreateOkCancelButtons(this, wnd, 0x10000000, buttonRect, m_ok, m_cancel);
    const int bw = 68 * s;
    const int bh = 22 * s;
    const int top = 195 * s;
    m_cancel->MoveWindow(280 * s - bw, top, bw, bh);
    // Both buttons are placed from the right margin. At scale 1 Cancel starts at 280 - 68 = 212
    // and OK at 280 - 136 - 20 = 124, which leaves a gap of 20 between them.
    m_ok->MoveWindow(280 * s - 2 * bw - 20 * s, top, bw, bh);
    return 1;
}

// True only when the user gave a non-empty password. Off the GUI thread the call blocks until the
// round is answered or the dialog is closed, so the caller must hold nothing the GUI thread needs
// meanwhile.
bool CKmsPasswordDlgEventImp::Ask(const KmsPasswordQuestion& question)
{
    if (m_poster->IsGuiThread()) {
        // An exchange run on the GUI thread asks directly, unless a prompt
        // already shows (it cannot wait for that one here).
        return !m_prompting && RunPrompt(question);
    }
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_closed)
        return false;
    // The round that will answer this caller. With 3 rounds done, the first caller opens round 4
    // and posts it; a second one arriving before it ends also waits for 4 and shares the answer.
    // Only the question of the caller that opened the round is shown.
    const uint64_t round = m_roundsDone + 1;
    if (!m_roundOpen) {
        m_roundOpen = true;
        // The queued task must not keep the dialog alive; if the object is gone when the task
        // runs, nothing is shown.
        std::weak_ptr<CKmsPasswordDlgEventImp> weak = weak_from_this();
        m_poster->PostToGui([weak, question]() {
            if (auto self = weak.lock())
                self->PromptRound(question);
        });
    }
    // The wait releases m_lock, which PromptRound needs to finish the round. The test is >=
    // because a later round may be done before this thread wakes.
    m_answered.wait(lock, [&]() { return m_closed || m_roundsDone >= round; });
    // When closing ended the wait, m_lastGiven may still hold the answer of an earlier round, so
    // the count is checked first.
    return m_roundsDone >= round && m_lastGiven;
}

void CKmsPasswordDlgEventImp::PromptRound(const KmsPasswordQuestion& question)
{
    bool closed = false;
    {
        // The lock is held only to read the flag, not during the prompt: Close takes it on this
        // same thread while the modal loop runs and would deadlock.
        std::lock_guard<std::mutex> lock(m_lock);
        closed = m_closed;
    }
    const bool given = !closed && !m_prompting && RunPrompt(question);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The round is ended even when no prompt was shown, otherwise its callers would go on
        // sleeping.
        m_roundOpen = false;
        m_lastGiven = given;
        ++m_roundsDone;
    }
    m_answered.notify_all();
}

bool CKmsPasswordDlgEventImp::RunPrompt(const KmsPasswordQuestion& question)
{
    assert(OnGuiThread());
    if (m_dlg == nullptr || GetUIWnd() == nullptr)
        return false;
    std::wstring hint = PasswordPromptHint(
        question.refused ? TranslateString(L"The password is incorrect, please enter again!") : std::wstring(),
        question.file);
    hint += (hint.empty() ? L"" : L"\n") + TranslateString(L"KMS Server") + L": " + question.server + L"\n" +
            TranslateString(L"User Name") + L": " + question.user;
    ShowHint(hint);
    // The owner is looked up only now, on the GUI thread, not when the question was put together.
    m_dlg->SetOwnerWindow(question.over ? question.over() : nullptr);
    m_edit->SetWindowTextW(L"");
    // Only Dlg_OnOK can turn this to true, so a window that goes away in any other way counts as
    // no answer. m_prompting must be set before the modal loop, which can run further posted
    // rounds; they see it and end without a second prompt.
    m_given = false;
    m_prompting = true;
    // The window may go while it shows (the program closes).
    const std::shared_ptr<CKmsPasswordDlgEventImp> keep = shared_from_this();
    m_dlg->CenterWindow();
    m_dlg->DoModalDlg();
    m_prompting = false;
    return m_given;
}

void CKmsPasswordDlgEventImp::ShowHint(const std::wstring& hint)
{
    // The hint is as high as its wrapped lines (a long file name takes two),
    // never lower than the four lines it was made for; the password box, the
    // buttons and the window's bottom move down with it.
    const int s = GetUiSizeScale();
    const int margin = 20 * s;
    const int width = 260 * s;
    const int top = 35 * s;
    m_hint->MoveWindow(margin, top, width, 80 * s);
    m_hint->SetStaticText(hint, true);
    const RECT fitted = m_hint->GetGeometry();
    // The bottom row is counted in: rows 35 to 114 are 114 - 35 + 1 = 80 high.
    const int hintHeight = std::max(static_cast<int>(fitted.bottom - fitted.top) + 1, 80 * s);
    m_hint->MoveWindow(margin, top, width, hintHeight);
    // At scale 1 a hint of 80 gives the layout of CreateDlg: field at 35 + 80 + 5 = 120, buttons
    // at 120 + 30 + 45 = 195, window height 195 + 22 + 18 = 235. A hint of 100 moves all three
    // down by 20. Change the numbers in both places together.
    const int editTop = top + hintHeight + 5 * s;
    m_edit->MoveWindow(margin, editTop, width, 30 * s);
    const int bw = 68 * s;
    const int bh = 22 * s;
    const int buttonTop = editTop + 30 * s + 45 * s;
    m_cancel->MoveWindow(margin + width - bw, buttonTop, bw, bh);
    m_ok->MoveWindow(margin + width - 2 * bw - 20 * s, buttonTop, bw, bh);
    m_dlg->MoveWindow(0, 0, 300 * s, buttonTop + bh + 18 * s);
}

void CKmsPasswordDlgEventImp::OnDlgShowWindow(int show, UINT)
{
    // What the user types goes into the field, and Enter gives it.
    if (show != 0 && m_edit != nullptr)
        m_edit->SetFocus();
}

void CKmsPasswordDlgEventImp::Close()
{
    assert(OnGuiThread());
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock, so that a waiter cannot test the flag, miss the change and then
        // sleep through the notification. It is not reset here, so later calls from other threads
        // return false at once.
        m_closed = true;
    }
    m_answered.notify_all();
    if (m_prompting && m_dlg != nullptr)
        m_dlg->MFCCancel();
}

void CKmsPasswordDlgEventImp::Dlg_OnOK()
{
    assert(OnGuiThread());
    if (m_edit == nullptr)
        return;
    std::wstring typed(kEditCapacity, L'\0');
    const int n = m_edit->GetWindowTextW(&typed[0], kEditCapacity);
    // The clamp keeps a negative count from becoming a huge size, and the length within the 99
    // characters the buffer can hold.
    typed.resize(static_cast<size_t>(std::clamp(n, 0, kEditCapacity - 1)));
    m_given = !typed.empty();
    // An empty field counts as no answer and leaves the stored password as it was.
    if (m_given)
        g_config.SetKmsPassword(typed);
    Wipe(typed);
    m_edit->SetWindowTextW(L"");
}

// The stored password stays untouched; the field is emptied because the window is kept and used
// again for the next question.
void CKmsPasswordDlgEventImp::Dlg_OnCancel()
{
    assert(OnGuiThread());
    m_given = false;
    if (m_edit != nullptr)
        m_edit->SetWindowTextW(L"");
}

void CKmsPasswordDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    // Qt has separate codes for the main Return key and the keypad's Enter; both act as OK.
    if ((key == kKeyReturn || key == kKeyEnter) && m_dlg != nullptr)
        m_dlg->MFCOK();
}
