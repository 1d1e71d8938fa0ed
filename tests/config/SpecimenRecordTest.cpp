// The specimen record's checks and its keeping in config.xml.

#include "config/SpecimenRecord.h"

#include "TempDir.h"
#include "config/uOptionsObject.h"
#include "config/uXMLConfigFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// Each case sets one field of an otherwise default record, so a rejected text must give exactly
// one problem, tied to that field, whose message holds both the reason and the field's name from
// RecordFieldName.
TEST(SpecimenRecord, ChecksEachField)
{
    // Notes alone accepts a newline and a tab here, while Catalog and Operator reject them; the
    // length cases sit one past their limits, 257 against 256 and 2001 against 2000.
    const struct {
        TRecordField Field;
        std::string Text;
        const char* Message; // nullptr: accepted
    } cases[] = {
        {TRecordField::Catalog, "NHM-E 004512", nullptr},
        {TRecordField::Object, "Carabus auratus (Linnaeus, 1761)", nullptr},
        {TRecordField::Locality, "Brno, Špilberk", nullptr},
        {TRecordField::Notes, "two\nlines\tand a tab", nullptr},
        {TRecordField::Operator, "Jana Nováková", nullptr},
        {TRecordField::Catalog, "A\nB", "single line"},
        {TRecordField::Operator, "tab\there", "single line"},
        {TRecordField::Notes, "bell\x07", "control characters"},
        {TRecordField::Object, "\xC3\x28", "not valid UTF-8"},
        {TRecordField::Catalog, std::string(257, 'x'), "longer than 256"},
        {TRecordField::Notes, std::string(2001, 'x'), "longer than 2000"},
    };
    for (const auto& c : cases) {
        // A fresh record per case keeps earlier texts from adding problems. The conditional below
        // yields a reference to one string member, with Operator as the fallback, so the
        // assignment writes straight into it.
        TSpecimenRecord record;
        (c.Field == TRecordField::Catalog    ? record.Catalog
         : c.Field == TRecordField::Object   ? record.Object
         : c.Field == TRecordField::Locality ? record.Locality
         : c.Field == TRecordField::Notes    ? record.Notes
                                             : record.Operator) = c.Text;
        const auto problems = CheckRecord(record);
        if (!c.Message) {
            EXPECT_TRUE(problems.empty()) << c.Text;
            continue;
        }
        // ASSERT ends the case before problems[0] is read when the count is wrong.
        ASSERT_EQ(problems.size(), 1u) << c.Text;
        EXPECT_EQ(problems[0].Field, c.Field);
        EXPECT_THAT(problems[0].Message, HasSubstr(c.Message));
        EXPECT_THAT(problems[0].Message, HasSubstr(RecordFieldName(c.Field)));
    }
}

// Catalog holds both quote kinds, which TXMLConfigFile refuses as a raw value, so this passes only
// if WriteSpecimenSettings stores such text in a form ReadSpecimenSettings restores exactly; Notes
// adds CR LF, a tab and a literal backslash-n.
TEST(SpecimenRecord, EscapedTextSurvivesTheConfigFile)
{
    TempDir dir;
    TSpecimenRecord record;
    record.Catalog = "it's \"quoted\"";
    record.Object = "a\\b <&> c";
    record.Locality = "Brno, Špilberk";
    record.Notes = "line one\r\nline two\ttabbed\\n literally";
    record.Operator = "Jana";
    TNamingSettings naming;
    naming.Pattern = "{catalog}'s_{counter:04}";
    naming.Counter = 17;
    naming.AutoSave = true;
    {
        // The inner scope ends this instance, so everything is on disk before the second instance
        // loads the file.
        TXMLConfigFile config(dir.File("config.xml"), "XML");
        config.OpenKey("Kavelo", true);
        WriteSpecimenSettings(config, record, naming);
    }
    TXMLConfigFile config(dir.File("config.xml"), "XML");
    config.OpenKey("Kavelo", false);
    TSpecimenRecord readRecord;
    TNamingSettings readNaming;
    ReadSpecimenSettings(config, readRecord, readNaming);
    EXPECT_EQ(readRecord, record);
    EXPECT_EQ(readNaming.Pattern, naming.Pattern);
    EXPECT_EQ(readNaming.Counter, 17);
    EXPECT_TRUE(readNaming.AutoSave);
}

TEST(SpecimenRecord, OptionsKeepTheRecordAndLeaveAnUnusedLayoutAlone)
{
    TempDir dir;
    // Each TOptions below keeps config.xml in this temp folder, as the file read after the first
    // scope shows.
    ScopedHome home{dir.Folder()};
    std::string untouched;
    {
        TOptions options; // nothing of the record set: config.xml as before
    }
    untouched = ReadWholeFile(dir.File("config.xml"));
    // No Specimen text at all means an untouched record adds neither an element nor an attribute.
    EXPECT_EQ(untouched.find("Specimen"), std::string::npos);
    {
        TOptions options;
        EXPECT_TRUE(options.Record.Empty());
        EXPECT_FALSE(options.Naming.AutoSave);
        EXPECT_EQ(options.Naming.Pattern, "{catalog}_{counter:03}");
        options.Record.Catalog = "NHM-1";
        options.Record.Notes = "two\nlines";
        options.Naming.Counter = 5;
        // Nothing here saves explicitly; the next TOptions still sees these values, so leaving the
        // scope keeps them.
        options.Naming.AutoSave = true;
    }
    TOptions options;
    EXPECT_EQ(options.Record.Catalog, "NHM-1");
    EXPECT_EQ(options.Record.Notes, "two\nlines");
    EXPECT_EQ(options.Naming.Counter, 5);
    EXPECT_TRUE(options.Naming.AutoSave);
    options.NoSave = true;
}

TEST(SpecimenRecord, DamagedCounterIsKeptInRange)
{
    TempDir dir;
    const std::string path = dir.File("config.xml");
    // NameCounter and AutoSave hold values the reader must not take as written, and Pattern is
    // absent.
    WriteWholeFile(path, "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n"
                         "    <Specimen NameCounter='-40' AutoSave='maybe'/>\r\n  </Kavelo>\r\n</XML>");
    TXMLConfigFile config(path, "XML");
    config.OpenKey("Kavelo", false);
    TSpecimenRecord record;
    TNamingSettings naming;
    ReadSpecimenSettings(config, record, naming);
    EXPECT_EQ(naming.Counter, 0);
    // maybe reads as false, as in ReadBool, where any stored text other than True or -1 is false.
    EXPECT_FALSE(naming.AutoSave);
    EXPECT_EQ(naming.Pattern, "{catalog}_{counter:03}");
}

} // namespace
