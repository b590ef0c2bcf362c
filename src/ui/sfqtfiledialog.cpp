/*
 * Runs the modal file or folder chooser and copies the chosen path into the caller's memory.
 * SFDoFileDialog first checks that memory can be had, then DoFileDialog shows the chooser in the
 * remembered folder and stores the new one after an accepted choice. The result is 1 for a copied
 * path, 0 for none and -1 when the memory check fails.
 */
#include "sfqtfiledialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <memory>
#include <new>

#include "sftext.h"
#include "ui/sffiledialog.h"

namespace {
// An empty folder falls back to the program's directory on each call, so the application object
// must exist by the first use.
QString& LastFolderRef() {
  static QString folder;
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
  return folder;
}
}  // namespace

QString SFFileDialogFolder() { return LastFolderRef(); }

void SFSetFileDialogFolder(const QString& folder) {
  if (!folder.isEmpty()) LastFolderRef() = folder;
}

int CSFQTFileDialog::DoFileDialog(void* folderRecord, wchar_t* fileBuffer, int bufferLength, int open,
                                  int /*reserved1*/, const wchar_t* /*defaultExtension*/, int /*reserved2*/,
                                  unsigned long /*flags*/, const wchar_t* filter, QWidget* parent) {
  // exec() runs a nested event loop in which the parent, and the dialog with it, can be destroyed.
  // The QPointer then turns null, so the dialog is neither read nor deleted twice.
  QPointer<QFileDialog> dlg = new QFileDialog(parent, QString(), LastFolderRef());
  dlg->setAcceptMode(QFileDialog::AcceptOpen);
  if (open) {
    dlg->setOption(QFileDialog::ReadOnly, true);
    const QString f = sf_text::FromWide(filter);
    if (!f.isEmpty()) dlg->setNameFilter(f);
  } else {
    dlg->setFileMode(QFileDialog::Directory);
    dlg->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  }
  const int accepted = dlg->exec();
  QString path;
  if (dlg) {
    if (accepted == QDialog::Accepted && !dlg->selectedFiles().isEmpty()) path = dlg->selectedFiles().first();
    delete dlg;
  }
  if (accepted != QDialog::Accepted || path.isEmpty()) return 0;
  // The next dialog starts in the folder: a file name kept here would stand
  // in a folder chooser's name field, where it names no folder.
  LastFolderRef() = open ? QFileInfo(path).absolutePath() : path;
  // A file path goes to fileBuffer, a folder path into the record, kFolderOffset wide characters
  // (not bytes) from its start. The folder has already been remembered even if there is no target
  // and 0 is returned.
  wchar_t* target = open ? fileBuffer
                         : (folderRecord ? static_cast<wchar_t*>(folderRecord) + kFolderOffset : nullptr);
  if (!target || bufferLength <= 0) return 0;
  sf_text::CopyToBuffer(path, target, bufferLength);
  return 1;
}

int SFDoFileDialog(void* folderRecord, wchar_t* fileBuffer, int bufferLength, int open, int reserved1,
                   const wchar_t* defaultExtension, int reserved2, unsigned long flags, const wchar_t* filter,
                   const wchar_t* /*text1*/, const wchar_t* /*text2*/, QWidget* parent) {
  {
    // Memory probe: a modal dialog needs room to run.
    std::unique_ptr<char[]> probe(new (std::nothrow) char[10 * 1024 * 1024]);
    // The probe is freed at the end of this block, before the dialog opens.
    if (!probe) return -1;
  }
  return CSFQTFileDialog::DoFileDialog(folderRecord, fileBuffer, bufferLength, open, reserved1, defaultExtension,
                                       reserved2, flags, filter, parent);
}
