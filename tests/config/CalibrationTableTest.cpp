/*
 * Tests the calibration table and scale-bar settings stored in config.xml. Each test gets a fresh
 * folder, made the application home through ScopedHome. WriteCalibrations lets a test place
 * hand-written XML there. Load returns the problems it found as messages, an empty list when
 * everything was read. The tests check that damaged entries are reported and left out of the table
 * but written back unchanged by Save, and that TOptions saving the same file keeps the table.
 */
#include "config/CalibrationTable.h"
#include "config/ScaleBarSettings.h"

#include "TempDir.h"
#include "config/uOptionsObject.h"

#include <gtest/gtest.h>

namespace {

// CRLF after the declaration matches the line ends used in the rest of the written XML.
const std::string Decl = "<?xml version='1.0' encoding='UTF-8' ?>\r\n";

class CalibrationTableTest : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in declaration order, so dir exists before home and xml use its
    // folder.
    ScopedHome home{dir.Folder()};
    std::string xml = dir.File("config.xml");

    void WriteCalibrations(const std::string& attributes, const std::string& children)
    {
        // Builds the whole file around the Calibrations element. attributes go into its start tag,
        // for example "Count='5' Current='good'", and children must be complete element lines.
        WriteWholeFile(xml, Decl + "<XML>\r\n  <Kavelo>\r\n    <General Profile='2' />\r\n    <Calibrations " +
                                attributes + ">\r\n" + children + "    </Calibrations>\r\n  </Kavelo>\r\n</XML>");
    }
};

TEST_F(CalibrationTableTest, RoundTripKeepsNamesSizesAndTheCurrentOne)
{
    TCalibrationTable table;
    table.Put({"4x objective", 1.625, 4000});
    table.Put({"10x objective", 0.65, 4000});
    // Double quotes in a name and a size of one third, which has no short decimal form, test
    // escaping and an exact round trip.
    table.Put({"Macro 1:1 \"Canon\"", 1.0 / 3.0, 6000});
    table.SetCurrent(1);
    table.Save(xml);

    TCalibrationTable loaded;
    EXPECT_TRUE(loaded.Load(xml).empty());
    ASSERT_EQ(loaded.Items().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.Items()[i].Name, table.Items()[i].Name);
        // Compared exactly rather than within a tolerance, so the stored text must give back the
        // very same double.
        EXPECT_EQ(loaded.Items()[i].MicronsPerPixel, table.Items()[i].MicronsPerPixel) << "exactly";
        EXPECT_EQ(loaded.Items()[i].AtWidth, table.Items()[i].AtWidth);
    }
    EXPECT_EQ(loaded.CurrentIndex(), 1);

    // A shorter table afterwards: the leftover third entry is not read back.
    loaded.Remove(0);
    loaded.Save(xml);
    TCalibrationTable shorter;
    shorter.Load(xml);
    ASSERT_EQ(shorter.Items().size(), 2u);
    EXPECT_EQ(shorter.Current()->Name, "10x objective");
}

TEST_F(CalibrationTableTest, TheOptionsKeepTheirKeysAndTheTableSurvivesTheirSave)
{
    TCalibrationTable table;
    table.Put({"10x objective", 0.65, 4000});
    table.Save(xml);
    {
        // The scope ends before the table is reloaded, so TOptions has already written config.xml
        // by then.
        TOptions options; // reads, then writes config.xml when destroyed
        options.Profile = 3;
    }
    TCalibrationTable loaded;
    loaded.Load(xml);
    ASSERT_EQ(loaded.Items().size(), 1u);
    TOptions again;
    // NoSave keeps this second TOptions from writing the file when it is destroyed.
    again.NoSave = true;
    EXPECT_EQ(again.Profile, 3);
}

TEST_F(CalibrationTableTest, DamagedEntriesAreReportedNotUsedAndKeptInTheFile)
{
    // Five entries, four of them damaged: a decimal comma, a negative size, a non-numeric width
    // and an empty name. Current refers to an entry by its name.
    WriteCalibrations("Count='5' Current='good'",
                      "      <Calibration1 Name='good' MicronsPerPixel='0.5' AtWidth='2000' />\r\n"
                      "      <Calibration2 Name='comma' MicronsPerPixel='0,5' AtWidth='2000' />\r\n"
                      "      <Calibration3 Name='negative' MicronsPerPixel='-1' AtWidth='2000' />\r\n"
                      "      <Calibration4 Name='width' MicronsPerPixel='0.5' AtWidth='wide' />\r\n"
                      "      <Calibration5 Name='' MicronsPerPixel='0.5' AtWidth='2000' />\r\n");
    TCalibrationTable table;
    const auto problems = table.Load(xml);
    // One message per damaged entry, in file order, so the comma entry is problems[0] and the
    // width entry problems[2].
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_NE(problems[0].find("calibration 2 (\"comma\", 0,5"), std::string::npos) << problems[0];
    EXPECT_NE(problems[2].find("at width wide"), std::string::npos) << problems[2];
    ASSERT_EQ(table.Items().size(), 1u);
    EXPECT_EQ(table.Current()->Name, "good");

    // Saving writes the damaged ones back untouched, so nothing typed is lost.
    table.Put({"new", 2.0, 1000});
    table.Save(xml);
    TCalibrationTable again;
    // After the round trip, the four damaged entries are still reported and both usable ones are
    // read.
    EXPECT_EQ(again.Load(xml).size(), 4u);
    EXPECT_EQ(again.Items().size(), 2u);
    const std::string text = ReadWholeFile(xml);
    EXPECT_NE(text.find("MicronsPerPixel='0,5'"), std::string::npos);
    EXPECT_NE(text.find("AtWidth='wide'"), std::string::npos);
}

TEST_F(CalibrationTableTest, AnUnreadableCountStillFindsTheEntries)
{
    // Count cannot be parsed, yet both Calibration elements are still read, and the count is the
    // only problem reported.
    WriteCalibrations("Count='many'", "      <Calibration1 Name='a' MicronsPerPixel='1' AtWidth='100' />\r\n"
                                      "      <Calibration2 Name='b' MicronsPerPixel='2' AtWidth='100' />\r\n");
    TCalibrationTable table;
    const auto problems = table.Load(xml);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("\"many\""), std::string::npos);
    EXPECT_EQ(table.Items().size(), 2u);
    // With no Current attribute, no entry is current, so the index is -1.
    EXPECT_EQ(table.CurrentIndex(), -1);
}

TEST_F(CalibrationTableTest, PutRefusesWhatCannotBeStoredOrUsed)
{
    TCalibrationTable table;
    // Refused: an empty name, a zero size, a zero width, and the names "a<b" and "it's \"x\"",
    // although a name with only double quotes was accepted above.
    const TCalibration bad[] = {
        {"", 1.0, 100}, {"zero", 0.0, 100}, {"no width", 1.0, 0}, {"a<b", 1.0, 100}, {"it's \"x\"", 1.0, 100},
    };
    for (const auto& c : bad)
        EXPECT_THROW(table.Put(c), EPixelSizeError) << c.Name;
    EXPECT_TRUE(table.Items().empty());
    EXPECT_EQ(table.Put({"a", 1.0, 100}), 0);
    // Putting a name that is already present replaces that entry and returns its index instead of
    // adding a new one.
    EXPECT_EQ(table.Put({"a", 2.0, 100}), 0) << "same name replaces";
    EXPECT_EQ(table.Items()[0].MicronsPerPixel, 2.0);
}

TEST_F(CalibrationTableTest, ScaleBarSettingsRoundTripAndDamagedValuesFallBack)
{
    TScaleBarSettings s;
    s.Show = true;
    s.Corner = TScaleBarCorner::TopLeft;
    s.Colour = TScaleBarColour::Black;
    s.BurnInPrint = true;
    s.Save(xml);
    TScaleBarSettings loaded;
    EXPECT_TRUE(loaded.Load(xml).empty());
    EXPECT_TRUE(loaded.Show);
    EXPECT_EQ(loaded.Corner, TScaleBarCorner::TopLeft);
    EXPECT_EQ(loaded.Colour, TScaleBarColour::Black);
    EXPECT_TRUE(loaded.BurnInPrint);

    // Corner 7 and Colour red cannot be used; each produces one message, while the valid Show
    // value is still taken.
    WriteWholeFile(xml, Decl + "<XML>\r\n  <Kavelo>\r\n    <ScaleBar Show='True' Corner='7' Colour='red' />\r\n"
                               "  </Kavelo>\r\n</XML>");
    const auto problems = loaded.Load(xml);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("Corner \"7\""), std::string::npos);
    // Unreadable fields fall back to their defaults, not to the TopLeft and Black from the
    // previous load.
    EXPECT_EQ(loaded.Corner, TScaleBarCorner::BottomRight);
    EXPECT_EQ(loaded.Colour, TScaleBarColour::Auto);
    EXPECT_TRUE(loaded.Show);
}

} // namespace
