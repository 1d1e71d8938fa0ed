// Writes the seed corpus of every fuzz target: small valid files of each
// layout the readers take, so the fuzzer starts from inside each format.
// Usage: make_seeds OUTPUT_FOLDER (creates tiff/, jpeg/, bmp/, config/ in it).
#include "TiffFixture.h"

#include "imaging/bmp.h"
#include "imaging/jpeg.h"

#include <jpeglib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Picture;

namespace {

// The output folder taken from the command line; each Save writes beneath it, so main sets it
// before any seed function runs.
fs::path root;

// Makes the folder on every call, so the seed functions never create folders themselves; a file
// already there under the same name is truncated and rewritten.
void Save(const std::string& folder, const std::string& name, const std::string& bytes)
{
    fs::create_directories(root / folder);
    std::ofstream(root / folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Byte vectors go through the string overload unchanged, byte for byte.
void Save(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    Save(folder, name, std::string(bytes.begin(), bytes.end()));
}

// Each TIFF seed is 9 by 6 pixels; the pattern is seeded from the layout, e.g. 3 samples of 8 bits
// gives 3 * 100 + 8 = 308, and then the byte at every fourth position is set to 0x33.
Picture Make(std::uint32_t spp, std::uint32_t bits, std::uint32_t photometric)
{
    Picture p;
    p.Width = 9;
    p.Height = 6;
    p.SamplesPerPixel = spp;
    p.BitsPerSample = bits;
    p.Photometric = photometric;
    p.Samples = fixture::PatternBytes(p.RowSize() * p.Height, spp * 100 + bits);
    for (std::size_t i = 0; i < p.Samples.size(); i += 4)
        p.Samples[i] = 0x33;
    return p;
}

void TiffSeeds()
{
    // Numbers the files seed0.tif, seed1.tif and so on in the order save is called.
    int n = 0;
    auto save = [&](const Picture& p) { Save("tiff", "seed" + std::to_string(n++) + ".tif", fixture::Build(p)); };
    // Eight RGB seeds, one for each mix of byte order, compression 1 or 32773 and RowsPerStrip 0
    // or 2; predictor 2 goes only with the 2-row strips.
    for (bool big : {false, true})
        for (std::uint32_t compression : {1u, 32773u})
            for (std::uint32_t rows : {0u, 2u}) {
                Picture p = Make(3, 8, 2);
                p.BigEndian = big;
                p.Compression = compression;
                p.RowsPerStrip = rows;
                p.Predictor = rows ? 2 : 1;
                save(p);
            }
    // For 1, 4 and 8 bits: grey with photometric 0 and 1, then a palette picture.
    for (std::uint32_t bits : {1u, 4u, 8u}) {
        for (std::uint32_t photometric : {0u, 1u}) {
            Picture p = Make(1, bits, photometric);
            save(p);
        }
        Picture palette = Make(1, bits, 3);
        // A TIFF colour map holds three tables of 2^bits entries, so 8 bits gives 3 << 8 = 768
        // values, all 0x8080.
        palette.ColorMap = std::vector<std::uint16_t>(3u << bits, 0x8080);
        save(palette);
    }
    // One seed each for 16-bit grey, 4 samples with photometric 5, 3 samples with photometric 8,
    // 4-sample RGB and 2-sample grey.
    save(Make(1, 16, 1));
    save(Make(4, 8, 5));
    save(Make(3, 8, 8));
    save(Make(4, 8, 2));
    save(Make(2, 8, 1));
    Picture wide = Make(3, 16, 2);
    wide.BigEndian = true;
    save(wide);
    // Tiles, planes and reversed bits.
    for (bool planar : {false, true})
        for (std::uint32_t tile : {0u, 16u}) {
            // Chunky and planar, each in strips of 3 rows or in 16 by 16 tiles; only the planar
            // pair is compressed.
            Picture p = Make(3, 8, 2);
            p.Planar = planar;
            p.TileWidth = p.TileLength = tile;
            p.RowsPerStrip = tile ? 0 : 3;
            p.Compression = planar ? 32773 : 1;
            save(p);
        }
    Picture reversed = Make(1, 1, 0);
    reversed.ReverseBits = true;
    reversed.Compression = 32773;
    save(reversed);
}

// Uses libjpeg directly for the progressive and grey seeds; the picture's rows are blue, green,
// red triples, which JCS_EXT_BGR reads as they are.
std::vector<std::uint8_t> LibjpegEncode(const TBitmap& bmp, bool progressive, bool grey)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(bmp.Width());
    cinfo.image_height = static_cast<JDIMENSION>(bmp.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    // jpeg_set_defaults picks its settings from in_color_space, so it must come after that field
    // is set and before the changes below.
    jpeg_set_defaults(&cinfo);
    if (grey)
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_set_quality(&cinfo, 60, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines takes non-const rows but only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(bmp.ScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // buffer and size hold the whole file only once jpeg_finish_compress has run; the buffer was
    // allocated by jpeg_mem_dest and is released with free after the copy.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A 24-bit test picture: a gradient XORed with the low four bits of noise, e.g. at x = 2, y = 1
// the byte is 16 ^ (noise & 0x0F).
TBitmap SmallPicture(int w, int h)
{
    TBitmap bmp(w, h);
    // The noise is sized and indexed by the padded row length, so each row reads its own slice.
    const Bytes noise = fixture::PatternBytes(bmp.ImageSize(), 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            bmp.ScanLine(y)[x] = static_cast<std::uint8_t>((x * 4 + y * 8) ^ (noise[std::size_t(y) * bmp.BytesPerLine() + std::size_t(x)] & 0x0F));
    return bmp;
}

void JpegSeeds()
{
    // 19 by 13: neither side is a whole number of 8-pixel blocks.
    const TBitmap bmp = SmallPicture(19, 13);
    Save("jpeg", "baseline.jpg", EncodeJPEG(bmp, 75));
    Save("jpeg", "progressive.jpg", LibjpegEncode(bmp, true, false));
    Save("jpeg", "grey.jpg", LibjpegEncode(bmp, false, true));
    Save("jpeg", "grey-progressive.jpg", LibjpegEncode(bmp, true, true));
}

void BmpSeeds()
{
    Save("bmp", "rgb24.bmp", EncodeBMP(SmallPicture(7, 5)));
    Save("bmp", "rgb24-wide.bmp", EncodeBMP(SmallPicture(17, 3)));
    // An 8-bit palette file, bottom-up, with a 4-entry palette.
    std::string b = "BM";
    // Little-endian writers, low byte first.
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i)); };
    auto put16 = [&](std::uint16_t v) { b += static_cast<char>(v); b += static_cast<char>(v >> 8); };
    // 3 one-byte pixels per row, padded to a 4-byte row.
    const std::uint32_t pixels = 4 * 3; // 3 rows of 3 pixels padded to 4
    // File size: 14 header + 40 info + 16 palette (4 entries of 4 bytes) + 12 pixel bytes = 82.
    put32(14 + 40 + 16 + pixels);
    put32(0);
    // Pixel data starts at 14 + 40 + 16 = 70.
    put32(14 + 40 + 16);
    // Info header: size 40, 3 by 3 with a positive height (bottom-up), 1 plane, 8 bits, no
    // compression, 12 image bytes, no resolution, 4 colours used.
    put32(40); put32(3); put32(3); put16(1); put16(8); put32(0); put32(pixels); put32(0); put32(0); put32(4); put32(0);
    // Written little-endian, each entry's bytes fall in blue, green, red, zero order, so 0xFF0000
    // is red.
    for (std::uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu})
        put32(c);
    // Row y holds indices y, 1, 3 - y and a zero pad byte, e.g. row 0 is 0, 1, 3.
    for (int y = 0; y < 3; ++y) {
        b += static_cast<char>(y);
        b += static_cast<char>(1);
        b += static_cast<char>(3 - y);
        b += '\0';
    }
    Save("bmp", "pal8.bmp", b);
}

void ConfigSeeds()
{
    Save("config", "config.xml",
         std::string("<?xml version='1.0' encoding='UTF-8' ?>\r\n<Kavelo>\r\n  <Options SaveFolder='/tmp' CameraType='3' LiveImage='True'>\r\n"
                     "    <Profile Name='Microscope' ISO='100'/>\r\n  </Options>\r\n</Kavelo>"));
    // A Latin-1 file with bytes above 0x7F and an apostrophe inside a double-quoted value.
    Save("config", "latin1.xml",
         std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n<Kavelo><Setup Folder=\"C:\\Fotky\\\xE8\xE1st\" Quote=\"it's\"/></Kavelo>"));
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument; anything else prints the usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    TiffSeeds();
    JpegSeeds();
    BmpSeeds();
    ConfigSeeds();
    return 0;
}
