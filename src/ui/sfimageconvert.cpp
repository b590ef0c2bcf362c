#include "ui/sfimageconvert.h"

#include <algorithm>
#include <cstring>

namespace sf_image {

namespace {

// Qt hands a conversion to its thread pool from 64 KiB of source bytes up
// (one piece per 64 KiB); a band of at most this many bytes is one piece.
constexpr qsizetype kBandBytes = 64 * 1024;

bool HasColourTable(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

}  // namespace

QImage Converted(const QImage& image, QImage::Format format)
{
    if (image.isNull() || image.format() == format)
        return image;
    if (HasColourTable(format) || format == QImage::Format_Invalid)
        return image.convertToFormat(format);
    QImage out(image.size(), format);
    if (out.isNull())
        return QImage();
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    const qsizetype sourceLine = image.bytesPerLine();
    // A single row longer than a band is still one piece: Qt never cuts a
    // conversion into more pieces than rows.
    const int rows = static_cast<int>(std::max<qsizetype>(1, kBandBytes / std::max<qsizetype>(1, sourceLine)));
    const size_t lineBytes = static_cast<size_t>(out.bytesPerLine());
    for (int y = 0; y < image.height(); y += rows) {
        const int n = std::min(rows, image.height() - y);
        QImage band(image.constScanLine(y), image.width(), n, static_cast<int>(sourceLine), image.format());
        if (HasColourTable(image.format()))
            band.setColorTable(image.colorTable());
        const QImage done = band.convertToFormat(format);
        if (done.isNull() || done.format() != format)
            return image.convertToFormat(format);
        for (int r = 0; r < n; ++r)
            std::memcpy(out.scanLine(y + r), done.constScanLine(r),
                        std::min(lineBytes, static_cast<size_t>(done.bytesPerLine())));
    }
    return out;
}

bool LoadPixmap(const QString& path, QPixmap* pixmap, const char* format)
{
    QImage image;
    if (path.isEmpty() || !image.load(path, format)) {
        *pixmap = QPixmap();
        return false;
    }
    const QImage::Format shown =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    *pixmap = QPixmap::fromImage(Converted(image, shown), Qt::NoFormatConversion);
    return !pixmap->isNull();
}

}  // namespace sf_image
