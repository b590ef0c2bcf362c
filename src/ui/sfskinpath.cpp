#include "sfskinpath.h"

#include "sftext.h"
#include "ui/sfskin.h"

namespace sf_skin {

QString Join(const QString& folder, const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (n.startsWith(QLatin1Char('/'))) n.remove(0, 1);
  QString d = folder;
  d.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (d.isEmpty()) return n;
  if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
  return d + n;
}

QString Path(const std::wstring& name) { return Join(SFSkinDirQString(), sf_text::FromWide(name)); }
QString Path(const QString& name) { return Join(SFSkinDirQString(), name); }

}  // namespace sf_skin
