/*
 * Collects requests for file passwords and answers them through one prompt on the GUI thread.
 * AskPassword copies a request and moves to that thread, where AskOnGui queues it as a play or a
 * tool-box request and shows the prompt. OnOK hands the typed password to the owners and restarts
 * the waiting work, while OnCancel gives work up; both then prompt for the next play request if
 * one is left. The queues and m_toolBox are used on the GUI thread without a lock, and m_waiting
 * is stored after each change of the play queue.
 */
#include "services/passwordrequestqueue.h"

#include <cassert>

#include "services/passwordkey.h"
#include "services/servicehooks.h"
#include "services/translate.h"

namespace {

_QUERY_FILE_INFO PlayCopy(const _QUERY_FILE_INFO& in) {
    _QUERY_FILE_INFO out = in;
    out.stepForward = 0;
    out.onRecorderDisk = 0;
    return out;
}

// Carries over just these five fields; the others, window among them, stay as a new
// _QUERY_FILE_INFO has them.
_QUERY_FILE_INFO ToolBoxCopy(const _QUERY_FILE_INFO& in) {
    _QUERY_FILE_INFO out;
    out.path = in.path;
    out.segmentKey = in.segmentKey;
    out.recentPasswordIndex = in.recentPasswordIndex;
    out.attempts = in.attempts;
    out.passwordNeeded = in.passwordNeeded;
    return out;
}

// The last part of a path: the recording's file name.
std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Puts the reason and the file name on separate lines, leaving out whichever is empty. With no
// reason and the path "/rec/a.mp4", the untranslated hint is "File Name: a.mp4".
std::wstring PasswordPromptHint(const std::wstring& reason, const std::wstring& path) {
    std::wstring hint = reason;
    if (!path.empty()) {
        if (!hint.empty()) {
            hint += L"\n";
        }
        hint += TranslateString(L"File Name") + L": " + FileNameOf(path);
    }
    return hint;
}

// Hands the object out in a shared_ptr, which AskPassword needs: weak_from_this gives an empty
// pointer for an object that no shared_ptr owns, and posted requests would then be dropped.
std::shared_ptr<CPasswordRequestQueue> CPasswordRequestQueue::Create(
    std::shared_ptr<IGuiPoster> poster, std::weak_ptr<IPasswordPrompt> prompt,
    std::weak_ptr<IPasswordPlayOwner> playOwner, std::weak_ptr<IPasswordToolBoxOwner> toolBoxOwner) {
    return std::shared_ptr<CPasswordRequestQueue>(new CPasswordRequestQueue(
        std::move(poster), std::move(prompt), std::move(playOwner), std::move(toolBoxOwner)));
}

CPasswordRequestQueue::CPasswordRequestQueue(std::shared_ptr<IGuiPoster> poster,
                                             std::weak_ptr<IPasswordPrompt> prompt,
                                             std::weak_ptr<IPasswordPlayOwner> playOwner,
                                             std::weak_ptr<IPasswordToolBoxOwner> toolBoxOwner)
    : m_poster(std::move(poster)), m_prompt(std::move(prompt)), m_playOwner(std::move(playOwner)),
      m_toolBoxOwner(std::move(toolBoxOwner)) {}

void CPasswordRequestQueue::AskPassword(const QueryFileInfoPtr& request, bool toolBox,
                                        bool firstAttempt, bool force, int value) {
    if (!request) {
        return;
    }
    // Copied before the change of thread, so the posted task does not depend on what the caller
    // later does with its request.
    const _QUERY_FILE_INFO copy = toolBox ? ToolBoxCopy(*request) : PlayCopy(*request);
    if (m_poster->IsGuiThread()) {
        AskOnGui(copy, toolBox, firstAttempt, force, value);
        return;
    }
    // A weak pointer keeps a posted task from prolonging the queue's life; if the queue is gone
    // when the task runs, the request is dropped.
    std::weak_ptr<CPasswordRequestQueue> weak = weak_from_this();
    m_poster->PostToGui([weak, copy, toolBox, firstAttempt, force, value] {
        if (auto self = weak.lock()) {
            self->AskOnGui(copy, toolBox, firstAttempt, force, value);
        }
    });
}

void CPasswordRequestQueue::AskOnGui(const _QUERY_FILE_INFO& copy, bool toolBox, bool firstAttempt,
                                     bool force, int value) {
    assert(m_poster->IsGuiThread());
    // One value serves all requests: the latest one asked replaces the earlier ones, and OnOK
    // passes it on with every restart.
    m_value = value;
    if (toolBox) {
        m_toolBoxQueue.push_back(copy);
    } else {
        // Play requests are unique by path, so asking again for a queued file changes neither the
        // queue nor its owner's waiting mark. OnCancel relies on this when it passes in the front
        // entry again. Tool-box requests are appended without such a check.
        bool queued = false;
        for (const auto& r : m_playQueue) {
            queued = queued || r.path == copy.path;
        }
        if (!queued) {
            m_playQueue.push_back(copy);
            m_waiting.store(static_cast<int>(m_playQueue.size()));
            if (auto play = m_playOwner.lock()) {
                play->SetWaitingForPassword(copy.window, true);
            }
        }
    }
    // The request is queued by now, so it stays there even when no prompt exists.
    auto prompt = m_prompt.lock();
    if (!prompt) {
        return;
    }
    // A visible prompt is left alone unless forced, and m_toolBox changes only along with the
    // hint. That keeps the mode in step with the file name the user is looking at.
    if (!prompt->IsVisible() || force) {
        m_toolBox = toolBox;
        prompt->SetHint(PasswordPromptHint(
            firstAttempt ? std::wstring() : TranslateString(L"The password is incorrect, please enter again!"),
            PromptPath()));
        prompt->ClearEdit();
        prompt->PostShowRequest();
    }
}

std::wstring CPasswordRequestQueue::PromptPath() const {
    // OK answers every tool-box request, or the first play request.
    const std::list<_QUERY_FILE_INFO>& answered = m_toolBox ? m_toolBoxQueue : m_playQueue;
    return answered.empty() ? std::wstring() : answered.front().path;
}

void CPasswordRequestQueue::OnShowModal() {
    assert(m_poster->IsGuiThread());
    auto prompt = m_prompt.lock();
    if (!prompt) {
        return;
    }
    // Results other than -1 are ignored here; the queues change in OnOK and OnCancel.
    if (prompt->RunModal() == -1) {
        const std::wstring text = TranslateString(L"There is not enough system resource!");
        NotifyMsg(text.c_str(), true);
    }
}

// Returns false when the format check refuses the text; the queues then stay as they are and the
// prompt is shown again with the reason. Otherwise it answers all tool-box requests and also the
// first play request, and returns true.
bool CPasswordRequestQueue::OnOK(const std::wstring& typed) {
    assert(m_poster->IsGuiThread());
    auto prompt = m_prompt.lock();
    std::wstring hint;
    if (CheckPasswordFormat(typed.c_str(), &hint) == 0) {
        if (prompt) {
            prompt->SetHint(PasswordPromptHint(hint, PromptPath()));
            prompt->ClearEdit();
            prompt->PostShowRequest();
        }
        return false;
    }
    auto play = m_playOwner.lock();
    if (play) {
        play->AddRecentPassword(typed);
    }
    auto toolBox = m_toolBoxOwner.lock();
    for (const auto& r : m_toolBoxQueue) {
        if (play) {
            // Stored before the restart below, so the password is already set for this path when
            // the file is opened again.
            play->SetFilePassword(r.path, typed);
        }
        if (toolBox) {
            auto request = std::make_shared<_QUERY_FILE_INFO>(r);
            if (toolBox->IsPreviewVisible()) {
                toolBox->LoadPreviewFile(request, 1, 1, m_value);
            } else {
                toolBox->SetCheckState(true);
                toolBox->StartTaskEx(request, 1);
            }
        }
    }
    m_toolBoxQueue.clear();
    if (!m_playQueue.empty()) {
        // Copied because pop_front destroys the element. It leaves the queue before PlayOneFile,
        // so a new request for the same path raised during that call is not taken for a duplicate.
        const _QUERY_FILE_INFO first = m_playQueue.front();
        m_playQueue.pop_front();
        m_waiting.store(static_cast<int>(m_playQueue.size()));
        if (play) {
            play->SetWaitingForPassword(first.window, false);
            play->SetFilePassword(first.path, typed);
            play->PlayOneFile(std::make_shared<_QUERY_FILE_INFO>(first), 1, 0, 1, m_value);
        }
    }
    if (prompt) {
        prompt->ClearEdit();
        // One OK answers one play request. With A and B waiting, A is started and the prompt comes
        // back naming B.
        if (!m_playQueue.empty()) {
            prompt->SetHint(PasswordPromptHint(std::wstring(), m_playQueue.front().path));
            prompt->PostShowRequest();
        }
    }
    return true;
}

// Cancels according to the mode of the prompt: all tool-box requests at once, or just the first
// play request.
void CPasswordRequestQueue::OnCancel() {
    assert(m_poster->IsGuiThread());
    if (auto prompt = m_prompt.lock()) {
        prompt->ClearEdit();
    }
    if (m_playQueue.empty() && m_toolBoxQueue.empty()) {
        return;  // nothing asked: nothing to cancel
    }
    if (m_toolBox) {
        if (auto toolBox = m_toolBoxOwner.lock()) {
            // An open preview is stopped; without one, the check state is reset and the pending
            // files are cleared.
            if (toolBox->IsPreviewVisible()) {
                toolBox->StopPreview();
            } else if (!m_toolBoxQueue.empty()) {
                toolBox->SetCheckState(false);
                toolBox->ClearPendingFiles();
            }
        }
        m_toolBoxQueue.clear();
        if (!m_playQueue.empty()) {
            m_toolBox = false;
            // Play requests that waited behind the tool-box prompt now get their turn. The entry
            // is already queued, so this call only sets up the prompt again, and force makes that
            // happen even if it is still visible.
            AskOnGui(m_playQueue.front(), false, true, true, 0);
        }
        return;
    }
    if (m_playQueue.empty()) {
        return;
    }
    // The copy outlives pop_front and is handed back to the play owner as the request that got no
    // password.
    const _QUERY_FILE_INFO first = m_playQueue.front();
    m_playQueue.pop_front();
    m_waiting.store(static_cast<int>(m_playQueue.size()));
    auto play = m_playOwner.lock();
    if (play) {
        play->SetWaitingForPassword(first.window, false);
        play->PlayOneFile_Ret(std::make_shared<_QUERY_FILE_INFO>(first));
    }
    if (m_playQueue.empty()) {
        return;
    }
    const _QUERY_FILE_INFO next = m_playQueue.front();
    auto prompt = m_prompt.lock();
    // The next request may belong to another window than the prompt's current one; the play owner
    // is told about that window before the prompt moves on.
    if (play && prompt && prompt->GetCurrentWindowId() != next.window) {
        play->OnPasswordCanceled(next.window, 0);
    }
    // Asked as a first attempt, so the hint shows the file name without the message about a wrong
    // password.
    AskOnGui(next, false, true, true, 0);
}
