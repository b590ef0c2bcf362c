#pragma once
// Paths of skin files: the skin folder and a file name joined with exactly
// one "/", whatever the folder's text ends with. Backslashes in the name
// become "/".
//
// Threading: reads the skin folder, which is set once at start-up.

#include <QString>
#include <string>

namespace sf_skin {

QString Join(const QString& folder, const QString& name);
QString Path(const std::wstring& name);
QString Path(const QString& name);

}  // namespace sf_skin
