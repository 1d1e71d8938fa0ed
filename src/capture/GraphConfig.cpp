/*
 * Saves and loads a capture set-up as comma text of name=value items, and matches video and audio
 * stream formats. LoadFromText resets, then reads each item with a fallback for missing or
 * malformed values and forces two small enumerations back into range. SaveToText writes switches
 * only when they are off, because a flag read from absent text counts as on. GUIDs and the
 * compressor state are stored as upper-case hexadecimal, which HexToBytes reads back.
 */
#include "capture/GraphConfig.h"

#include "capture/CommaText.h"
#include "capture/graph/Uuids.h"

#include <charconv>
#include <limits>

bool VideoModesMatch(const TVCapMode& wanted, const TVCapMode& mode)
{
    // MajorType and the frame-rate fields are not compared.
    return wanted.SubType == mode.SubType && wanted.Height == mode.Height && wanted.Width == mode.Width
        && wanted.BitCount == mode.BitCount;
}

bool AudioModesMatch(const TACapMode& wanted, const TACapMode& mode)
{
    if (wanted.SubType != mode.SubType)
        return false;
    // For PCM the bits per sample must agree. Other subtypes compare the average byte rate
    // instead.
    if (wanted.SubType == MEDIASUBTYPE_PCM)
        return wanted.SampleRate == mode.SampleRate && wanted.BitsPerSample == mode.BitsPerSample && wanted.Channels == mode.Channels;
    return wanted.AvgByteRate == mode.AvgByteRate && wanted.SampleRate == mode.SampleRate && wanted.Channels == mode.Channels;
}

std::string BytesToHex(const std::uint8_t* bytes, std::size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High nibble first, so the byte 0xA7 becomes "A7".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::vector<std::uint8_t> HexToBytes(const std::string& text)
{
    // An odd length is padded in front, so "ABC" becomes "0ABC" and decodes to {0x0A, 0xBC}.
    const std::string digits = text.size() % 2 ? "0" + text : text;
    // The vector starts zeroed, so bytes after a bad pair stay 0. For example, "12ZZ34" gives
    // {0x12, 0, 0}.
    std::vector<std::uint8_t> bytes(digits.size() / 2, 0);
    auto value = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int hi = value(digits[2 * i]), lo = value(digits[2 * i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return bytes;
}

namespace {

// A signed 32-bit decimal number, or the default.
std::int32_t NumberOr(const std::string& text, std::int32_t fallback)
{
    std::int32_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars does not take a leading '+', so it is skipped here. "+12" reads as 12, while "+"
    // alone still falls back.
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Trailing text such as "12px" and values outside 32 bits take the fallback.
    if (text.empty() || ec != std::errc() || ptr != end)
        return fallback;
    return value;
}

std::uint32_t UnsignedOr(const std::string& text, std::uint32_t fallback)
{
    // Parsed as 64-bit, so negative values and values above 4294967295 fall back instead of
    // wrapping. A leading '+' is not accepted here.
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < 0
        || value > std::numeric_limits<std::uint32_t>::max())
        return fallback;
    return static_cast<std::uint32_t>(value);
}

TGuid GuidOfHex(const std::string& text)
{
    const std::vector<std::uint8_t> decoded = HexToBytes(text);
    std::array<std::uint8_t, 16> bytes{};
    // Shorter hex leaves the remaining bytes zero; bytes past 16 are ignored.
    for (std::size_t i = 0; i < bytes.size() && i < decoded.size(); ++i)
        bytes[i] = decoded[i];
    return TGuid::FromBytes(bytes);
}

std::string HexOfGuid(const TGuid& guid)
{
    const auto bytes = guid.Bytes();
    return BytesToHex(bytes.data(), bytes.size());
}

} // namespace

void TGraphConfig::Reset()
{
    VCapSource.clear();
    ACapSource.clear();
    VComp.clear();
    AComp.clear();
    ACapMode = TACapMode();
    VCapMode = TVCapMode();
    // VCompState is not touched, so it survives a reset.
    WantCapture = WantPreview = WantBitmaps = WantAudio = WantDVAudio = false;
    WantAudioPreview = true;
    PixelFormat = 6;
    DVResolution = 1;
    CaptureFileName = "capture.avi";
    UseTempFile = false;
    TempCaptureFileName = "captemp.avi";
    DoPreallocFile = false;
    PreallocFileSize = 0;
}

void TGraphConfig::LoadFromText(const std::string& text)
{
    Reset();
    const std::vector<std::string> items = SplitCommaText(text);
    auto value = [&](const char* name) { return CommaTextValue(items, name); };
    // A missing or malformed value falls back to 1, so an absent switch reads as on. Zero or a
    // negative number turns it off.
    auto flag = [&](const char* name) { return NumberOr(value(name), 1) > 0; };

    WantBitmaps = flag("WantBitmaps");
    WantCapture = flag("WantCapture");
    WantPreview = flag("WantPreview");
    WantDVAudio = flag("WantDVAudio");
    WantAudio = flag("WantAudio");
    WantAudioPreview = flag("WantAudioPreview");
    DoPreallocFile = flag("DoPreallocFile");
    UseTempFile = flag("UseTempFile");
    PreallocFileSize = UnsignedOr(value("PreallocFileSize"), 0);
    TempCaptureFileName = value("TempCaptureFileName");
    // An empty name is put back to its default.
    if (TempCaptureFileName.empty())
        TempCaptureFileName = "captemp.avi";
    CaptureFileName = value("CaptureFileName");
    if (CaptureFileName.empty())
        CaptureFileName = "capture.avi";
    DVResolution = static_cast<std::uint8_t>(NumberOr(value("DVResolution"), 1));
    // The value is checked after narrowing to a byte. For example, 7 is replaced with 1.
    if (DVResolution > 4)
        DVResolution = 1;
    PixelFormat = static_cast<std::uint8_t>(NumberOr(value("PixelFormat"), 6));
    // Values above 8 go back to 6.
    if (PixelFormat > 8)
        PixelFormat = 6;
    VCapSource = value("VCapSource");
    ACapSource = value("ACapSource");
    AComp = value("AComp");
    VComp = value("VComp");
    ACapMode.SubType = GuidOfHex(value("ACapModeMediaSubType"));
    ACapMode.SampleRate = NumberOr(value("ACapModeSampleRate"), 0);
    // The item is named AvgSampleRate but fills AvgByteRate; the saved name is kept as it is.
    ACapMode.AvgByteRate = NumberOr(value("ACapModeAvgSampleRate"), 0);
    ACapMode.BitsPerSample = NumberOr(value("ACapModeSampleSize"), 0);
    ACapMode.Channels = NumberOr(value("ACapModeChannels"), 0);
    VCapMode.SubType = GuidOfHex(value("VCapModeMediaSubType"));
    VCapMode.Width = NumberOr(value("VCapModeWidth"), 0);
    VCapMode.Height = NumberOr(value("VCapModeHeight"), 0);
    VCapMode.BitCount = NumberOr(value("VCapModeBits"), 0);
    // Only here is VCompState replaced, and an absent item gives an empty vector.
    VCompState = HexToBytes(value("VCompState"));
}

std::string TGraphConfig::SaveToText() const
{
    std::vector<std::string> items;
    const std::pair<const char*, bool> switches[] = {
        {"WantBitmaps", WantBitmaps}, {"WantCapture", WantCapture},           {"WantPreview", WantPreview},
        {"WantDVAudio", WantDVAudio}, {"WantAudio", WantAudio},               {"WantAudioPreview", WantAudioPreview},
        {"DoPreallocFile", DoPreallocFile}, {"UseTempFile", UseTempFile},
    };
    // Only switches that are off are written; an absent item loads as on.
    for (const auto& [name, on] : switches)
        if (!on)
            items.push_back(std::string(name) + "=0");
    items.push_back("PreallocFileSize=" + std::to_string(PreallocFileSize));
    items.push_back("TempCaptureFileName=" + TempCaptureFileName);
    items.push_back("CaptureFileName=" + CaptureFileName);
    items.push_back("DVResolution=" + std::to_string(DVResolution));
    items.push_back("PixelFormat=" + std::to_string(PixelFormat));
    items.push_back("VCapSource=" + VCapSource);
    items.push_back("ACapSource=" + ACapSource);
    items.push_back("AComp=" + AComp);
    items.push_back("VComp=" + VComp);
    items.push_back("ACapModeMediaSubType=" + HexOfGuid(ACapMode.SubType));
    items.push_back("ACapModeSampleRate=" + std::to_string(ACapMode.SampleRate));
    items.push_back("ACapModeAvgSampleRate=" + std::to_string(ACapMode.AvgByteRate));
    items.push_back("ACapModeSampleSize=" + std::to_string(ACapMode.BitsPerSample));
    items.push_back("ACapModeChannels=" + std::to_string(ACapMode.Channels));
    items.push_back("VCapModeMediaSubType=" + HexOfGuid(VCapMode.SubType));
    items.push_back("VCapModeWidth=" + std::to_string(VCapMode.Width));
    items.push_back("VCapModeHeight=" + std::to_string(VCapMode.Height));
    items.push_back("VCapModeBits=" + std::to_string(VCapMode.BitCount));
    // Written as hexadecimal so that HexToBytes restores the same bytes.
    items.push_back("VCompState=" + BytesToHex(VCompState.data(), VCompState.size()));
    return JoinCommaText(items);
}
