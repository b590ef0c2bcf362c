#pragma once
// Paths of skin files: the skin folder and an image name joined with exactly
// one "/", so a folder set with or without its trailing separator gives the
// same path. Backslashes in either part become "/".
//
// Threading: reads the skin folder (set once at start-up); the loader runs on
// the GUI thread.

#include <QPixmap>
#include <QString>
#include <string>

namespace sf_skinpath {

QString Join(const QString& folder, const QString& name);
// The skin folder joined with the name; an empty name gives an empty path.
QString SkinPath(const std::wstring& name);
QString SkinPath(const QString& name);
// Loads the skin image; an empty name or a file that does not load gives a
// null pixmap.
QPixmap LoadSkin(const std::wstring& name);

}  // namespace sf_skinpath
