// CMsgDlgEventImp: the program's modal message box. ShowMsgBox reaches it
// through the services' message hook once InstallMessageHooks has run and
// g_MsgDlg holds the dialog; until then ShowMsgBox answers -1.
//
// Threading: the object is GUI-thread only. ShowMsgBox called from another
// thread behaves alike in every build: the message is posted to the GUI loop,
// shown there, and the call answers -1 at once without touching a widget.
// Ownership: held by shared pointers; the dialog window belongs to its Qt
// parent when it has one and is destroyed with the object otherwise.
#pragma once

#include <memory>
#include <string>

#include "ui/sfbutton.h"
#include "ui/sfdialog.h"

class CSFStatic;

class CMsgDlgEventImp : public ISFDialogEvent,
                        public ISFButtonEvent,
                        public std::enable_shared_from_this<CMsgDlgEventImp> {
    SF_DECLARE_MSGMAP()

public:
    // Creates the object and its hidden window under parentWnd (a QWidget*,
    // may be null).
    static std::shared_ptr<CMsgDlgEventImp> Create(void* parentWnd);
    ~CMsgDlgEventImp() override;

    // Shows the text (null: empty) under the title (null: the translated
    // "Prompt") with OK (any type but 1) or OK and Cancel (type 1), modally.
    // Returns 1 for OK, 2 for Cancel, -1 when the modal run is refused.
    int ShowMsg(const wchar_t* text, const wchar_t* title, int type);
    // Sets the button texts again after a language change.
    void ResetUIText();

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;

    CSFDialog* GetDialog() const { return m_dlg; }
    CSFStatic* GetText() const { return m_text; }
    CSFButton* GetOKButton() const { return m_ok; }
    CSFButton* GetCancelButton() const { return m_cancel; }

private:
    CMsgDlgEventImp() = default;
    bool CreateDlg(void* parentWnd);

    CSFDialog* m_dlg = nullptr;
    CSFStatic* m_text = nullptr;
    CSFButton* m_ok = nullptr;
    CSFButton* m_cancel = nullptr;
    int m_type = 0;
    bool m_running = false;
};

// The process-wide message dialog; empty until the main window creates it.
// GUI thread only.
extern std::shared_ptr<CMsgDlgEventImp> g_MsgDlg;

// Points the services' ShowMsgBox and NotifyMsg hooks at g_MsgDlg and the
// notification popup. GUI thread; idempotent.
void InstallMessageHooks();
