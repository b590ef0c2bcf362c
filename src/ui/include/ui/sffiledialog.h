#pragma once
// The framework's modal file dialog: choose a file to open or a folder.
//
// Threading: GUI thread only. Both modes start in the folder of the last
// accepted choice of any file dialog of the program (at first the start
// folder, see SFSetFileDialogFolder) and remember the new choice: the chosen
// folder, or the folder of the chosen file.

#include <QString>

#include "ui/sfwintypes.h"

class QWidget;

// The folder the next file dialog starts in. Until a folder is set or chosen
// it is the program folder.
QString SFFileDialogFolder();
// Sets the folder the next file dialog starts in (the program's entry gives
// the folder the program writes into; a folder chooser of a screen of its own
// gives what it chose). An empty text changes nothing.
void SFSetFileDialogFolder(const QString& folder);

// open != 0: choose a file name; the path goes into fileBuffer, at most
// bufferLength - 1 characters and a terminating zero.
// open == 0: choose a folder; the path goes into the caller's folder record
// at wide-character index 1040, at most bufferLength - 1 characters and a
// terminating zero (the record must hold 1040 + bufferLength characters).
// filter: the dialog's name filter in file mode; null or empty shows all
// files. The other values and the two texts are accepted and ignored.
// Returns 1 when a choice was made and written, 0 on cancel (buffers and the
// remembered folder untouched) or when there is nowhere to write the path,
// -1 when 10 MB of memory cannot be had (no dialog is shown).
int SFDoFileDialog(void* folderRecord, wchar_t* fileBuffer, int bufferLength, int open, int reserved1,
                   const wchar_t* defaultExtension, int reserved2, unsigned long flags, const wchar_t* filter,
                   const wchar_t* text1, const wchar_t* text2, QWidget* parent);
