#pragma once

#include "capture/graph/Guid.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Format blocks keep the platform's binary layouts, so code that edits a
// format block by its fields works on them as on the original.
struct TRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

struct VIDEOINFOHEADER {
    TRect rcSource;
    TRect rcTarget;
    std::uint32_t dwBitRate = 0;
    std::uint32_t dwBitErrorRate = 0;
    std::int64_t AvgTimePerFrame = 0; // 100 ns units
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

struct VIDEOINFOHEADER2 {
    TRect rcSource;
    TRect rcTarget;
    std::uint32_t dwBitRate = 0;
    std::uint32_t dwBitErrorRate = 0;
    std::int64_t AvgTimePerFrame = 0;
    std::uint32_t dwInterlaceFlags = 0;
    std::uint32_t dwCopyProtectFlags = 0;
    std::uint32_t dwPictAspectRatioX = 0;
    std::uint32_t dwPictAspectRatioY = 0;
    std::uint32_t dwControlFlags = 0;
    std::uint32_t dwReserved2 = 0;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112);

struct __attribute__((packed)) WAVEFORMATEX {
    std::uint16_t wFormatTag = 1; // PCM
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};
static_assert(sizeof(WAVEFORMATEX) == 18);

// The description of a stream: major type, subtype and a format block.
struct TMediaType {
    TGuid majortype;
    TGuid subtype;
    bool bFixedSizeSamples = true;
    bool bTemporalCompression = false;
    std::uint32_t lSampleSize = 0;
    TGuid formattype;
    std::vector<std::uint8_t> Format;

    bool operator==(const TMediaType&) const = default;

    // Reads or writes a format block of that layout; Read fails (false) when
    // the block is too short.
    template <typename T>
    bool ReadFormat(T& out) const
    {
        if (Format.size() < sizeof(T))
            return false;
        std::memcpy(&out, Format.data(), sizeof(T));
        return true;
    }
    template <typename T>
    void WriteFormat(const T& in)
    {
        if (Format.size() < sizeof(T))
            Format.resize(sizeof(T));
        std::memcpy(Format.data(), &in, sizeof(T));
    }
};

// The bitmap header of a FORMAT_VideoInfo or FORMAT_VideoInfo2 type.
bool VideoBitmapHeader(const TMediaType& mt, BITMAPINFOHEADER& header);
// AvgTimePerFrame of a VideoInfo or VideoInfo2 type; 0 for any other.
std::int64_t VideoFrameInterval(const TMediaType& mt);
// Changes AvgTimePerFrame of a VideoInfo or VideoInfo2 type; false for any other.
bool SetVideoFrameInterval(TMediaType& mt, std::int64_t interval);

// A video type with the given header fields; compression BI_RGB for the RGB
// subtypes, else the FourCC. rcSource and rcTarget stay empty (whole frame).
TMediaType MakeVideoType(const TGuid& subtype, int width, int height, int bitCount, std::int64_t avgTimePerFrame,
                         bool videoInfo2 = false);
TMediaType MakePcmType(int sampleRate, int bitsPerSample, int channels);

// Compression code of an uncompressed or FourCC subtype (0 when unknown).
std::uint32_t SubtypeCompression(const TGuid& subtype);
// "YUY2", "RGB24", "MJPG", "dvsd", "PCM"; the FourCC text for other FourCC subtypes.
std::string SubtypeName(const TGuid& subtype);

// 100 ns frame interval of a rate, rounded to the nearest unit (29.97 gives 333667).
std::int64_t FrameIntervalOfRate(double fps);

struct VIDEO_STREAM_CONFIG_CAPS {
    TGuid guid; // format type
    std::uint32_t VideoStandard = 0;
    int InputWidth = 0, InputHeight = 0;
    int MinOutputWidth = 0, MinOutputHeight = 0;
    int MaxOutputWidth = 0, MaxOutputHeight = 0;
    int OutputGranularityX = 0, OutputGranularityY = 0;
    std::int64_t MinFrameInterval = 0; // 100 ns units
    std::int64_t MaxFrameInterval = 0;
    std::int32_t MinBitsPerSecond = 0;
    std::int32_t MaxBitsPerSecond = 0;
};

struct AUDIO_STREAM_CONFIG_CAPS {
    TGuid guid;
    int MinimumChannels = 0, MaximumChannels = 0, ChannelsGranularity = 0;
    int MinimumBitsPerSample = 0, MaximumBitsPerSample = 0, BitsPerSampleGranularity = 0;
    int MinimumSampleFrequency = 0, MaximumSampleFrequency = 0, SampleFrequencyGranularity = 0;
};
