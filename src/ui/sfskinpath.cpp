/*
 * Builds the path of a skin image from the skin folder and a name and loads the picture from it;
 * the wide overload and the loader both end in Join, so its separator rules hold for them too.
 */
#include "sfskinpath.h"

#include "sftext.h"
#include "ui/sfskin.h"
#include "ui/sfimageconvert.h"

namespace sf_skinpath {

QString Join(const QString& folder, const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (n.startsWith(QLatin1Char('/'))) n.remove(0, 1);
  QString f = folder;
  f.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (f.isEmpty()) return n;
  while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
  // The loop above leaves a root folder as "/", so adding another separator would give "//a.png";
  // here "/" and "a.png" give "/a.png".
  if (f == QLatin1String("/")) return f + n;
  return f + QLatin1Char('/') + n;
}

QString SkinPath(const QString& name) {
  if (name.isEmpty()) return QString();
  return Join(SFSkinDirQString(), name);
}

QString SkinPath(const std::wstring& name) { return SkinPath(sf_text::FromWide(name)); }

QPixmap LoadSkin(const std::wstring& name) {
  QPixmap p;
  const QString path = SkinPath(name);
  if (!path.isEmpty()) sf_image::LoadPixmap(path, &p);
  return p;
}

}  // namespace sf_skinpath
