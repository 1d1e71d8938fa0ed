// Times the picture formats on a 6000 x 4000 RGB picture and prints medians
// and ratios:
//   - TIFF decoding (uncompressed, one strip and 16-row strips) from memory
//     against libtiff reading the same file strip by strip
//     (TIFFReadEncodedStrip) and against a plain memcpy of the pixel bytes;
//   - JPEG encoding at quality 95 against libjpeg-turbo's cjpeg, and JPEG
//     decoding against djpeg (the tools run as processes on files in the
//     page cache, so their figures include start-up and file handling).
//
//   bench_formats [RUNS]     (default 7)

#include "imaging/Bitmap.h"
#include "imaging/PictureFiles.h"
#include "imaging/gfx_tiff.h"
#include "imaging/jpeg.h"

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Times picture decoding and encoding on a generated 6000 x 4000 picture and prints medians beside
// reference figures. The picture is kept in BGR order in a TBitmap and converted to RGB whenever
// it is written for libtiff or as a PPM. Every timing goes through MedianMs, whose jobs return a
// shared_ptr holding their result, so the result is freed only after the clock has stopped. The
// cjpeg and djpeg tools are run through RunTool with posix_spawnp, which needs environ. Files are
// kept in a temporary folder that is removed at the end.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Set from the first argument in main, with a minimum of 1.
int gRuns = 7;
constexpr int W = 6000;
constexpr int H = 4000;

using Job = std::function<std::shared_ptr<void>()>;

// One untimed warm-up call, then gRuns timed calls; the middle of the sorted times is returned, so
// 7 runs return the 4th.
double MedianMs(const Job& job)
{
    job(); // warm-up
    std::vector<double> times;
    for (int i = 0; i < gRuns; ++i) {
        const auto t0 = Clock::now();
        // The result is held until after t1, so the time taken to free it is not measured.
        std::shared_ptr<void> result = job();
        const auto t1 = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Moves a value into a type-erased shared_ptr, so jobs returning different types all fit Job.
template <typename T>
std::shared_ptr<void> Keep(T&& value)
{
    return std::make_shared<std::decay_t<T>>(std::forward<T>(value));
}

// Smooth gradients with fine detail, as a photograph has.
TBitmap MakePicture()
{
    TBitmap b(W, H);
    unsigned seed = 12345;
    for (int y = 0; y < H; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            // noise lies in the range -8 to 7; it is added to every channel, and the sums are
            // clamped to 0 to 255.
            const int noise = static_cast<int>((seed >> 16) & 15) - 8;
            // Byte 0 (blue, as WriteTiff reads it) rises with x, byte 1 rises with y, and byte 2
            // follows an 8 x 8 pixel pattern of x/8 xor y/8.
            row[x * 3] = static_cast<std::uint8_t>(std::clamp(x * 255 / W + noise, 0, 255));
            row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(y * 255 / H + noise, 0, 255));
            row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(((x / 8 ^ y / 8) & 255) + noise, 0, 255));
        }
    }
    return b;
}

// Writes the picture as an uncompressed RGB TIFF with libtiff.
void WriteTiff(const std::string& path, const TBitmap& picture, int rowsPerStrip)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // rowsPerStrip equal to H gives one strip; 16 gives 250 strips for 4000 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    std::vector<std::uint8_t> rgb(std::size_t(W) * 3);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* bgr = picture.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            // Swaps bytes 0 and 2 of each pixel, because the bitmap is BGR and the TIFF is RGB.
            rgb[x * 3] = bgr[x * 3 + 2];
            rgb[x * 3 + 1] = bgr[x * 3 + 1];
            rgb[x * 3 + 2] = bgr[x * 3];
        }
        TIFFWriteScanline(tif, rgb.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
}

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// libtiff: open the file and read every strip into one buffer.
std::shared_ptr<void> LibtiffRead(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // Strips times stripSize covers the whole picture here: 250 x (16 x 18,000) or 1 x (4000 x
    // 18,000), 72,000,000 bytes in both cases.
    const tmsize_t stripSize = TIFFStripSize(tif);
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    std::shared_ptr<std::uint8_t[]> pixels(new std::uint8_t[std::size_t(stripSize) * strips]);
    for (std::uint32_t s = 0; s < strips; ++s)
        TIFFReadEncodedStrip(tif, s, pixels.get() + std::size_t(s) * std::size_t(stripSize), -1);
    TIFFClose(tif);
    return pixels;
}

std::shared_ptr<void> MemcpyFresh(const std::uint8_t* src, std::size_t n)
{
    // A fresh buffer on every call, so the cost of first touching new memory is included in the
    // time, unlike the touched-buffer copy.
    std::shared_ptr<std::uint8_t[]> dst(new std::uint8_t[n]);
    std::memcpy(dst.get(), src, n);
    return dst;
}

// Runs a tool with its output going to a file, as a process of its own.
void RunTool(const std::vector<std::string>& args, const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's standard output goes to output, which is created or truncated.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp searches PATH for argv[0]; if the tool fails to start or exits with a non-zero
    // status, the whole bench ends.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
}

// Prints the time and the ratio ms / reference; for example, 60 ms against a 20 ms reference
// prints 3.00 x.
void Row(const char* name, double ms, double reference, const char* against)
{
    std::printf("  %-44s %9.1f ms   %5.2f x %s\n", name, ms, ms / reference, against);
}

} // namespace

int main(int argc, char** argv)
{
    // A non-numeric run count, or one that is zero or below, becomes 1.
    if (argc > 1)
        gRuns = std::max(1, std::atoi(argv[1]));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavelo-bench-formats";
    std::filesystem::create_directories(dir);
    const TBitmap picture = MakePicture();
    const std::size_t pixelBytes = std::size_t(W) * H * 3;
    std::printf("picture %d x %d, %.1f MB of pixels, median of %d runs\n\n", W, H, pixelBytes / 1048576.0, gRuns);

    // --- TIFF
    std::vector<std::uint8_t> packed(pixelBytes);
    // Copies the bitmap's scanlines into one packed buffer of W x 3 bytes per row, the source for
    // both memcpy references.
    for (int y = 0; y < H; ++y)
        std::memcpy(packed.data() + std::size_t(y) * W * 3, picture.ScanLine(y), std::size_t(W) * 3);
    std::shared_ptr<std::uint8_t[]> warm(new std::uint8_t[pixelBytes]);
    // The destination is written once beforehand, so the warm copy measures copying alone.
    std::memset(warm.get(), 1, pixelBytes);
    const double memcpyWarm = MedianMs([&] {
        std::memcpy(warm.get(), packed.data(), pixelBytes);
        return std::shared_ptr<void>();
    });
    const double memcpyFresh = MedianMs([&] { return MemcpyFresh(packed.data(), pixelBytes); });
    std::printf("TIFF, uncompressed RGB\n");
    std::printf("  %-44s %9.1f ms\n", "memcpy into a new buffer (reference)", memcpyFresh);
    std::printf("  %-44s %9.1f ms\n", "memcpy into a touched buffer", memcpyWarm);
    // The first file holds all H rows in one strip; the second uses 16-row strips.
    for (int rows : {H, 16}) {
        const std::string path = (dir / ("rgb-" + std::to_string(rows) + ".tif")).string();
        WriteTiff(path, picture, rows);
        // The file is read into memory once, so TTIFFFile is timed on decoding alone.
        const std::vector<std::uint8_t> file = ReadAll(path);
        const double ours = MedianMs([&] {
            TTIFFFile reader;
            reader.Read(file.data(), file.size());
            // The decoded bitmap is moved into the result, so freeing it happens outside the timed
            // span.
            return Keep(std::move(reader.Bitmap()));
        });
        const double fromFile = MedianMs([&] { return Keep(LoadPictureFile(path)); });
        const double libtiff = MedianMs([&] { return LibtiffRead(path); });
        const std::string label = rows == H ? "one strip" : "16-row strips";
        std::printf(" %s:\n", label.c_str());
        Row("TTIFFFile from memory (to BGR)", ours, memcpyFresh, "memcpy");
        Row("LoadPictureFile (file read + decode)", fromFile, memcpyFresh, "memcpy");
        Row("libtiff TIFFReadEncodedStrip (file, RGB)", libtiff, memcpyFresh, "memcpy");
        std::printf("  %-44s %9s      %5.2f x libtiff\n", "ours from memory", "", ours / libtiff);
        std::printf("  %-44s %9s      %5.2f x libtiff\n", "LoadPictureFile", "", fromFile / libtiff);
    }

    // --- JPEG
    std::printf("\nJPEG, quality 95, 4:2:0 (library defaults)\n");
    const std::string ppm = (dir / "in.ppm").string();
    {
        std::ofstream out(ppm, std::ios::binary);
        // Binary PPM header: the P6 magic, the width and height, and the maximum sample value 255,
        // followed by RGB rows.
        out << "P6\n" << W << " " << H << "\n255\n";
        std::vector<char> rgb(std::size_t(W) * 3);
        for (int y = 0; y < H; ++y) {
            const std::uint8_t* bgr = picture.ScanLine(y);
            for (int x = 0; x < W; ++x) {
                rgb[x * 3] = static_cast<char>(bgr[x * 3 + 2]);
                rgb[x * 3 + 1] = static_cast<char>(bgr[x * 3 + 1]);
                rgb[x * 3 + 2] = static_cast<char>(bgr[x * 3]);
            }
            out.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
        }
    }
    const std::string jpg = (dir / "out.jpg").string();
    std::vector<std::uint8_t> encoded;
    const double encode = MedianMs([&] {
        // encoded keeps the last run's output, which is written to out.jpg for djpeg and decoded
        // from memory below.
        encoded = EncodeJPEG(picture, 95);
        return std::shared_ptr<void>();
    });
    {
        std::ofstream(jpg, std::ios::binary).write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    }
    const double cjpeg = MedianMs([&] {
        // cjpeg reads the PPM and writes its JPEG to cjpeg.jpg through standard output; that
        // file's size is printed beside ours.
        RunTool({"cjpeg", "-quality", "95", ppm}, (dir / "cjpeg.jpg").string());
        return std::shared_ptr<void>();
    });
    const double decode = MedianMs([&] { return Keep(DecodeJPEG(encoded.data(), encoded.size())); });
    const double djpeg = MedianMs([&] {
        // djpeg's decoded PPM goes to /dev/null, so only decoding and process costs remain in the
        // time.
        RunTool({"djpeg", "-ppm", jpg}, "/dev/null");
        return std::shared_ptr<void>();
    });
    const auto cjpegSize = std::filesystem::file_size(dir / "cjpeg.jpg");
    std::printf("  %-44s %9.1f ms   %5.2f x cjpeg   (%zu bytes; cjpeg %ju bytes)\n", "EncodeJPEG from memory", encode, encode / cjpeg,
                encoded.size(), static_cast<std::uintmax_t>(cjpegSize));
    std::printf("  %-44s %9.1f ms\n", "cjpeg -quality 95 (PPM file -> file)", cjpeg);
    std::printf("  %-44s %9.1f ms   %5.2f x djpeg\n", "DecodeJPEG from memory", decode, decode / djpeg);
    std::printf("  %-44s %9.1f ms\n", "djpeg -ppm (file -> /dev/null)", djpeg);

    std::filesystem::remove_all(dir);
    return 0;
}
