// CMessageNotifier: the modeless notification popup, a tool window with a
// list of time-stamped lines. NotifyMsg appends a line and may bring it up.
//
// Threading: GUI thread only; NotifyMsg from another thread is handed to the
// GUI loop in every build. Ownership: held
// by shared pointers; g_MessageNotifier keeps the one instance. The popup
// window has no parent and is destroyed with the object or by CloseDlg.
#pragma once

#include <memory>
#include <string>

#include "ui/sfbutton.h"
#include "ui/sfdialog.h"

class CSFListCtrl;
struct DialogStyle;

class CMessageNotifier : public ISFDialogEvent,
                         public ISFButtonEvent,
                         public std::enable_shared_from_this<CMessageNotifier> {
    SF_DECLARE_MSGMAP()

public:
    // The one popup object, made (without its window) on the first call.
    static std::shared_ptr<CMessageNotifier> GetInstance();
    ~CMessageNotifier() override;

    // Makes the hidden popup window; the main window calls it once while it
    // builds itself. Returns whether the window exists.
    bool CreateDlg();
    // Appends "<local time>  <text>"; show brings the popup up and activates
    // it. Without a window the line is dropped.
    void Notify(const std::wstring& text, bool show);
    void ClearMessages();
    void ResetUIText();
    // Closes the popup window.
    void CloseDlg();

    int Dlg_OnInitDialog(bool create) override;
    void OnDlgSize(UINT type, int& width, int& height) override;
    void Dlg_Destroy() override {}
    void OnDlgTimer(UINT id) override;
    void OnDlgKeyDown(UINT modifiers, UINT key) override;
    void BTN_OnClicked(UINT id) override;

    CSFDialog* GetDialog() const { return m_dlg; }
    CSFListCtrl* GetList() const { return m_list; }
    // The popup's button with the id (500 Clear, 501 Auto hide, 502 Top,
    // 109 Close); null for other ids or before the window exists.
    CSFButton* GetButton(UINT id) const;
    int GetRowCount() const { return m_rows; }
    int IsPinned() const { return m_pinned; }

    // Formats the line Notify appends for the given local time.
    static std::wstring FormatLine(int year, int month, int day, int hour, int minute,
                                   int second, const std::wstring& text);

private:
    CMessageNotifier();
    void InitDialogStyle();
    void OnCloseCommand();

    CSFDialog* m_dlg = nullptr;
    CSFListCtrl* m_list = nullptr;
    CSFButton* m_clear = nullptr;
    CSFButton* m_autoHide = nullptr;
    CSFButton* m_top = nullptr;
    CSFButton* m_close = nullptr;
    std::shared_ptr<DialogStyle> m_style;
    int m_pinned = 0;
    int m_rows = 0;
};

// The process-wide popup; empty until the first GetInstance. GUI thread only.
extern std::shared_ptr<CMessageNotifier> g_MessageNotifier;
