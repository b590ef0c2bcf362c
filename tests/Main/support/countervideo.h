// Counter and clock recordings for the program tests: every picture shows
// its own frame number (or second) as an even grey, so that what a window
// shows or a snapshot holds can be read back as a number.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "inprocessprogram.h"
#include "ui/sfimageconvert.h"

namespace progtest {

// frames pictures at rate a second, luma 30 + 4 x the frame number, H.264
// with B-frames (file order is not presentation order; with pyramid, some
// of them are references too), a key frame every gop.
inline bool MakeCounter(const QString& path, int frames, int rate, int gop = 25, bool pyramid = false)
{
    return RunTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=black:size=320x240:rate=%1").arg(rate), QStringLiteral("-frames:v"),
                    QString::number(frames), QStringLiteral("-vf"),
                    QStringLiteral("format=yuv420p,geq=lum='30+4*N':cb=128:cr=128"), QStringLiteral("-c:v"),
                    QStringLiteral("libx264"), QStringLiteral("-g"), QString::number(gop),
                    QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-x264-params"),
                    pyramid ? QStringLiteral("bframes=3:b-pyramid=normal") : QStringLiteral("bframes=3:b-pyramid=none"),
                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
}

// The mean luma of a picture's middle, read back through the limited-range
// conversion; -1 when the middle is not an even grey (no picture). Converted
// on this thread (see sf_image::Converted): the tests read pictures while
// the program runs on the same stack.
inline double MiddleLuma(const QImage& image)
{
    if (image.isNull())
        return -1;
    const QImage rgb = sf_image::Converted(image, QImage::Format_RGB32);
    const int cx = rgb.width() / 2, cy = rgb.height() / 2;
    double sum = 0;
    int count = 0, lo = 255, hi = 0;
    for (int y = cy - 8; y <= cy + 8; ++y) {
        for (int x = cx - 8; x <= cx + 8; ++x) {
            const int g = qGreen(rgb.pixel(x, y));
            sum += g;
            lo = std::min(lo, g);
            hi = std::max(hi, g);
            ++count;
        }
    }
    if (hi - lo > 12)
        return -1;
    return sum / count / 255.0 * 219.0 + 16.0;
}

// The frame number a counter picture shows; -1 when it shows no picture.
inline int FrameShown(const QImage& image)
{
    const double luma = MiddleLuma(image);
    return luma < 0 ? -1 : static_cast<int>(std::lround((luma - 30.0) / 4.0));
}

// A recording of seconds whose luma is 4 x its time in seconds.
inline bool MakeClock(const QString& path, int seconds)
{
    return RunTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=black:size=320x240:rate=25:duration=%1").arg(seconds),
                    QStringLiteral("-vf"), QStringLiteral("format=yuv420p,geq=lum='min(255,4*T)':cb=128:cr=128"),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("25"),
                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
}

// The second of a clock recording that a picture shows: the mean grey of
// its middle, read back through the limited-range conversion; -1 when the
// middle is not an even grey (no picture).
inline double SecondShown(const QImage& image)
{
    const double luma = MiddleLuma(image);
    return luma < 0 ? -1 : luma / 4.0;
}

}  // namespace progtest
