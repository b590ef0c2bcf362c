// CPasswordRequestQueue: the request logic of the password dialog. Worker
// loops that open an encrypted recording call AskPassword; the request is
// handed to the GUI thread, queued there (play requests at most once per path,
// tool-box requests all kept), and the dialog is asked to show itself. OK and
// Cancel of the dialog work the queues off and tell the owners.
//
// The dialog's widget, the play-window owner and the tool-box owners are
// reached through narrow interfaces, so the logic runs and is tested
// without widgets. Owners are held weakly: calls into an owner that no longer
// exists are skipped.
//
// Threading: AskPassword may be called from any thread; off the GUI thread it
// only copies the request and posts it. Every other operation, and every
// queue, hint and edit change, runs on the GUI thread. GetWaitingCount may be
// called from any thread. The typed password is never logged and is not kept
// after OK.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "services/iguiposter.h"
#include "services/ipasswordplayowner.h"
#include "services/ipasswordprompt.h"
#include "services/ipasswordtoolboxowner.h"
#include "services/query_file_info.h"

// The text above the password box: the reason (may be empty) over the name
// of the recording at path ("" none).
std::wstring PasswordPromptHint(const std::wstring& reason, const std::wstring& path);

class CPasswordRequestQueue : public std::enable_shared_from_this<CPasswordRequestQueue> {
public:
    static std::shared_ptr<CPasswordRequestQueue> Create(
        std::shared_ptr<IGuiPoster> poster, std::weak_ptr<IPasswordPrompt> prompt,
        std::weak_ptr<IPasswordPlayOwner> playOwner,
        std::weak_ptr<IPasswordToolBoxOwner> toolBoxOwner);

    // Any thread. Queues a copy of the request and shows the dialog when it is
    // hidden or force is true; a visible dialog leaves the request waiting.
    void AskPassword(const QueryFileInfoPtr& request, bool toolBox, bool firstAttempt, bool force,
                     int value);

    // Number of queued play requests. Any thread.
    int GetWaitingCount() const { return m_waiting.load(); }

    // GUI thread: the show message arrived.
    void OnShowModal();
    // GUI thread: OK with the typed text. Returns whether it was accepted;
    // a refused text leaves the queues alone and asks again.
    bool OnOK(const std::wstring& typed);
    // GUI thread: Cancel or close.
    void OnCancel();

    bool IsToolBoxPrompt() const { return m_toolBox; }

private:
    CPasswordRequestQueue(std::shared_ptr<IGuiPoster> poster, std::weak_ptr<IPasswordPrompt> prompt,
                          std::weak_ptr<IPasswordPlayOwner> playOwner,
                          std::weak_ptr<IPasswordToolBoxOwner> toolBoxOwner);

    void AskOnGui(const _QUERY_FILE_INFO& copy, bool toolBox, bool firstAttempt, bool force,
                  int value);
    // The recording the shown prompt asks for ("" none).
    std::wstring PromptPath() const;

    const std::shared_ptr<IGuiPoster> m_poster;
    const std::weak_ptr<IPasswordPrompt> m_prompt;
    const std::weak_ptr<IPasswordPlayOwner> m_playOwner;
    const std::weak_ptr<IPasswordToolBoxOwner> m_toolBoxOwner;

    // GUI thread only.
    std::list<_QUERY_FILE_INFO> m_playQueue;
    std::list<_QUERY_FILE_INFO> m_toolBoxQueue;
    bool m_toolBox = false;
    int m_value = 0;

    std::atomic<int> m_waiting{0};  // size of m_playQueue, for other threads
};
