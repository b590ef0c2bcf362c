#pragma once
// CSFSystem: shell and process helpers.
//
// ShellOpen hands a document, folder or web link to the desktop (through
// QDesktopServices); it never builds or runs a command line. It opens only
// an existing local file or folder, or an http/https URL with a host.
//
// Threading: Sleep from any thread; ShellOpen on the GUI thread, with a
// QGuiApplication alive.

#include <cstdint>

namespace SF_SOFT_BASE {

class CSFSystem {
public:
    virtual ~CSFSystem() = default;

    // Opens `file`: an http(s) URL, or a local path (relative paths are taken
    // from `folder` when given, else from the current folder). `parameters`
    // are not passed on: the desktop gets the document only. Returns 1 when
    // the desktop accepted it, 0 when it was refused or is not allowed.
    static int ShellOpen(const char* file, const char* parameters = nullptr, const char* folder = nullptr);
    static void Sleep(uint32_t milliseconds);
};

}  // namespace SF_SOFT_BASE
