// Narrow hooks through which the services reach the user. The message dialog
// and the notification popup fill them in when they exist; until then
// ShowMsgBox answers -1 (no dialog) and NotifyMsg does nothing.
//
// Threading: the hooks are set and cleared on the GUI thread. ShowMsgBox and
// NotifyMsg may be called from any thread: with the program's hooks a call
// from a worker posts the message to the GUI loop (ShowMsgBox then answers -1),
// the same in every build.
#pragma once

#include <functional>

// Shows text with the title (null: the translated "Prompt") and OK (type 0)
// or OK and Cancel (type 1). Returns 1 for OK, 2 for Cancel, -1 when no
// message dialog exists or the dialog could not run.
int ShowMsgBox(const wchar_t* text, const wchar_t* title, int type);
// Appends a time-stamped line to the notification popup; show brings it up.
void NotifyMsg(const wchar_t* text, bool show);

using MsgBoxHook = std::function<int(const wchar_t* text, const wchar_t* title, int type)>;
using NotifyHook = std::function<void(const wchar_t* text, bool show)>;

// An empty function removes the hook.
void SetMsgBoxHook(MsgBoxHook hook);
void SetNotifyHook(NotifyHook hook);
