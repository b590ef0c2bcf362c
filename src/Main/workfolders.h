// The working folders under the data folder: made at start-up, and emptied
// by the program: "Thumbnails" at every exit and "Index" when the settings
// ask for it.
//
// Threading: any thread; no shared state.
#pragma once

#include <QString>
#include <QStringList>

// Makes the data folder (an absolute path) and its working folders
// Thumbnails, Pictures, Movies and Index, with every folder missing above
// them. Returns one line for each that cannot be made, empty when all are
// there: its path and the system's reason, and where a folder above it could
// not be made, which one ("/.local/share/OrvanePlayer: Permission denied
// (making /.local)"). A data folder that cannot be made is the only line.
QStringList MakeWorkFolders(const QString& dataDir);

// Deletes root + "/" + name and everything in it. Refuses (returns false,
// logged) an empty or relative root, and a name that is empty or holds a
// "/" or is "." or "..". Links are removed, never followed: what a link
// points to survives. Returns true when the folder is gone afterwards.
bool DeleteWorkFolder(const QString& root, const QString& name);
