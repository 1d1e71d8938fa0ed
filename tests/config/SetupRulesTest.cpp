/*
 * Tests the dialog's logic without widgets: TSetupRules holds the control state in plain fields,
 * and each test sets those fields as a control would before calling the matching handler. The
 * fixture replaces the question and information hooks with lambdas that record the text and the
 * default and return answer, so a test picks the operator's reply before the click. FormCreate
 * runs once in the fixture, and most tests call FormShow first to load the fields from the options
 * and the panel. The options change only in btnOkClick, while device changes act at once and are
 * undone by btnCancelClick.
 */
#include "config/SetupRules.h"

#include "config/BrowseFolderRules.h"
#include "config/uOptionsObject.h"
#include "config/uProfile.h"
#include "SetupFakes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class SetupRulesTest : public ::testing::Test {
protected:
    SetupRulesTest()
    {
        options.NoSave = true;
        options.CameraType = 3;
        options.PicOnCard = true;
        options.SaveFolder = "/data/pictures";
        options.CapSource = "Grand Capture";
        // answer is read each time the hook runs, so a test can change it between clicks.
        rules.Ask = [this](const std::string& text, TSetupAnswer defaultAnswer) {
            questions.push_back(text);
            defaults.push_back(defaultAnswer);
            return answer;
        };
        rules.Inform = [this](const std::string& text) { messages.push_back(text); };
        // FormCreate runs in the constructor body, after every member exists, because the hooks
        // use members declared after rules.
        rules.FormCreate();
    }

    TempDir home;
    ScopedHome scoped{home.Folder()};
    TOptions options;
    TFakeSetupPanel panel;
    TFakeSetupVideo video;
    TSetupRules rules{options, panel, video};
    TSetupAnswer answer = TSetupAnswer::Yes;
    std::vector<std::string> questions;
    std::vector<TSetupAnswer> defaults;
    std::vector<std::string> messages;
};

TEST_F(SetupRulesTest, ShowingFillsTheControlsFromTheOptionsAndThePanel)
{
    // The names come from FormCreate, so no FormShow is needed before this check.
    ASSERT_EQ(rules.CameraNames.size(), 7u) << "the last camera type is not offered";
    for (int type = 0; type < 7; ++type)
        EXPECT_EQ(rules.CameraNames[static_cast<std::size_t>(type)], "Pelion " + CameraModelName(type));
    EXPECT_EQ(rules.LiveImage.Devices, video.Devices);

    rules.FormShow();
    EXPECT_TRUE(rules.PicOnCard);
    EXPECT_EQ(rules.Folder, "/data/pictures");
    // CameraType 3 checks only the fourth entry.
    EXPECT_EQ(rules.CameraChecks, std::vector<bool>({false, false, false, true, false, false, false}));
    EXPECT_TRUE(rules.ProfilesEnabled);
    EXPECT_TRUE(rules.LiveImageVisible);
    EXPECT_TRUE(Logged(panel.Log, "LoadVideoAdjustments 0"));

    panel.IsConnected = false;
    // Type 7 has no entry among the seven, and a disconnected camera disables the profile buttons.
    options.CameraType = 7;
    rules.FormShow();
    EXPECT_FALSE(rules.ProfilesEnabled);
    EXPECT_EQ(rules.CameraChecks, std::vector<bool>(7, false)) << "type 7 has no entry";
}

TEST_F(SetupRulesTest, CameraListActsAsRadioButtonsAndOkStoresTheChoice)
{
    rules.FormShow();
    // As a click would: the index and the new state are set first, then the handler unchecks the
    // others.
    rules.CameraIndex = 1;
    rules.CameraChecks[1] = true;
    rules.clbCamerasClickCheck();
    EXPECT_EQ(rules.CameraChecks, std::vector<bool>({false, true, false, false, false, false, false}));
    // Clicking the checked entry again leaves it the one checked.
    rules.CameraChecks[1] = false;
    // The handler checks entry 1 again, so one entry always stays checked.
    rules.clbCamerasClickCheck();
    EXPECT_EQ(rules.CameraChecks, std::vector<bool>({false, true, false, false, false, false, false}));
    rules.CameraIndex = 5;
    rules.CameraChecks[5] = true;
    rules.clbCamerasClickCheck();
    EXPECT_EQ(rules.CameraChecks, std::vector<bool>({false, false, false, false, false, true, false}));
    rules.btnOkClick();
    EXPECT_EQ(options.CameraType, 5);
}

TEST_F(SetupRulesTest, OkWithoutAChoiceKeepsCameraType7)
{
    options.CameraType = 7;
    rules.FormShow();
    // Ok with no entry checked leaves the stored type unchanged.
    rules.btnOkClick();
    EXPECT_EQ(options.CameraType, 7);
}

TEST_F(SetupRulesTest, OkHandsTheChoicesToTheOptionsAndThePanel)
{
    rules.FormShow();
    rules.PicOnCard = false;
    rules.Folder = "/data/new folder & more";
    rules.btnOkClick();
    rules.BringPanelToFront();
    EXPECT_FALSE(options.PicOnCard);
    EXPECT_EQ(options.SaveFolder, "/data/new folder & more");
    // The log runs in call order: FormShow's load, Ok's device read-back, resize and configure,
    // then the separate BringPanelToFront.
    EXPECT_EQ(panel.Log, std::vector<std::string>({"LoadVideoAdjustments 0", "ReadBackVideoDevice", "pnlVideoResize",
                                                   "ConfigureForCameraType -1", "BringToFront"}));

    // Without video the device is not read back.
    panel.HasNoVideo = true;
    panel.Log.clear();
    // FormShow reads HasNoVideo again, which hides the live image page.
    rules.FormShow();
    EXPECT_FALSE(rules.LiveImageVisible);
    rules.btnOkClick();
    EXPECT_EQ(panel.Log, std::vector<std::string>({"ConfigureForCameraType -1"}));
}

TEST_F(SetupRulesTest, CancelDropsTheChoices)
{
    rules.FormShow();
    rules.PicOnCard = false;
    rules.Folder = "/elsewhere";
    rules.CameraIndex = 0;
    rules.CameraChecks[0] = true;
    rules.clbCamerasClickCheck();
    // Cancel discards the edited fields, so the options keep the fixture's values and the next
    // FormShow shows them again.
    rules.btnCancelClick();
    EXPECT_TRUE(options.PicOnCard);
    EXPECT_EQ(options.SaveFolder, "/data/pictures");
    EXPECT_EQ(options.CameraType, 3);
    rules.FormShow();
    EXPECT_TRUE(rules.PicOnCard);
    EXPECT_EQ(rules.Folder, "/data/pictures");
    EXPECT_TRUE(rules.CameraChecks[3]);
}

TEST_F(SetupRulesTest, CancelAfterADeviceChangeSwitchesTheLiveVideoBack)
{
    rules.FormShow();
    ASSERT_EQ(rules.LiveImage.DeviceIndex, 0);
    rules.LiveImage.DeviceIndex = 1;
    // The device switches at once, not on Ok, and the new card's input defaults are reset.
    rules.cbDevicesClick();
    EXPECT_EQ(video.Current, 1);
    EXPECT_EQ(video.Log, std::vector<std::string>({"SelectDevicesByIndex 1 -1 1", "ResetInputDefaults"}));

    video.Log.clear();
    panel.Log.clear();
    // Cancel returns to the device named by CapSource, index 0, and the panel reloads its
    // adjustments.
    rules.btnCancelClick();
    EXPECT_EQ(video.Current, 0);
    EXPECT_EQ(video.Log, std::vector<std::string>({"SelectDevicesByIndex 0 -1 1"}));
    // The panel sends the stored standard and input again.
    EXPECT_EQ(panel.Log, std::vector<std::string>({"LoadVideoAdjustments 0", "ApplyTVFormatAndInput"}));
}

TEST_F(SetupRulesTest, CancelWithoutVideoTouchesNoDevice)
{
    panel.HasNoVideo = true;
    rules.FormShow();
    rules.btnCancelClick();
    EXPECT_TRUE(video.Log.empty());
    // With no video, neither the device nor the panel receives any call.
    EXPECT_TRUE(panel.Log.empty());
}

TEST_F(SetupRulesTest, CancelWithAStoredDeviceThatIsGoneKeepsTheCurrentOne)
{
    // No device carries this name, so there is nothing to switch back to; the current device
    // stays, and no select with index -1 is sent.
    options.CapSource = "Unplugged Card";
    rules.FormShow();
    rules.btnCancelClick();
    EXPECT_EQ(video.Current, 0);
    EXPECT_FALSE(Logged(video.Log, "SelectDevicesByIndex -1 -1 1"));
}

TEST_F(SetupRulesTest, StoringTheCurrentSettingsAsksFirst)
{
    // Profile 3 is named so that its name appears in the question.
    panel.Profile(3).Name = "Diatoms";
    struct Case {
        TSetupAnswer answer;
        bool stored;
    };
    // Only Yes stores; No and Cancel both leave the panel log and the messages empty. Each round
    // clears the records first.
    for (const Case c : {Case{TSetupAnswer::No, false}, Case{TSetupAnswer::Cancel, false}, Case{TSetupAnswer::Yes, true}}) {
        panel.Log.clear();
        questions.clear();
        messages.clear();
        answer = c.answer;
        rules.btnStandardClick(3);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Do you want to save current settings to profile Diatoms?");
        // Yes is the default for this question, unlike the restore question below.
        EXPECT_EQ(defaults.back(), TSetupAnswer::Yes);
        if (c.stored) {
            EXPECT_EQ(panel.Log, std::vector<std::string>({"StoreCurrentSettings 3", "CheckProfileButton 3"}));
            EXPECT_EQ(messages, std::vector<std::string>({"Settings saved succesfully."}));
        } else {
            EXPECT_TRUE(panel.Log.empty());
            EXPECT_TRUE(messages.empty());
        }
    }
    // Refused without a question while the camera is away.
    panel.IsConnected = false;
    // With the camera away, the click is refused before any question is asked.
    questions.clear();
    panel.Log.clear();
    rules.btnStandardClick(0);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(panel.Log.empty());
}

TEST_F(SetupRulesTest, RestoreAnsweredNoChangesNothingAndYesKeepsTheUserProfile)
{
    // Every profile gets marked values, so the test can see which ones a restore resets.
    for (auto& p : panel.profiles) {
        p->Zoom = 99;
        p->Focus = 120;
    }
    answer = TSetupAnswer::No;
    rules.btnRestoreClick();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "You are about to restore default profile settings.\n\rDo you want to proceed?");
    // The restore question defaults to No.
    EXPECT_EQ(defaults[0], TSetupAnswer::No);
    for (auto& p : panel.profiles)
        EXPECT_EQ(p->Zoom, 99);
    EXPECT_TRUE(messages.empty());

    answer = TSetupAnswer::Yes;
    rules.btnRestoreClick();
    // Yes resets profiles 0 to 2 to their defaults (zoom 71, 210 and 71) and leaves profile 3 as
    // it was.
    EXPECT_EQ(panel.Profile(0).Zoom, 71);  // Standard
    EXPECT_EQ(panel.Profile(1).Zoom, 210); // Microscope
    EXPECT_EQ(panel.Profile(1).Focus, 0);
    EXPECT_EQ(panel.Profile(2).Zoom, 71);  // Macro
    EXPECT_EQ(panel.Profile(3).Zoom, 99);  // User
    EXPECT_EQ(panel.Profile(3).Focus, 120);
    EXPECT_EQ(messages, std::vector<std::string>({"Default settings restored."}));
}

TEST_F(SetupRulesTest, LiveImagePageOfACardWithCrossbarAndDecoder)
{
    rules.FormShow();
    const TLiveImagePage& page = rules.LiveImage;
    EXPECT_EQ(page.DeviceIndex, 0);
    ASSERT_EQ(page.TVFormats.size(), 3u);
    // The card's own standard is the third entry.
    EXPECT_EQ(page.TVFormatIndex, 2); // PAL-D, the card's standard
    EXPECT_TRUE(page.InputEnabled);
    EXPECT_EQ(page.InputIndex, TLiveImagePage::Composite);

    rules.LiveImage.TVFormatIndex = 1;
    rules.cbTVFormatsClick();
    // Entry 1 sends its value, 0x10 (16 in the log), and S-Video routes crossbar input 3.
    EXPECT_EQ(video.Standard, 0x10);
    rules.LiveImage.InputIndex = TLiveImagePage::SVideo;
    rules.rgInputClick();
    EXPECT_EQ(video.Routed, 3);
    EXPECT_EQ(video.Log, std::vector<std::string>({"SetTVStandard 16", "RouteCrossbarInput 3"}));

    // Restore: the card's defaults, shown at once.
    rules.TntButton1Click();
    // Restoring applies the card's defaults, format 1 and Composite, at once rather than on Ok.
    EXPECT_EQ(rules.LiveImage.TVFormatIndex, 1);
    EXPECT_EQ(rules.LiveImage.InputIndex, TLiveImagePage::Composite);
}

TEST_F(SetupRulesTest, LiveImagePageOfThePropertyPageCard)
{
    // Device 2 is the card that is set through its property page, by clicking buttons named by
    // their labels.
    video.Current = 2;
    rules.FormShow();
    const TLiveImagePage& page = rules.LiveImage;
    EXPECT_EQ(page.DeviceIndex, 2);
    ASSERT_EQ(page.TVFormats.size(), 2u);
    EXPECT_EQ(page.TVFormats[0].Label, "PAL");
    EXPECT_EQ(page.TVFormats[0].Value, 0);
    EXPECT_EQ(page.TVFormats[1].Label, "NTSC");
    EXPECT_EQ(page.TVFormatIndex, 1) << "NTSC is pressed";
    EXPECT_TRUE(page.InputEnabled);
    EXPECT_EQ(page.InputIndex, TLiveImagePage::SVideo);

    rules.LiveImage.TVFormatIndex = 0;
    rules.cbTVFormatsClick();
    rules.LiveImage.InputIndex = TLiveImagePage::Composite;
    rules.rgInputClick();
    EXPECT_EQ(video.Log, std::vector<std::string>({"ClickPageButton PAL", "ClickPageButton Composite Video"}));
    // Refreshing reads the page back from the card, which must now match the clicks.
    rules.RefreshLiveImageTab();
    EXPECT_EQ(rules.LiveImage.TVFormatIndex, 0);
    EXPECT_EQ(rules.LiveImage.InputIndex, TLiveImagePage::Composite);
}

TEST_F(SetupRulesTest, InputChoiceFollowsTheCardInUse)
{
    // A card without crossbar: no input to choose.
    video.Routed = -1;
    rules.FormShow();
    EXPECT_FALSE(rules.LiveImage.InputEnabled);
    // InputIndex -1 means no input is selected.
    EXPECT_EQ(rules.LiveImage.InputIndex, -1);
    // Another card that reports its input can be switched again.
    video.Routed = 3;
    // Route 3 reads back as S-Video, as it does for the crossbar card above.
    rules.RefreshLiveImageTab();
    EXPECT_TRUE(rules.LiveImage.InputEnabled);
    EXPECT_EQ(rules.LiveImage.InputIndex, TLiveImagePage::SVideo);
}

TEST_F(SetupRulesTest, ChoosingTheDeviceInUseAgainChangesNothing)
{
    rules.FormShow();
    rules.LiveImage.DeviceIndex = 0;
    rules.cbDevicesClick();
    // Picking the index already in use sends nothing to the device.
    EXPECT_TRUE(video.Log.empty());
}

// Devices coming and going while the dialog is open: the list follows the
// control's, the page shows once there is video and selects what is in use.
TEST_F(SetupRulesTest, DeviceChangesRefillTheListAndShowThePage)
{
    panel.HasNoVideo = true;
    video.Devices.clear();
    // The dialog starts with no devices and no current one.
    video.Current = -1;
    rules.FormShow();
    EXPECT_FALSE(rules.LiveImageVisible);

    // The first device arrived and the panel shows it.
    panel.HasNoVideo = false;
    video.Devices = {"New Cam"};
    video.Current = 0;
    // DevicesChanged rebuilds the list from the video object's devices and selects the one in use.
    rules.DevicesChanged();
    EXPECT_TRUE(rules.LiveImageVisible);
    EXPECT_EQ(rules.LiveImage.Devices, video.Devices);
    EXPECT_EQ(rules.LiveImage.DeviceIndex, 0);

    // It went away (and is awaited), another one came: nothing is selected.
    video.Devices = {"Grand Capture"};
    video.Current = -1;
    // A current device of -1 leaves DeviceIndex at -1.
    rules.DevicesChanged();
    EXPECT_TRUE(rules.LiveImageVisible);
    EXPECT_EQ(rules.LiveImage.Devices, video.Devices);
    EXPECT_EQ(rules.LiveImage.DeviceIndex, -1);
    EXPECT_TRUE(video.Log.empty()) << "following the list acts on no device";
}

TEST_F(SetupRulesTest, WizardGetsTheSettingsAndTheDevice)
{
    std::vector<std::string> order;
    rules.StoreSettings = [&] { order.push_back("StoreSettings"); };
    rules.StartWizard = [&] {
        // Records what the video object logged last at the moment the wizard starts, to show the
        // order of the steps.
        order.push_back(video.Log.empty() ? "wizard before teardown" : video.Log.back());
        return true;
    };
    rules.btnWizardClick();
    // The settings are stored first and the graph is torn down before the wizard starts; a started
    // wizard leaves the live video off.
    EXPECT_EQ(order, std::vector<std::string>({"StoreSettings", "TearDownGraph"}));
    EXPECT_FALSE(Logged(panel.Log, "StartLiveVideo"));

    // No wizard: the live video comes back at once and the operator is told.
    rules.StartWizard = [] { return false; };
    // When the wizard cannot start, the live video restarts at once and the operator is told.
    rules.btnWizardClick();
    EXPECT_TRUE(Logged(panel.Log, "StartLiveVideo"));
    EXPECT_EQ(messages, std::vector<std::string>({"The setup wizard cannot be started."}));
}

TEST(BrowseFolderRules, StatusLineShortensLongPathsAtEitherSeparator)
{
    struct Case {
        const char* path;
        char separator;
        const char* shown;
    };
    const Case cases[] = {
        {R"(C:\Documents and Settings\operator\My Documents\Pictures)", '\\', R"(C:\...\My Documents\Pictures)"},
        {"/home/operator/Documents and Settings/My Documents/Pictures", '/', "/.../My Documents/Pictures"},
        {"/srv/microscopy/2024/specimens/diatoms", '/', "/.../2024/specimens/diatoms"},
        {"/a/b", '/', "/a/b"},                                                        // short
        {"/home/operator/Pictures", '/', "/home/operator/Pictures"},                  // short
        {"/a_very_long_folder_name_of_forty_chars", '/', "/a_very_long_folder_name_of_forty_chars"}, // two parts
        {"/123456789/123456789/123456789/1234", '/', "/123456789/123456789/123456789/1234"},       // 35 exactly
        {"/123456789/123456789/123456789/12345", '/', "/.../123456789/123456789/12345"},            // 36
        {"/one_very_long_part_of_the_path/x/y_is_also_quite_long", '/', "/.../x/y_is_also_quite_long"},
        // Characters, not bytes: 35 of them in 38 bytes stay as they are.
        {R"(D:\Mikroskopie\Snímky\Řasy a řeky\J)", '\\', R"(D:\Mikroskopie\Snímky\Řasy a řeky\J)"},
        {R"(D:\Mikroskopie\Snímky\Řasy a řeky\Jr)", '\\', R"(D:\...\Snímky\Řasy a řeky\Jr)"},
    };
    // Paths of up to 35 characters stay as they are. Longer ones keep their first part, "..." and,
    // as the cases show, as many trailing parts as fit in 35: the 36-character case becomes
    // "/.../123456789/123456789/12345" (30 characters), and one more part would make 40. A path
    // with only one part after the root stays whole.
    for (const Case& c : cases)
        EXPECT_EQ(ShortenStatusPath(c.path, c.separator), c.shown) << c.path;
    // With a limit of 5 the last part is still kept, even though "/.../f" is six characters long.
    EXPECT_EQ(ShortenStatusPath("/a/b/c/d/e/f", '/', 5), "/.../f");
    // The separator of the platform these tests build for.
    EXPECT_EQ(PlatformPathSeparator, '/');
}

TEST(BrowseFolderRules, PickerOpensCentredOverTheWindowInFront)
{
    // The picker is centred on the window, so a picker wider than the window starts left of the
    // window's edge.
    const TBrowsePosition at = BrowserPosition(100, 50, 278, 301, 400);
    EXPECT_EQ(at.Left, 39); // 100 - 61: half of -122

    // For this 301-pixel-high window, the picker's top sits 75 pixels below the window's top.
    EXPECT_EQ(at.Top, 50 + 75);
}

} // namespace
