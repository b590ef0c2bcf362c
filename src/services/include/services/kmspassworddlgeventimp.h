// CKmsPasswordDlgEventImp: asks the user for the key-server password of this
// run. The password is not stored in the settings file; a key-server exchange
// that finds none held asks through Ask, and the dialog names the recording it
// is asked for, the server and the user, and stands over the window that
// asked. The prompt opens with the focus in its field, so that what the user
// types goes there and Enter gives it. OK holds the typed password in the
// settings object's memory (g_config.SetKmsPassword) for the rest of the run;
// Cancel holds nothing. After the server refused a login the dialog says so
// and is asked again.
//
// Threading: Ask may be called from any thread. Off the GUI thread it posts
// the prompt to the GUI thread and waits for its answer; exchanges that ask
// while a prompt shows wait for that prompt and share its answer, so the user
// is asked once. On the GUI thread it shows the prompt itself. Close (GUI
// thread) answers every waiting and later Ask with false, so no worker waits
// on a program that closes. The typed password is wiped from the edit and from
// every buffer of this object after OK and Cancel, and never logged.
// Ownership: held by a shared pointer; the window belongs to its Qt parent
// when it has one and is destroyed with the object otherwise.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "services/iguiposter.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"

class CSFEditCtrl;
class CSFStatic;

// One question of the prompt.
struct KmsPasswordQuestion {
    std::wstring server;  // address[:port]
    std::wstring user;
    std::wstring file;     // the recording's path ("" none)
    bool refused = false;  // the server turned the last password down
    // GUI thread: the window (a QWidget*) the prompt stands over; empty or
    // null: the one it was created under.
    std::function<void*()> over;
};

class CKmsPasswordDlgEventImp : public ISFDialogEvent,
                                public ISFButtonEvent,
                                public std::enable_shared_from_this<CKmsPasswordDlgEventImp> {
public:
    // Creates the object and its hidden window under parentWnd (a QWidget*,
    // may be null). A null poster posts to the running Qt application.
    static std::shared_ptr<CKmsPasswordDlgEventImp> Create(void* parentWnd, std::shared_ptr<IGuiPoster> poster = {});
    ~CKmsPasswordDlgEventImp() override;
    CKmsPasswordDlgEventImp(const CKmsPasswordDlgEventImp&) = delete;
    CKmsPasswordDlgEventImp& operator=(const CKmsPasswordDlgEventImp&) = delete;

    // Any thread: asks the question. True when the user gave a password,
    // which is then held by g_config; false on Cancel or once closed.
    bool Ask(const KmsPasswordQuestion& question);
    // GUI thread: no more prompts; waiting askers get false.
    void Close();

    int Dlg_OnInitDialog(bool create) override;
    void Dlg_OnOK() override;
    void Dlg_OnCancel() override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void OnDlgShowWindow(int show, UINT status) override;

    CSFDialog* GetDialog() const { return m_dlg; }

private:
    explicit CKmsPasswordDlgEventImp(std::shared_ptr<IGuiPoster> poster);
    bool CreateDlg(void* parentWnd);
    // GUI thread: shows the prompt modally; true when a password was held.
    bool RunPrompt(const KmsPasswordQuestion& question);
    // GUI thread: sets the hint and lays the window out around its lines.
    void ShowHint(const std::wstring& hint);
    // GUI thread: the prompt of a round that workers wait for.
    void PromptRound(const KmsPasswordQuestion& question);

    std::shared_ptr<IGuiPoster> m_poster;
    CSFDialog* m_dlg = nullptr;
    CSFStatic* m_hint = nullptr;
    CSFEditCtrl* m_edit = nullptr;
    CSFButton* m_ok = nullptr;
    CSFButton* m_cancel = nullptr;
    bool m_given = false;     // GUI thread: the last prompt held a password
    bool m_prompting = false;  // GUI thread: a prompt shows

    // Guarded by m_lock: the rounds of prompts that workers wait for.
    std::mutex m_lock;
    std::condition_variable m_answered;
    bool m_roundOpen = false;   // a prompt is posted or shows
    uint64_t m_roundsDone = 0;  // prompts answered
    bool m_lastGiven = false;   // the answer of the last round
    bool m_closed = false;
};
