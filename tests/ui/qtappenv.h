#pragma once
// A QApplication for the whole test program, and small helpers shared by the
// widget tests.

#include <QImage>
#include <QString>

namespace uitest {

// A folder for this test program's files below $ORVANE_TEST_TMP (or the
// system temp folder), created empty.
QString TempDir(const QString& name);

// Writes a w x h PNG filled with the colour (and a darker 1-pixel border)
// into the folder; returns the file name.
QString WritePng(const QString& dir, const QString& name, int w, int h, QRgb color);

}  // namespace uitest
