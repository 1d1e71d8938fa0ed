// Frame conversion against the plain formula, the MJPEG decoder, and the
// hand-over of frames from the streaming thread.
#include "capture/graph/FrameConvert.h"
#include "capture/graph/FrameSlot.h"
#include "capture/graph/MjpegDecoder.h"

#include "FakeV4L2Frames.h"

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <random>
#include <vector>

namespace {

// The plain conversion every vector path must match exactly.
void ReferenceYuv(const std::vector<std::uint8_t>& src, std::ptrdiff_t srcStride, bool uyvy, int width, int height,
                  std::vector<std::uint8_t>& out)
{
    // Output is packed 4 bytes per pixel, blue, green, red, alpha.
    out.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each 4-byte group holds two pixels sharing U and V, so x / 2 picks the group and x &
            // 1 picks its first or second luma.
            const std::uint8_t* pair = src.data() + y * srcStride + (x / 2) * 4;
            // YUY2 orders a group Y0 U Y1 V; UYVY orders it U Y0 V Y1.
            const int luma = uyvy ? pair[1 + 2 * (x & 1)] : pair[2 * (x & 1)];
            const int u = uyvy ? pair[0] : pair[1];
            const int v = uyvy ? pair[2] : pair[3];
            std::uint8_t* d = out.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            YuvToBgr(luma, u, v, d);
            d[3] = 255;
        }
}

TEST(FrameConvert, YuvFormulaAtItsCorners)
{
    std::uint8_t bgr[3];
    // Luma 16 with neutral chroma is black and 235 is white; the extreme inputs below show the
    // clamping, with green left at 125 and 135.
    YuvToBgr(16, 128, 128, bgr);
    EXPECT_EQ(bgr[0] | bgr[1] | bgr[2], 0);
    YuvToBgr(235, 128, 128, bgr);
    EXPECT_EQ(std::vector<int>(bgr, bgr + 3), std::vector<int>({255, 255, 255}));
    YuvToBgr(255, 255, 255, bgr); // beyond the 16-bit range in blue before clamping
    EXPECT_EQ(std::vector<int>(bgr, bgr + 3), std::vector<int>({255, 125, 255}));
    YuvToBgr(0, 0, 0, bgr);
    EXPECT_EQ(std::vector<int>(bgr, bgr + 3), std::vector<int>({0, 135, 0}));
}

// Every path of the conversion, as the test's parameter.
class FrameConvertPath : public ::testing::TestWithParam<TConvertPath> {
protected:
    // The path is a global choice, so TearDown puts Best back for the tests that follow.
    void SetUp() override { SetConvertPath(GetParam()); }
    void TearDown() override { SetConvertPath(TConvertPath::Best); }
};

std::string PathName(const ::testing::TestParamInfo<TConvertPath>& info)
{
    // Names are indexed by the enum's value and must stay in its order.
    static const char* const kNames[] = {"Best", "Avx2", "Sse2", "Plain"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Paths, FrameConvertPath, ::testing::Values(TConvertPath::Best, TConvertPath::Avx2, TConvertPath::Sse2,
                                                                    TConvertPath::Plain),
                         PathName);

// Every Y, U and V value, in both byte orders.
// The vector paths; the plain one is the reference's own formula.
class VectorPath : public FrameConvertPath {};
// Plain is left out here because the reference uses the same YuvToBgr formula.
INSTANTIATE_TEST_SUITE_P(Paths, VectorPath, ::testing::Values(TConvertPath::Best, TConvertPath::Avx2, TConvertPath::Sse2), PathName);

TEST_P(VectorPath, EveryYuvValueMatchesTheReference)
{
    // With U from the row, Y from the column and V from the outer loop, the 256 frames per byte
    // order cover all 256 x 256 x 256 combinations.
    const int width = 256, height = 256; // a row per U, Y along the row, V per frame
    for (const bool uyvy : {false, true}) {
        for (int v = 0; v < 256; v += 1) {
            std::vector<std::uint8_t> src(static_cast<std::size_t>(width) * 2 * height);
            for (int row = 0; row < height; ++row)
                for (int pair = 0; pair < width / 2; ++pair) {
                    std::uint8_t* p = src.data() + row * width * 2 + pair * 4;
                    const auto y0 = static_cast<std::uint8_t>(2 * pair), y1 = static_cast<std::uint8_t>(2 * pair + 1);
                    const auto u = static_cast<std::uint8_t>(row);
                    if (uyvy) {
                        p[0] = u, p[1] = y0, p[2] = static_cast<std::uint8_t>(v), p[3] = y1;
                    } else {
                        p[0] = y0, p[1] = u, p[2] = y1, p[3] = static_cast<std::uint8_t>(v);
                    }
                }
            std::vector<std::uint8_t> want, got(static_cast<std::size_t>(width) * height * 4);
            ReferenceYuv(src, width * 2, uyvy, width, height, want);
            (uyvy ? ConvertUYVYToRGB32 : ConvertYUY2ToRGB32)(src.data(), width * 2, got.data(), width * 4, width, height);
            // ASSERT stops at the first mismatching V so one fault does not report thousands of
            // frames.
            ASSERT_EQ(got, want) << "V=" << v << (uyvy ? " UYVY" : " YUY2");
        }
    }
}

// Widths around the vector widths, odd widths, padded rows in and out.
TEST_P(FrameConvertPath, WidthsAndStrides)
{
    // A fixed seed makes the random source bytes the same on every run.
    std::mt19937 random(7);
    // Widths either side of 16, 32 and 64 reach the tails after each vector step; odd widths end
    // in half a pair.
    for (const int width : {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 127, 128, 129, 719, 720}) {
        for (const int height : {1, 3}) {
            // The source stride rounds up to a whole pair and adds 12 bytes, the destination adds
            // 20; for width 3 that is 8 + 12 = 20 and 12 + 20 = 32.
            const std::ptrdiff_t srcStride = (width + 1) / 2 * 4 + 12, dstStride = width * 4 + 20;
            std::vector<std::uint8_t> src(static_cast<std::size_t>(srcStride) * height);
            for (auto& b : src)
                b = static_cast<std::uint8_t>(random());
            for (const bool uyvy : {false, true}) {
                std::vector<std::uint8_t> want;
                ReferenceYuv(src, srcStride, uyvy, width, height, want);
                // The destination starts as 0xCD so any byte written past the row width shows up.
                std::vector<std::uint8_t> got(static_cast<std::size_t>(dstStride) * height, 0xCD);
                (uyvy ? ConvertUYVYToRGB32 : ConvertYUY2ToRGB32)(src.data(), srcStride, got.data(), dstStride, width, height);
                for (int y = 0; y < height; ++y) {
                    const std::vector<std::uint8_t> row(got.begin() + y * dstStride, got.begin() + y * dstStride + width * 4);
                    const std::vector<std::uint8_t> wantRow(want.begin() + y * width * 4, want.begin() + (y + 1) * width * 4);
                    ASSERT_EQ(row, wantRow) << width << "x" << height << " row " << y;
                    // The padding of the destination is not touched.
                    EXPECT_EQ(got[static_cast<std::size_t>(y * dstStride + width * 4)], 0xCD);
                }
            }
        }
    }
}

TEST(FrameConvert, RgbFormats)
{
    struct TCase {
        const char* Name;
        // Source bytes in memory order, so the 16-bit formats are little-endian: {0x00, 0xF8} is
        // the word 0xF800 with only the top five red bits set.
        std::vector<std::uint8_t> Pixel; // one source pixel
        void (*Convert)(const std::uint8_t*, std::ptrdiff_t, std::uint8_t*, std::ptrdiff_t, int, int);
        std::vector<std::uint8_t> Want; // blue, green, red, 255
    };
    const TCase cases[] = {
        {"RGB24", {10, 20, 30}, ConvertRGB24ToRGB32, {10, 20, 30, 255}},
        {"RGB32", {10, 20, 30, 0}, ConvertRGB32ToRGB32, {10, 20, 30, 255}},
        {"RGB565 red", {0x00, 0xF8}, ConvertRGB565ToRGB32, {0, 0, 255, 255}},
        {"RGB565 green", {0xE0, 0x07}, ConvertRGB565ToRGB32, {0, 255, 0, 255}},
        {"RGB565 blue", {0x1F, 0x00}, ConvertRGB565ToRGB32, {255, 0, 0, 255}},
        {"RGB555 red", {0x00, 0x7C}, ConvertRGB555ToRGB32, {0, 0, 255, 255}},
        {"RGB555 mid", {0x10, 0x42}, ConvertRGB555ToRGB32, {132, 132, 132, 255}},
    };
    for (const TCase& c : cases) {
        // Three pixels in a padded row, two rows.
        const std::ptrdiff_t bpp = static_cast<std::ptrdiff_t>(c.Pixel.size()), stride = 3 * bpp + 5;
        std::vector<std::uint8_t> src(static_cast<std::size_t>(stride) * 2, 0xEE);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                std::copy(c.Pixel.begin(), c.Pixel.end(), src.begin() + y * stride + x * bpp);
        std::vector<std::uint8_t> dst(3 * 4 * 2);
        // The destination is packed, 3 pixels of 4 bytes per row.
        c.Convert(src.data(), stride, dst.data(), 12, 3, 2);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(std::vector<std::uint8_t>(dst.begin() + i * 4, dst.begin() + i * 4 + 4), c.Want) << c.Name;
    }
    std::vector<std::uint8_t> packed(9), wide = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
    // Going back to 24 bits drops the fourth byte of every pixel and keeps the other three in
    // order.
    ConvertRGB32ToRGB24(wide.data(), 12, packed.data(), 9, 3, 1);
    EXPECT_EQ(packed, std::vector<std::uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Makes a JPEG of one solid RGB colour with TurboJPEG, using 4:2:2 subsampling at quality 90.
std::vector<std::uint8_t> EncodeJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_422, 90, 0);
    // The encoder's buffer is copied out before tjFree releases it.
    std::vector<std::uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(h);
    return jpeg;
}

TEST(MjpegDecoder, DecodesFramesOfTheExpectedSizeOnly)
{
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(64, 48, 200, 100, 50);
    TMjpegDecoder decoder;
    std::vector<std::uint8_t> frame(64 * 48 * 4);
    ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), frame.data(), 64 * 4, 64, 48));
    // Output is blue, green, red order; the tolerance of 4 allows for JPEG loss.
    EXPECT_NEAR(frame[0], 50, 4);
    EXPECT_NEAR(frame[1], 100, 4);
    EXPECT_NEAR(frame[2], 200, 4);
    EXPECT_EQ(frame[3], 255);

    std::vector<std::uint8_t> small(32 * 32 * 4);
    // A JPEG of another size than asked for is refused, as are 10 bytes of it and bytes that are
    // no JPEG at all.
    EXPECT_FALSE(decoder.Decode(jpeg.data(), jpeg.size(), small.data(), 32 * 4, 32, 32)) << "other size: never written";
    EXPECT_FALSE(decoder.Decode(jpeg.data(), 10, frame.data(), 64 * 4, 64, 48));
    const std::vector<std::uint8_t> junk(500, 0x55);
    EXPECT_FALSE(decoder.Decode(junk.data(), junk.size(), frame.data(), 64 * 4, 64, 48));
}

// The mean of the blue, green and red bytes of rows [from, to) of a 32-bit frame.
double MeanOfRows(const std::vector<std::uint8_t>& frame, int width, int from, int to)
{
    double sum = 0;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += frame[(static_cast<std::size_t>(y) * width + x) * 4 + c];
    // Divides by the three colour bytes of every pixel in the rows.
    return sum / (3.0 * width * (to - from));
}

// Webcam frames the decoder warns about are shown; real damage is not.
TEST(MjpegDecoder, WarningsAndShortFramesAreShownDamageIsNot)
{
    constexpr int w = 320, h = 240;
    const double luma = FakeFrameLuma(3);
    const std::vector<std::uint8_t> whole = FakeJpegFrame(w, h, 3, true, 0);
    // Zeros before the end marker, as many UVC cameras send ("extraneous bytes before marker 0xd9").
    const std::vector<std::uint8_t> padded = FakeJpegFrame(w, h, 3, true, 1531);
    // Cut short on the bus: the headers and the first rows arrived.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3));
    // Only the first bytes: not even the frame header.
    const std::vector<std::uint8_t> headless(whole.begin(), whole.begin() + 20);
    // Headers, then nothing of the picture: the scan never starts.
    std::vector<std::uint8_t> noScan;
    // Looks for the 0xFF 0xDA start-of-scan marker and keeps only the bytes before it.
    for (std::size_t i = 0; i + 1 < whole.size(); ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) {
            noScan.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    // Guards against the marker not being found, which would leave the case empty.
    ASSERT_FALSE(noScan.empty());
    struct Case {
        const char* Name;
        const std::vector<std::uint8_t>* Data;
        bool Shown;
    };
    const Case cases[] = {
        {"whole", &whole, true},        {"padded", &padded, true},      {"cut short", &cut, true},
        {"headless", &headless, false}, {"without scan", &noScan, false},
    };
    TMjpegDecoder decoder; // one decoder for all: a failure must not spoil the next frame
    for (const Case& c : cases) {
        // 64 guard bytes of 0xAB after the frame reveal any write beyond it.
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(w) * h * 4 + 64, 0xAB);
        EXPECT_EQ(decoder.Decode(c.Data->data(), c.Data->size(), frame.data(), w * 4, w, h), c.Shown) << c.Name;
        EXPECT_EQ(frame[static_cast<std::size_t>(w) * h * 4], 0xAB) << c.Name << ": written past the frame";
        if (c.Shown) { // the top of the picture is there, not black
            // The top quarter is decoded even from a frame cut short, so its mean must match the
            // fake frame's luma.
            EXPECT_NEAR(MeanOfRows(frame, w, 0, h / 4), luma, 4) << c.Name;
        }
    }
}

// A frame with no pixels: only the fields the slot's statistics read, with 10 ns of conversion
// each so sums can be checked.
std::shared_ptr<TVideoFrame> Frame(std::uint64_t sequence, std::int64_t arrival = 0)
{
    auto f = std::make_shared<TVideoFrame>();
    f->Sequence = sequence;
    f->ArrivalNs = arrival;
    f->ConvertCpuNs = 10;
    return f;
}

TEST(FrameSlot, KeepsTheNewestAndTellsOnceUntilTaken)
{
    TFrameSlot slot;
    int told = 0;
    // The listener is called on a push only when the slot holds nothing untaken.
    slot.SetListener([&] { ++told; });
    EXPECT_FALSE(slot.Take());
    slot.Push(Frame(0));
    slot.Push(Frame(1));
    slot.Push(Frame(2));
    EXPECT_EQ(told, 1) << "nothing more is posted while the GUI is busy";
    const auto taken = slot.Take();
    ASSERT_TRUE(taken);
    // Only the newest of the three pushed frames is handed out; the other two count as dropped.
    EXPECT_EQ(taken->Sequence, 2u);
    EXPECT_FALSE(slot.Take());
    slot.Push(Frame(3));
    EXPECT_EQ(told, 2);
    EXPECT_EQ(slot.Latest()->Sequence, 3u);

    const TFrameStats s = slot.Stats();
    // Four frames were delivered, two overwritten unseen (0 and 1), and conversion time sums to 4
    // x 10 = 40.
    EXPECT_EQ(s.Delivered, 4u);
    EXPECT_EQ(s.Dropped, 2u);
    EXPECT_EQ(s.ConvertCpuNs, 40);
}

TEST(FrameSlot, ShownFramesAgeAndLag)
{
    TFrameSlot slot;
    slot.Push(Frame(0, 1000));
    const auto f0 = slot.Take();
    slot.Push(Frame(1, 5000)); // arrives while frame 0 is painted
    // Frame 0 shown at 8000: its age is 8000 - 1000 = 7000, and the lag behind frame 1 waiting
    // since 5000 is 8000 - 5000 = 3000.
    slot.RecordShown(*f0, 8000, 77);
    const TFrameStats s = slot.Stats();
    EXPECT_EQ(s.Shown, 1u);
    EXPECT_EQ(s.MaxAgeNs, 7000);
    EXPECT_EQ(s.MaxLagNs, 3000);
    EXPECT_EQ(s.PaintCpuNs, 77);
}

} // namespace
