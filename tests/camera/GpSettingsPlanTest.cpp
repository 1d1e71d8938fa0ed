// The setting plans' reasons, limits and readings, on body fixtures and on
// small settings made up to show one rule.

#include "GpBodyFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

TGpWidget Range(const char* name, float min, float max, float value, bool readOnly = false)
{
    TGpWidget w;
    w.Name = name;
    w.Found = true;
    w.IsRange = true;
    w.ReadOnly = readOnly;
    w.Min = min;
    w.Max = max;
    w.Value = value;
    return w;
}

TGpWidget List(const char* name, std::vector<std::string> choices, const std::string& current, bool readOnly = false)
{
    TGpWidget w;
    w.Name = name;
    w.Found = true;
    w.IsChoice = true;
    w.ReadOnly = readOnly;
    w.Choices = std::move(choices);
    w.Text = current;
    return w;
}

TGpWidgets Of(std::initializer_list<TGpWidget> widgets)
{
    TGpWidgets all;
    for (const TGpWidget& w : widgets)
        all[w.Name] = w;
    return all;
}

} // namespace

TEST(GpSettingsPlan, UnsupportedReasonsNameTheSettingAndWriteNothing)
{
    const TGpWidgets eos = LoadGpBody("canon-eos-700d");
    const TGpWidgets d300 = LoadGpBody("nikon-d300");
    struct Case {
        TGpPlan Plan;
        std::vector<const char*> Words;
    };
    const Case cases[] = {
        {PlanFlash(eos, 0), {"flash mode", "flashmode"}},                           // absent
        {PlanMetering(d300, 5), {"metering", "exposuremetermode", "cannot be changed"}}, // read-only
        {PlanFlash(d300, 1), {"flash mode", "\"Fill-in\"", "Auto Slow Sync"}},      // no such value
        {PlanFocusMode(eos, 3), {"AF/MF switch", "One Shot"}},
        {PlanZoom(eos, 100), {"zoom", "focallength"}},
        {PlanFocusPosition(eos, 121), {"focus distance", "focusdistance", "steps"}},
        {PlanFlash(eos, 7), {"flash mode 7"}},                                      // no such code
        {PlanWhiteBalance(eos, 5, 103), {"white balance 103"}},
        {PlanResolution(eos, 0, 64), {"quality 64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Plan.Unsupported);
        EXPECT_FALSE(c.Plan.Supported());
        EXPECT_TRUE(c.Plan.Writes.empty());
        for (const char* word : c.Words) {
            EXPECT_THAT(c.Plan.Unsupported, HasSubstr(word));
        }
    }
}

TEST(GpSettingsPlan, FocusDistanceIsWrittenInTheUnitsLibgphotoSendsAsGiven)
{
    // The PTP/IP test camera's range, 200 mm to infinity (0xFFFF), as libgphoto2 shows it.
    const TGpWidgets camera = Of({Range("focusdistance", 2.0f, 655.35f, 655.35f)});
    const auto written = [&](int position) {
        const TGpPlan p = PlanFocusPosition(camera, position);
        EXPECT_TRUE(p.Supported()) << p.Unsupported;
        return p.Writes.empty() ? -1.0f : p.Writes.front().Value;
    };
    EXPECT_FLOAT_EQ(written(1), 200.0f); // 0.2 m
    EXPECT_FLOAT_EQ(written(240), 65535.0f);
    EXPECT_FLOAT_EQ(written(121), std::round(FocusDistanceOf(121, 2.0, 655.35) * 100));
    EXPECT_FLOAT_EQ(written(-5), 200.0f);
    // A distance the camera cannot be set to, or only fixed ones, is no position.
    EXPECT_FALSE(PlanFocusPosition(Of({Range("focusdistance", 2.0f, 655.35f, 2.0f, true)}), 121).Supported());
    EXPECT_FALSE(PlanFocusPosition(Of({List("focusdistance", {"500 mm", "infinite"}, "infinite")}), 121).Supported());
}

TEST(GpSettingsPlan, NumbersTakeTheNearestOfferedWithinALimit)
{
    // Exposure compensation within a fifth of a stop, else unsupported.
    const TGpWidgets zeroOnly = Of({List("exposurecompensation", {"0"}, "0")});
    EXPECT_TRUE(PlanExpoBias(zeroOnly, 0).Supported());
    EXPECT_THAT(PlanExpoBias(zeroOnly, 10).Unsupported, AllOf(HasSubstr("exposure compensation"), HasSubstr("1 EV")));
    const TGpPlan range = PlanExpoBias(Of({Range("exposurecompensation", -3, 3, 0)}), -13);
    ASSERT_EQ(range.Writes.size(), 1u);
    EXPECT_FLOAT_EQ(range.Writes.front().Value, -1.3f);

    // ISO within a stop, with a note when not the speed asked for.
    const TGpWidgets from200 = Of({List("iso", {"Auto", "200", "400", "800"}, "Auto")});
    const TGpPlan iso100 = PlanIsoSpeed(from200, 1);
    ASSERT_TRUE(iso100.Supported());
    EXPECT_EQ(*iso100.Writes.front().Choice, "200");
    EXPECT_THAT(iso100.Note, HasSubstr("ISO speed 100"));
    EXPECT_FALSE(PlanIsoSpeed(Of({List("iso", {"Auto", "800", "1600"}, "Auto")}), 1).Supported());

    // Aperture and shutter: the lens's nearest within two stops.
    const TExposureProp manual{1, 28, 10, 8000, 0};
    const TGpWidgets f4Lens = Of({List("f-number", {"f/4", "f/5.6", "f/8"}, "f/4"),
                                  List("shutterspeed", {"1/60", "1/125", "Bulb"}, "1/60")});
    const TGpPlan values = PlanExposureValues(f4Lens, manual);
    ASSERT_TRUE(values.Supported()) << values.Unsupported;
    EXPECT_EQ(*values.Writes.at(0).Choice, "f/4");
    EXPECT_EQ(*values.Writes.at(1).Choice, "1/125");
    EXPECT_THAT(values.Note, HasSubstr("f/2.8"));
    EXPECT_FALSE(PlanExposureValues(Of({List("f-number", {"f/22"}, "f/22"), List("shutterspeed", {"1/125"}, "1/125")}),
                                    TExposureProp{1, 56, 10, 8000, 0})
                     .Supported());
}

TEST(GpSettingsPlan, IsoNumbersNeedAutomaticIsoOff)
{
    // Nikon with automatic ISO held on by the camera: a number would not be kept.
    const TGpWidgets held = Of({List("iso", {"100", "200", "400"}, "100"),
                                List("autoiso", {"On", "Off"}, "On", true)});
    EXPECT_THAT(PlanIsoSpeed(held, 2).Unsupported, HasSubstr("autoiso"));
    EXPECT_TRUE(PlanIsoSpeed(held, 2).Writes.empty());
    // Already off: the number alone.
    const TGpWidgets off = Of({List("iso", {"100", "200", "400"}, "100"), List("autoiso", {"On", "Off"}, "Off")});
    const TGpPlan p = PlanIsoSpeed(off, 2);
    ASSERT_EQ(p.Writes.size(), 1u);
    EXPECT_EQ(p.Writes.front().Name, "iso");
    // A read-only ISO list with automatic ISO settable: auto only.
    const TGpWidgets autoOnly = Of({List("iso", {"100", "200"}, "100", true), List("autoiso", {"On", "Off"}, "Off")});
    EXPECT_TRUE(PlanIsoSpeed(autoOnly, 0).Supported());
    EXPECT_FALSE(PlanIsoSpeed(autoOnly, 1).Supported());
    EXPECT_EQ(SupportOf(autoOnly, 0) & (TARN_HAS_ISO | TARN_HAS_ISO_AUTO), TARN_HAS_ISO_AUTO);
}

TEST(GpSettingsPlan, ZoomAndFlashAreReadOnlyWhereTheProgramCanUseThem)
{
    EXPECT_EQ(ReadZoom(LoadGpBody("nikon-coolpix-p2")).Value, 360);
    EXPECT_THAT(ReadZoom(LoadGpBody("nikon-d3400")).Unsupported, HasSubstr("by hand"));
    EXPECT_THAT(ReadZoom(LoadGpBody("fujifilm-x-t3")).Unsupported, HasSubstr("focallength"));
    EXPECT_EQ(ReadFlash(LoadGpBody("nikon-d300")).Value, 0);        // "Auto"
    EXPECT_EQ(ReadFlash(LoadGpBody("sony-a6400")).Value, 3);        // "Red-eye fill"
    EXPECT_FALSE(ReadFlash(LoadGpBody("canon-eos-700d")).Unsupported.empty());
    const TGpReading slow = ReadFlash(Of({List("flashmode", {"Slow Sync", "Flash off"}, "Slow Sync")}));
    EXPECT_THAT(slow.Unsupported, HasSubstr("Slow Sync"));
}

TEST(GpSettingsPlan, TheExposureProgramChangesOnlyWhenItMustAndCan)
{
    const TGpWidgets dial = Of({List("expprogram", {"M", "P", "A", "S"}, "A", true),
                                List("f-number", {"f/4", "f/5.6"}, "f/4")});
    // Aperture priority is what the dial says: the aperture alone.
    const TExposureProp aperture{3, 56, 10, 0, 0};
    EXPECT_TRUE(PlanExposureProgram(dial, aperture).Supported());
    EXPECT_TRUE(PlanExposureProgram(dial, aperture).Writes.empty());
    EXPECT_THAT(PlanExposureProgram(dial, TExposureProp{2, 0, 10, 0, 0}).Unsupported,
                AllOf(HasSubstr("expprogram"), HasSubstr("\"A\"")));
    // Manual needs a shutter speed to set before the program changes.
    const TGpWidgets noShutter = Of({List("expprogram", {"M", "P", "A", "S"}, "P"),
                                     List("f-number", {"f/4", "f/5.6"}, "f/4")});
    const TGpPlan manual = PlanExposureProgram(noShutter, TExposureProp{1, 56, 10, 8000, 0});
    EXPECT_THAT(manual.Unsupported, HasSubstr("shutter speed"));
    EXPECT_TRUE(manual.Writes.empty());
    EXPECT_FALSE(PlanExposureProgram(noShutter, TExposureProp{5, 0, 10, 0, 0}).Supported());
}
