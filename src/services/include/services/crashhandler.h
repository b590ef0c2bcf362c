// Crash handling: when the program faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, which an unhandled C++ exception ends in), a short crash note is
// written (signal, fault address, thread id and name, backtrace) with mode
// 0600 and the process ends with exit code 1. A fault while the note is being
// written ends the process at once with exit code 23. No memory dump is
// written: memory holds passwords and keys.
//
// The note goes to "log/<program name>.crash" under the data folder, replacing
// an older one.
//
// Threading: InstallCrashHandler once, on the GUI thread, at start-up. The
// handler runs on the faulting thread, on an alternate signal stack for the
// installing thread (threads add their own with CrashHandlerPrepareThread so
// that a stack overflow there is caught too: every worker loop does, see
// StartWorkerThread, every plain thread the program starts, see
// StartProgramThread, and every thread of the playback layer, through the
// start hook that CPlayManager::GlobalInit sets).
#pragma once

// With useFilter true installs the handlers; notePath replaces the default
// note path (tests). Returns 0.
int InstallCrashHandler(bool useFilter, const char* notePath = nullptr);

// Gives the calling thread its own alternate signal stack; returns false when
// it cannot be made. A thread that has one already keeps it. The stack is
// released when the thread ends.
bool CrashHandlerPrepareThread();

// Test hook: a function the handler calls after it has counted the fault and
// before it writes the note. Null removes it.
void SetCrashHandlerTestHook(void (*hook)());
