/*
 * Reads, edits and builds the format blocks of media types. The video helpers branch on
 * formattype, copy the block into a VIDEOINFOHEADER or VIDEOINFOHEADER2 with ReadFormat, and for
 * an edit write the whole struct back with WriteFormat; any other format type, or a block too
 * short for its layout, gives false or 0. Subtype lookups try a fixed table of known subtypes
 * first and then a FourCC taken from the GUID. MakeVideoType and MakePcmType fill a fresh
 * TMediaType whose sample size, bit rate and block layout are derived from the arguments.
 */
#include "capture/graph/MediaType.h"

#include "capture/graph/Uuids.h"

#include <cmath>
#include <cstdlib>

bool VideoBitmapHeader(const TMediaType& mt, BITMAPINFOHEADER& header)
{
    if (mt.formattype == FORMAT_VideoInfo) {
        VIDEOINFOHEADER vih;
        if (!mt.ReadFormat(vih))
            return false;
        // Only the bitmap header is copied out; on any failure header is left as the caller passed
        // it.
        header = vih.bmiHeader;
        return true;
    }
    if (mt.formattype == FORMAT_VideoInfo2) {
        VIDEOINFOHEADER2 vih;
        if (!mt.ReadFormat(vih))
            return false;
        header = vih.bmiHeader;
        return true;
    }
    return false;
}

std::int64_t VideoFrameInterval(const TMediaType& mt)
{
    if (mt.formattype == FORMAT_VideoInfo) {
        VIDEOINFOHEADER vih;
        // 0 stands both for an unknown format type and for a block too short, so a caller cannot
        // tell either from a stored interval of 0.
        return mt.ReadFormat(vih) ? vih.AvgTimePerFrame : 0;
    }
    if (mt.formattype == FORMAT_VideoInfo2) {
        VIDEOINFOHEADER2 vih;
        return mt.ReadFormat(vih) ? vih.AvgTimePerFrame : 0;
    }
    return 0;
}

bool SetVideoFrameInterval(TMediaType& mt, std::int64_t interval)
{
    if (mt.formattype == FORMAT_VideoInfo) {
        VIDEOINFOHEADER vih;
        if (!mt.ReadFormat(vih))
            return false;
        vih.AvgTimePerFrame = interval;
        // WriteFormat overwrites only the first sizeof(VIDEOINFOHEADER) bytes, so any bytes the
        // block holds past the struct stay as they were.
        mt.WriteFormat(vih);
        return true;
    }
    if (mt.formattype == FORMAT_VideoInfo2) {
        VIDEOINFOHEADER2 vih;
        if (!mt.ReadFormat(vih))
            return false;
        vih.AvgTimePerFrame = interval;
        mt.WriteFormat(vih);
        return true;
    }
    return false;
}

namespace {

struct TSubtypeInfo {
    const TGuid* Subtype;
    const char* Name;
    std::uint32_t Compression;
};

// Each GUID appears once. The RGB subtypes map to BI_RGB except RGB565, which maps to
// BI_BITFIELDS, and PCM has no compression code (0).
const TSubtypeInfo kSubtypes[] = {
    {&MEDIASUBTYPE_YUY2, "YUY2", MakeFourCC('Y', 'U', 'Y', '2')},
    {&MEDIASUBTYPE_UYVY, "UYVY", MakeFourCC('U', 'Y', 'V', 'Y')},
    {&MEDIASUBTYPE_MJPG, "MJPG", MakeFourCC('M', 'J', 'P', 'G')},
    {&MEDIASUBTYPE_dvsd, "dvsd", MakeFourCC('d', 'v', 's', 'd')},
    {&MEDIASUBTYPE_RGB24, "RGB24", BI_RGB},
    {&MEDIASUBTYPE_RGB32, "RGB32", BI_RGB},
    {&MEDIASUBTYPE_RGB565, "RGB565", BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB555, "RGB555", BI_RGB},
    {&MEDIASUBTYPE_RGB8, "RGB8", BI_RGB},
    {&MEDIASUBTYPE_RGB4, "RGB4", BI_RGB},
    {&MEDIASUBTYPE_RGB1, "RGB1", BI_RGB},
    {&MEDIASUBTYPE_PCM, "PCM", 0},
};

const TSubtypeInfo* FindSubtype(const TGuid& subtype)
{
    // Linear search; the first entry whose GUID equals subtype is returned.
    for (const TSubtypeInfo& s : kSubtypes)
        if (*s.Subtype == subtype)
            return &s;
    return nullptr;
}

} // namespace

std::uint32_t SubtypeCompression(const TGuid& subtype)
{
    if (const TSubtypeInfo* s = FindSubtype(subtype))
        return s->Compression;
    std::uint32_t fourcc = 0;
    // Outside the table, the code IsFourCCGuid stores in fourcc is used when it accepts the GUID;
    // otherwise 0, the same value as BI_RGB.
    return IsFourCCGuid(subtype, &fourcc) ? fourcc : 0;
}

std::string SubtypeName(const TGuid& subtype)
{
    if (const TSubtypeInfo* s = FindSubtype(subtype))
        return s->Name;
    std::uint32_t fourcc = 0;
    if (IsFourCCGuid(subtype, &fourcc)) {
        std::string name;
        for (int i = 0; i < 4; ++i) {
            // Byte i is taken from the low end upwards, so the lowest byte becomes the first
            // character. Bytes below 0x20, 0x7F and bytes at or above 0x80 (negative as char)
            // become '?'.
            const char c = static_cast<char>(fourcc >> (8 * i));
            name += (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        return name;
    }
    // Neither a table entry nor a FourCC: the GUID's own text.
    return subtype.ToString();
}

std::int64_t FrameIntervalOfRate(double fps)
{
    // 10,000,000 units of 100 ns make a second: 25 gives 400000 and 29.97 gives 333667. Zero,
    // negative or NaN rates give 0.
    return fps > 0 ? std::llround(10000000.0 / fps) : 0;
}

TMediaType MakeVideoType(const TGuid& subtype, int width, int height, int bitCount, std::int64_t avgTimePerFrame, bool videoInfo2)
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    BITMAPINFOHEADER bih;
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biBitCount = static_cast<std::uint16_t>(bitCount);
    bih.biCompression = SubtypeCompression(subtype);
    // The product is taken in 64 bits so it cannot overflow int before the division: 640 x 480 x
    // 16 / 8 = 614400.
    const std::uint64_t image = static_cast<std::uint64_t>(std::abs(width)) * static_cast<std::uint64_t>(std::abs(height))
        * static_cast<std::uint64_t>(bitCount) / 8;
    bih.biSizeImage = static_cast<std::uint32_t>(image);
    mt.lSampleSize = bih.biSizeImage;
    // Only MJPG and dvsd are marked temporally compressed; they alone get variable-size samples.
    mt.bTemporalCompression = subtype == MEDIASUBTYPE_MJPG || subtype == MEDIASUBTYPE_dvsd;
    mt.bFixedSizeSamples = !mt.bTemporalCompression;
    // The rate is recovered from the interval, e.g. 333667 gives about 29.97; a non-positive
    // interval gives 0 and so a bit rate of 0.
    const double fps = avgTimePerFrame > 0 ? 1e7 / static_cast<double>(avgTimePerFrame) : 0;
    // Bits per frame times frames per second, capped at the 32-bit maximum: 614400 x 8 x 30 =
    // 147456000.
    const auto bitRate = static_cast<std::uint32_t>(std::min(4294967295.0, static_cast<double>(image) * 8 * fps));
    if (videoInfo2) {
        VIDEOINFOHEADER2 vih;
        vih.AvgTimePerFrame = avgTimePerFrame;
        vih.dwBitRate = bitRate;
        // The picture aspect ratio is always 4:3, whatever width and height are.
        vih.dwPictAspectRatioX = 4;
        vih.dwPictAspectRatioY = 3;
        vih.bmiHeader = bih;
        // formattype is set together with the block so the read helpers above pick the matching
        // layout.
        mt.formattype = FORMAT_VideoInfo2;
        mt.WriteFormat(vih);
    } else {
        VIDEOINFOHEADER vih;
        vih.AvgTimePerFrame = avgTimePerFrame;
        vih.dwBitRate = bitRate;
        vih.bmiHeader = bih;
        mt.formattype = FORMAT_VideoInfo;
        mt.WriteFormat(vih);
    }
    return mt;
}

TMediaType MakePcmType(int sampleRate, int bitsPerSample, int channels)
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_WaveFormatEx;
    WAVEFORMATEX wfx;
    wfx.nChannels = static_cast<std::uint16_t>(channels);
    wfx.nSamplesPerSec = static_cast<std::uint32_t>(sampleRate);
    wfx.wBitsPerSample = static_cast<std::uint16_t>(bitsPerSample);
    wfx.nBlockAlign = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    // nBlockAlign is the bytes of one sample across all channels: 2 channels x 16 bits / 8 = 4,
    // and 44100 x 4 = 176400 bytes per second.
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    mt.lSampleSize = wfx.nBlockAlign;
    mt.WriteFormat(wfx);
    return mt;
}
