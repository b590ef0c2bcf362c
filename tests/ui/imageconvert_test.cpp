// Image conversions on the calling thread: the result is Qt's conversion,
// and no piece of it is handed to Qt's global thread pool (whose last piece
// writes the waiting caller's stack after the wait returned).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <cstring>
#include <functional>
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

// Whether work ends while Qt's pool is held by a task of ours with room for
// no other: work that hands the pool a piece waits until the pool is let go
// (after a bound only a hang reaches).
bool EndsWhileQtsPoolIsHeld(const std::function<void()>& work)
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
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread working(std::move(task));
    const bool ended = done.wait_for(std::chrono::milliseconds(progtest::kHangMs)) == std::future_status::ready;
    letGo.set_value();
    working.join();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    return ended;
}

TEST(ImageConvert, HandsNoPieceToQtsThreadPool)
{
    const QImage source = Noise(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QImage converted;
    EXPECT_TRUE(EndsWhileQtsPoolIsHeld([&] { converted = sf_image::Converted(source, QImage::Format_RGB32); }))
        << "the conversion waited for Qt's thread pool";
    EXPECT_EQ(converted.format(), QImage::Format_RGB32);
}

// A picture file read as QPixmap::load reads it (the skins), without Qt's
// thread pool; one that cannot be read leaves a null pixmap.
TEST(ImageConvert, LoadsPicturesWithoutQtsThreadPool)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QImage::Format format;
        QImage::Format shown;
    } cases[] = {{QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied},
                 {QImage::Format_RGB32, QImage::Format_RGB32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format);
        const QImage picture = Noise(800, 600, c.format);
        const QString path = dir.filePath(QStringLiteral("picture%1.png").arg(c.format));
        ASSERT_TRUE(picture.save(path));
        QPixmap loaded;
        bool ok = false;
        EXPECT_TRUE(EndsWhileQtsPoolIsHeld([&] { ok = sf_image::LoadPixmap(path, &loaded, "png"); }))
            << "the load waited for Qt's thread pool";
        ASSERT_TRUE(ok);
        const QImage shown = loaded.toImage();
        EXPECT_EQ(shown.format(), c.shown);
        EXPECT_TRUE(shown == RowByRow(QImage(path), c.shown));
    }
    QPixmap none = QPixmap(4, 4);
    EXPECT_FALSE(sf_image::LoadPixmap(dir.filePath(QStringLiteral("missing.png")), &none));
    EXPECT_TRUE(none.isNull());
}

}  // namespace
