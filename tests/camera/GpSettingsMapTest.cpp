// The bridge's settings table and its choice rules, without a camera.

#include "camera/gphoto2/GpSettingsMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// Finds the setting's entry by name and asks FindChoice for an index into choices. The index is
// turned back into its label so rows can compare labels; std::nullopt means nothing fits.
std::optional<std::string> Pick(const char* setting, int code, const std::vector<std::string>& choices)
{
    const auto i = FindChoice(GpSetting(setting), code, choices);
    return i ? std::optional<std::string>(choices[*i]) : std::nullopt;
}

// The same index-to-label step, for choosers that return an index themselves.
std::optional<std::string> Chosen(const std::optional<std::size_t>& i, const std::vector<std::string>& choices)
{
    return i ? std::optional<std::string>(choices[*i]) : std::nullopt;
}

} // namespace

TEST(GpSettingsMap, ListSettingsTakeTheCamerasOwnLabelOrTheNearestSubstitute)
{
    // genericWb lacks Cloudy, Shade and Preset. So one code can land on its own label in the
    // longer list and on a substitute in this one.
    const std::vector<std::string> genericWb = {"Automatic", "Daylight", "Fluorescent", "Tungsten", "Flash"};
    const std::vector<std::string> nikonWb = {"Automatic", "Daylight", "Fluorescent", "Tungsten", "Flash", "Cloudy",
                                              "Shade", "Preset"};
    const std::vector<std::string> flash = {"Automatic Flash", "Flash off", "Fill flash", "Red-eye automatic"};
    const std::vector<std::string> focus = {"Manual", "Automatic", "Automatic Macro"};
    const std::vector<std::string> metering = {"Average", "Center Weighted", "Multi Spot", "Center Spot"};
    const std::vector<std::string> eosFocus = {"One Shot", "AI Focus", "AI Servo"};
    const std::vector<std::string> manualOnly = {"Manual"};
    const std::vector<std::string> eosMetering = {"Multi spot", "Spot", "Evaluative", "Partial"};
    struct Case {
        const char* Setting;
        int Code;
        const std::vector<std::string>* Choices;
        std::optional<std::string> Expected;
    };
    // Flash codes 1 and 2 give "Fill flash" and "Flash off", which sit at indices 2 and 1 of the
    // flash list. The code is never taken as a list position; the label is looked up.
    const Case cases[] = {
        {"WhiteBalance", 0, &genericWb, "Automatic"},
        {"WhiteBalance", 0, &nikonWb, "Automatic"},
        {"WhiteBalance", 1, &nikonWb, "Daylight"},
        {"WhiteBalance", 255, &nikonWb, "Cloudy"},
        {"WhiteBalance", 255, &genericWb, "Daylight"}, // no cloudy or shade preset: the nearest light
        {"WhiteBalance", 8, &nikonWb, "Shade"},
        {"WhiteBalance", 2, &nikonWb, "Tungsten"},
        {"WhiteBalance", 9, &nikonWb, "Cloudy"}, // no sunset preset: the warmest daylight
        {"WhiteBalance", 103, &genericWb, "Tungsten"}, // tungsten 3000 K of the long list
        {"WhiteBalance", 6, &genericWb, "Fluorescent"},
        {"Flash", 0, &flash, "Automatic Flash"},
        {"Flash", 1, &flash, "Fill flash"},
        {"Flash", 2, &flash, "Flash off"},
        {"Flash", 3, &flash, "Red-eye automatic"},
        {"FocusMode", 1, &focus, "Automatic Macro"},
        {"FocusMode", 2, &focus, "Automatic"},
        {"FocusMode", 3, &focus, "Manual"},
        {"Metering", 5, &metering, "Multi Spot"},
        {"Metering", 3, &metering, "Center Spot"},
        {"FocusMode", 1, &manualOnly, std::nullopt}, // nothing fits: the call must fail
        {"FocusMode", 1, &eosFocus, "AI Focus"},   // no macro: the automatic mode
        {"Metering", 5, &eosMetering, "Evaluative"}, // not Canon's spot mode "Multi spot"
        {"Metering", 3, &eosMetering, "Spot"},
    };
    // The trace names setting and code, so a failing row can be told from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Setting) + " " + std::to_string(c.Code));
        EXPECT_EQ(Pick(c.Setting, c.Code, *c.Choices), c.Expected);
    }
    // A substitute says so; the code's own label does not.
    EXPECT_EQ(MatchChoice(GpSetting("WhiteBalance"), 255, nikonWb)->Substitute, false);
    // On the short list, 255 lands on "Daylight", which is not 255's own label, so Substitute is
    // true. On the long list "Cloudy" is found as its own label, so Substitute is false.
    EXPECT_EQ(MatchChoice(GpSetting("WhiteBalance"), 255, genericWb)->Substitute, true);
    EXPECT_EQ(MatchChoice(GpSetting("FocusMode"), 1, eosFocus)->Substitute, true);
    // Letter case does not matter; a translation of a label counts as the label.
    EXPECT_EQ(Pick("Flash", 2, {"FLASH OFF"}), "FLASH OFF");
    // The translator maps the expected English label to the label the list holds, so FindChoice
    // matches "Blesk vypnut" at index 0. The unary plus passes the captureless lambda as a plain
    // function pointer.
    const auto czech = [](const std::string& l) { return l == "Flash off" ? std::string("Blesk vypnut") : l; };
    EXPECT_EQ(FindChoice(GpSetting("Flash"), 2, {"Blesk vypnut"}, +czech), std::optional<std::size_t>(0));
}

// CodeOfChoice goes the other way, from a label to a code. It looks only at each code's own
// labels, never at the substitutes FindChoice falls back to.
TEST(GpSettingsMap, ALabelReadBackGivesTheCodeWhoseOwnLabelItIs)
{
    const TGpSetting& flash = GpSetting("Flash");
    EXPECT_EQ(CodeOfChoice(flash, "Fill flash"), 1);
    EXPECT_EQ(CodeOfChoice(flash, "Flash off"), 2);
    // "Automatic Flash" is also red-eye's last substitute, but auto's own label.
    EXPECT_EQ(CodeOfChoice(flash, "Automatic Flash"), 0);
    // "Red-eye fill" is not in the flash list above yet gives 3. A code can own labels that one
    // camera's list does not offer.
    EXPECT_EQ(CodeOfChoice(flash, "Red-eye fill"), 3);
    EXPECT_EQ(CodeOfChoice(flash, "Slow sync"), std::nullopt);
    // Only a code's own labels: "Shade" is shade, though cloudy falls back to it.
    EXPECT_EQ(CodeOfChoice(GpSetting("WhiteBalance"), "Shade"), 8);
    EXPECT_EQ(CodeOfChoice(GpSetting("ExposureMode"), "Auto"), std::nullopt);
    EXPECT_EQ(CodeOfChoice(GpSetting("ExposureMode"), "AV"), 3);
    // An unknown setting name throws std::logic_error rather than yielding an empty entry.
    EXPECT_THROW(GpSetting("NoSuchSetting"), std::logic_error);
}

TEST(GpSettingsMap, NumbersAreReadFromLabelsAndTheNearestIsTaken)
{
    struct Case {
        const char* Label;
        std::optional<double> Number;
    };
    // Worked values: "1/125" is 0.008, "32/10" is 3.2, "+1 1/3" is 1 + 1/3 and "-1 2/3" is -(1 +
    // 2/3). "2m" reads as 120, i.e. minutes given in seconds. "1/0", "1/-4", a word before the
    // number, and a number followed by other words all give nothing. "ISO 200" and "35 mm" do
    // parse.
    for (const Case c :
         {Case{"f/5.6", 5.6}, Case{"1/125", 0.008}, Case{"0.0167s", 0.0167}, Case{"-1.333", -1.333},
          Case{"ISO 200", 200.0}, Case{"16.0000s", 16.0}, Case{"+0.7", 0.7}, Case{"32/10", 3.2},
          Case{"+1 1/3", 4.0 / 3}, Case{"-1 2/3", -5.0 / 3}, Case{"2m", 120.0}, Case{"35 mm", 35.0},
          Case{"Auto", std::nullopt}, Case{"bulb", std::nullopt}, Case{"1/0", std::nullopt},
          Case{"Unknown value 00dd", std::nullopt}, Case{"100 Multi Frame Noise Reduction", std::nullopt},
          Case{"x 200", std::nullopt}, Case{"1/-4", std::nullopt}}) {
        SCOPED_TRACE(c.Label);
        const auto n = LabelNumber(c.Label);
        // Asserting here stops the case before *n is read when no number came back.
        ASSERT_EQ(n.has_value(), c.Number.has_value());
        if (n) {
            EXPECT_NEAR(*n, *c.Number, 1e-9);
        }
    }
    const std::vector<std::string> shutter = {"30", "1/2", "1/60", "1/125", "1/250", "Bulb"};
    // With true, distance is a ratio. Asking 0.01 s: 1/125 is 1.25 times off and 1/60 is 1.67
    // times off, so "1/125" wins. For 16 s, 30 is 1.875 times off and 1/2 is 32 times off, so
    // "30". "Bulb" has no number and is skipped.
    EXPECT_EQ(Chosen(NearestChoice(shutter, 1.0 / 100, true), shutter), "1/125");
    EXPECT_EQ(Chosen(NearestChoice(shutter, 16.0, true), shutter), "30");
    const std::vector<std::string> iso = {"Auto", "65535", "80", "100", "200", "400", "800"};
    EXPECT_EQ(Chosen(NearestChoice(iso, 400, true), iso), "400");
    // 300 is 100 away from both 200 and 400. As ratios, 400/300 = 1.33 beats 300/200 = 1.5, so
    // "400" wins.
    EXPECT_EQ(Chosen(NearestChoice(iso, 300, true), iso), "400"); // nearer as a ratio
    const std::vector<std::string> bias = {"-2", "-1.667", "-1.333", "-1", "0", "1"};
    // With false, distance is a difference: |-1.3 - (-1.333)| = 0.033 beats 0.3 for "-1".
    EXPECT_EQ(Chosen(NearestChoice(bias, -1.3, false), bias), "-1.333");
    // A label without a number is never the nearest, even where it parses to one at first sight.
    const std::vector<std::string> eosBias = {"-0.3", "Unknown value 00dd", "0", "0.3"};
    EXPECT_EQ(Chosen(NearestChoice(eosBias, 0, false), eosBias), "0");
    // A list with no numeric label gives nullopt, not its first entry.
    EXPECT_EQ(NearestChoice({"Auto", "Off"}, 1.0, false), std::nullopt);
}

// The second argument changes the meaning of the first. Code 3 gives HQ with 9 and SQ2 with 1, and
// code 7 gives SQ1 with 2 and TIFF with 48.
TEST(GpSettingsMap, QualityCodesFollowTheCameraType)
{
    // The same code means different qualities to different types.
    EXPECT_EQ(QualityOfCode(0, 9), TGpQuality::SQ1);
    EXPECT_EQ(QualityOfCode(3, 9), TGpQuality::HQ);
    EXPECT_EQ(QualityOfCode(7, 2), TGpQuality::SQ1);
    EXPECT_EQ(QualityOfCode(1, 2), TGpQuality::HQ);
    EXPECT_EQ(QualityOfCode(7, 48), TGpQuality::TIFF);
    EXPECT_EQ(QualityOfCode(5, 16), TGpQuality::SHQ);
    EXPECT_EQ(QualityOfCode(3, 1), TGpQuality::SQ2); // the test shot's code: the smallest picture
    EXPECT_EQ(QualityOfCode(12, 14), TGpQuality::SHQ); // an unknown type reads as type 0
}

TEST(GpSettingsMap, SizeAndCompressionChoicesForEachQuality)
{
    const std::vector<std::string> sizes = {"2272x1704", "1600x1200", "1280x960", "640x480"};
    const std::vector<std::string> named = {"L", "M", "S"};
    const std::vector<std::string> compression = {"JPEG Basic", "JPEG Normal", "JPEG Fine", "NEF (Raw)", "TIFF (RGB)"};
    const std::vector<std::string> unnamed = {"Unknown value 0003", "Unknown value 0000", "Unknown value 0001",
                                              "Unknown value 0002"};
    const std::vector<std::string> formats = {"RAW", "Large Fine JPEG", "Large Normal JPEG", "Medium Fine JPEG",
                                              "Small Normal JPEG", "RAW + Large Fine JPEG"};
    struct Case {
        TGpQuality Quality;
        const char* Size;
        const char* Named;
        const char* Compression;
        const char* Unnamed;
        const char* Format;
    };
    // SHQ, HQ and TIFF take the largest size, SQ1 a middle one and SQ2 the smallest. In the
    // unnamed list the rank comes from the number in the label, not the list position: SQ2 gets
    // 0000, HQ and SQ1 get 0001, SHQ gets 0002 and TIFF gets 0003. With no TIFF among the formats,
    // TIFF takes the large fine JPEG.
    const Case cases[] = {
        {TGpQuality::SHQ, "2272x1704", "L", "JPEG Fine", "Unknown value 0002", "Large Fine JPEG"},
        {TGpQuality::HQ, "2272x1704", "L", "JPEG Normal", "Unknown value 0001", "Large Normal JPEG"},
        {TGpQuality::SQ1, "1280x960", "M", "JPEG Normal", "Unknown value 0001", "Medium Fine JPEG"},
        {TGpQuality::SQ2, "640x480", "S", "JPEG Basic", "Unknown value 0000", "Small Normal JPEG"},
        {TGpQuality::TIFF, "2272x1704", "L", "TIFF (RGB)", "Unknown value 0003", "Large Fine JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Quality));
        EXPECT_EQ(Chosen(ChooseImageSize(sizes, c.Quality), sizes), c.Size);
        EXPECT_EQ(Chosen(ChooseImageSize(named, c.Quality), named), c.Named);
        EXPECT_EQ(Chosen(ChooseCompression(compression, c.Quality), compression), c.Compression);
        EXPECT_EQ(Chosen(ChooseCompression(unnamed, c.Quality), unnamed), c.Unnamed);
        EXPECT_EQ(Chosen(ChooseImageFormat(formats, c.Quality), formats), c.Format);
    }
    // Raw and HEIF are never chosen, and a list of nothing else gives nothing.
    EXPECT_EQ(ChooseCompression({"RAW", "NEF (Raw)", "HEIF (Fine)"}, TGpQuality::SHQ), std::nullopt);
    const std::vector<std::string> sony = {"RAW", "RAW+JPEG (X.Fine)", "HEIF (X.Fine)", "Extra Fine", "Fine", "Light"};
    // The raw, raw-plus-JPEG and HEIF entries are skipped, leaving three JPEG grades. SHQ takes
    // the finest of them and SQ2 the lightest.
    EXPECT_EQ(Chosen(ChooseCompression(sony, TGpQuality::SHQ), sony), "Extra Fine");
    EXPECT_EQ(Chosen(ChooseCompression(sony, TGpQuality::SQ2), sony), "Light");
    // IsUncompressed takes an index into the list; index 4 here is "TIFF (RGB)".
    EXPECT_TRUE(IsUncompressed(compression, 4));
    EXPECT_TRUE(IsUncompressed(unnamed, 0)); // "Unknown value 0003", the highest of four
    EXPECT_FALSE(IsUncompressed(unnamed, 1));
    // Index 3, "Extra Fine", is the finest entry but is still compressed.
    EXPECT_FALSE(IsUncompressed(sony, 3));
    // Smaller pictures keep the sensor's shape where the camera has it.
    const std::vector<std::string> fuji = {"3120x2080", "2080x2080", "6240x4160", "6240x3512", "4160x4160"};
    // The list is unsorted and mixes shapes. The largest, 6240x4160, is 3:2, and SQ1 takes
    // 3120x2080 with the same 3:2 ratio. The square and wider entries are passed over.
    EXPECT_EQ(Chosen(ChooseImageSize(fuji, TGpQuality::SQ1), fuji), "3120x2080");
    EXPECT_EQ(Chosen(ChooseImageSize(fuji, TGpQuality::SHQ), fuji), "6240x4160");
    // A list with no size label at all gives nothing.
    EXPECT_EQ(ChooseImageSize({"Auto"}, TGpQuality::SHQ), std::nullopt);
}

TEST(GpSettingsMap, FocusPositionsMapToDistancesAndBack)
{
    // A range in the driver's units whose maximum means infinity.
    const double min = 2, max = 655.35;
    // The slider's ends are exact: position 1 is min and 240 is max.
    EXPECT_DOUBLE_EQ(FocusDistanceOf(1, min, max), min);
    EXPECT_DOUBLE_EQ(FocusDistanceOf(240, min, max), max);
    double last = 0;
    // Every position from 1 to 240 must round-trip exactly through FocusPositionOf, not merely
    // come close, and distances must never decrease.
    for (int p = 1; p <= 240; ++p) {
        const double d = FocusDistanceOf(p, min, max);
        EXPECT_GE(d, last) << "farther as the slider moves down";
        last = d;
        EXPECT_EQ(FocusPositionOf(d, min, max), p);
    }
    EXPECT_EQ(FocusPositionOf(max, min, max), 240);
}
