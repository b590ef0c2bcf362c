#pragma once
// A QApplication for a widget test program, and helpers shared by the video
// widget tests.

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace videotest {

// A folder below $ORVANE_TEST_TMP (or the system temp folder), created empty.
QString TempDir(const QString& name);
// $ORVANE_ARTIFACTS, created; a temporary folder when unset.
QString ArtifactsDir();

// A contiguous I420 picture of one colour.
std::vector<uint8_t> SolidI420(int width, int height, uint8_t y, uint8_t u, uint8_t v);
// RGB32 pixels of one colour.
std::vector<uint32_t> SolidRgb32(int width, int height, QRgb colour);
// Within tolerance per channel.
bool Near(QRgb a, QRgb b, int tolerance = 3);

}  // namespace videotest
