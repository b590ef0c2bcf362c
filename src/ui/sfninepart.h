#pragma once
// Stretching of a skin image to a new size by nine parts: the four corners
// keep their size, the edges repeat the middle column or row, the centre
// repeats the centre pixel.
//
// Threading: pure function.

#include <QPixmap>
#include <QSize>

namespace sf_ninepart {

QPixmap Stretch(const QPixmap& source, const QSize& target);

}  // namespace sf_ninepart
