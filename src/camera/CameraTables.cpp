/*
 * Defines the constant tables behind the settings controls and hands them out as spans. A camera
 * type indexes one row of kCameraTypes, which picks the resolution codes, zoom range, white
 * balance list length, aperture table and last shutter position. Lists that send codes pair each
 * label with its code. The fixed lists send their index, except resolution, whose index picks a
 * code from the row.
 */
#include "camera/CameraTables.h"

namespace {

// Code -1 fills unused slots so every table keeps 14 entries. FillApertureList skips these slots.
constexpr TAperture kEmpty{-1, ""};

constexpr TApertureTable kGeneralApertures{{
    {28, "2.8"}, {32, "3.2"}, {35, "3.5"}, {40, "4"}, {45, "4.5"}, {50, "5"}, {56, "5.6"},
    {63, "6.3"}, {70, "7"}, {80, "8"}, {90, "9"}, {100, "10"}, {110, "11"}, kEmpty,
}};

constexpr TApertureTable kType5Apertures{{
    {18, "1.8"}, {20, "2"}, {23, "2.3"}, {26, "2.6"}, {28, "2.8"}, {32, "3.2"}, {36, "3.6"},
    {40, "4"}, {45, "4.5"}, {50, "5"}, {56, "5.6"}, {63, "6.3"}, {70, "7"}, {80, "8"},
}};

// Leading empty slots make this type's list start at 2.8.
constexpr TApertureTable kType6Apertures{{
    kEmpty, kEmpty, kEmpty, kEmpty, {28, "2.8"}, {32, "3.2"}, {36, "3.6"},
    {40, "4"}, {45, "4.5"}, {50, "5"}, {56, "5.6"}, {63, "6.3"}, {70, "7"}, {80, "8"},
}};

// Only seven apertures; the remaining slots are empty.
constexpr TApertureTable kType7Apertures{{
    {32, "3.2"}, {35, "3.5"}, {40, "4"}, {45, "4.5"}, {50, "5"}, {56, "5.6"}, {71, "7.1"},
    kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
}};

// Types 5 to 7 use the long white balance list and only type 6 shows the zoom marker. Type 7
// reaches shutter position 48 (1/4000) and zoom 356, while the others stop at 42 (1/1000).
constexpr std::array<TCameraTypeRow, 8> kCameraTypes{{
    {{14, 13, 9, 5, 38}, 71, 213, false, false, &kGeneralApertures, 42},
    {{3, 2, 10, 6, 37}, 71, 213, false, false, &kGeneralApertures, 42},
    {{3, 2, 10, 6, 37}, 71, 213, false, false, &kGeneralApertures, 42},
    {{10, 9, 6, 4, 36}, 71, 213, false, false, &kGeneralApertures, 42},
    {{14, 13, 9, 5, 38}, 71, 213, false, false, &kGeneralApertures, 42},
    {{16, 15, 13, 7, 39}, 71, 213, false, true, &kType5Apertures, 42},
    {{16, 15, 13, 7, 39}, 57, 229, true, true, &kType6Apertures, 42},
    {{20, 19, 2, 7, 48}, 71, 356, false, true, &kType7Apertures, 48},
}};

// Whole seconds and fractions above one second carry the seconds sign.
constexpr std::array<TShutterSpeed, 49> kShutterSpeeds{{
    {16000000, "16\""}, {13000000, "13\""}, {10000000, "10\""}, {8000000, "8\""}, {6000000, "6\""},
    {5000000, "5\""}, {4000000, "4\""}, {3200000, "3.2\""}, {2500000, "2.5\""}, {2000000, "2\""},
    {1600000, "1.6\""}, {1300000, "1.3\""}, {1000000, "1\""}, {769230, "1/1.3"}, {625000, "1/1.6"},
    {500000, "1/2"}, {400000, "1/2.5"}, {333333, "1/3"}, {250000, "1/4"}, {200000, "1/5"},
    {166667, "1/6"}, {125000, "1/8"}, {100000, "1/10"}, {76923, "1/13"}, {66667, "1/15"},
    {50000, "1/20"}, {40000, "1/25"}, {33333, "1/30"}, {25000, "1/40"}, {20000, "1/50"},
    {16667, "1/60"}, {12500, "1/80"}, {10000, "1/100"}, {8000, "1/125"}, {6250, "1/160"},
    {5000, "1/200"}, {4000, "1/250"}, {3125, "1/320"}, {2500, "1/400"}, {2000, "1/500"},
    {1538, "1/650"}, {1250, "1/800"}, {1000, "1/1000"}, {800, "1/1250"}, {625, "1/1600"},
    {500, "1/2000"}, {400, "1/2500"}, {313, "1/3200"}, {250, "1/4000"},
}};

// Codes are not positions: Cloudy sends 255 in both lists, and the long list has no code 2.
constexpr std::array<TCodedItem, 5> kShortWhiteBalance{{
    {"Auto", 0}, {"Daylight", 1}, {"Tungsten", 2}, {"Fluorescent", 3}, {"Cloudy", 255},
}};

constexpr std::array<TCodedItem, 10> kLongWhiteBalance{{
    {"Auto", 0}, {"Daylight", 1}, {"Tungsten (3000K)", 3}, {"Fluorescent 1 (6700K)", 4},
    {"Fluorescent 2 (5000K)", 5}, {"Fluorescent 3 (4200K)", 6}, {"Fluorescent 4 (3500K)", 7},
    {"Shade", 8}, {"Sunset", 9}, {"Cloudy", 255},
}};

// Thirds are rounded to tenths, so "- 1 2/3" sends -17.
constexpr std::array<TCodedItem, 13> kExposureCompensation{{
    {"- 2", -20}, {"- 1 2/3", -17}, {"- 1 1/3", -13}, {"- 1", -10}, {"- 2/3", -7}, {"- 1/3", -3}, {"0", 0},
    {"+ 1/3", 3}, {"+ 2/3", 7}, {"+ 1 ", 10}, {"+ 1 1/3", 13}, {"+ 1 2/3", 17}, {"+ 2", 20},
}};

// Each list index is what gets sent, except resolution, which maps its index through the type
// row's codes.
constexpr std::array<const char*, 5> kResolutionItems{"SHQ", "HQ", "SQ1", "SQ2", "TIFF"};
constexpr std::array<const char*, 4> kSensitivityItems{"Auto", "100", "200", "400"};
constexpr std::array<const char*, 4> kFlashItems{"Auto", "Fill-in", "Off", "Red-eye reduction"};
constexpr std::array<const char*, 3> kFocusModeItems{"Macro", "Auto", "Manual"};
constexpr std::array<const char*, 5> kMeteringItems{"Digital QVM", "Spot", "Manual", "Shutter priority",
                                                    "Aperture priority"};

} // namespace

const TCameraTypeRow& CameraTypeRow(int cameraType)
{
    const bool known = cameraType >= 0 && cameraType < static_cast<int>(kCameraTypes.size());
    // Negative and too-large types both fall back to row 0.
    return kCameraTypes[known ? static_cast<std::size_t>(cameraType) : 0];
}

std::span<const TShutterSpeed> ShutterSpeeds()
{
    return kShutterSpeeds;
}

int ShutterIndexOfCode(std::int32_t code)
{
    // A linear search for an exact code match. The first match wins.
    for (std::size_t i = 0; i < kShutterSpeeds.size(); ++i) {
        if (kShutterSpeeds[i].Code == code)
            return static_cast<int>(i);
    }
    // ApplyProfileSteps leaves the shutter slider unchanged on -1.
    return -1;
}

std::span<const TCodedItem> ShortWhiteBalanceList()
{
    return kShortWhiteBalance;
}

std::span<const TCodedItem> LongWhiteBalanceList()
{
    return kLongWhiteBalance;
}

std::span<const TCodedItem> ExposureCompensationList()
{
    return kExposureCompensation;
}

std::span<const char* const> ResolutionItems()
{
    return kResolutionItems;
}

std::span<const char* const> SensitivityItems()
{
    return kSensitivityItems;
}

std::span<const char* const> FlashItems()
{
    return kFlashItems;
}

std::span<const char* const> FocusModeItems()
{
    return kFocusModeItems;
}

std::span<const char* const> MeteringItems()
{
    return kMeteringItems;
}
