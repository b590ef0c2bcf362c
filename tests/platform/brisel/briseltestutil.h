#pragma once
// Helpers shared by the overlay-library tests: a GUI application for text,
// pictures and pixel checks, and record builders.

#include "brisel/brisel.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace BriselTest {

// Creates the offscreen QGuiApplication once; text is drawn only with one.
void EnsureGuiApp();

QImage BlackImage(int width = 512, int height = 512);

// True when a pixel within radius of (x, y) has the colour (0x00RRGGBB).
bool ColourNear(const QImage& image, int x, int y, uint32_t rgb, int radius = 2);

// Number of pixels that are not black.
int LitPixels(const QImage& image);

Brisel::TrackObjectRecord ObjectRecord(uint32_t id, int16_t left, int16_t top, int16_t right,
                                       int16_t bottom);

std::vector<unsigned char> Bytes(const void* data, size_t size);

}  // namespace BriselTest
