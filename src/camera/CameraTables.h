#pragma once

#include <array>
#include <cstdint>
#include <span>

// The camera settings' value tables: what each list item and slider position
// sends to the camera, per camera type where the models differ.

struct TAperture {
    std::int32_t Code; // f-number times 10; -1 marks an empty slot
    const char* Label;
};
using TApertureTable = std::array<TAperture, 14>;

struct TShutterSpeed {
    std::int32_t Code; // exposure time in microseconds
    const char* Label;
};

// A list item with the camera code it sends.
struct TCodedItem {
    const char* Label;
    std::int32_t Code;
};

// What a camera type decides about the settings controls.
struct TCameraTypeRow {
    std::array<std::int32_t, 5> ResolutionCodes; // SHQ, HQ, SQ1, SQ2, TIFF
    int ZoomMin;
    int ZoomMax;
    bool ZoomMarker;        // the bar over the zoom slider's right part
    bool LongWhiteBalance;
    const TApertureTable* Apertures;
    int ShutterMax;         // the shutter slider's last position
};

// The row of a camera type; a type outside 0..7 is read as 0.
const TCameraTypeRow& CameraTypeRow(int cameraType);

// Shutter slider positions 0..48, longest exposure first.
std::span<const TShutterSpeed> ShutterSpeeds();
// The position of a shutter code, or -1.
int ShutterIndexOfCode(std::int32_t code);

std::span<const TCodedItem> ShortWhiteBalanceList();
std::span<const TCodedItem> LongWhiteBalanceList();
// Label and tenths of EV; index 6 is "0".
std::span<const TCodedItem> ExposureCompensationList();

// The fixed lists' shown items; their index is what they send.
std::span<const char* const> ResolutionItems();
std::span<const char* const> SensitivityItems();
std::span<const char* const> FlashItems();
std::span<const char* const> FocusModeItems();
// The metering list as designed: five items, of which the panel keeps two.
std::span<const char* const> MeteringItems();

// Metering and focus mode indexes the rules name.
constexpr int FocusModeAutomatic = 1;
constexpr int FocusModeManual = 2;
constexpr int MeteringManual = 2;
