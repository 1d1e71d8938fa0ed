// The live video aids' settings in config.xml: kept under their own key, read
// back as written, and a damaged value costs only itself.

#include "config/FocusAidConfig.h"

#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// XML declaration with CRLF; the exact file comparisons below expect these line endings.
const std::string Decl = "<?xml version='1.0' encoding='UTF-8' ?>\r\n";

// Wraps the given lines, which carry their own indent and CRLF, in XML and Kavelo elements laid
// out with CRLF and two-space indents.
std::string ConfigWith(const std::string& kavelo)
{
    return Decl + "<XML>\r\n  <Kavelo>\r\n" + kavelo + "  </Kavelo>\r\n</XML>";
}

} // namespace

// The saver must add FocusAid after General and leave General's text, escaped ampersand included,
// exactly as it was.
TEST(FocusAidConfig, RoundTripLeavesTheRestOfTheFileAsItWas)
{
    TempDir dir;
    const std::string xml = dir.File("config.xml");
    const std::string general = "    <General Profile='2' CapSource='Cam &amp; Co'/>\r\n";
    WriteWholeFile(xml, ConfigWith(general));

    TFocusAidSettings chosen;
    chosen.Focus = true;
    chosen.Exposure = true;
    // Written as #10C030: the third field gives the first hex pair and the first field the last.
    chosen.PeakingColour = TRGBQuad{0x30, 0xC0, 0x10, 0};
    chosen.Threshold = 77;
    chosen.LoupeFactor = 4;
    SaveFocusAidSettings(xml, chosen);
    EXPECT_EQ(ReadWholeFile(xml),
              ConfigWith(general + "    <FocusAid Focus='True' Exposure='True' PeakingColour='#10C030' Threshold='77' "
                                   "LoupeFactor='4'/>\r\n"));

    TFocusAidSettings read;
    EXPECT_THAT(LoadFocusAidSettings(xml, read), IsEmpty());
    EXPECT_TRUE(read.Focus);
    EXPECT_TRUE(read.Exposure);
    EXPECT_EQ(read.PeakingColour, chosen.PeakingColour);
    EXPECT_EQ(read.Threshold, 77);
    EXPECT_EQ(read.LoupeFactor, 4);

    // Switched off again, and no loupe: written over the same key.
    chosen.Focus = false;
    chosen.LoupeFactor = 0;
    SaveFocusAidSettings(xml, chosen);
    EXPECT_THAT(LoadFocusAidSettings(xml, read), IsEmpty());
    EXPECT_FALSE(read.Focus);
    EXPECT_TRUE(read.Exposure);
    EXPECT_EQ(read.LoupeFactor, 0);
}

// Neither a missing file nor a Kavelo without FocusAid is a problem: the list stays empty and
// every field keeps its default.
TEST(FocusAidConfig, MissingFileOrKeyGivesTheDefaultsQuietly)
{
    TempDir dir;
    const TFocusAidSettings defaults;
    for (const std::string& content : {std::string(), ConfigWith("    <General Profile='1'/>\r\n")}) {
        // The first round writes nothing, so the file is missing; the second writes a file without
        // the key.
        const std::string xml = dir.File("config.xml");
        if (!content.empty())
            WriteWholeFile(xml, content);
        TFocusAidSettings read;
        EXPECT_THAT(LoadFocusAidSettings(xml, read), IsEmpty());
        EXPECT_EQ(read.Focus, defaults.Focus);
        EXPECT_EQ(read.Threshold, defaults.Threshold);
        EXPECT_EQ(read.PeakingColour, defaults.PeakingColour);
        EXPECT_EQ(read.LoupeFactor, defaults.LoupeFactor);
    }
}

// One attribute is damaged among good ones: exactly one message, naming the setting and quoting
// the bad text, and only that field falls back to its default.
TEST(FocusAidConfig, ADamagedValueGivesItsDefaultAndAMessageTheOthersStay)
{
    const TFocusAidSettings defaults;
    struct Case {
        std::string Attribute;
        std::string Named; // in the message
    };
    const Case cases[] = {
        {"Focus='yes'", "Focus"},
        {"Exposure='2'", "Exposure"},
        {"PeakingColour='red'", "peaking colour"},
        {"PeakingColour='#12345G'", "peaking colour"},
        {"PeakingColour='#1234567'", "peaking colour"},
        {"Threshold='0'", "threshold"},
        {"Threshold='256'", "threshold"},
        {"Threshold='12abc'", "threshold"},
        {"Threshold='-5'", "threshold"},
        {"Threshold='99999999999999999999'", "threshold"},
        {"LoupeFactor='3'", "loupe zoom"},
        {"LoupeFactor=''", "loupe zoom"},
    };
    // A std::map, so the attributes come out sorted by name rather than in the order the saver
    // writes them; the reader must not rely on order.
    const std::map<std::string, std::string> good = {{"Focus", "Focus='True'"},
                                                     {"Exposure", "Exposure='True'"},
                                                     {"PeakingColour", "PeakingColour='#00FF00'"},
                                                     {"Threshold", "Threshold='50'"},
                                                     {"LoupeFactor", "LoupeFactor='4'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Attribute);
        TempDir dir;
        const std::string xml = dir.File("config.xml");
        // The damaged attribute's name is the text before '='.
        const std::string damagedName = c.Attribute.substr(0, c.Attribute.find('='));
        std::string attributes;
        for (const auto& [name, text] : good)
            attributes += " " + (name == damagedName ? c.Attribute : text);
        WriteWholeFile(xml, ConfigWith("    <FocusAid" + attributes + "/>\r\n"));

        TFocusAidSettings read;
        const std::vector<std::string> problems = LoadFocusAidSettings(xml, read);
        ASSERT_THAT(problems, SizeIs(1));
        EXPECT_THAT(problems[0], HasSubstr(c.Named));
        // The raw value between the quotes: for Threshold='256' the first quote is at 10, so the
        // substring starts at 11 with length 15 - 10 - 2 = 3, giving 256; LoupeFactor='' gives an
        // empty substring, which any message contains.
        EXPECT_THAT(problems[0], HasSubstr(c.Attribute.substr(c.Attribute.find('\'') + 1,
                                                               c.Attribute.size() - c.Attribute.find('\'') - 2)));
        EXPECT_EQ(read.Focus, damagedName == "Focus" ? defaults.Focus : true);
        EXPECT_EQ(read.Exposure, damagedName == "Exposure" ? defaults.Exposure : true);
        EXPECT_EQ(read.PeakingColour,
                  damagedName == "PeakingColour" ? defaults.PeakingColour : (TRGBQuad{0, 255, 0, 0}));
        EXPECT_EQ(read.Threshold, damagedName == "Threshold" ? defaults.Threshold : 50);
        EXPECT_EQ(read.LoupeFactor, damagedName == "LoupeFactor" ? defaults.LoupeFactor : 4);
    }
}
