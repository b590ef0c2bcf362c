#pragma once
// The modal file and folder chooser behind SFDoFileDialog. No instance is
// ever made; the last accepted folder is kept process-wide.
//
// Threading: GUI thread only.

#include <QString>

class QWidget;

class CSFQTFileDialog {
 public:
  virtual ~CSFQTFileDialog() = default;

  // See SFDoFileDialog; the buffers are bounded by bufferLength.
  static int DoFileDialog(void* folderRecord, wchar_t* fileBuffer, int bufferLength, int open, int reserved1,
                          const wchar_t* defaultExtension, int reserved2, unsigned long flags,
                          const wchar_t* filter, QWidget* parent);

  // Index of the folder path inside the caller's folder record.
  static constexpr int kFolderOffset = 1040;
};
