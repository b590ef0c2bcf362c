/*
 * Passes message boxes and notices to hooks that other code installs, so callers here need no user
 * interface of their own. The Show and Notify functions copy the hook under g_hookLock and call
 * the copy after releasing it. A hook may therefore show another message or replace a hook without
 * locking the mutex twice.
 */
#include "services/servicehooks.h"

#include <mutex>

#include "services/translate.h"

namespace {

std::mutex g_hookLock;     // guards the two hooks
MsgBoxHook g_msgBoxHook;   // guarded by g_hookLock
NotifyHook g_notifyHook;   // guarded by g_hookLock

}  // namespace

int ShowMsgBox(const wchar_t* text, const wchar_t* title, int type) {
    MsgBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_msgBoxHook;
    }
    if (!hook) {
        // -1 tells the caller that no hook is installed and nothing was shown.
        return -1;
    }
    const std::wstring shownTitle = title != nullptr ? std::wstring(title) : TranslateString(L"Prompt");
    return hook(text != nullptr ? text : L"", shownTitle.c_str(), type);
}

void NotifyMsg(const wchar_t* text, bool show) {
    NotifyHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_notifyHook;
    }
    if (hook) {
        hook(text != nullptr ? text : L"", show);
    }
}

void SetMsgBoxHook(MsgBoxHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_msgBoxHook = std::move(hook);
}

// An empty hook turns notices off; a call that has already copied the old hook still runs it.
void SetNotifyHook(NotifyHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_notifyHook = std::move(hook);
}
