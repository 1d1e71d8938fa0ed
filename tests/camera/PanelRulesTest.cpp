// The control rules the camera sequences rely on, and the panel's pure
// arithmetic and choices.

#include "camera/PanelControls.h"
#include "camera/PanelKeys.h"
#include "camera/PanelLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

TEST(SliderRules, TheChangeHandlerRunsExactlyWhenThePositionChanges)
{
    // The slider starts at position 10, since setting 10 fires no change; each later call runs
    // OnChange only if it moves the position, so seen records one value per actual move.
    TSliderControl slider("tb", 0, 0, 100, 10);
    std::vector<int> seen;
    slider.OnChange = [&] { seen.push_back(slider.Position()); };

    slider.SetPosition(10); // no change
    slider.SetPosition(40);
    slider.SetPosition(250); // clamped to the maximum
    slider.SetMax(60);       // clamps the position
    slider.SetMin(20);       // position 60 stays inside
    slider.SetMin(80);       // above the maximum: ignored
    slider.SetMax(10);       // below the minimum: ignored
    slider.SetPosition(-5);  // clamped to the minimum
    // Traced: 40 moves; 250 clamps to 100; SetMax(60) pulls 100 down to 60; SetMin(20) leaves 60
    // in range; SetMin(80) and SetMax(10) would invert the range and change nothing; -5 clamps to
    // the new minimum 20.
    EXPECT_EQ(seen, (std::vector<int>{40, 100, 60, 20}));
    EXPECT_EQ(slider.Min(), 20);
    EXPECT_EQ(slider.Max(), 60);
}

TEST(SliderRules, ARangeBeyondTheOldOneTakesBothEnds)
{
    // A device range wholly above the design range must not lose its minimum.
    TSliderControl slider("tb", 0, 0, 10, 0);
    int changes = 0;
    slider.OnChange = [&] { ++changes; };
    // Both ends are set together, so a minimum of 20 above the old maximum of 10 is not rejected;
    // the position 0 is raised to 20 in a single change.
    slider.SetRange(20, 50);
    EXPECT_EQ(slider.Min(), 20);
    EXPECT_EQ(slider.Max(), 50);
    EXPECT_EQ(slider.Position(), 20);
    EXPECT_EQ(changes, 1);
    // A range wholly below the current position pulls it down to the new maximum, so 20 becomes 5.
    slider.SetRange(-10, 5);
    EXPECT_EQ(slider.Min(), -10);
    EXPECT_EQ(slider.Max(), 5);
    EXPECT_EQ(slider.Position(), 5);
}

TEST(ListRules, OnlyTheOperatorsChoiceRunsTheHandler)
{
    TListControl list("cb", 10);
    for (const char* item : {"a", "b", "c", "d"})
        list.Add(item, item[0]);
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    // Setting the index from code selects without running OnChange; only Choose, the operator's
    // path, runs it.
    list.SetItemIndex(2);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list.SelectedCode(), 'c');
    list.Choose(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.ItemIndex(), 1);
    // An index past the last item clears the selection, and SelectedCode then gives 0.
    list.SetItemIndex(9); // no such item: nothing selected
    EXPECT_FALSE(list.HasSelection());
    EXPECT_EQ(list.SelectedCode(), 0);

    // Deleting keeps the selection on its item, or drops it with its item.
    list.SetItemIndex(3);
    // Deleting an item before the selected one shifts the selection down with it: index 3 becomes
    // 2, still on "d"; deleting the selected item itself leaves nothing selected.
    list.Delete(1);
    EXPECT_EQ(list.ItemIndex(), 2);
    EXPECT_EQ(list.Items()[2].Text, "d");
    list.Delete(2);
    EXPECT_EQ(list.ItemIndex(), -1);
}

TEST(LiveVideoLayout, TheVideoFillsOneAxisAndTheBorderZoomEnlargesIt)
{
    struct Case {
        TStreamFormat Frame;
        int W, H, Border;
        TVideoRect Expected;
    };
    // Without a border the frame is scaled by the smaller of the two axis ratios and centred; 640
    // x 480 in 600 x 400 scales by 400 / 480, giving 533 x 400 with 33 columns on the left. A
    // border enlarges the rectangle past the area, hence the negative offsets.
    const Case cases[] = {
        {{640, 480}, 600, 400, 0, {33, 0, 533, 400}},
        {{640, 480}, 600, 400, 10, {21, -9, 558, 419}}, // s = 0.9375
        {{1280, 720}, 400, 400, 0, {0, 87, 400, 225}},  // wide video: fills the width
        {{1280, 720}, 640, 360, 20, {-36, -20, 711, 400}},
        {{720, 576}, 640, 480, 100, {-105, -100, 850, 680}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Frame.Width) + "x" + std::to_string(c.Frame.Height) + " in " +
                     std::to_string(c.W) + "x" + std::to_string(c.H) + " border " + std::to_string(c.Border));
        const std::optional<TVideoRect> r = LayoutLiveVideo(c.Frame, c.W, c.H, c.Border);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->Left, c.Expected.Left);
        EXPECT_EQ(r->Top, c.Expected.Top);
        EXPECT_EQ(r->Width, c.Expected.Width);
        EXPECT_EQ(r->Height, c.Expected.Height);
    }
    // A frame with a zero width or height has no layout at all.
    EXPECT_FALSE(LayoutLiveVideo({0, 480}, 600, 400, 0).has_value());
    EXPECT_FALSE(LayoutLiveVideo({640, 0}, 600, 400, 0).has_value());
}

TEST(LiveVideoLayout, RoundingTakesHalvesToTheEvenNeighbour)
{
    // Exact halves go to the even integer, on both sides of zero; other fractions round to the
    // nearest.
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(-9.5), -10);
    EXPECT_EQ(RoundHalfEven(9.375), 9);
}

TEST(CaptureDeviceChoice, StoredThenOnlyThenTheLastNameWithAKnownFragment)
{
    using Names = std::vector<std::string>;
    struct Case {
        Names Devices;
        std::string Stored;
        std::string Expected;
    };
    // The stored name wins when it is present; a single device wins even if the stored name is
    // gone; otherwise the last name holding a known fragment, compared with letter case, or an
    // empty string if there is none.
    const Case cases[] = {
        {{"Only card"}, "Gone card", "Only card"},
        {{"Plain", "ATI Theater", "USB 2.0 Grabber"}, "", "USB 2.0 Grabber"},
        {{"USB 2.0 Grabber", "ATI Theater", "Plain"}, "", "ATI Theater"},
        {{"Grand Tec", "Plain"}, "Missing", "Grand Tec"},
        {{"ati lowercase", "Plain"}, "", ""}, // fragments match with their case
        {{"Plain", "ATI Theater"}, "Plain", "Plain"},
        {{}, "Plain", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseCaptureDevice(c.Devices, c.Stored), c.Expected) << "stored " << c.Stored;
}

TEST(CaptureModeChoice, TheLargestLiveModeWinsNotTheWidestYuy2)
{
    const std::string rgb = "7DEB36E44F52CE119F530020AF0BA770";
    const std::string yuy2Lower = "5955593200001000800000aa00389b71";
    const std::string mjpg = "4D4A504700001000800000AA00389B71";
    struct Case {
        const char* Name;
        std::vector<TVideoModeInfo> Modes;
        int Expected;
    };
    // FirstVideoMode gives the index of the chosen mode, or -1 for an empty list. Size decides
    // first, so in the card case index 1 beats the equal mode at index 3; a YUY2 mode limited to 5
    // fps loses to the same size at 30 in the webcam case.
    const Case cases[] = {
        // An analogue card gives no rates: the largest mode, the first of equals.
        {"card", {{Yuy2SubType, 320, 240, 16}, {Yuy2SubType, 720, 576, 16}, {Yuy2SubType, 640, 480, 16}, {yuy2Lower, 720, 576, 16}}, 1},
        // A USB 2 webcam: YUY2 at 1920 x 1080 runs at 5 fps, MJPEG at 30.
        {"webcam", {{Yuy2SubType, 1920, 1080, 16, 5}, {Yuy2SubType, 640, 480, 16, 30}, {mjpg, 1920, 1080, 24, 30}}, 2},
        // Among equal sizes an uncompressed format of our own converters.
        {"equals", {{mjpg, 640, 480, 24, 30}, {rgb, 640, 480, 24, 30}}, 1},
        {"none", {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstVideoMode(c.Modes), c.Expected) << c.Name;

    TCaptureConfig stored;
    stored.Items = {{"VCapModeMediaSubType", yuy2Lower}, {"VCapModeWidth", "720"}, {"VCapModeHeight", "576"}, {"VCapModeBits", "16"}};
    // The stored subtype is lowercase while the offered one is not; the match must still hold,
    // together with width, height and bits.
    EXPECT_TRUE(OffersVideoMode(cases[0].Modes, stored)) << "hexadecimal compares without letter case";
    stored.Set("VCapModeWidth", 352);
    stored.Set("VCapModeHeight", 288);
    // 352 x 288 is not among the card's modes, so the stored mode is no longer offered.
    EXPECT_FALSE(OffersVideoMode(cases[0].Modes, stored));
}

TEST(PanelMetrics, TheWidthScalesWithTheScreenAndTheSettingsAreaRounds)
{
    struct Case {
        int Ppi, Width, Settings;
    };
    // Width is 610 x ppi / 96 with the fraction dropped (120 gives 762.5, so 762; 72 gives 457.5,
    // so 457). The settings height scales 123 the same way but rounds, halves to even (153.75
    // gives 154, 184.5 gives 184). The minimum and client sizes stay fixed at every ppi.
    for (const Case c : {Case{96, 610, 123}, Case{120, 762, 154}, Case{144, 915, 184}, Case{72, 457, 92}}) {
        const TPanelMetrics m = PanelMetricsFor(c.Ppi);
        EXPECT_EQ(m.Width, c.Width) << c.Ppi;
        EXPECT_EQ(m.SettingsHeight, c.Settings) << c.Ppi;
        EXPECT_EQ(m.MinWidth, 610);
        EXPECT_EQ(m.MinHeight, 683);
        EXPECT_EQ(m.ClientHeight, 652);
    }
}

TEST(CapturedFileName, TheExtensionFollowsTheBytesAndFoldersAreDropped)
{
    const unsigned char tiffII[] = {'I', 'I', 42, 0};
    const unsigned char tiffMM[] = {'M', 'M', 0, 42};
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF};
    // The extension comes from the leading bytes, not from the given name: either byte order of
    // the TIFF header gives .tif, and the JPEG bytes give .jpg.
    EXPECT_EQ(CapturedFileNameFor("SIM00002.TIF", tiffII, 4), "SIM00002.tif");
    EXPECT_EQ(CapturedFileNameFor("P1000.JPG", tiffMM, 4), "P1000.tif");
    EXPECT_EQ(CapturedFileNameFor("SIM00003.TIF", jpeg, 3), "SIM00003.jpg");
    EXPECT_EQ(CapturedFileNameFor("NOEXT", jpeg, 3), "NOEXT.jpg");
    // Only the last extension is replaced; a name without one gains it, and a single leading byte
    // still yields .jpg here.
    EXPECT_EQ(CapturedFileNameFor("a.b.c", jpeg, 1), "a.b.jpg");
    // Folder parts separated by either slash are dropped, so no path leaves the file name.
    EXPECT_EQ(CapturedFileNameFor("../../etc/DSC01.JPG", jpeg, 3), "DSC01.jpg");
    EXPECT_EQ(CapturedFileNameFor("DCIM\\100\\X.JPG", tiffII, 4), "X.tif");
}

TEST(PanelKeys, EachKeyDoesItsCommandOnlyWhereItApplies)
{
    using K = TPanelKey;
    using C = TPanelKeyCommand;
    struct Case {
        TPanelKeyEvent Key;
        bool FullScreen, LogShown;
        C Expected;
    };
    // press builds a key-down event that is not a repeat, with optional Ctrl and Alt; release
    // builds a key-up event with no modifiers, optionally marked as a repeat.
    auto press = [](K key, bool ctrl = false, bool alt = false) { return TPanelKeyEvent{key, true, false, ctrl, alt}; };
    auto release = [](K key, bool repeat = false) { return TPanelKeyEvent{key, false, repeat, false, false}; };
    // Each case gives the full-screen and log-shown states: Ctrl+Enter captures in either mode,
    // Escape acts only in full screen, and F1 acts always. Ctrl+Alt+F2 shows the log only while it
    // is hidden; releasing F2, Ctrl or Alt hides it. F and H toggle only without modifiers, never
    // on a repeat, and never when typed into a text field.
    const Case cases[] = {
        {press(K::Enter, true), false, false, C::Capture},
        {press(K::Enter, true), true, false, C::Capture},
        {press(K::Enter), false, false, C::None},
        {press(K::Enter, true, true), false, false, C::None},
        {TPanelKeyEvent{K::Enter, true, true, true, false}, false, false, C::None}, // held down
        {press(K::Escape), true, false, C::LeaveFullScreen},
        {press(K::Escape), false, false, C::None},
        {press(K::F1), false, false, C::Help},
        {press(K::F1), true, true, C::Help},
        {press(K::F2, true, true), false, false, C::ShowLog},
        {press(K::F2, true, true), false, true, C::None}, // already shown (the key repeats)
        {press(K::F2, true), false, false, C::None},
        {press(K::F2, false, true), false, false, C::None},
        {release(K::F2), false, true, C::HideLog},
        {release(K::Control), false, true, C::HideLog},
        {release(K::Alt), false, true, C::HideLog},
        {release(K::F2, true), false, true, C::None},
        {release(K::F2), false, false, C::None},
        {release(K::Enter), false, true, C::None},
        {press(K::Other, true, true), false, false, C::None},
        {press(K::F), false, false, C::ToggleFocusAid},
        {press(K::F), true, true, C::ToggleFocusAid},
        {press(K::H), true, false, C::ToggleExposureAid},
        {press(K::F, true), false, false, C::None},
        {press(K::H, false, true), false, false, C::None},
        {TPanelKeyEvent{K::F, true, true, false, false}, false, false, C::None},        // held down
        {TPanelKeyEvent{K::H, true, false, false, false, true}, false, false, C::None}, // typed into a text field
        {release(K::F), false, false, C::None},
    };
    // An index loop lets each failure name its case by number.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(PanelKeyCommand(c.Key, c.FullScreen, c.LogShown), c.Expected) << "case " << i;
    }
}
