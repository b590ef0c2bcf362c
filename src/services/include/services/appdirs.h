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
#include <QStringList>
#include <string>

QString GetProgramDir();
std::wstring GetProgramDirW();

QString GetResourceDir();
QString GetLibraryDir();

QString GetDataDir();
std::wstring GetDataDirW();

// Where a file or folder a setting names is read from (a key, a certificate,
// a disk folder). An absolute path is taken as it stands. A relative one is
// looked for below GetDataDir and, where the data folder holds no such entry,
// below GetProgramDir, where earlier versions read it: bin/ of an installed
// program, the folder of a portable copy (which keeps its cert/ beside the
// program also when it cannot be written and its data folder lies
// elsewhere). The working folder is never used. Every reader of such a
// setting goes through here, and says in its messages where it looked.
struct SettingPath {
    QString path;          // what to read: the first entry found, else the data folder's path
    QStringList lookedIn;  // every full path looked at, in order (none for an empty setting)
    bool found = false;    // whether path exists
};
SettingPath FindSettingPath(const QString& setting);

// The paths looked in, for a message: "A" or "A, B".
QString LookedInText(const SettingPath& where);

// Replaces the detected folders; an empty text returns to detection.
void SetProgramDirOverride(const QString& dir);
void SetDataDirOverride(const QString& dir);
