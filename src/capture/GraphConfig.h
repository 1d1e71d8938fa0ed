#pragma once

#include "capture/graph/Guid.h"

#include <cstdint>
#include <string>
#include <vector>

// A video stream format as saved and matched: subtype, size and bit depth
// (frame rates only when read from the device's capabilities).
struct TVCapMode {
    TGuid MajorType;
    TGuid SubType;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t BitCount = 0;
    double Fps = 0;
    double MinFps = 0;
    double MaxFps = 0;
};

struct TACapMode {
    TGuid MajorType;
    TGuid SubType;
    std::int32_t SampleRate = 0;
    std::int32_t BitsPerSample = 0;
    std::int32_t Channels = 0;
    std::int32_t AvgByteRate = 0;
};

// Two video modes match when subtype, height, width and bit count agree.
bool VideoModesMatch(const TVCapMode& wanted, const TVCapMode& mode);
// Two audio modes match on subtype and, for PCM, rate, bits and channels;
// for any other subtype byte rate, rate and channels.
bool AudioModesMatch(const TACapMode& wanted, const TACapMode& mode);

// The saved form of a capture control's set-up, as a comma text of
// name=value items (see SaveToText for the exact items).
class TGraphConfig {
public:
    TGraphConfig() { Reset(); }

    std::string VCapSource;
    std::string ACapSource;
    std::string VComp;
    std::string AComp;
    TACapMode ACapMode;
    TVCapMode VCapMode;
    std::vector<std::uint8_t> VCompState; // kept by Reset
    bool WantCapture = false;
    bool WantPreview = false;
    bool WantBitmaps = false;
    bool WantAudio = false;
    bool WantDVAudio = false;
    bool WantAudioPreview = true;
    std::uint8_t PixelFormat = 6;
    std::uint8_t DVResolution = 1;
    std::string CaptureFileName;
    bool UseTempFile = false;
    std::string TempCaptureFileName;
    bool DoPreallocFile = false;
    std::uint32_t PreallocFileSize = 0;

    void Reset();
    // Resets, then reads every item; a missing or malformed value takes its default.
    void LoadFromText(const std::string& text);
    std::string SaveToText() const;
};

// Upper-case hexadecimal, two digits a byte; and back (an odd length gets a
// leading "0"; decoding stops at the first pair that is not hexadecimal, the
// rest of the bytes staying zero).
std::string BytesToHex(const std::uint8_t* bytes, std::size_t count);
std::vector<std::uint8_t> HexToBytes(const std::string& text);
