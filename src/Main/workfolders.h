// The working folders under the data folder that the program empties:
// "Thumbnails" at every exit and "Index" when the settings ask for it.
//
// Threading: any thread; no shared state.
#pragma once

#include <QString>

// Deletes root + "/" + name and everything in it. Refuses (returns false,
// logged) an empty or relative root, and a name that is empty or holds a
// "/" or is "." or "..". Links are removed, never followed: what a link
// points to survives. Returns true when the folder is gone afterwards.
bool DeleteWorkFolder(const QString& root, const QString& name);
