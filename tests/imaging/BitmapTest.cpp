/*
 * Checks TBitmap's row layout, its resizing, its conversions between pixel formats and its refusal
 * of oversized pictures, each test on a bitmap of its own.
 */
#include "imaging/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

// Stride is the row's bits rounded up to whole bytes, then up to a multiple of four: 33 pixels at
// 1 bit need 5 bytes and take 8, and 3 pixels at 32 bits take 12.
TEST(Bitmap, RowsArePaddedToFourBytes)
{
    struct Case { int width; TPixelFormat format; std::size_t stride; };
    const Case cases[] = {
        {1, TPixelFormat::pf24bit, 4}, {2, TPixelFormat::pf24bit, 8}, {4, TPixelFormat::pf24bit, 12},
        {1, TPixelFormat::pf1bit, 4}, {33, TPixelFormat::pf1bit, 8}, {9, TPixelFormat::pf4bit, 8},
        {5, TPixelFormat::pf8bit, 8}, {3, TPixelFormat::pf16bit, 8}, {3, TPixelFormat::pf15bit, 8},
        {3, TPixelFormat::pf32bit, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBitmap::StrideFor(c.width, c.format), c.stride) << c.width << " px at " << int(c.format);
}

TEST(Bitmap, ResizingKeepsTheOverlapAndZeroesTheRest)
{
    TBitmap b(2, 2);
    b.ScanLine(0)[0] = 7;
    b.ScanLine(1)[5] = 9;
    // At three bytes per pixel, rows grow from 8 to 12 bytes; each old byte keeps its row and
    // offset, while the new row and the new pixel's bytes at offset 6 come out zero.
    b.SetSize(3, 3);
    EXPECT_EQ(b.ScanLine(0)[0], 7);
    EXPECT_EQ(b.ScanLine(1)[5], 9);
    EXPECT_EQ(b.ScanLine(2)[0], 0);
    EXPECT_EQ(b.ScanLine(0)[6], 0);
}

TEST(Bitmap, ConvertingToTwentyFourBitKeepsTheColours)
{
    TBitmap pal(10, 1, TPixelFormat::pf8bit);
    pal.Palette().assign(256, TRGBQuad{});
    pal.Palette()[3] = {10, 20, 30, 0};
    pal.ScanLine(0)[9] = 3;
    pal.SetPixelFormat(TPixelFormat::pf24bit);
    // Pixel 9 starts at byte 27, and the first three fields of palette entry 3 land there in the
    // same order.
    const auto* p = pal.ScanLine(0) + 27;
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);

    TBitmap mono(9, 1, TPixelFormat::pf1bit);
    mono.ScanLine(0)[1] = 0x80; // pixel 8 white
    mono.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(mono.Pixel(8, 0), (TRGBQuad{255, 255, 255, 0}));
    EXPECT_EQ(mono.Pixel(7, 0), (TRGBQuad{0, 0, 0, 0}));

    TBitmap w16(1, 1, TPixelFormat::pf16bit);
    // The two bytes read little-endian as 0xF800, every red bit set, and come back as {0, 0, 255,
    // 0}, with red in the third field.
    w16.ScanLine(0)[0] = 0x00;
    w16.ScanLine(0)[1] = 0xF8; // pure red in 5-6-5
    w16.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(w16.Pixel(0, 0), (TRGBQuad{0, 0, 255, 0}));
}

TEST(Bitmap, TwentyFourToThirtyTwoAndBack)
{
    TBitmap b(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i)
            b.ScanLine(y)[i] = static_cast<std::uint8_t>(y * 9 + i);
    TBitmap c = b;
    c.SetPixelFormat(TPixelFormat::pf32bit);
    c.SetPixelFormat(TPixelFormat::pf24bit);
    // Only the 9 pixel bytes of each row are compared, not the padding.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(0, std::memcmp(b.ScanLine(y), c.ScanLine(y), 9));
}

TEST(Bitmap, RefusesPicturesBeyondTheMemoryLimit)
{
    // These ask for about 30 GB at 24 bits and 128 GiB at 1 bit; 6000 x 4000 at 24 bits needs 72
    // MB.
    EXPECT_THROW(TBitmap(100000, 100000), EPictureTooLarge);
    EXPECT_THROW(TBitmap::CheckSize(1 << 20, 1 << 20, TPixelFormat::pf1bit), EPictureTooLarge);
    EXPECT_NO_THROW(TBitmap::CheckSize(6000, 4000, TPixelFormat::pf24bit));
}
