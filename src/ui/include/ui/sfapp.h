#pragma once
// Process-wide ties of the framework to the running Qt application: the
// application object, the program folder, the style sheet, the skin folder.
//
// Threading: SFSetApplication, SFAddAppDirToLibraryPaths, SFLoadStyleSheet
// and SFSetSkinDir run on the GUI thread at start-up, before worker loops
// exist. SFGetAppDir and SFGetSkinDir may be called from any thread: the
// program folder is computed once, in SFSetApplication, and only read
// afterwards.

#include <cstddef>
#include <string>

#include "ui/sfwintypes.h"

class QApplication;
class QString;

void SFSetApplication(QApplication* app);

// The program folder with "/" separators and no trailing separator; empty
// before SFSetApplication.
std::wstring SFGetAppDir();

void SFAddAppDirToLibraryPaths();

// Applies the UTF-8 style sheet file unchanged; a missing file, or a call
// before SFSetApplication, keeps the current style sheet.
void SFLoadStyleSheet(std::wstring path);

// The skin folder, with its trailing separator; image names are appended.
void SFSetSkinDir(const wchar_t* folder);

// Closes every modal dialog that is open as its Cancel button would, the
// innermost first; their runs return as cancelled once the event loop gets
// back to them. A modal window that is no dialog is left open. Returns how
// many were closed. GUI thread.
int SFCancelModalDialogs();

// Converts UTF-8 text to the local 8-bit encoding into a buffer of `size`
// bytes, always terminated; a text that does not fit is cut at a character
// boundary. Returns the number of bytes written before the terminator, or -1
// when nothing could be written (null text or buffer, zero size).
int SFUtf8ToLocal8Bit(const char* utf8, char* buffer, size_t size);
