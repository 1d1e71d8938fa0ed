// The bridge's setting calls planned against the settings of real camera
// bodies (tests/camera/bodies, from libgphoto2's recorded dumps): which
// libgphoto2 setting gets which value, or why the body cannot do it.

#include "GpBodyFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

// The plan of one binding call, as "name=value; name=value", "-" when the
// body cannot do it, with " (note)" when a substitute was taken.
std::string Plan(const TGpWidgets& w, const std::string& call, int code)
{
    TGpPlan p;
    if (call == "Lcd")
        p = PlanLcd(w, code);
    else if (call == "CaptureTarget")
        p = PlanCaptureTarget(w, code);
    else if (call == "Flash")
        p = PlanFlash(w, code);
    else if (call == "Resolution") // camera type 0: SHQ 14, HQ 13, SQ1 9, SQ2 5, TIFF 38
        p = PlanResolution(w, 0, code);
    else if (call == "Iso")
        p = PlanIsoSpeed(w, code);
    else if (call == "WbShort") // camera type 0
        p = PlanWhiteBalance(w, 0, code);
    else if (call == "WbLong") // camera type 5
        p = PlanWhiteBalance(w, 5, code);
    else if (call == "ExpoBias")
        p = PlanExpoBias(w, code);
    else if (call == "Metering")
        p = PlanMetering(w, code);
    else if (call == "FocusMode")
        p = PlanFocusMode(w, code);
    else if (call == "FocusPosition")
        p = PlanFocusPosition(w, code);
    else if (call == "Zoom")
        p = PlanZoom(w, code);
    else if (call == "Exposure") { // mode 1 at f/5.6 and 1/125 s, or the mode alone
        const TExposureProp record{code, 56, 10, 8000, 0};
        p = PlanExposureProgram(w, record);
        if (p.Supported()) {
            const TGpPlan values = PlanExposureValues(w, record);
            if (!values.Supported())
                p = values;
            else
                p.Writes.insert(p.Writes.end(), values.Writes.begin(), values.Writes.end());
        }
    } else
        ADD_FAILURE() << "no call " << call;
    if (!p.Supported()) {
        EXPECT_TRUE(p.Writes.empty()) << "an unsupported plan writes nothing";
        return "-";
    }
    std::string text;
    for (const TGpWrite& write : p.Writes) {
        char value[32];
        std::snprintf(value, sizeof value, "%g", double(write.Value));
        text += (text.empty() ? "" : "; ") + write.Name + "=" + (write.Choice ? *write.Choice : std::string(value));
    }
    return text + (p.Note.empty() ? "" : " (note)");
}

const TGpWidgets& Body(const std::string& name)
{
    static std::map<std::string, TGpWidgets> bodies;
    if (!bodies.count(name))
        bodies[name] = LoadGpBody(name);
    return bodies[name];
}

struct TExpect {
    const char* Call;
    int Code;
    const char* Plan;
};

void Check(const char* body, std::initializer_list<TExpect> expectations)
{
    for (const TExpect& e : expectations) {
        SCOPED_TRACE(std::string(body) + " " + e.Call + "(" + std::to_string(e.Code) + ")");
        EXPECT_EQ(Plan(Body(body), e.Call, e.Code), e.Plan);
    }
}

} // namespace

TEST(GpBodies, EveryFixtureParsesAndNamesItsDump)
{
    const auto names = GpBodyNames();
    EXPECT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::ifstream file(std::string(KAVELO_BODIES_DIR) + "/" + name + ".txt");
        std::string first, second;
        std::getline(file, first);
        std::getline(file, second);
        EXPECT_EQ(first.rfind("# ", 0), 0u) << "the body's name first";
        EXPECT_EQ(second.rfind("# libgphoto2 2.5.30, camlibs/ptp2/cameras/", 0), 0u) << "then the dump";
        const TGpWidgets& w = Body(name);
        EXPECT_FALSE(w.empty());
        for (const auto& [key, widget] : w) {
            EXPECT_EQ(key, widget.Name);
            if (widget.IsRange) {
                EXPECT_LE(widget.Min, widget.Max);
            }
        }
    }
    EXPECT_THROW(ParseGpBody("iso radio Auto\n", "bad"), std::runtime_error);
    EXPECT_THROW(ParseGpBody("  choices: a | b\n", "bad"), std::runtime_error);
    EXPECT_THROW(ParseGpBody("focallength: range = near\n", "bad"), std::runtime_error);
}

// Canon EOS: no flash mode and no focal length through libgphoto2; focus
// modes One Shot, AI Focus, AI Servo with manual focus on the lens's switch;
// shade is "Shadow"; size and quality in one list.
TEST(GpBodies, CanonEos)
{
    for (const char* body : {"canon-eos-700d", "canon-eos-5d-mark3"})
        Check(body, {
            {"Lcd", 2, "viewfinder=1"},
            {"Lcd", 1, "viewfinder=0"},
            {"CaptureTarget", 2, "capturetarget=Internal RAM"},
            {"CaptureTarget", 1, "capturetarget=Memory card"},
            {"Flash", 0, "-"},
            {"Flash", 2, "-"},
            {"Zoom", 100, "-"},
            {"FocusPosition", 121, "-"},
            {"Iso", 0, "iso=Auto"},
            {"Iso", 2, "iso=200"},
            {"WbLong", 8, "whitebalance=Shadow"},
            {"WbShort", 255, "whitebalance=Cloudy"},
            {"WbShort", 3, "whitebalance=Fluorescent"},
            {"WbLong", 3, "whitebalance=Tungsten"},
            {"WbLong", 5, "whitebalance=Fluorescent (note)"},
            {"FocusMode", 2, "focusmode=AI Focus"},
            {"FocusMode", 1, "focusmode=AI Focus (note)"},
            {"FocusMode", 3, "-"},
            {"Metering", 5, "meteringmode=Evaluative"},
            {"Metering", 3, "meteringmode=Spot"},
            // Canon's -1.6 and 0.6 are the program's -1 2/3 and 2/3; "Unknown value 00dd" is no number.
            {"ExpoBias", -17, "exposurecompensation=-1.6"},
            {"ExpoBias", 0, "exposurecompensation=0"},
            {"ExpoBias", 7, "exposurecompensation=0.6"},
            {"Resolution", 14, "imageformat=Large Fine JPEG"},
            {"Resolution", 9, "imageformat=Medium Normal JPEG"},
            {"Resolution", 5, "imageformat=Small Normal JPEG"},
            {"Resolution", 38, "imageformat=Large Fine JPEG (note)"},
        });
    // Recorded in P mode: the program changes; values follow from the lists read afterwards.
    Check("canon-eos-r6", {
        {"FocusMode", 2, "focusmode=One Shot"},
        {"Exposure", 2, ""},
        {"Exposure", 3, "-"}, // f/5.6 from a list of f/22 alone
        {"Iso", 0, "iso=Auto"},
        {"WbLong", 8, "whitebalance=Shadow"},
    });
    // In Tv: the shutter speed alone; the dump shows no aperture to set.
    Check("canon-eos-5d-mark3", {
        {"Exposure", 4, "shutterspeed=1/125"},
        {"Exposure", 1, "-"},
        {"Exposure", 2, "autoexposuremode=P"},
    });
}

// Nikon: automatic ISO is "autoiso" beside a list of numbers; the D3400 and
// Z 6 show settings their mode dial holds as read-only; the D3400 takes the
// focus mode through focusmode2.
TEST(GpBodies, Nikon)
{
    for (const char* body : {"nikon-d3400", "nikon-d300", "nikon-z6"})
        Check(body, {
            {"Iso", 0, "autoiso=On"},
            {"Iso", 1, "autoiso=Off; iso=100"},
            {"Iso", 3, "autoiso=Off; iso=400"},
            {"Flash", 0, "flashmode=Auto"},
            {"Flash", 1, "-"},
            {"Flash", 3, "flashmode=Red-eye automatic"},
            {"CaptureTarget", 2, "capturetarget=Internal RAM"},
            {"Zoom", 500, "-"}, // the lens's zoom ring: read-only
            {"FocusPosition", 1, "-"},
            {"WbLong", 8, "whitebalance=Shade"},
            {"WbShort", 255, "whitebalance=Cloudy"},
            {"WbLong", 9, "whitebalance=Cloudy (note)"},
            {"ExpoBias", -17, "exposurecompensation=-1.666"},
            {"ExpoBias", 3, "exposurecompensation=0.333"},
        });
    Check("nikon-d3400", {
        {"Lcd", 2, "viewfinder=1"},
        {"Flash", 2, "flashmode=Flash off"},
        {"FocusMode", 2, "focusmode2=AF-A"},
        {"FocusMode", 3, "focusmode2=MF (selection)"},
        {"FocusMode", 1, "focusmode2=AF-A (note)"},
        {"Metering", 5, "exposuremetermode=Multi Spot"},
        {"Metering", 3, "exposuremetermode=Center Spot"},
        {"Resolution", 14, "imagesize=6000x4000; imagequality=JPEG Fine"},
        {"Resolution", 13, "imagesize=6000x4000; imagequality=JPEG Normal"},
        {"Resolution", 38, "imagesize=6000x4000; imagequality=JPEG Fine (note)"},
        {"Resolution", 5, "imagesize=2992x2000; imagequality=JPEG Basic"},
        {"Exposure", 2, ""}, // the Auto program is automatic
        {"Exposure", 1, "-"},
    });
    Check("nikon-d300", {
        {"Lcd", 2, ""},       // no switch: ignored
        {"Flash", 2, "-"},    // the pop-up flash is off when down
        {"Metering", 5, "-"}, // read-only
        {"FocusMode", 2, "-"},
        {"Exposure", 3, "f-number=f/5.6"},
        {"Exposure", 2, "expprogram=P"},
        {"Exposure", 4, "-"},
        {"Resolution", 14, "imagesize=4288x2848; imagequality=JPEG Fine"},
        {"Resolution", 9, "imagesize=2144x1424; imagequality=JPEG Normal"},
    });
    Check("nikon-z6", {
        {"FocusMode", 2, "-"},
        {"Exposure", 2, ""},
        {"Exposure", 1, "-"},
        {"Resolution", 38, "imagesize=6048x4024; imagequality=TIFF"},
        {"Resolution", 14, "imagesize=6048x4024; imagequality=JPEG Fine"}, // not "JPEG Fine*"
        {"Resolution", 9, "imagesize=3024x2016; imagequality=JPEG Normal"},
    });
}

// Sony: "Auto ISO", the fluorescent lamps by name, capture targets "sdram"
// and "card+sdram", quality Standard / Fine / Extra Fine beside raw formats.
TEST(GpBodies, Sony)
{
    for (const char* body : {"sony-a6400", "sony-a7-iv"})
        Check(body, {
            {"Lcd", 2, ""},
            {"CaptureTarget", 2, "capturetarget=sdram"},
            {"CaptureTarget", 1, "capturetarget=card+sdram"},
            {"Flash", 1, "flashmode=Fill flash"},
            {"Flash", 3, "flashmode=Red-eye automatic"},
            {"Zoom", 500, "-"},
            {"WbShort", 3, "whitebalance=Fluorescent: Cold White"},
            {"WbLong", 4, "whitebalance=Fluorescent: Daylight"},
            {"WbLong", 5, "whitebalance=Fluorescent: Day White"},
            {"WbLong", 7, "whitebalance=Fluorescent: Warm White"},
            {"WbLong", 8, "whitebalance=Shade"},
            {"FocusMode", 2, "focusmode=Automatic"},
            {"FocusMode", 3, "focusmode=Manual"},
            {"Metering", 5, "exposuremetermode=Multi"},
            {"Resolution", 14, "imagesize=Large; imagequality=Extra Fine"},
            {"Resolution", 5, "imagesize=Small; imagequality=Standard"},
            {"Exposure", 2, "expprogram=P"},
            {"Exposure", 4, "expprogram=S; shutterspeed=1/125"},
        });
    Check("sony-a6400", {
        {"Iso", 0, "iso=Auto ISO"},
        {"Iso", 1, "iso=100"}, // not "100 Multi Frame Noise Reduction"
        {"ExpoBias", 7, "exposurecompensation=0.7"},
        {"Exposure", 1, "f-number=5.6; shutterspeed=1/125"}, // already M; the aperture is a range
        {"FocusMode", 1, "focusmode=Automatic (note)"},
    });
    // Recorded with empty ISO and compensation lists.
    Check("sony-a7-iv", {
        {"Iso", 0, "-"},
        {"Iso", 2, "-"},
        {"ExpoBias", 0, "-"},
        {"Metering", 3, "exposuremetermode=Spot Standard"},
        {"FocusMode", 1, "focusmode=Automatic Macro"},
        {"Exposure", 1, "expprogram=M; f-number=f/5.6; shutterspeed=1/125"},
    });
}

// Fujifilm X-T3: automatic ISO as -1, no flash mode, no exposure
// compensation, no capture target, no program AE on the dials' camera,
// compression in imageformat beside the sizes of several shapes.
TEST(GpBodies, FujifilmXT3)
{
    Check("fujifilm-x-t3", {
        {"Iso", 0, "iso=-1"},
        {"Iso", 2, "iso=200"},
        {"Flash", 0, "-"},
        {"ExpoBias", 0, "-"},
        {"CaptureTarget", 2, "-"},
        {"Lcd", 1, ""},
        {"Zoom", 500, "-"},
        {"WbShort", 3, "whitebalance=Fluorescent Lamp 3"},
        {"WbLong", 4, "whitebalance=Fluorescent Lamp 1"},
        {"WbLong", 7, "whitebalance=Fluorescent Lamp 2"},
        {"WbShort", 255, "whitebalance=Shade (note)"},
        {"FocusMode", 2, "focusmode=Single-Servo AF"},
        {"FocusMode", 3, "focusmode=Manual"},
        {"Metering", 5, "exposuremetermode=Multi Spot"},
        {"Metering", 3, "exposuremetermode=Center Spot"},
        {"Resolution", 14, "imagesize=6240x4160; imageformat=JPEG Fine"},
        {"Resolution", 9, "imagesize=3120x2080; imageformat=JPEG Normal"}, // 3:2, not the square 2080x2080
        {"Resolution", 38, "imagesize=6240x4160; imageformat=JPEG Fine (note)"},
        {"Exposure", 2, "-"},
        {"Exposure", 3, "expprogram=A; f-number=f/5.6"},
        {"Exposure", 1, "f-number=f/5.6; shutterspeed=1/125"},
    });
}

// A compact with the standard PTP settings: a focal length it lets set,
// macro focus, four flash modes, and compression levels without names.
TEST(GpBodies, GenericCompact)
{
    Check("nikon-coolpix-p2", {
        {"Zoom", 500, "focallength=50"},
        {"Zoom", 100, "focallength=35 (note)"}, // beyond the lens: its nearest end
        {"Zoom", 4000, "focallength=350 (note)"},
        {"FocusMode", 1, "focusmode=Automatic Macro"},
        {"FocusMode", 2, "focusmode=Automatic"},
        {"FocusMode", 3, "-"},
        {"Flash", 0, "flashmode=Automatic Flash"},
        {"Flash", 1, "flashmode=Fill flash"},
        {"Flash", 2, "flashmode=Flash off"},
        {"Iso", 0, "-"},
        {"WbShort", 0, "-"},
        {"Metering", 5, "-"},
        {"Exposure", 2, ""}, // no program to choose: it exposes automatically
        {"Exposure", 1, "-"},
        // Raw (libgphoto2 calls value 6 "NEF+Normal") is never chosen.
        {"Resolution", 14, "imagesize=3264x2448; imagequality=Unknown value 0019"},
        {"Resolution", 5, "imagesize=640x480; imagequality=Unknown value 000c"},
        {"Resolution", 9, "imagesize=1280x960; imagequality=Unknown value 000c"},
    });
}

TEST(GpBodies, SupportBitsFollowWhatEachBodyLetsTheProgramSet)
{
    constexpr int kLcd = TARN_HAS_LCD, kZoom = TARN_HAS_ZOOM, kFlash = TARN_HAS_FLASH, kRes = TARN_HAS_RESOLUTION,
                  kIso = TARN_HAS_ISO, kIsoAuto = TARN_HAS_ISO_AUTO, kWb = TARN_HAS_WHITEBALANCE,
                  kBias = TARN_HAS_EXPOBIAS, kMeter = TARN_HAS_METERING, kFocus = TARN_HAS_FOCUSMODE,
                  kExposure = TARN_HAS_EXPOSURE, kTarget = TARN_HAS_CAPTURETARGET;
    const int eos = kLcd | kTarget | kRes | kIso | kIsoAuto | kWb | kBias | kMeter | kFocus;
    const std::pair<const char*, int> expected[] = {
        {"canon-eos-700d", eos},
        {"canon-eos-5d-mark3", eos},
        {"canon-eos-r6", eos | kExposure},
        {"nikon-d3400", kLcd | kTarget | kRes | kIso | kIsoAuto | kWb | kBias | kMeter | kFocus | kFlash},
        {"nikon-d300", kTarget | kRes | kIso | kIsoAuto | kWb | kBias | kFlash},
        {"nikon-z6", kLcd | kTarget | kRes | kIso | kIsoAuto | kWb | kBias | kMeter | kFlash},
        {"sony-a6400", kTarget | kRes | kIso | kIsoAuto | kWb | kBias | kMeter | kFocus | kFlash | kExposure},
        {"sony-a7-iv", kTarget | kRes | kWb | kMeter | kFocus | kFlash | kExposure},
        {"fujifilm-x-t3", kRes | kIso | kIsoAuto | kWb | kMeter | kFocus | kExposure},
        {"nikon-coolpix-p2", kTarget | kRes | kFocus | kFlash | kZoom},
    };
    for (const auto& [body, bits] : expected) {
        SCOPED_TRACE(body);
        EXPECT_EQ(SupportOf(Body(body), 5), bits);
    }
    // A body whose lists are in another language: libgphoto2's translations count.
    const auto german = [](const std::string& l) { return l == "Auto" ? std::string("Automatisch") : l; };
    TGpWidgets translated = Body("canon-eos-700d");
    translated["iso"].Choices = {"Automatisch", "100", "200"};
    EXPECT_EQ(Plan(translated, "Iso", 0), "-");
    EXPECT_TRUE(SupportOf(translated, 5, +german) & kIsoAuto);
}
