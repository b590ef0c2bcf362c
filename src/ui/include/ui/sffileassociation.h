#pragma once
// Makes the program the handler of a file extension for the current user,
// the desktop's way: a desktop entry for the program, a shared-mime-info
// package for the program's own recording types (".dav", ".dav_"), and the
// user's default in mimeapps.list for those types (other types only list the
// program under "Open with"). No root rights are needed; helper
// programs run by absolute path and only when installed. Every write is
// checked: a write that fails makes the call fail.
//
// Threading: no shared state; calls for the same user must not overlap (the
// callers run them at start-up and then one at a time on the helper loop).

#include <QString>
#include <cstdint>

#include "ui/sfwintypes.h"

// True when at least one entry was written and every write succeeded.
BOOL RegisterFileAssociation(const wchar_t* extension, const wchar_t* iconPath, int32_t notify);
BOOL IsFileAssociationRegistered(const wchar_t* extension);
void UnregisterFileAssociation(const wchar_t* extension);

// The same for an explicit program path, with the folders taken from the
// environment at each call (XDG_DATA_HOME, XDG_CONFIG_HOME, HOME).
class CSFFileAssociation {
 public:
  explicit CSFFileAssociation(const QString& programPath);

  // The file name without spaces followed by ".Files".
  QString ProgramId() const;
  // The desktop entry's file name.
  QString DesktopFileName() const;
  // The Exec value: the program as one escaped argument, then %f. A program
  // whose path holds a '%' is started through /bin/sh, which receives the path
  // as a plain argument (GLib looks the first word up before "%%" becomes "%",
  // and would not load the entry otherwise).
  QString ExecLine() const;

  // *wrote tells whether anything was written. Returns false when a write
  // failed or the extension is not one the program handles.
  bool Register(const QString& extension, const QString& iconPath, bool notify, bool* wrote);
  bool IsRegistered(const QString& extension) const;
  bool Unregister(const QString& extension);

  // The MIME type of a handled extension (with its dot), else empty.
  static QString MimeTypeFor(const QString& extension);
  // One argument of an Exec line: quoted when it holds a reserved character,
  // with the desktop-entry escapes and '%' doubled.
  static QString EscapeExecArgument(const QString& argument);

  QString DataHome() const;
  QString ConfigHome() const;

 private:
  QString m_program;
};
