#pragma once
// Skin file paths of the list, tree, edit and selection controls: the skin
// folder and the image name joined with exactly one "/", so a folder set
// with or without its trailing separator gives the same path.
//
// Threading: reads the skin folder (thread-safe); the loaders run on the GUI
// thread.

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
