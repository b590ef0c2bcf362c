// The two folders every file path of the program is built from.
//
// GetProgramDir: the folder of the running executable ("/" separators, no
// trailing separator). Read-only resources (language files, the Qt
// translation, skins) are looked up there.
//
// GetDataDir: the root of the tree the program writes (Config/, Index/,
// Thumbnails/, Pictures/, Movies/, log/, CustomLayout.dat). It is the program
// folder when that folder is writable, else QStandardPaths::AppDataLocation.
// This is the only place that makes that choice.
//
// Threading: every function may be called from any thread. The overrides are
// meant for the program entry (before worker loops start) and for tests.
#pragma once

#include <QString>
#include <string>

QString GetProgramDir();
std::wstring GetProgramDirW();

QString GetDataDir();
std::wstring GetDataDirW();

// Replaces the detected folders; an empty text returns to detection.
void SetProgramDirOverride(const QString& dir);
void SetDataDirOverride(const QString& dir);
