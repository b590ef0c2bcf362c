/*
 * Sets up what the overlay tests share: a GUI application, black pictures to paint on, pixel
 * checks and filled-in records. The pixel checks compare colour without alpha, so an untouched
 * pixel counts as 0.
 */
#include "briseltestutil.h"

#include <QGuiApplication>

#include <cstring>

namespace BriselTest {

void EnsureGuiApp()
{
    // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "brisel_test";
    static char* argv[] = {name, nullptr};
    // Created on the first call only and not deleted, so it outlasts every test.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

QImage BlackImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

bool ColourNear(const QImage& image, int x, int y, uint32_t rgb, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            // The bounds check comes first, so probes close to the border can reach outside the
            // picture.
            if (image.rect().contains(px, py) && (image.pixel(px, py) & 0xFFFFFFu) == rgb) {
                return true;
            }
        }
    }
    return false;
}

int LitPixels(const QImage& image)
{
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            lit += (image.pixel(x, y) & 0xFFFFFFu) != 0 ? 1 : 0;
        }
    }
    return lit;
}

Brisel::TrackObjectRecord ObjectRecord(uint32_t id, int16_t left, int16_t top, int16_t right,
                                       int16_t bottom)
{
    Brisel::TrackObjectRecord r;
    // Clears the unused rectangles and any padding too, so equal arguments give equal bytes.
    std::memset(&r, 0, sizeof r);
    r.objectId = id;
    r.rects[0] = {left, top, right, bottom};
    r.rectCount = 1;
    r.colour = Brisel::kDefaultColour;
    return r;
}

std::vector<unsigned char> Bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(p, p + size);
}

}  // namespace BriselTest
