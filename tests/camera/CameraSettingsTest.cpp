// The settings controls: value tables per camera type, what each change
// sends, and profiles applied and stored.

#include "PanelFixture.h"

#include "config/uProfile.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The full text of the card-full message, matched whole by MessagesWith.
const std::string CardFull = "Memory card is full.\n\rFree some space for further capturing.";

// Collects each item's text so that a whole list can be compared in one expectation.
std::vector<std::string> Labels(const TListControl& list)
{
    std::vector<std::string> labels;
    for (const TListItem& item : list.Items())
        labels.push_back(item.Text);
    return labels;
}

} // namespace

TEST_F(PanelTest, TheCameraTypeSetsTheTablesOfTheControls)
{
    // One row per camera type: the aperture labels, the shutter slider's top position, the zoom
    // limits, whether the host shows the zoom marker, the number of white balance items and the
    // model in the caption.
    struct Case {
        int Type;
        std::vector<std::string> Apertures;
        int ShutterMax;
        int ZoomMin, ZoomMax;
        bool Marker;
        int WhiteBalanceItems;
        const char* Model;
    };
    // Only type 6 has the marker and the zoom range 57 to 229. Type 7 goes up to 356, has seven
    // apertures and a shutter range up to 48. Only type 3 has the five-item white balance list.
    const Case cases[] = {
        {3, {"2.8", "3.2", "3.5", "4", "4.5", "5", "5.6", "6.3", "7", "8", "9", "10", "11"}, 42, 71, 213, false, 5,
         "M40"},
        {5, {"1.8", "2", "2.3", "2.6", "2.8", "3.2", "3.6", "4", "4.5", "5", "5.6", "6.3", "7", "8"}, 42, 71, 213,
         false, 10, "X50"},
        {6, {"2.8", "3.2", "3.6", "4", "4.5", "5", "5.6", "6.3", "7", "8"}, 42, 57, 229, true, 10, "X60"},
        {7, {"3.2", "3.5", "4", "4.5", "5", "5.6", "7.1"}, 48, 71, 356, false, 10, "X70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.Type));
        // Each type gets a fresh session and host, so no state carries over between rows.
        session.reset();
        host = TRecordingHost();
        StartConnected("type=" + std::to_string(c.Type), [&](TOptions& o) { o.CameraType = c.Type; });
        EXPECT_EQ(Labels(session->cbAperture), c.Apertures);
        EXPECT_EQ(session->tbShutter.Max(), c.ShutterMax);
        EXPECT_EQ(session->tbZoom.Min(), c.ZoomMin);
        EXPECT_EQ(session->tbZoom.Max(), c.ZoomMax);
        EXPECT_EQ(host.ZoomMarker, c.Marker);
        EXPECT_EQ(session->cbWB.Count(), c.WhiteBalanceItems);
        EXPECT_EQ(host.WindowCaption, std::string("Digital camera control panel - PELION ") + c.Model);
    }
    // The last shutter position of type 7 is 1/4000 s.
    session->tbShutter.SetPosition(48);
    EXPECT_EQ(session->Label33.Caption(), "1/4000");
}

TEST_F(PanelTest, EachChoiceSendsItsCode)
{
    StartConnected("type=6", [](TOptions& o) { o.CameraType = 6; });
    struct Case {
        TListControl* List;
        int Index;
        std::vector<std::string> Calls;
    };
    // Each case picks one item and lists, in order, exactly the calls that must follow. Exposure,
    // white balance and sensitivity changes are followed by SetLcdMode(0, 2). Flash reads its
    // value back, metering first reads the exposure record, and resolution codes depend on the
    // camera type.
    const Case cases[] = {
        {&session->cbCameraMode, 1, {"SetPropFocusMode(0, 3)", "SetPropFocusMode(0, 2)"}}, // automatic
        {&session->cbCameraMode, 0, {"SetPropFocusMode(0, 1)"}},                           // macro
        {&session->cbCameraMode, 2, {"SetPropFocusMode(0, 3)"}},                           // manual
        {&session->cbExposureAdjustment, 2, {"SetPropExpoBias(0, -13)", "SetLcdMode(0, 2)"}},
        {&session->cbExposureAdjustment, 9, {"SetPropExpoBias(0, 10)", "SetLcdMode(0, 2)"}},
        {&session->cbWB, 7, {"SetPropWhiteBalance(0, 8)", "SetLcdMode(0, 2)"}}, // "Shade" of the long list
        {&session->cbWB, 9, {"SetPropWhiteBalance(0, 255)", "SetLcdMode(0, 2)"}},
        {&session->cbSensitivity, 3, {"SetPropIsoSpeed(0, 3)", "SetLcdMode(0, 2)"}},
        {&session->cbResolution, 2, {"SetPropResolution(0, 13)"}}, // SQ1 of type 6
        {&session->cbResolution, 4, {"SetPropResolution(0, 39)"}}, // TIFF of type 6
        {&session->cbFlash, 3, {"SetPropFlash(0, 3)", "GetPropFlash(0)"}},
        {&session->cbExposureMetering, 1, {"GetExposureProp(0)", "SetPropMetering(0, 3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.List->Name() + " item " + std::to_string(c.Index));
        const std::size_t before = sim.Calls().size();
        c.List->Choose(c.Index);
        EXPECT_EQ(CallsSince(before), c.Calls);
        EXPECT_FALSE(session->Busy());
    }
    // Choosing an aperture sends a manual exposure record with the shutter's code.
    session->tbShutter.SetPosition(30);
    const std::size_t before = sim.Calls().size();
    session->cbAperture.Choose(6); // "5.6" in the type 6 list
    // The aperture "5.6" is sent as 56, and the shutter's code fills the last field of the record.
    EXPECT_THAT(CallsSince(before), ElementsAre("SetExposureProp(0, 1, 56, 10, 16667)"));
    EXPECT_EQ(session->Label33.Caption(), "1/60");
}

TEST_F(PanelTest, AChangeByHandUnchecksTheProfilesExceptManualFocus)
{
    StartConnected("type=3", [](TOptions& o) { o.CameraType = 3; });
    // Profile 0 is the one selected at the start, so Standard is checked.
    ASSERT_TRUE(session->acStandard.Checked());
    // A list change by hand marks the settings modified and unchecks all four profile actions.
    session->cbCameraMode.Choose(2);
    EXPECT_TRUE(session->SettingsModified());
    for (const TActionItem* a : {&session->acStandard, &session->acMicroscope, &session->acMakro, &session->acUser})
        EXPECT_FALSE(a->Checked()) << a->Name();

    // Reapplying profile 0 clears the modified flag.
    session->acStandardExecute(0);
    EXPECT_FALSE(session->SettingsModified());
    EXPECT_TRUE(session->acStandard.Checked());
    const std::size_t before = sim.Calls().size();
    // A focus slider move is sent and shown in the hint. Unlike other changes, it neither marks
    // the settings modified nor unchecks the profile.
    session->tbFocus.SetPosition(33);
    EXPECT_THAT(CallsSince(before), ElementsAre("SetPropFocusPosition(0, 33)"));
    EXPECT_EQ(session->tbFocus.Hint(), "33");
    EXPECT_FALSE(session->SettingsModified());
    EXPECT_TRUE(session->acStandard.Checked());

    // The zoom is a change by hand like any list.
    session->tbZoom.SetPosition(100);
    EXPECT_TRUE(session->SettingsModified());
    EXPECT_EQ(sim.Property("OpticalZoom"), 100);
}

TEST_F(PanelTest, NothingIsSentWhileDisconnected)
{
    // No camera is connected, so every change below updates only the controls.
    Start("cameras=0;type=3", [](TOptions& o) { o.CameraType = 3; });
    session->FormShow();
    ASSERT_FALSE(session->Connected());
    const std::size_t before = sim.Calls().size();
    session->cbWB.Choose(1);
    session->tbZoom.SetPosition(150);
    session->tbShutter.SetPosition(12);
    session->acStandardExecute(2);
    EXPECT_TRUE(CallsSince(before).empty());
    EXPECT_EQ(session->Label33.Caption(), "1\""); // the value label follows even so
    EXPECT_TRUE(session->acMakro.Checked());     // the button shows the choice
}

TEST_F(PanelTest, AProfileSetsTheControlsSendsThemAndTakesATestShot)
{
    // stored=4 leaves room for the test shot, and the card returns to four pictures after that
    // shot is erased.
    StartConnected("type=6;stored=4", [](TOptions& o) { o.CameraType = 6; });
    // Profile returns a reference, so these edits change the very profile applied below.
    TProfile& macro = session->Profile(2);
    macro.Mode = 1;
    macro.Sensitivity = 2;
    macro.Exposure = 2; // manual focus
    macro.WB = 3;
    macro.Correction = 8;
    macro.ZoomVelt = 120;
    macro.Focus = 200;
    macro.ApertureSize = 56;
    macro.ShutterSpeed = 4000;
    macro.Flash = 1;
    macro.Resolution = 1;

    const std::size_t before = sim.Calls().size();
    // Applying profile 2 stores its index in the options, checks Macro, and ends with the settings
    // unmodified and no profile being applied.
    session->acStandardExecute(2);
    const std::vector<std::string> calls = CallsSince(before);
    EXPECT_EQ(options->Profile, 2);
    EXPECT_TRUE(session->acMakro.Checked());
    EXPECT_FALSE(session->acStandard.Checked());
    EXPECT_FALSE(session->SettingsModified());
    EXPECT_FALSE(session->ApplyingProfile());

    EXPECT_EQ(session->cbExposureMetering.ItemIndex(), 1);
    EXPECT_EQ(session->cbSensitivity.ItemIndex(), 2);
    EXPECT_EQ(session->cbWB.Items()[3].Text, "Fluorescent 1 (6700K)");
    EXPECT_EQ(session->cbAperture.Items()[static_cast<std::size_t>(session->cbAperture.ItemIndex())].Text, "5.6");
    // Shutter code 4000 lands on position 36, labelled 1/250. The profile's Mode field sets the
    // metering list, and Exposure sets the focus mode.
    EXPECT_EQ(session->tbShutter.Position(), 36);
    EXPECT_EQ(session->Label33.Caption(), "1/250");
    EXPECT_TRUE(session->tbFocus.Enabled());

    // The camera got each value; the refresh waits while the profile applies,
    // the zoom goes twice (it moved, and is sent again), then the test shot.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "GetExposureProp(0)", "SetPropMetering(0, 3)",
                         "SetPropIsoSpeed(0, 2)",
                         "SetPropFocusMode(0, 3)",
                         "SetPropWhiteBalance(0, 4)",
                         "SetPropExpoBias(0, 7)",
                         "SetPropOpticalZoom(0, 120)", "SetPropOpticalZoom(0, 120)",
                         "SetPropFocusPosition(0, 200)", "SetPropFocusPosition(0, 200)",
                         "SetExposureProp(0, 1, 56, 10, 4000)",
                         "GetRemainCount(0)", "GetPropPicCount(0)",
                         "SetPropResolution(0, 1)", "SetPropFlash(0, 2)", "Capture(0, 0)", "EraseLast(0)",
                         "SetPropFlash(0, 1)", "GetPropFlash(0)",
                         "SetPropResolution(0, 15)",
                         "GetExposureProp(0)", "SetExposureProp(0, 2, 56, 10, 4000)", "SetPropMetering(0, 3)",
                     }));
    // The test shot is erased right away (EraseLast), so the card count is back to four.
    EXPECT_EQ(sim.Property("CardCount"), 4);
    EXPECT_EQ(host.ProgressLabels.back(), "Setting up profile");
    // The profile runs eight progress steps, all completed, under the label "Setting up profile",
    // and the window is hidden at the end.
    EXPECT_EQ(host.ProgressMaximum, 8);
    EXPECT_EQ(host.ProgressPosition, 8);
    EXPECT_FALSE(host.ProgressVisible);
    EXPECT_TRUE(session->acRefreshLCD.Enabled());
}

TEST_F(PanelTest, AProfileOnAFullCardWarnsAndStillSetsFlashAndQuality)
{
    // full=1 makes the card report no room, so connecting has already warned once.
    StartConnected("type=3;full=1", [](TOptions& o) { o.CameraType = 3; });
    session->Profile(1).Flash = 3;
    session->Profile(1).Resolution = 2;
    const std::size_t before = sim.Calls().size();
    // Profile 1 applies without its test shot, but after the count check it still sends its flash
    // and quality.
    session->acStandardExecute(1);
    const std::vector<std::string> calls = CallsSince(before);
    EXPECT_EQ(host.MessagesWith(CardFull), 2); // at connection and now
    EXPECT_FALSE(std::count(calls.begin(), calls.end(), "Capture(0, 0)"));
    const auto remain = std::find(calls.begin(), calls.end(), "GetRemainCount(0)");
    ASSERT_NE(remain, calls.end());
    EXPECT_THAT(std::vector<std::string>(remain, calls.end()),
                ::testing::IsSupersetOf({"SetPropFlash(0, 3)", "SetPropResolution(0, 6)"}));
    EXPECT_TRUE(session->Connected());
}

TEST_F(PanelTest, AShutterCodeOutsideTheTableLeavesTheSlider)
{
    // A known position is set first, so the test can tell whether the unmatched profile moved it.
    StartConnected("type=3", [](TOptions& o) { o.CameraType = 3; });
    session->tbShutter.SetPosition(20);
    // Codes that match no table entry are skipped. The slider and the aperture stay where they
    // were, and the profile is still checked.
    session->Profile(3).ShutterSpeed = 12345;
    session->Profile(3).ApertureSize = 999;
    const int aperture = session->cbAperture.ItemIndex();
    session->acStandardExecute(3);
    EXPECT_EQ(session->tbShutter.Position(), 20);
    EXPECT_EQ(session->cbAperture.ItemIndex(), aperture);
    EXPECT_TRUE(session->acUser.Checked());
}

TEST_F(PanelTest, ANewCameraTypeClampsTheZoomAndSendsTheClampedPosition)
{
    // Type 7 starts at zoom 71 and allows up to 356, so 356 is outside type 3's range.
    StartConnected("type=7", [](TOptions& o) { o.CameraType = 7; });
    EXPECT_EQ(session->tbZoom.Position(), 71);
    session->tbZoom.SetPosition(356);
    const std::size_t before = sim.Calls().size();
    session->ConfigureForCameraType(3); // the setup dialog confirmed another model
    EXPECT_EQ(options->CameraType, 3);
    EXPECT_EQ(session->tbZoom.Max(), 213);
    // Only the clamped position, 213, is sent. Refilling the lists and the shutter range sends
    // nothing.
    EXPECT_THAT(CallsSince(before), ElementsAre("SetPropOpticalZoom(0, 213)"));
    EXPECT_EQ(session->cbWB.Count(), 5);
    EXPECT_EQ(session->cbAperture.Count(), 13);
    EXPECT_EQ(session->tbShutter.Max(), 42);
    EXPECT_EQ(host.WindowCaption, "Digital camera control panel - PELION M40");
}

TEST_F(PanelTest, StoringTheCurrentSettingsFillsEveryFieldOfTheProfile)
{
    StartConnected("type=7", [](TOptions& o) { o.CameraType = 7; });
    // Every control is moved away from its starting value, so each field of profile 3 can be told
    // apart.
    session->tbZoom.SetPosition(300);
    session->cbFlash.Choose(2);
    session->cbCameraMode.Choose(2);
    session->cbResolution.Choose(4);
    session->cbExposureAdjustment.Choose(11);
    session->cbSensitivity.Choose(1);
    session->cbWB.Choose(8);
    session->tbFocus.SetPosition(42);
    session->cbAperture.Choose(6);
    session->tbShutter.SetPosition(48);
    session->StoreCurrentSettings(3);
    const TProfile& p = session->Profile(3);
    // The one zoom position fills all three zoom fields.
    EXPECT_EQ(p.Zoom, 300);
    EXPECT_EQ(p.ZoomVelt, 300);
    EXPECT_EQ(p.ZoomOrra, 300);
    EXPECT_EQ(p.Flash, 2);
    // The focus mode list's item 2 is stored in Exposure. Mode holds the metering choice, which is
    // left at 0 here.
    EXPECT_EQ(p.Exposure, 2);
    EXPECT_EQ(p.Mode, 0);
    EXPECT_EQ(p.Resolution, 4);
    EXPECT_EQ(p.Correction, 11);
    EXPECT_EQ(p.Sensitivity, 1);
    EXPECT_EQ(p.WB, 8);
    EXPECT_EQ(p.Focus, 42);
    // Aperture and shutter are stored as codes, not positions: item 6 of type 7's list ("7.1")
    // becomes 71, and shutter position 48 becomes 250.
    EXPECT_EQ(p.ApertureSize, 71);
    EXPECT_EQ(p.ShutterSpeed, 250);

    // Stored at exit with the others.
    session->FormDestroy();
    const std::string config = ReadWholeFile(home.File("config.xml"));
    // The profile is written as a User element named Custom, with the zoom fields first.
    EXPECT_NE(config.find("<User Name='Custom' Zoom='300' ZoomVelt='300' ZoomOrra='300' Flash='2' Exposure='2'"),
              std::string::npos)
        << config;
}

TEST_F(PanelTest, TheWhiteBalanceListSelectsTheCurrentProfilesItem)
{
    // Profile 1 is selected before the start, and the list is filled at creation, before any
    // connection.
    Start("type=5", [](TOptions& o) {
        o.CameraType = 5;
        o.Profile = 1;
    });
    // Made at creation: the long list for types 5 and 6.
    EXPECT_EQ(session->cbWB.Count(), 10);
    // The profile's WB value is used directly as the list index.
    EXPECT_EQ(session->cbWB.ItemIndex(), session->Profile(1).WB);
    session->Profile(1).WB = 4;
    // false asks for the short list, so the ten items are replaced by five. Index 4 is selected
    // from the profile, and its code is 255.
    session->FillWhiteBalanceList(false);
    EXPECT_EQ(session->cbWB.Count(), 5);
    EXPECT_EQ(session->cbWB.ItemIndex(), 4);
    EXPECT_EQ(session->cbWB.SelectedCode(), 255);
    session->cbWB.SetItemIndex(1);
    session->FillWhiteBalanceList(false); // same kind: left as it is
    EXPECT_EQ(session->cbWB.ItemIndex(), 1);
}

// The bridge to real cameras reads the type for its quality codes from the
// environment: set before the library is loaded, and at every new type.
TEST_F(PanelTest, TheCameraLibrarySeesTheConfiguredCameraType)
{
    // The variable is cleared first, so the check below proves that Start set it.
    unsetenv("KAVELO_CAMERA_TYPE");
    Start("type=5", [](TOptions& o) { o.CameraType = 5; });
    ASSERT_NE(getenv("KAVELO_CAMERA_TYPE"), nullptr);
    EXPECT_STREQ(getenv("KAVELO_CAMERA_TYPE"), "5");
    session->ConfigureForCameraType(2);
    EXPECT_STREQ(getenv("KAVELO_CAMERA_TYPE"), "2");
    // A damaged configuration's type is read as 0, by the panel and the library alike.
    session->ConfigureForCameraType(9);
    EXPECT_STREQ(getenv("KAVELO_CAMERA_TYPE"), "0");
    unsetenv("KAVELO_CAMERA_TYPE");
}
