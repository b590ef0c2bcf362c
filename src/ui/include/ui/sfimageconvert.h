#pragma once
// Image format conversions that stay on the calling thread.
//
// Qt 5 converts an image of more than 64 KiB (QImage::convertToFormat) in
// pieces on its global thread pool and waits for them on a semaphore that
// lives in the converting function's stack frame. The pool thread that hands
// back the last piece still writes that semaphore (it clears a flag bit)
// after the wait has let the caller go on: the write lands in whatever the
// caller's stack holds there by then, a stack guard or a saved pointer of a
// later call. Converted does the same work in bands small enough that Qt
// converts each on the calling thread, so no other thread ever holds the
// caller's stack. QPixmap::load converts every picture it reads into the
// screen's format the same way: LoadPixmap reads it and converts it here.
//
// Threading: any thread; nothing shared.

#include <QImage>
#include <QPixmap>
#include <QString>

namespace sf_image {

// image converted to format, as QImage::convertToFormat gives it with the
// default flags (a null image stays null; one in format already is shared).
// Formats with a colour table (mono, indexed) as a target are converted
// whole: Qt makes their tables from the whole picture.
QImage Converted(const QImage& image, QImage::Format format);

// The picture file at path (format: a file format name or null, as
// QPixmap::load takes it) into *pixmap, in the format QPixmap::load gives it
// on a screen of 24 or 32 bits (premultiplied ARGB32 with an alpha channel,
// else RGB32). False when it cannot be read: *pixmap is then null.
bool LoadPixmap(const QString& path, QPixmap* pixmap, const char* format = nullptr);

}  // namespace sf_image
