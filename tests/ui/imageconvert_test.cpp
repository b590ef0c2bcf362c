// Image conversions on the calling thread: the result is Qt's conversion,
// and no piece of it is handed to Qt's global thread pool (whose last piece
// writes the waiting caller's stack after the wait returned).
#include <gtest/gtest.h>

#include <QRunnable>
#include <QThreadPool>

#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "../Main/support/waitbound.h"
#include "ui/sfimageconvert.h"

namespace {

// width x height of random pixels in format (a grey colour table for
// Indexed8).
QImage Noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    if (format == QImage::Format_Indexed8) {
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgba(i, 255 - i, i / 2, 255));
        image.setColorTable(table);
    }
    std::mt19937 random(static_cast<unsigned>(width * 31 + height));
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.bytesPerLine(); ++x)
            line[x] = static_cast<uchar>(random());
    }
    return image;
}

// What Qt makes of the image a row at a time (a row is never cut into
// pieces, so this reference uses no other thread either).
QImage RowByRow(const QImage& image, QImage::Format format)
{
    QImage out(image.size(), format);
    for (int y = 0; y < image.height(); ++y) {
        QImage row(image.constScanLine(y), image.width(), 1, image.bytesPerLine(), image.format());
        if (image.format() == QImage::Format_Indexed8)
            row.setColorTable(image.colorTable());
        const QImage done = row.convertToFormat(format);
        std::memcpy(out.scanLine(y), done.constScanLine(0), static_cast<size_t>(out.bytesPerLine()));
    }
    return out;
}

TEST(ImageConvert, GivesQtsPixelsInEveryFormat)
{
    struct Case {
        int width, height;
        QImage::Format from, to;
    } cases[] = {
        {1000, 700, QImage::Format_ARGB32, QImage::Format_RGB32},
        {1000, 700, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied},
        {1001, 333, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32},
        {640, 480, QImage::Format_RGB32, QImage::Format_Grayscale8},
        {333, 517, QImage::Format_RGB888, QImage::Format_RGB32},  // rows not a multiple of 4 bytes
        {800, 601, QImage::Format_Indexed8, QImage::Format_RGB32},
        {40000, 3, QImage::Format_ARGB32, QImage::Format_RGB32},  // one row longer than a band
        {17, 5, QImage::Format_ARGB32, QImage::Format_RGB32},     // smaller than a band
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.from << " -> " << c.to);
        const QImage source = Noise(c.width, c.height, c.from);
        const QImage converted = sf_image::Converted(source, c.to);
        ASSERT_EQ(converted.format(), c.to);
        ASSERT_EQ(converted.size(), source.size());
        EXPECT_TRUE(converted == RowByRow(source, c.to));
    }
    EXPECT_TRUE(sf_image::Converted(QImage(), QImage::Format_RGB32).isNull());
    const QImage same = Noise(64, 64, QImage::Format_RGB32);
    EXPECT_EQ(sf_image::Converted(same, QImage::Format_RGB32).constBits(), same.constBits()) << "not shared";
}

// Qt's pool is held by a task of ours with room for no other: a conversion
// that hands it a piece waits until the pool is let go. A large one made
// with sf_image::Converted ends while it is held.
TEST(ImageConvert, HandsNoPieceToQtsThreadPool)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::promise<void> holding;
    pool->start([released, &holding] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();

    const QImage source = Noise(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::packaged_task<QImage()> convert([&source] { return sf_image::Converted(source, QImage::Format_RGB32); });
    std::future<QImage> converted = convert.get_future();
    std::thread converting(std::move(convert));
    const bool ended =
        converted.wait_for(std::chrono::milliseconds(progtest::kHangMs)) == std::future_status::ready;
    letGo.set_value();
    converting.join();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    EXPECT_TRUE(ended) << "the conversion waited for Qt's thread pool";
    EXPECT_EQ(converted.get().format(), QImage::Format_RGB32);
}

}  // namespace
