// The folders every file path of the program is built from.
//
// GetProgramDir: the folder of the running executable ("/" separators, no
// trailing separator).
//
// The program runs from one of two layouts. In a build tree or a portable
// copy its runtime files lie beside it (the program folder holds
// Lang_0.xml). Installed, they lie in the prefix: the program in bin/, the
// runtime files in share/orvane/ and the libraries it loads at run time in
// lib/orvane/ (the folders `cmake --install` was configured with, taken
// relative to the program folder, so the prefix can be anywhere).
//
// GetResourceDir: the folder of the read-only runtime files (language files,
// the Qt translation, style sheets, skins, the map page, the program icon).
//
// GetLibraryDir: the folder of the libraries loaded at run time by absolute
// path (the screenshot library).
//
// GetDataDir: the root of the tree the program writes (Config/, Index/,
// Thumbnails/, Pictures/, Movies/, log/, CustomLayout.dat). It is the program
// folder when that folder is writable and not an installed one, else
// QStandardPaths::AppDataLocation: an installed program never writes into its
// prefix, even when its user (root) could. This is the only place that makes
// that choice.
//
// Threading: every function may be called from any thread. The overrides are
// meant for the program entry (before worker loops start) and for tests.
#pragma once

#include <QString>
#include <string>

QString GetProgramDir();
std::wstring GetProgramDirW();

QString GetResourceDir();
QString GetLibraryDir();

QString GetDataDir();
std::wstring GetDataDirW();

// A file or folder a setting names (a key, a certificate, a disk folder): an
// absolute path as it is, a relative one below GetDataDir. The program's
// working folder is not used, so an installed program does not look into its
// prefix, nor into the folder it was started from.
QString DataFilePath(const QString& path);

// Replaces the detected folders; an empty text returns to detection.
void SetProgramDirOverride(const QString& dir);
void SetDataDirOverride(const QString& dir);
