/*
 * Checks when an RGB buffer keeps its memory and when it takes new memory as the requested size
 * changes, and that an I420 picture converted into it comes out with the expected pixel colours.
 */
#include "video/rgbframebuffer.h"
#include "video/yuvtorgb.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RgbFrameBuffer, ReusedWhileThePictureFits)
{
    CRgbFrameBuffer buffer;
    uint8_t* first = buffer.Alloc(250, 1);  // 1000 bytes
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buffer.Size(), 1000);
    // At four bytes a pixel, a request keeps the 1000 bytes while it needs from half to the whole
    // of them: 125 pixels need 500 and stay, while 124 need 496 and 251 need 1004, so both
    // reallocate.
    struct Case {
        int pixels;
        bool kept;
    } cases[] = {{250, true}, {125, true}, {200, true}, {124, false}, {251, false}};
    for (const Case& c : cases) {
        CRgbFrameBuffer b;
        uint8_t* p = b.Alloc(250, 1);
        EXPECT_EQ(b.Alloc(c.pixels, 1) == p, c.kept) << c.pixels;
        EXPECT_EQ(b.Size(), c.kept ? 1000 : c.pixels * 4) << c.pixels;
    }
    // Requests of nothing leave the buffer alone; impossible sizes free it.
    EXPECT_EQ(buffer.Alloc(0, 10), nullptr);
    EXPECT_EQ(buffer.Data(), first);
    EXPECT_EQ(buffer.Alloc(CRgbFrameBuffer::kMaxSide + 1, 1), nullptr);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0);
}

TEST(RgbFrameBuffer, ConvertsAnI420Picture)
{
    CRgbFrameBuffer buffer;
    std::vector<uint8_t> frame(4 * 2 * 3 / 2);
    frame[0] = frame[1] = frame[4] = frame[5] = 81;   // left block
    frame[2] = frame[3] = frame[6] = frame[7] = 235;  // right block
    frame[8] = 90;                                    // U
    frame[9] = 128;
    frame[10] = 240;  // V
    frame[11] = 128;
    const uint8_t* out = buffer.ConvertI420(frame.data(), 4, 2);
    ASSERT_NE(out, nullptr);
    const uint32_t* px = reinterpret_cast<const uint32_t*>(out);
    EXPECT_EQ(px[0], YuvTables::Pixel(81, 90, 240));
    EXPECT_EQ(px[3], YuvTables::Pixel(235, 128, 128));
    // Pixel 5 is column 1 of the second row, so this catches chroma that fails to carry down to
    // the lower row of its 2 x 2 block.
    EXPECT_EQ(px[5], YuvTables::Pixel(81, 90, 240));
    EXPECT_EQ(buffer.ConvertI420(nullptr, 4, 2), nullptr);
}
