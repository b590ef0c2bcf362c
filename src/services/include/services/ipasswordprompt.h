// IPasswordPrompt: the password dialog's widget side, as its request logic sees it.
// Threading: GUI thread only. Implemented by the password dialog.
#pragma once

#include <string>

class IPasswordPrompt {
public:
    virtual ~IPasswordPrompt() = default;
    virtual bool IsVisible() const = 0;
    virtual void SetHint(const std::wstring& text) = 0;
    virtual void ClearEdit() = 0;
    // Posts the show message (user message 2003) to the dialog's window.
    virtual void PostShowRequest() = 0;
    // Centres the dialog and runs it modally: 1 OK, 2 Cancel, -1 refused.
    virtual int RunModal() = 0;
    // The video window's current window id.
    virtual int GetCurrentWindowId() const = 0;
};
