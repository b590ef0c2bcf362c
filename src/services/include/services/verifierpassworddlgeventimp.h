// CVerifierPasswordDlgEventImp: the password dialog. Worker loops that open
// an encrypted recording call AskPassword; the request is handed to the GUI
// thread and queued by CPasswordRequestQueue, and the dialog shows itself
// modally through user message 2003. OK stores the typed password with the
// play windows' logic and issues the queued requests again; Cancel drops
// them and tells their owners.
//
// The play windows and the tool box (segment preview, watermark check) are
// reached through IPasswordPlayOwner and IPasswordToolBoxOwner, held weakly:
// calls into an owner that no longer exists are skipped.
//
// Threading: AskPassword and GetWaitingCount may be called from any thread;
// off the GUI thread AskPassword only copies the request and posts it. Every
// other method, and every queue and widget change, runs on the GUI thread.
// The typed password is read from the edit only when OK is pressed, cleared
// from the edit after OK and Cancel, never kept by the dialog and never
// logged.
// Ownership: held by a shared pointer; the window belongs to its Qt parent
// when it has one and is destroyed with the object otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "services/iguiposter.h"
#include "services/ipasswordplayowner.h"
#include "services/ipasswordprompt.h"
#include "services/ipasswordtoolboxowner.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"

class CPasswordRequestQueue;
class CSFEditCtrl;
class CSFStatic;

class CVerifierPasswordDlgEventImp
    : public ISFDialogEvent,
      public ISFButtonEvent,
      public IPasswordPrompt,
      public std::enable_shared_from_this<CVerifierPasswordDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    // The video window's current window id, asked when a cancelled play
    // request is followed by one for another window.
    using WindowIdSource = std::function<int()>;

    // Creates the object and its hidden window under parentWnd (a QWidget*,
    // may be null). A null poster posts to the running Qt application.
    static std::shared_ptr<CVerifierPasswordDlgEventImp> Create(
        void* parentWnd, std::weak_ptr<IPasswordPlayOwner> playOwner,
        std::weak_ptr<IPasswordToolBoxOwner> toolBoxOwner, WindowIdSource currentWindowId = {},
        std::shared_ptr<IGuiPoster> poster = {});
    ~CVerifierPasswordDlgEventImp() override;

    // Any thread: queues the request and shows the dialog when it is hidden
    // or force is true.
    void AskPassword(const QueryFileInfoPtr& request, bool toolBox, bool firstAttempt, bool force,
                     int value);
    // Any thread: the number of queued play requests.
    int GetWaitingCount() const;
    // The dialog's request queue, which the play windows' logic asks through.
    std::shared_ptr<CPasswordRequestQueue> GetQueue() const { return m_queue; }

    // GUI thread: texts again after a language change.
    void ResetUIText();

    int Dlg_OnInitDialog(bool create) override;
    void Dlg_OnOK() override;
    void Dlg_OnCancel() override;
    int Dlg_Close() override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void OnDlgShowWindow(int show, UINT status) override;

    // IPasswordPrompt (GUI thread).
    bool IsVisible() const override;
    void SetHint(const std::wstring& text) override;
    void ClearEdit() override;
    void PostShowRequest() override;
    int RunModal() override;
    int GetCurrentWindowId() const override;

    CSFDialog* GetDialog() const { return m_dlg; }
    CSFStatic* GetHint() const { return m_hint; }
    CSFEditCtrl* GetEdit() const { return m_edit; }
    CSFButton* GetOKButton() const { return m_ok; }
    CSFButton* GetCancelButton() const { return m_cancel; }

private:
    explicit CVerifierPasswordDlgEventImp(WindowIdSource currentWindowId);
    bool CreateDlg(void* parentWnd);
    void ShowModal(WPARAM value, LPARAM id);

    CSFDialog* m_dlg = nullptr;
    CSFStatic* m_hint = nullptr;
    CSFEditCtrl* m_edit = nullptr;
    CSFButton* m_ok = nullptr;
    CSFButton* m_cancel = nullptr;
    WindowIdSource m_currentWindowId;
    std::weak_ptr<IPasswordToolBoxOwner> m_toolBoxOwner;
    std::shared_ptr<CPasswordRequestQueue> m_queue;
    bool m_modalRunning = false;  // GUI thread only
    bool m_showAgain = false;     // GUI thread only
    bool m_showPosted = false;    // GUI thread only: a show message is on its way
    int m_hintHeight = 0;         // GUI thread only: of the hint's text, 0 before any
};
