/*
 * Tests that TProfile, built for one profile kind, loads a name and thirteen settings from
 * config.xml under a temporary home folder. Missing or non-numeric keys fall back to per-kind
 * defaults. The profile branch is written back on load, and again on Save or destruction. Each
 * test first writes a config text, then constructs profiles, then reads the file back as one
 * string. That lets it check the exact layout, attribute order and CRLF line ends. RestoreDefaults
 * and a home folder that cannot be written are covered as well.
 */
#include "TempDir.h"

#include "common/Exception.h"
#include "config/uProfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Each test gets a fresh TempDir, and ScopedHome points the home folder at it, so profiles read
// and write this dir's config.xml. dir must stay declared before home, because members are built
// in declaration order and home uses dir.Folder().
class ProfileTest : public ::testing::Test {
protected:
    std::string ConfigFile() const { return dir.File("config.xml"); }
    std::string Config() const { return ReadWholeFile(ConfigFile()); }
    void WriteConfig(const std::string& text) { WriteWholeFile(ConfigFile(), text); }

    TempDir dir;
    ScopedHome home{dir.Folder()};
};

// One row per kind: the enum value, the element name used in the file (which differs from the
// display name for Macro and Standard), the display name, and the expected values.
struct TExpected {
    TProfileKind Kind;
    const char* Element;
    const char* Name;
    std::array<int, 13> Values; // in the order they are read and written
};

// Missing keys give these; the order is Zoom, ZoomVelt, ZoomOrra, Flash,
// Exposure, Mode, Resolution, Sensitivity, Correction, WB, Focus, ApertureSize, ShutterSpeed.
const TExpected kDefaults[] = {
    {pkMacro, "Makro", "Macro", {71, 57, 71, 0, 0, 1, 0, 0, 6, 0, 0, 56, 8000}},
    {pkMicroscope, "Microscope", "Microscope", {210, 195, 356, 2, 1, 0, 0, 0, 6, 0, 240, 56, 8000}},
    {pkStandard, "Default", "Standard", {71, 57, 71, 0, 1, 0, 0, 0, 6, 0, 0, 56, 8000}},
    {pkUser, "User", "Custom", {71, 57, 71, 0, 1, 0, 0, 0, 6, 0, 0, 56, 8000}},
};

// Gathers the fields in the same order as the kDefaults rows and SavedElement's keys, so a whole
// profile compares in one EXPECT_EQ.
std::array<int, 13> ValuesOf(const TProfile& p)
{
    return {p.Zoom, p.ZoomVelt, p.ZoomOrra, p.Flash, p.Exposure, p.Mode, p.Resolution,
            p.Sensitivity, p.Correction, p.WB, p.Focus, p.ApertureSize, p.ShutterSpeed};
}

// The element as saved: Name first, then the thirteen values in order.
std::string SavedElement(const char* element, const std::string& name, const std::array<int, 13>& v)
{
    // The key order must match ValuesOf and kDefaults. For the Macro row this builds "<Makro
    // Name='Macro' Zoom='71' ZoomVelt='57' ... ShutterSpeed='8000'/>" with single quotes.
    static const char* const keys[13] = {"Zoom", "ZoomVelt", "ZoomOrra", "Flash", "Exposure", "Mode", "Resolution",
                                         "Sensitivity", "Correction", "WB", "Focus", "ApertureSize", "ShutterSpeed"};
    std::string text = std::string("<") + element + " Name='" + name + "'";
    for (int i = 0; i < 13; ++i)
        text += std::string(" ") + keys[i] + "='" + std::to_string(v[i]) + "'";
    return text + "/>";
}

} // namespace

TEST_F(ProfileTest, WithoutAProfilesElementEveryKindGetsItsDefaultsAndIsWrittenInFull)
{
    // There is a General element but no Config or Profiles branch, so every value must come from
    // defaults, and General must survive both writes.
    WriteConfig("<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n    <General Profile='1'/>\r\n"
                "  </Kavelo>\r\n</XML>");
    {
        // The panel's order: Standard, Microscope, Macro, User.
        std::vector<std::unique_ptr<TProfile>> profiles;
        for (TProfileKind kind : {pkStandard, pkMicroscope, pkMacro, pkUser})
            profiles.push_back(std::make_unique<TProfile>(kind));
        for (const TExpected& e : kDefaults) {
            SCOPED_TRACE(e.Element);
            // Maps each kind to its index in the panel order built above; for example, pkMacro
            // picks profiles[2].
            const TProfile& p = *profiles[e.Kind == pkStandard ? 0 : e.Kind == pkMicroscope ? 1 : e.Kind == pkMacro ? 2 : 3];
            EXPECT_EQ(p.Kind(), e.Kind);
            EXPECT_EQ(p.Name, e.Name);
            EXPECT_EQ(ValuesOf(p), e.Values);
        }
        // Loading wrote the branch back: the elements are there, still without values.
        const std::string loaded = Config();
        EXPECT_THAT(loaded, HasSubstr("<General Profile='1'/>"));
        // Right after loading, the branch holds empty elements in the order the profiles were
        // constructed, indented two spaces per level, with CRLF line ends.
        EXPECT_THAT(loaded, HasSubstr("    <Config>\r\n      <Profiles>\r\n        <Default/>\r\n"
                                      "        <Microscope/>\r\n        <Makro/>\r\n        <User/>\r\n"
                                      "      </Profiles>\r\n    </Config>"));
    }
    // Leaving the block destroyed the profiles, and that saved them. Each element now carries Name
    // and all thirteen values on its own line.
    const std::string saved = Config();
    EXPECT_THAT(saved, HasSubstr("<General Profile='1'/>"));
    for (const TExpected& e : kDefaults)
        EXPECT_THAT(saved, HasSubstr("        " + SavedElement(e.Element, e.Name, e.Values) + "\r\n"));
}

TEST_F(ProfileTest, StoredValuesAreReadAndAnotherUserNameIsWrittenBackUnchanged)
{
    // The User entry carries an ampersand entity and a non-numeric ShutterSpeed. Makro carries a
    // Name of its own, which loading must ignore.
    WriteConfig("<XML><Kavelo><Config><Profiles>"
                "<User Name='Diatoms &amp; desmids' Zoom='99' Focus='120' WB='3' ShutterSpeed='abc'/>"
                "<Makro Name='Something else' Flash='3'/>"
                "</Profiles></Config></Kavelo></XML>");
    {
        TProfile user(pkUser);
        TProfile macro(pkMacro);
        EXPECT_EQ(user.Name, "Diatoms &amp; desmids") << "values are read without entity decoding";
        EXPECT_EQ(user.Zoom, 99);
        EXPECT_EQ(user.Focus, 120);
        EXPECT_EQ(user.WB, 3);
        EXPECT_EQ(user.ShutterSpeed, 8000) << "a value that is not a number gives the default";
        EXPECT_EQ(user.ZoomVelt, 57);
        EXPECT_EQ(macro.Name, "Macro") << "only the User profile has a name of its own";
        EXPECT_EQ(macro.Flash, 3);
    }
    const std::string saved = Config();
    // Stored attributes keep their order and text, the bad ShutterSpeed becomes 8000, and missing
    // keys such as ZoomVelt are appended after them.
    EXPECT_THAT(saved, HasSubstr("<User Name='Diatoms &amp; desmids' Zoom='99' Focus='120' WB='3' "
                                 "ShutterSpeed='8000' ZoomVelt='57'"));
    // Makro's stored name is replaced by "Macro", and its missing keys follow Flash.
    EXPECT_THAT(saved, HasSubstr("<Makro Name='Macro' Flash='3' Zoom='71'"));
}

TEST_F(ProfileTest, RestoreDefaultsResetsTheFixedProfilesAndLeavesTheUserProfile)
{
    WriteConfig("<XML><Kavelo><Config><Profiles>"
                "<Microscope Focus='120' Zoom='150' Flash='1' Correction='2'/>"
                "<User Focus='77' Zoom='88' Name='Mine'/>"
                "</Profiles></Config></Kavelo></XML>");
    TProfile microscope(pkMicroscope);
    TProfile user(pkUser);
    TProfile macro(pkMacro);
    ASSERT_EQ(microscope.Focus, 120);
    // Moves two Macro values away from their defaults so that restoring them can be observed.
    macro.Mode = 0;
    macro.ShutterSpeed = 250;

    for (TProfile* p : {&microscope, &user, &macro})
        p->RestoreDefaults();

    // Focus goes to 0, not to the 240 a missing key gives.
    EXPECT_EQ(ValuesOf(microscope), (std::array<int, 13>{210, 195, 356, 2, 1, 0, 0, 0, 6, 0, 0, 56, 8000}));
    EXPECT_EQ(ValuesOf(macro), kDefaults[0].Values);
    // RestoreDefaults leaves the User profile's values and name as they were loaded.
    EXPECT_EQ(user.Focus, 77);
    EXPECT_EQ(user.Zoom, 88);
    EXPECT_EQ(user.Name, "Mine");

    // Restored values reach the file only when the profile is saved.
    EXPECT_THAT(Config(), HasSubstr("Focus='120'"));
    // Only an explicit Save puts the restored values in the file. The keys that were already
    // stored are rewritten in place first.
    microscope.Save();
    EXPECT_THAT(Config(), HasSubstr("<Microscope Focus='0' Zoom='210' Flash='2' Correction='6' Name='Microscope' "
                                    "ZoomVelt='195'"))
        << "stored keys keep their place, new ones follow in order";
}

TEST_F(ProfileTest, StoringCurrentSettingsReachesTheFileAtDestruction)
{
    {
        TProfile user(pkUser);
        user.Zoom = user.ZoomVelt = user.ZoomOrra = 300; // as the setup dialog stores them for type 7
        user.Exposure = 2;
        user.Focus = 33;
    }
    // A new profile of the same kind reads what the destroyed one wrote, including the equal zoom
    // triple.
    TProfile again(pkUser);
    EXPECT_EQ(again.Zoom, 300);
    EXPECT_EQ(again.ZoomVelt, 300);
    EXPECT_EQ(again.ZoomOrra, 300);
    EXPECT_EQ(again.Exposure, 2);
    EXPECT_EQ(again.Focus, 33);
}

TEST_F(ProfileTest, AFolderThatCannotBeWrittenStillGivesTheProfile)
{
    // The home folder now points at a path that does not exist. Construction must still succeed
    // with defaults (Focus 240 for Microscope). An explicit Save throws Exception, while
    // destruction must not throw.
    ScopedHome missing(dir.Folder() + "no/such/folder/");
    std::unique_ptr<TProfile> profile;
    ASSERT_NO_THROW(profile = std::make_unique<TProfile>(pkMicroscope));
    EXPECT_EQ(profile->Focus, 240);
    EXPECT_THROW(profile->Save(), Exception);
    EXPECT_NO_THROW(profile.reset());
}
