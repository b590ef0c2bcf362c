// CSFMemoryPictures: pictures that must never reach the disk (thumbnails of
// protected recordings), kept in memory under a name that controls load
// like a file path. A name is "memory:" followed by the caller's key; no
// file path starts like that.
//
// Threading: GUI thread only (pixmaps). Ownership: process-wide, held until
// replaced.
#pragma once

#include <QPixmap>
#include <QString>

class CSFMemoryPictures {
 public:
  // Keeps picture under key; returns the name to hand on in its place.
  static QString Put(const QString& key, const QPixmap& picture);
  // Loads name into picture: from memory for a memory name, else from the
  // file. False when there is no such picture.
  static bool Load(const QString& name, QPixmap& picture);
};
