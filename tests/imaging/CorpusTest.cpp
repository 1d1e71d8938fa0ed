// Picture files from other programs and other people's test suites
// (corpus/, origins in corpus/SOURCES.txt). Each file either decodes to what
// another program shows, follows one of the readers' documented conversions,
// or is refused with a message; none may crash, hang or take more than
// 512 MB. corpus/reference.py computes the expected pictures with Pillow and
// ImageMagick.
#include "TempDir.h"
#include "imaging/PictureFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What a file must give; the names are reference.py's kinds.
enum class TExpect {
    Pillow,    // the RGB picture Pillow shows (Arg: another file's, with the same pixels)
    Suite,     // the BMP suite's own rendering Arg, on its opaque pixels
    HighByte,  // 16-bit samples: the high byte of each (Pillow's samples)
    Signed,    // signed samples shifted by half their range: -128 or -32768 is black
    GreyRamp4, // 4-bit grey: the reader's ramp of 16 n (Pillow shows 17 n)
    Lab,       // CIE L*a*b*: the reader's Lab formula over Pillow's samples
    CMYK,      // CMYK: the reader's formula 255 - (ink + K) over Pillow's samples
    BlackBeyondPalette, // Pillow's palette picture, black where an index lies beyond the palette
    Refused,   // refused with the message Arg
};

// One row of the table. What Arg holds depends on Expect: for Suite it is a file name below
// bmpsuite/html, for Refused it is the exact message, and for the other kinds it is an optional
// path below the corpus folder that is handed to reference.py. When a row gives no Arg, it is the
// empty string, and ReferenceFor then passes nothing.
struct TCorpusFile {
    const char* Path; // below tests/imaging/corpus
    TExpect Expect;
    const char* Arg = "";
    // This is the largest absolute difference allowed between the decoded value and the reference
    // value of each of red, green and blue. With 0 they must be equal. With kWideChannels,
    // decoding 200 against a reference of 201 passes, but 200 against 202 fails.
    int Tolerance = 0; // per channel
};

// The test compares these messages with EXPECT_EQ over the whole string, so each must match what
// the reader throws byte for byte.
constexpr const char* kTooShort = "TIFF: The file is too short for its picture (truncated or damaged)";
constexpr const char* kReadError = "TIFF: Stream read error (the file is truncated or damaged)";
constexpr const char* kCompression = "TIFF: Unsupported compression scheme";
constexpr const char* kPhotometric = "TIFF: Unsupported photometric interpretation";
constexpr const char* kBitsPerSample = "TIFF: Unsupported Bits Per Sample";
constexpr const char* kStripBeyondEnd = "TIFF: Strip data lies beyond the end of the file";

// Channels wider than 8 bits are scaled to 0..255 and rounded to the nearest
// level; the suite's renderings are within one level of that.
constexpr int kWideChannels = 1;

// TheTableNamesEveryFileOnce requires each file in the six scanned corpus folders to appear here
// exactly once. A file added to the corpus therefore needs a row, and a row may not repeat a path.
// Row order does not matter, because CaseName builds each test's name from its path.
const TCorpusFile kCorpus[] = {
    // --- TIFF: Pillow's test pictures -------------------------------------
    // Strips, tiles, planes, both byte and fill orders, PackBits, palettes,
    // alpha (associated alpha divided back, as Pillow and ImageMagick do).
    {"tiff/child_ifd_jpeg.tiff", TExpect::Pillow},
    {"tiff/copyleft.tiff", TExpect::Pillow},
    {"tiff/hopper.iccprofile.tif", TExpect::Pillow},
    {"tiff/hopper.iccprofile_binary.tif", TExpect::Pillow},
    {"tiff/hopper.tif", TExpect::Pillow},
    {"tiff/hopper_float_dpi_2.tif", TExpect::Pillow},
    {"tiff/hopper_float_dpi_3.tif", TExpect::Pillow},
    {"tiff/hopper_float_dpi_None.tif", TExpect::Pillow},
    {"tiff/issue_2278.tif", TExpect::Pillow},
    {"tiff/multipage-lastframe.tif", TExpect::Pillow},
    {"tiff/multipage-mmap.tiff", TExpect::Pillow},
    {"tiff/multipage.tiff", TExpect::Pillow},
    {"tiff/multipage_multiple_frame_loop.tiff", TExpect::Pillow},
    {"tiff/multipage_out_of_order.tiff", TExpect::Pillow},
    {"tiff/multipage_single_frame_loop.tiff", TExpect::Pillow},
    {"tiff/pil136.tiff", TExpect::Pillow},
    {"tiff/tiff_strip_raw.tif", TExpect::Pillow},
    {"tiff/tiff_strip_planar_raw.tif", TExpect::Pillow},
    {"tiff/tiff_strip_planar_raw_with_overviews.tif", TExpect::Pillow},
    {"tiff/tiff_tiled_raw.tif", TExpect::Pillow},
    {"tiff/tiff_tiled_planar_raw.tif", TExpect::Pillow},
    {"tiff/tiff_wrong_bits_per_sample.tiff", TExpect::Pillow},
    {"tiff/tiff_wrong_bits_per_sample_2.tiff", TExpect::Pillow},
    // Rows per strip of 2^31 + 1 over 13 strips a plane: read as the reader
    // reads uncompressed strips (each for all its rows, straight on through
    // the next), it shows the picture its strips hold, the file above's.
    {"tiff/tiff_overflow_rows_per_strip.tif", TExpect::Pillow, "tiff/tiff_strip_planar_raw.tif"},
    {"tiff/12in16bit.tif", TExpect::HighByte},
    {"tiff/16_bit_noise.tif", TExpect::HighByte},
    {"tiff/16bit.MM.cropped.tif", TExpect::HighByte},
    {"tiff/16bit.cropped.tif", TExpect::HighByte},
    {"tiff/16bit.r.tif", TExpect::HighByte},
    {"tiff/ifd_tag_type.tiff", TExpect::HighByte},
    {"tiff/imagedraw_polygon_width_I.tiff", TExpect::HighByte},
    {"tiff/imagedraw_rectangle_I.tiff", TExpect::HighByte},
    {"tiff/uint16_1_4660.tif", TExpect::HighByte},
    {"tiff/16bit.s.tif", TExpect::Signed},
    {"tiff/8bit.s.tif", TExpect::Signed},
    {"tiff/hopper_gray_4bpp.tif", TExpect::GreyRamp4},
    {"tiff/tiff_gray_2_4_bpp__hopper4.tif", TExpect::GreyRamp4},
    {"tiff/tiff_gray_2_4_bpp__hopper4I.tif", TExpect::GreyRamp4},
    {"tiff/tiff_gray_2_4_bpp__hopper4IR.tif", TExpect::GreyRamp4},
    {"tiff/tiff_gray_2_4_bpp__hopper4R.tif", TExpect::GreyRamp4},
    {"tiff/hopper.Lab.tif", TExpect::Lab},
    {"tiff/lab-green.tif", TExpect::Lab},
    {"tiff/lab-red.tif", TExpect::Lab},
    {"tiff/lab.tif", TExpect::Lab},
    {"tiff/tiff_strip_cmyk_16l_jpeg.tif", TExpect::CMYK},
    // Refused: compression the reader does not have.
    {"tiff/16bit.MM.deflate.tif", TExpect::Refused, kCompression},
    {"tiff/16bit.deflate.tif", TExpect::Refused, kCompression},
    {"tiff/compression.tif", TExpect::Refused, kCompression},
    {"tiff/g4-fillorder-test.tif", TExpect::Refused, kCompression},
    {"tiff/g4-multi.tiff", TExpect::Refused, kCompression},
    {"tiff/g4_orientation_1.tif", TExpect::Refused, kCompression},
    {"tiff/g4_orientation_2.tif", TExpect::Refused, kCompression},
    {"tiff/g4_orientation_3.tif", TExpect::Refused, kCompression},
    {"tiff/g4_orientation_4.tif", TExpect::Refused, kCompression},
    {"tiff/g4_orientation_5.tif", TExpect::Refused, kCompression},
    {"tiff/g4_orientation_6.tif", TExpect::Refused, kCompression},
    {"tiff/g4_orientation_7.tif", TExpect::Refused, kCompression},
    {"tiff/g4_orientation_8.tif", TExpect::Refused, kCompression},
    {"tiff/hopper_g4.tif", TExpect::Refused, kCompression},
    {"tiff/hopper_g4_500.tif", TExpect::Refused, kCompression},
    {"tiff/hopper_jpg.tif", TExpect::Refused, kCompression},
    {"tiff/hopper_lzma.tif", TExpect::Refused, kCompression},
    {"tiff/hopper_lzw.tif", TExpect::Refused, kCompression},
    {"tiff/hopper_webp.tif", TExpect::Refused, kCompression},
    {"tiff/old-style-jpeg-compression-no-samplesperpixel.tif", TExpect::Refused, kCompression},
    {"tiff/pil168.tif", TExpect::Refused, kCompression},
    {"tiff/rdf.tif", TExpect::Refused, kCompression},
    {"tiff/separate_planar_extra_samples.tiff", TExpect::Refused, kCompression},
    {"tiff/tiff_16bit_RGB.tiff", TExpect::Refused, kCompression},
    {"tiff/tiff_16bit_RGBa.tiff", TExpect::Refused, kCompression},
    {"tiff/tiff_strip_cmyk_jpeg.tif", TExpect::Refused, kCompression},
    {"tiff/tiff_strip_planar_16bit_RGB.tiff", TExpect::Refused, kCompression},
    {"tiff/tiff_strip_planar_16bit_RGBa.tiff", TExpect::Refused, kCompression},
    {"tiff/tiff_tiled_cmyk_jpeg.tif", TExpect::Refused, kCompression},
    {"tiff/tiff_tiled_planar_16bit_RGB.tiff", TExpect::Refused, kCompression},
    {"tiff/tiff_tiled_planar_16bit_RGBa.tiff", TExpect::Refused, kCompression},
    {"tiff/tiff_wrong_bits_per_sample_3.tiff", TExpect::Refused, kCompression},
    {"tiff/total-pages-zero.tif", TExpect::Refused, kCompression},
    // Refused: sample layouts without a sound conversion (YCbCr, 2-, 12-
    // and 32-bit samples, floating point), BigTIFF.
    {"tiff/child_ifd.tiff", TExpect::Refused, kPhotometric},
    {"tiff/tiff_strip_ycbcr_jpeg_1x1_sampling.tif", TExpect::Refused, kPhotometric},
    {"tiff/tiff_strip_ycbcr_jpeg_2x2_sampling.tif", TExpect::Refused, kPhotometric},
    {"tiff/tiff_tiled_ycbcr_jpeg_1x1_sampling.tif", TExpect::Refused, kPhotometric},
    {"tiff/tiff_tiled_ycbcr_jpeg_2x2_sampling.tif", TExpect::Refused, kPhotometric},
    {"tiff/10ct_32bit_128.tiff", TExpect::Refused, kBitsPerSample},
    {"tiff/12bit.cropped.tif", TExpect::Refused, kBitsPerSample},
    {"tiff/16_bit_binary_pgm.tiff", TExpect::Refused, kBitsPerSample},
    {"tiff/tiff_gray_2_4_bpp__hopper2.tif", TExpect::Refused, kBitsPerSample},
    {"tiff/tiff_gray_2_4_bpp__hopper2I.tif", TExpect::Refused, kBitsPerSample},
    {"tiff/tiff_gray_2_4_bpp__hopper2IR.tif", TExpect::Refused, kBitsPerSample},
    {"tiff/tiff_gray_2_4_bpp__hopper2R.tif", TExpect::Refused, kBitsPerSample},
    {"tiff/hopper_bigtiff.tif", TExpect::Refused, "TIFF: Unsupported version"},
    // Pillow's fuzzing regressions: damaged files, each refused.
    {"tiff/crash-0c7e0e8e11ce787078f00b5b0ca409a167f070e0.tif", TExpect::Refused, kStripBeyondEnd},
    {"tiff/crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif", TExpect::Refused, kCompression},
    {"tiff/crash-0e16d3bfb83be87356d026d66919deaefca44dac.tif", TExpect::Refused, kStripBeyondEnd},
    {"tiff/crash-1152ec2d1a1a71395b6f2ce6721c38924d025bf3.tif", TExpect::Refused, kStripBeyondEnd},
    {"tiff/crash-1185209cf7655b5aed8ae5e77784dfdd18ab59e9.tif", TExpect::Refused, kStripBeyondEnd},
    {"tiff/crash-2020-10-test.tif", TExpect::Refused, kReadError},
    {"tiff/crash-338516dbd2f0e83caddb8ce256c22db3bd6dc40f.tif", TExpect::Refused, kStripBeyondEnd},
    {"tiff/crash-4f085cc12ece8cde18758d42608bed6a2a2cfb1c.tif", TExpect::Refused, kStripBeyondEnd},
    {"tiff/crash-63b1dffefc8c075ddc606c0a2f5fdc15ece78863.tif", TExpect::Refused, "TIFF: Illegal tile size"},
    {"tiff/crash-74d2a78403a5a59db1fb0a2b8735ac068a75f6e3.tif", TExpect::Refused, kCompression},
    {"tiff/crash-86214e58da443d2b80820cff9677a38a33dcbbca.tif", TExpect::Refused, "TIFF: Tile data lies beyond the end of the file"},
    {"tiff/crash-f46f5b2f43c370fe65706c11449f567ecc345e74.tif", TExpect::Refused, kStripBeyondEnd},
    {"tiff/libtiff_segfault.tif", TExpect::Refused, "TIFF: Unsupported number of samples per pixel"},
    {"tiff/oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", TExpect::Refused, kReadError},
    {"tiff/seek_too_large.tif", TExpect::Refused, "TIFF: Unsupported version"},

    // --- BMP suite 2.8: good files, as the suite renders them ---------------
    {"bmpsuite/g/pal1.bmp", TExpect::Suite, "pal1.png"},
    {"bmpsuite/g/pal1bg.bmp", TExpect::Suite, "pal1bg.png"},
    {"bmpsuite/g/pal1wb.bmp", TExpect::Suite, "pal1.png"},
    {"bmpsuite/g/pal4.bmp", TExpect::Suite, "pal4.png"},
    {"bmpsuite/g/pal4gs.bmp", TExpect::Suite, "pal4gs.png"},
    {"bmpsuite/g/pal4rle.bmp", TExpect::Suite, "pal4.png"},
    {"bmpsuite/g/pal8-0.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/g/pal8.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/g/pal8gs.bmp", TExpect::Suite, "pal8gs.png"},
    {"bmpsuite/g/pal8nonsquare.bmp", TExpect::Suite, "pal8nonsquare-e.png"},
    {"bmpsuite/g/pal8os2.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/g/pal8rle.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/g/pal8topdown.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/g/pal8v4.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/g/pal8v5.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/g/pal8w124.bmp", TExpect::Suite, "pal8w124.png"},
    {"bmpsuite/g/pal8w125.bmp", TExpect::Suite, "pal8w125.png"},
    {"bmpsuite/g/pal8w126.bmp", TExpect::Suite, "pal8w126.png"},
    {"bmpsuite/g/rgb16-565.bmp", TExpect::Suite, "rgb16-565.png"},
    {"bmpsuite/g/rgb16-565pal.bmp", TExpect::Suite, "rgb16-565.png"},
    {"bmpsuite/g/rgb16.bmp", TExpect::Suite, "rgb16.png"},
    {"bmpsuite/g/rgb16bfdef.bmp", TExpect::Suite, "rgb16.png"},
    {"bmpsuite/g/rgb24.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/g/rgb24pal.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/g/rgb32.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/g/rgb32bf.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/g/rgb32bfdef.bmp", TExpect::Suite, "rgb24.png"},
    // Questionable files. Alpha is not shown (transparent pixels keep their
    // colour, where the suite has none); pixels that run-length data skips
    // take palette entry 0, the suite's "-0" rendering; colour profiles are
    // not applied, as Pillow and ImageMagick do not.
    {"bmpsuite/q/pal1p1.bmp", TExpect::Suite, "pal1p1.png"},
    {"bmpsuite/q/pal4rlecut.bmp", TExpect::Suite, "pal4rlecut-0.png"},
    {"bmpsuite/q/pal4rletrns.bmp", TExpect::Suite, "pal4rletrns-0.png"},
    {"bmpsuite/q/pal8offs.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/q/pal8os2-hs.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/q/pal8os2-sz.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/q/pal8os2sp.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/q/pal8os2v2-40sz.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/q/pal8os2v2-sz.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/q/pal8os2v2.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/q/pal8oversizepal.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/q/pal8rlecut.bmp", TExpect::Suite, "pal8rlecut-0.png"},
    {"bmpsuite/q/pal8rletrns.bmp", TExpect::Suite, "pal8rletrns-0.png"},
    {"bmpsuite/q/rgb16-231.bmp", TExpect::Suite, "rgb16-231.png"},
    {"bmpsuite/q/rgb16-3103.bmp", TExpect::Suite, "rgb16-3103.png"},
    {"bmpsuite/q/rgb16faketrns.bmp", TExpect::Suite, "rgb16.png"},
    {"bmpsuite/q/rgb24largepal.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/q/rgb24lprof.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/q/rgb24prof.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/q/rgb24prof2.bmp", TExpect::Pillow},
    {"bmpsuite/q/rgb32-111110.bmp", TExpect::Suite, "rgb24.png", kWideChannels},
    {"bmpsuite/q/rgb32-7187.bmp", TExpect::Suite, "rgb32-7187.png", kWideChannels},
    {"bmpsuite/q/rgb32-xbgr.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/q/rgb32fakealpha.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/q/rgb32h52.bmp", TExpect::Suite, "rgb24.png"},
    {"bmpsuite/q/rgba16-1924.bmp", TExpect::Suite, "rgba16-1924.png"},
    {"bmpsuite/q/rgba16-4444.bmp", TExpect::Suite, "rgba16-4444.png"},
    {"bmpsuite/q/rgba16-5551.bmp", TExpect::Suite, "rgba16-5551.png"},
    {"bmpsuite/q/rgba32-1.bmp", TExpect::Suite, "rgba32.png"},
    {"bmpsuite/q/rgba32-1010102.bmp", TExpect::Suite, "rgba32-1010102.png"},
    {"bmpsuite/q/rgba32-2.bmp", TExpect::Suite, "rgba32.png"},
    {"bmpsuite/q/rgba32-61754.bmp", TExpect::Suite, "rgba32-61754.png", kWideChannels},
    {"bmpsuite/q/rgba32-81284.bmp", TExpect::Suite, "rgba32-81284.png", kWideChannels},
    {"bmpsuite/q/rgba32abf.bmp", TExpect::Suite, "rgba32.png"},
    {"bmpsuite/q/rgba32h56.bmp", TExpect::Suite, "rgba32.png"},
    {"bmpsuite/q/pal1huffmsb.bmp", TExpect::Refused, "Invalid Windows bitmap: compression method 3 with 1 bits per pixel is not supported"},
    {"bmpsuite/q/pal2.bmp", TExpect::Refused, "Invalid Windows bitmap: 2 bits per pixel are not supported"},
    {"bmpsuite/q/pal2color.bmp", TExpect::Refused, "Invalid Windows bitmap: 2 bits per pixel are not supported"},
    {"bmpsuite/q/pal8os2v2-16.bmp", TExpect::Refused, "Invalid Windows bitmap: unknown header size 16"},
    {"bmpsuite/q/rgb24jpeg.bmp", TExpect::Refused, "Invalid Windows bitmap: the file contains an embedded JPEG picture, which is not supported"},
    {"bmpsuite/q/rgb24png.bmp", TExpect::Refused, "Invalid Windows bitmap: the file contains an embedded PNG picture, which is not supported"},
    {"bmpsuite/q/rgb24rle24.bmp", TExpect::Refused, "Invalid Windows bitmap: compression method 4 with 24 bits per pixel is not supported"},
    {"bmpsuite/q/rgba64.bmp", TExpect::Refused, "Invalid Windows bitmap: 64 bits per pixel are not supported"},
    {"bmpsuite/x/ba-bm.bmp", TExpect::Refused, "Not a Windows bitmap file"},
    // Bad files. Those damaged in a field the reader does not use show the
    // picture they were made from.
    {"bmpsuite/b/badbitssize.bmp", TExpect::Suite, "pal1.png"},
    {"bmpsuite/b/baddens1.bmp", TExpect::Suite, "pal1.png"},
    {"bmpsuite/b/baddens2.bmp", TExpect::Suite, "pal1.png"},
    {"bmpsuite/b/badfilesize.bmp", TExpect::Suite, "pal1.png"},
    {"bmpsuite/b/badheadersize.bmp", TExpect::Suite, "pal1.png"},
    {"bmpsuite/b/badpalettesize.bmp", TExpect::Suite, "pal8.png"},
    {"bmpsuite/b/badplanes.bmp", TExpect::Suite, "pal1.png"},
    {"bmpsuite/b/rgb16-880.bmp", TExpect::Suite, "rgb16-880.png"},
    {"bmpsuite/b/pal8badindex.bmp", TExpect::BlackBeyondPalette},
    {"bmpsuite/b/badbitcount.bmp", TExpect::Refused, "Invalid Windows bitmap: 30000 bits per pixel are not supported"},
    {"bmpsuite/b/badrle.bmp", TExpect::Refused, "Invalid Windows bitmap: a run goes past the end of a row"},
    {"bmpsuite/b/badrle4.bmp", TExpect::Refused, "Invalid Windows bitmap: a run goes past the end of a row"},
    {"bmpsuite/b/badrle4bis.bmp", TExpect::Refused, "Invalid Windows bitmap: a move goes outside the picture"},
    {"bmpsuite/b/badrle4ter.bmp", TExpect::Refused, "Invalid Windows bitmap: a move goes outside the picture"},
    {"bmpsuite/b/badrlebis.bmp", TExpect::Refused, "Invalid Windows bitmap: a move goes outside the picture"},
    {"bmpsuite/b/badrleter.bmp", TExpect::Refused, "Invalid Windows bitmap: a move goes outside the picture"},
    {"bmpsuite/b/badwidth.bmp", TExpect::Refused, "Invalid Windows bitmap: the picture has no pixels"},
    {"bmpsuite/b/reallybig.bmp", TExpect::Refused, "Picture too large (3000000 x 2000000 pixels)"},
    {"bmpsuite/b/rletopdown.bmp", TExpect::Refused, "Invalid Windows bitmap: a compressed picture cannot be stored top-down"},
    {"bmpsuite/b/shortfile.bmp", TExpect::Refused, "Invalid Windows bitmap: the pixel data is truncated"},

    // --- BMP: Pillow's test pictures ---------------------------------------
    {"pillow-bmp/eps__1.bmp", TExpect::Pillow},
    {"pillow-bmp/hopper.bmp", TExpect::Pillow},
    {"pillow-bmp/hopper_emboss.bmp", TExpect::Pillow},
    {"pillow-bmp/hopper_emboss_more.bmp", TExpect::Pillow},
    {"pillow-bmp/hopper_rle8.bmp", TExpect::Pillow},
    {"pillow-bmp/hopper_rle8_grayscale.bmp", TExpect::Pillow},
    {"pillow-bmp/rgb32bf-abgr.bmp", TExpect::Pillow},
    {"pillow-bmp/rgb32bf-rgba.bmp", TExpect::Pillow},
    {"pillow-bmp/hopper_rle8_row_overflow.bmp", TExpect::Refused, "Invalid Windows bitmap: a run goes past the end of a row"},
    {"pillow-bmp/l2rgb_read.bmp", TExpect::Refused, "Invalid Windows bitmap: the file is truncated"},
    // Its pixel offset points into the palette.
    {"pillow-bmp/mmap_error.bmp", TExpect::Refused, "Invalid Windows bitmap: the pixel data starts where the palette should be"},
};

// Names the file in test output instead of the record's bytes.
void PrintTo(const TCorpusFile& file, std::ostream* os)
{
    *os << file.Path;
}

// The folder is found from the KAVELO_SOURCE_DIR environment variable. When that is unset, the
// path is taken relative to the current working directory, so the tests must then run from the
// source root.
fs::path CorpusFolder()
{
    const char* source = std::getenv("KAVELO_SOURCE_DIR");
    return fs::path(source ? source : ".") / "tests" / "imaging" / "corpus";
}

// --- Decoding in a child process -----------------------------------------------

constexpr std::uint64_t kMemoryLimit = std::uint64_t(512) << 20;
// The child arms alarm with this many seconds. SIGALRM's default action ends the process, and
// DecodeInChild reports that signal as "hung".
constexpr unsigned kHangSeconds = 120;

// This is what the parent learns from the child's report and exit status. Kind is the report's
// first word ("decoded", "refused" or "failed") or a description of an abnormal end. Message is
// filled only when the child did not decode. RGB holds Width × Height × 3 bytes in red, green,
// blue order.
struct TOutcome {
    std::string Kind; // "decoded", "refused" or what went wrong
    std::string Message;
    int Width = 0;
    int Height = 0;
    std::string RGB;
    // The child's maximum resident size minus the parent's resident size measured just before
    // fork. It is floored at 0.
    std::uint64_t PeakBytes = 0; // resident memory beyond the process's own before decoding
};

// The process's address space and resident memory, in bytes.
struct TMemory {
    // Both fields are in bytes; MemoryNow multiplies the page counts from statm by the page size.
    std::uint64_t AddressSpace = 0;
    std::uint64_t Resident = 0;
};

// Reads the first two fields of Linux's /proc/self/statm, the total program size and the resident
// set, both counted in pages. If the file cannot be read, the extraction fails and both values
// stay 0.
TMemory MemoryNow()
{
    std::ifstream statm("/proc/self/statm");
    TMemory m;
    statm >> m.AddressSpace >> m.Resident;
    const auto page = std::uint64_t(sysconf(_SC_PAGESIZE));
    return {m.AddressSpace * page, m.Resident * page};
}

// The child may use 512 MB of address space more than the test had, and
// dies on its own if it never finishes.
[[noreturn]] void DecodeAndReport(const std::string& path, int out)
{
    // The limit is relative to the address space the forked child already carries from the test
    // process. An absolute 512 MB could lie below what is mapped before decoding starts. For
    // example, with 300 MB mapped, the limit becomes 812 MB.
    const std::uint64_t limit = MemoryNow().AddressSpace + kMemoryLimit;
    const rlimit memory{limit, limit};
    // With RLIMIT_AS set, allocations past the limit fail, so operator new throws std::bad_alloc.
    // The second catch turns that into "failed with …", which the test rejects.
    setrlimit(RLIMIT_AS, &memory);
    alarm(kHangSeconds);
    // The report is one of three forms: "decoded W H\n" followed by W × H × 3 pixel bytes,
    // "refused <message>", or "failed with <message>".
    std::string report;
    try {
        const TBitmap picture = LoadPictureFile(path);
        report = "decoded " + std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + "\n";
        for (int y = 0; y < picture.Height(); ++y) {
            // The loop steps 3 bytes a pixel and reverses each triple. The bitmap's blue, green,
            // red order becomes red, green, blue, the order of the reference's RGBA data.
            const std::uint8_t* row = picture.ScanLine(y);
            for (int x = 0; x < picture.Width(); ++x, row += 3)
                report += {char(row[2]), char(row[1]), char(row[0])};
        }
    } catch (const Exception& e) {
        // The reader's Exception is caught before std::exception, so it counts as a refusal even
        // if it also derives from std::exception.
        report = std::string("refused ") + e.what();
    } catch (const std::exception& e) {
        report = std::string("failed with ") + e.what();
    }
    // write may take only part of the buffer, since a pipe holds a limited amount and the parent
    // drains it as it goes. The loop continues from where the last write stopped. A failed write
    // ends the child with status 3, which the parent reports as "exited with 3".
    for (std::size_t done = 0; done < report.size();) {
        const ssize_t n = write(out, report.data() + done, report.size() - done);
        if (n <= 0)
            _exit(3);
        done += std::size_t(n);
    }
    // _exit skips atexit handlers, static destructors and stdio flushing inherited from the test
    // process. Running them in the child as well could flush buffered output twice or run the test
    // framework's teardown here.
    _exit(0);
}

// Decodes in a forked child, so a crash, hang or exhausted memory ends only the child and shows up
// in the outcome. The parent reads the pipe to its end before reaping the child. If it waited
// first, a report larger than the pipe's buffer would block the child forever.
TOutcome DecodeInChild(const std::string& path)
{
    TOutcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.Kind = "no pipe";
        return outcome;
    }
    // Measured before fork, so PeakBytes leaves out the memory the test process already had.
    const std::uint64_t residentBefore = MemoryNow().Resident;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        DecodeAndReport(path, fds[1]);
    }
    // The parent must close its copy of the write end. Otherwise read never sees end of file,
    // because a writer would still be open after the child exits.
    close(fds[1]);
    std::string report;
    char buffer[65536];
    // read returns 0 at end of file, once every write end is closed, which happens when the child
    // exits. It returns -1 on error. Either ends the loop.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // If fork failed, the write end was closed above, so the read loop ended at once with nothing
    // read. wait4 also fills in the child's resource usage.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        outcome.Kind = "no child process";
        return outcome;
    }
    // ru_maxrss is in kilobytes on Linux.
    const std::uint64_t peak = std::uint64_t(usage.ru_maxrss) * 1024;
    // The floor at 0 keeps the unsigned subtraction from wrapping when the child's peak is below
    // the parent's earlier resident size.
    outcome.PeakBytes = peak > residentBefore ? peak - residentBefore : 0;
    if (WIFSIGNALED(status)) {
        // SIGALRM comes from the child's own alarm, so it means the decode ran past kHangSeconds.
        // Any other signal, such as SIGSEGV, counts as a crash.
        outcome.Kind = WTERMSIG(status) == SIGALRM ? "hung" : "crashed with signal " + std::to_string(WTERMSIG(status));
        return outcome;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.Kind = "exited with " + std::to_string(WEXITSTATUS(status));
        return outcome;
    }
    // The first space always lies in the text header, since the header comes before any pixel
    // bytes. For example, "failed with bad_alloc" gives Kind "failed" and Message "with
    // bad_alloc".
    const std::size_t space = report.find(' ');
    outcome.Kind = report.substr(0, space);
    if (outcome.Kind == "decoded") {
        // The header line "decoded 127 64" is read as a word, which skips "decoded", and then the
        // two sizes.
        std::istringstream header(report.substr(0, report.find('\n')));
        std::string word;
        header >> word >> outcome.Width >> outcome.Height;
        // The pixel bytes are everything after the first newline, which ends the header. Later
        // bytes may also be 10 or 32; that does no harm because only the first of each is
        // searched.
        outcome.RGB = report.substr(report.find('\n') + 1);
    } else {
        // A report with no space leaves the message empty.
        outcome.Message = space == std::string::npos ? "" : report.substr(space + 1);
    }
    return outcome;
}

// --- Reference pictures ------------------------------------------------------

struct TReference {
    int Width = 0;
    int Height = 0;
    // This holds 4 bytes a pixel, read straight from the PAM body without checking its declared
    // depth.
    std::string RGBA; // alpha 0: no expected colour
    // A nonempty Error means the script failed or gave data of the wrong size.
    std::string Error;
};

// Gives the first argument of reference.py for each kind. Refused falls to the default, but the
// test never asks for a reference for refused files.
const char* KindName(TExpect e)
{
    switch (e) {
    case TExpect::Pillow: return "pillow";
    case TExpect::Suite: return "suite";
    case TExpect::HighByte: return "high-byte";
    case TExpect::Signed: return "signed";
    case TExpect::GreyRamp4: return "grey-ramp-4";
    case TExpect::Lab: return "lab";
    case TExpect::CMYK: return "cmyk";
    case TExpect::BlackBeyondPalette: return "black-beyond-palette";
    default: return "";
    }
}

// Single-quotes a string for the shell. Each embedded quote becomes '\'' (close the quote, add an
// escaped quote, reopen), so "a'b" becomes 'a'\''b'.
std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs reference.py with Debian's Python, which has Pillow (python3-pil).
// The picture goes to a file of its own, so that nothing a library prints
// can mix with it.
TReference ReferenceFor(const TCorpusFile& file)
{
    // TempDir supplies separate output files for each call.
    TReference ref;
    const TempDir dir;
    const fs::path folder = CorpusFolder();
    std::string command = "/usr/bin/python3 " + Quoted((folder / "reference.py").string()) + " " + KindName(file.Expect) + " "
                          + Quoted((folder / file.Path).string());
    // A Suite rendering lies below bmpsuite/html, and any other Arg lies below the corpus root.
    // Rows without an Arg pass only the kind and the file.
    if (file.Expect == TExpect::Suite)
        command += " " + Quoted((folder / "bmpsuite" / "html" / file.Arg).string());
    else if (*file.Arg)
        command += " " + Quoted((folder / file.Arg).string());
    // Standard output goes to the PAM file and standard error goes to a text file. This keeps
    // library warnings out of the picture data and keeps them available for the failure message.
    command += " > " + Quoted(dir.File("reference.pam")) + " 2> " + Quoted(dir.File("errors.txt"));
    // std::system returns the shell's status, so a missing interpreter, a missing module or a
    // failing script all give a nonzero value here.
    const int status = std::system(command.c_str());
    const std::string out = ReadWholeFile(dir.File("reference.pam"));
    const std::size_t end = out.find("ENDHDR\n");
    // A PAM file begins with "P7\n" and ends its header with "ENDHDR\n". rfind with position 0
    // succeeds only when the output starts with "P7\n".
    if (status != 0 || out.rfind("P7\n", 0) != 0 || end == std::string::npos) {
        // Only the first 2000 characters of the script's error output are kept, so a long
        // traceback cannot flood the test log.
        ref.Error = command + " failed (python3-pil and imagemagick are test packages):\n"
                    + ReadWholeFile(dir.File("errors.txt")).substr(0, 2000);
        return ref;
    }
    std::istringstream header(out.substr(0, end));
    // Reads the header's whitespace-separated tokens. Only WIDTH and HEIGHT are taken, and other
    // keys such as DEPTH and TUPLTYPE are skipped along with their values.
    for (std::string key; header >> key;) {
        if (key == "WIDTH")
            header >> ref.Width;
        else if (key == "HEIGHT")
            header >> ref.Height;
    }
    // 7 is the length of "ENDHDR\n", so the body starts just after it.
    ref.RGBA = out.substr(end + 7);
    // The body must hold exactly 4 bytes a pixel. For example, 127 × 64 needs 32512 bytes, and any
    // other count is reported as an error.
    if (ref.RGBA.size() != std::size_t(ref.Width) * std::size_t(ref.Height) * 4)
        ref.Error = command + " gave " + std::to_string(ref.RGBA.size()) + " bytes for " + std::to_string(ref.Width) + " x "
                    + std::to_string(ref.Height);
    return ref;
}

class CorpusFile : public ::testing::TestWithParam<TCorpusFile> {};

TEST_P(CorpusFile, DecodesAsExpectedOrIsRefused)
{
    const TCorpusFile& file = GetParam();
    // A hang, a crash, a failed exception or a nonzero exit stops the test here, whatever the
    // table expects.
    const TOutcome outcome = DecodeInChild((CorpusFolder() / file.Path).string());
    ASSERT_TRUE(outcome.Kind == "decoded" || outcome.Kind == "refused") << outcome.Kind << " " << outcome.Message;
    // This checks the rule of at most 512 MB against the child's measured peak as well as against
    // the address-space limit.
    EXPECT_LT(outcome.PeakBytes, kMemoryLimit);

    // A refused file passes only with the refusal and the exact message from Arg. No reference is
    // computed for it.
    if (file.Expect == TExpect::Refused) {
        EXPECT_EQ(outcome.Kind, "refused");
        EXPECT_EQ(outcome.Message, file.Arg);
        return;
    }
    // A refusal where the table expects a picture stops the test here and shows the message.
    ASSERT_EQ(outcome.Kind, "decoded") << outcome.Message;
    // The reference is computed only after decoding succeeds, so reference.py runs only for
    // decoded files.
    const TReference ref = ReferenceFor(file);
    ASSERT_TRUE(ref.Error.empty()) << ref.Error;
    ASSERT_EQ(outcome.Width, ref.Width);
    ASSERT_EQ(outcome.Height, ref.Height);
    // The size is checked first, so the loop below never indexes past the decoded data.
    ASSERT_EQ(outcome.RGB.size(), std::size_t(ref.Width) * std::size_t(ref.Height) * 3);

    int wrong = 0, compared = 0;
    std::string first;
    // Pixels whose reference alpha is 0 have no expected colour and are skipped. compared counts
    // the pixels actually checked.
    for (std::size_t i = 0; i < std::size_t(ref.Width) * std::size_t(ref.Height); ++i) {
        if (static_cast<unsigned char>(ref.RGBA[i * 4 + 3]) == 0)
            continue;
        ++compared;
        for (int c = 0; c < 3; ++c) {
            const int ours = static_cast<unsigned char>(outcome.RGB[i * 3 + std::size_t(c)]);
            const int theirs = static_cast<unsigned char>(ref.RGBA[i * 4 + std::size_t(c)]);
            // The loop stops at a pixel's first channel that is out of tolerance, so wrong counts
            // pixels, not channels. Only the first such pixel is described.
            if (std::abs(ours - theirs) > file.Tolerance) {
                if (wrong++ == 0)
                    first = "pixel " + std::to_string(i % std::size_t(ref.Width)) + "," + std::to_string(i / std::size_t(ref.Width))
                            + " channel " + std::to_string(c) + ": " + std::to_string(ours) + ", expected " + std::to_string(theirs);
                break;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first at " << first;
    // Most of every picture has a colour to check.
    EXPECT_GT(compared * 10, ref.Width * ref.Height * 9);
}

// Test names may hold only letters, digits and underscores. Each other character becomes '_', so
// "tiff/hopper.tif" becomes "tiff_hopper_tif".
std::string CaseName(const ::testing::TestParamInfo<TCorpusFile>& info)
{
    std::string name;
    for (const char* p = info.param.Path; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Creates one test for each row of kCorpus, named by CaseName.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(kCorpus), CaseName);

// Checks in both directions: every row's file exists, and every file in the scanned folders has
// exactly one row.
TEST(Corpus, TheTableNamesEveryFileOnce)
{
    const fs::path folder = CorpusFolder();
    // A multiset, so a path listed twice gives a count of 2 and fails the check below.
    std::multiset<std::string> listed;
    for (const TCorpusFile& file : kCorpus) {
        listed.insert(file.Path);
        EXPECT_TRUE(fs::is_regular_file(folder / file.Path)) << file.Path;
        // A Suite row also needs its rendering to exist below bmpsuite/html.
        if (file.Expect == TExpect::Suite) {
            EXPECT_TRUE(fs::is_regular_file(folder / "bmpsuite" / "html" / file.Arg)) << file.Arg;
        }
    }
    std::set<std::string> present;
    // Only these six folders are scanned, and only one level deep. Files such as reference.py,
    // SOURCES.txt and the bmpsuite/html renderings lie outside them and need no row.
    for (const char* sub : {"tiff", "pillow-bmp", "bmpsuite/g", "bmpsuite/q", "bmpsuite/b", "bmpsuite/x"})
        for (const auto& entry : fs::directory_iterator(folder / sub))
            present.insert(fs::relative(entry.path(), folder).string());
    // A file present but missing from the table, or listed twice, fails here.
    for (const std::string& path : present)
        EXPECT_EQ(listed.count(path), 1u) << path;
    // A row whose file is absent fails here, alongside the is_regular_file check above.
    for (const std::string& path : listed)
        EXPECT_TRUE(present.count(path)) << path;
}

} // namespace
