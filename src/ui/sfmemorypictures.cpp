/*
 * Keeps pictures in memory under prefixed names, so that one load call serves both stored pictures
 * and image files.
 */
#include "ui/sfmemorypictures.h"

#include <map>

#include "ui/sfimageconvert.h"

namespace {

const QString kPrefix = QStringLiteral("memory:");

std::map<QString, QPixmap>& Pictures() {
  static std::map<QString, QPixmap> pictures;
  return pictures;
}

}  // namespace

QString CSFMemoryPictures::Put(const QString& key, const QPixmap& picture) {
  const QString name = kPrefix + key;
  Pictures()[name] = picture;
  return name;
}

bool CSFMemoryPictures::Load(const QString& name, QPixmap& picture) {
  if (!name.startsWith(kPrefix))
    return sf_image::LoadPixmap(name, &picture);
  // A prefixed name without a stored picture fails and is not tried as a file.
  const auto it = Pictures().find(name);
  if (it == Pictures().end())
    return false;
  picture = it->second;
  return true;
}
