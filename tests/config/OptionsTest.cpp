/*
 * Checks how TOptions handles its settings: constructing one reads config.xml, and any config.ini,
 * from the home folder that ScopedHome sets, with INI values taking precedence, and destroying one
 * writes config.xml unless NoSave is set. Tests that only read set NoSave so no file is written
 * behind them. A failed save must leave both files as they were and must not throw from the
 * destructor. Standalone tests pin the stored print-option bits, the live-image attributes, the
 * camera model names and TIniFile's lookup rules.
 */
#include "config/uOptionsObject.h"

#include "common/Exception.h"
#include "config/IniFile.h"
#include "TempDir.h"
#include "config/uXMLConfigFile.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string Decl = "<?xml version='1.0' encoding='UTF-8' ?>\r\n";

// Members initialize in declaration order, so dir exists before home and the two paths are built
// from it; since home points at dir, xml and ini are the paths TOptions uses.
class OptionsTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedHome home{dir.Folder()};
    std::string xml = dir.File("config.xml");
    std::string ini = dir.File("config.ini");

    // Writes a Kavelo holding only General and Print with the given attribute text, so every other
    // setting loads as its default.
    void WriteConfig(const std::string& general, const std::string& print)
    {
        WriteWholeFile(xml, Decl + "<XML>\r\n  <Kavelo>\r\n    <General " + general + "/>\r\n    <Print " + print
                                + "/>\r\n  </Kavelo>\r\n</XML>");
    }
};

// With no file the constructor gives defaults and writes nothing; the destructor then writes
// General, Folders and Print in this order, with SaveFolder under the home folder.
TEST_F(OptionsTest, FileMadeFromNothing)
{
    {
        TOptions options;
        EXPECT_EQ(options.Profile, 1);
        EXPECT_FALSE(options.PicOnCard);
        EXPECT_EQ(options.CapSource, "");
        EXPECT_EQ(options.VideoFormat, 32);
        EXPECT_EQ(options.CameraType, 0);
        EXPECT_EQ(options.SaveFolder, dir.Folder() + "Images");
        EXPECT_TRUE(options.PrintOptions.none());
        EXPECT_FALSE(options.Aspect);
        EXPECT_FALSE(std::filesystem::exists(xml)); // loading writes nothing
    }
    EXPECT_EQ(ReadWholeFile(xml), Decl
        + "<XML>\r\n"
          "  <Kavelo>\r\n"
          "    <General Profile='1' PicOnCard='False' CapSource='' VideoFormat='32' CameraType='0'/>\r\n"
          "    <Folders SaveFolder='" + dir.Folder() + "Images'/>\r\n"
          "    <Print PrintOptions='0' MarginLeft='0' MarginTop='0' MarginRight='0' MarginBottom='0' PrintWidth='0' PrintHeight='0' Aspect='False'/>\r\n"
          "  </Kavelo>\r\n"
          "</XML>");
}

// NoSave stops the destructor's write, so no file appears even though none existed.
TEST_F(OptionsTest, NoSaveWritesNothing)
{
    {
        TOptions options;
        options.NoSave = true;
    }
    EXPECT_FALSE(std::filesystem::exists(xml));
}

// The first object saves on destruction and the second reads back; the values include an
// ampersand, an apostrophe, non-ASCII text and a negative PrintHeight, testing escaping and signed
// storage.
TEST_F(OptionsTest, ValuesRoundTripThroughTheFile)
{
    {
        TOptions options;
        options.Profile = 3;
        options.PicOnCard = true;
        options.CapSource = "USB Video & Co's";
        options.VideoFormat = 1;
        options.CameraType = 6;
        options.SaveFolder = "/home/eva/Obrázky";
        options.PrintOptions = TPrintOptions().set(poCustomSize).set(poPrintDateTime);
        options.MarginLeft = 1;
        options.MarginTop = 2;
        options.MarginRight = 3;
        options.MarginBottom = 4;
        options.PrintWidth = 150;
        options.PrintHeight = -100;
        options.Aspect = true;
    }
    TOptions options;
    options.NoSave = true;
    EXPECT_EQ(options.Profile, 3);
    EXPECT_TRUE(options.PicOnCard);
    EXPECT_EQ(options.CapSource, "USB Video & Co's");
    EXPECT_EQ(options.VideoFormat, 1);
    EXPECT_EQ(options.CameraType, 6);
    EXPECT_EQ(options.SaveFolder, "/home/eva/Obrázky");
    EXPECT_EQ(options.PrintOptions, TPrintOptions().set(poCustomSize).set(poPrintDateTime));
    EXPECT_EQ(options.MarginLeft, 1);
    EXPECT_EQ(options.MarginTop, 2);
    EXPECT_EQ(options.MarginRight, 3);
    EXPECT_EQ(options.MarginBottom, 4);
    EXPECT_EQ(options.PrintWidth, 150);
    EXPECT_EQ(options.PrintHeight, -100);
    EXPECT_TRUE(options.Aspect);
}

// Member m maps to bit 64 >> m, so 72 = 64 + 8 gives members 0 and 3 and 127 gives all six. Bit 1,
// and the 128 in 136, are ignored on read; -1 has every bit set and gives all six. Encoding sets
// only bits 64 down to 2, so its result is always even.
TEST(PrintOptionsEncoding, StoredBitsTable)
{
    const std::pair<int, std::set<std::size_t>> cases[] = {
        {72, {0, 3}}, {1, {}}, {0, {}}, {8, {3}}, {64, {0}}, {32, {1}}, {16, {2}}, {4, {4}}, {2, {5}}, {127, {0, 1, 2, 3, 4, 5}},
        {-1, {0, 1, 2, 3, 4, 5}}, {128 + 8, {3}},
    };
    for (const auto& [stored, members] : cases) {
        const TPrintOptions decoded = DecodePrintOptions(stored);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(decoded.test(i), members.count(i) == 1) << stored << " member " << i;
        int expected = 0;
        for (std::size_t m : members)
            expected |= 64 >> m;
        EXPECT_EQ(EncodePrintOptions(decoded), expected) << stored;
        EXPECT_EQ(EncodePrintOptions(decoded) % 2, 0);
    }
}

// Missing, non-numeric, 0 and 1 all load as the empty set; a stored 72 loads as members 0 and 3 of
// the table above, and a save writes 72 back unchanged.
TEST_F(OptionsTest, PrintOptionsFromTheFile)
{
    const std::pair<std::string, TPrintOptions> cases[] = {
        {"PrintOptions='72'", TPrintOptions().set(poFitToPage).set(poPrintName)},
        {"PrintOptions='1'", TPrintOptions()},
        {"PrintOptions='0'", TPrintOptions()},
        {"", TPrintOptions()},
        {"PrintOptions='abc'", TPrintOptions()},
    };
    for (const auto& [attribute, expected] : cases) {
        WriteConfig("", attribute);
        TOptions options;
        options.NoSave = true;
        EXPECT_EQ(options.PrintOptions, expected) << attribute;
    }

    WriteConfig("", "PrintOptions='72'");
    { TOptions options; }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(xml.c_str()));
    EXPECT_STREQ(doc.child("XML").child("Kavelo").child("Print").attribute("PrintOptions").value(), "72");
}

// Reload replaces in-memory changes with what the file holds: the print set becomes member 3
// alone, LiveImage's Width returns to 0, and a General without Profile gives 1.
TEST_F(OptionsTest, ReloadReplacesThePrintSetAndTheLiveImage)
{
    TOptions options;
    options.NoSave = true;
    options.PrintOptions.set(poFitToPage);
    options.LiveImage->Width = 640;
    options.Profile = 0;
    WriteConfig("CameraType='4'", "PrintOptions='8'");
    options.Reload();
    EXPECT_EQ(options.PrintOptions, TPrintOptions().set(poPrintName));
    EXPECT_EQ(options.LiveImage->Width, 0);
    EXPECT_EQ(options.Profile, 1);
    EXPECT_EQ(options.CameraType, 4);
}

TEST_F(OptionsTest, CameraTypeOutsideTheRangeLoadsAsZero)
{
    // 7 and 0 load as written; -1, 8, 9 and a non-number load as 0.
    const std::pair<const char*, int> cases[] = {{"-1", 0}, {"9", 0}, {"8", 0}, {"7", 7}, {"0", 0}, {"x", 0}};
    for (const auto& [value, expected] : cases) {
        WriteConfig(std::string("CameraType='") + value + "'", "");
        TOptions options;
        options.NoSave = true;
        EXPECT_EQ(options.CameraType, expected) << value;
    }
    // A value from config.ini goes through the same range check.
    WriteWholeFile(ini, "[Kavelo]\r\nCameraType=9\r\n");
    TOptions options;
    options.NoSave = true;
    EXPECT_EQ(options.CameraType, 0);
}

// The file ends mid-attribute: values read before the damage are kept and the rest, such as
// VideoFormat and SaveFolder, take their defaults.
TEST_F(OptionsTest, DamagedFileGivesWhatWasReadAndDefaults)
{
    WriteWholeFile(xml, Decl + "<XML>\r\n  <Kavelo>\r\n    <General Profile='2' CameraType='3' PicOnCard='True'/>\r\n    <Folders SaveF");
    TOptions options;
    options.NoSave = true;
    EXPECT_EQ(options.Profile, 2);
    EXPECT_EQ(options.CameraType, 3);
    EXPECT_TRUE(options.PicOnCard);
    EXPECT_EQ(options.VideoFormat, 32);
    EXPECT_EQ(options.SaveFolder, dir.Folder() + "Images");
}

// INI values override the XML ones: section and key names match in any case, spaces around a value
// are trimmed, the Profile in [other] is ignored, PicOnCard=7 reads as true, PrintOptions 40 = 32
// + 8 gives members 1 and 3, and the single byte \xE1 must come back as UTF-8 á. After the first
// object saves, the INI is gone and the XML holds its values.
TEST_F(OptionsTest, LegacyIniWinsAndMovesToXml)
{
    WriteConfig("Profile='0' CameraType='1'", "PrintOptions='64'");
    WriteWholeFile(ini, "; old settings\r\n[other]\r\nProfile=3\r\n[KAVELO]\r\n  profile = 2 \r\nCAMERATYPE=5\r\n"
                        "PicOnCard=7\r\nCapSource=\"Grabber 1\"\r\nSaveFolder=C:\\Obr\xE1zky\r\nVideoFormat=1\r\n"
                        "PrintOptions=40\r\nMarginBottom=4\r\nMarginRight=3\r\nMarginTop=2\r\nMarginLeft=1\r\n"
                        "PrintHeight=99\r\nPrintWidth=88\r\nAspect=1\r\n");
    {
        TOptions options;
        EXPECT_EQ(options.Profile, 2);
        EXPECT_EQ(options.CameraType, 5);
        EXPECT_TRUE(options.PicOnCard);
        EXPECT_EQ(options.CapSource, "Grabber 1");
        EXPECT_EQ(options.SaveFolder, "C:\\Obrázky");
        EXPECT_EQ(options.VideoFormat, 1);
        EXPECT_EQ(options.PrintOptions, TPrintOptions().set(poCustomSize).set(poPrintName));
        EXPECT_EQ(options.MarginBottom, 4);
        EXPECT_EQ(options.MarginRight, 3);
        EXPECT_EQ(options.MarginTop, 2);
        EXPECT_EQ(options.MarginLeft, 1);
        EXPECT_EQ(options.PrintHeight, 99);
        EXPECT_EQ(options.PrintWidth, 88);
        EXPECT_TRUE(options.Aspect);
        EXPECT_TRUE(std::filesystem::exists(ini)); // read, never written
    }
    EXPECT_FALSE(std::filesystem::exists(ini));
    TOptions options;
    options.NoSave = true;
    EXPECT_EQ(options.Profile, 2);
    EXPECT_EQ(options.SaveFolder, "C:\\Obrázky");
    EXPECT_EQ(options.PrintOptions, TPrintOptions().set(poCustomSize).set(poPrintName));
}

TEST_F(OptionsTest, ReadOnlyConfigIsMadeWritable)
{
    WriteConfig("Profile='2'", "");
    // Owner-read only; the save must leave owner write permission on the file.
    std::filesystem::permissions(xml, std::filesystem::perms::owner_read);
    { TOptions options; }
    EXPECT_NE(std::filesystem::status(xml).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
}

TEST_F(OptionsTest, FailedSaveKeepsBothFiles)
{
    // A full disk, imitated by a file size limit in a child process.
    const std::string oldXml = Decl + "<XML/>";
    WriteWholeFile(xml, oldXml);
    WriteWholeFile(ini, "[Kavelo]\r\nProfile=2\r\n");
    // The limit is set in a child so it never touches the test process; the exit code carries the
    // outcome: 0 for EFileError from SaveToXml, 1 for no error, 2 for any other exception.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes an oversized write fail with an error instead of ending the
        // process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{32, 32};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;
        {
            TOptions options;
            try {
                options.SaveToXml();
            } catch (const EFileError&) {
                code = 0;
            } catch (...) {
                code = 2;
            }
        } // destruction fails the same way and must not throw
        // _exit leaves at once, without running atexit handlers or flushing stdio buffers
        // inherited from the parent.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The old XML must be unchanged and the INI kept, so a failed save loses neither file.
    EXPECT_EQ(ReadWholeFile(xml), oldXml);
    EXPECT_TRUE(std::filesystem::exists(ini));
}

TEST_F(OptionsTest, LiveImageKeysAndOrders)
{
    TLiveImageProp defaults;
    {
        // AutoSave is off, so the keys opened with creation here are never written and the file
        // checked below holds only the second block's LiveImage.
        TXMLConfigFile config(xml, "XML");
        config.AutoSave = false;
        config.OpenKey("CaptureDevice", true);
        config.OpenKey("Config", true);
        config.OpenKey("LiveImage", true);
        ReadLiveImageProp(config, defaults);
    }
    EXPECT_EQ(defaults.Width, 352);
    EXPECT_EQ(defaults.Height, 288);
    EXPECT_EQ(defaults.TVFormat, 16);
    EXPECT_EQ(defaults.Input, 2);
    EXPECT_EQ(defaults.Brightness, -1);
    EXPECT_EQ(defaults.Contrast, -1);
    EXPECT_EQ(defaults.Saturation, -1);
    EXPECT_EQ(defaults.Hue, -1);
    EXPECT_EQ(defaults.BorderZoom, -1);

    // In the order Width, Height, TVFormat, Brightness, Contrast, Saturation, Hue, Input,
    // BorderZoom, as the expected attributes show; Input 3 is written as CompositeInput.
    const TLiveImageProp stored{640, 480, 1, 10, 20, 30, 40, 3, 2};
    TLiveImageProp loaded;
    {
        TXMLConfigFile config(xml, "XML");
        config.OpenKey("LiveImage", true);
        WriteLiveImageProp(config, stored);
        ReadLiveImageProp(config, loaded);
        config.CloseKey();
    }
    EXPECT_EQ(ReadWholeFile(xml), Decl
        + "<XML>\r\n  <LiveImage Width='640' Height='480' TVFormat='1' CompositeInput='3' Brightness='10' "
          "Contrast='20' Saturation='30' Hue='40' BorderZoom='2'/>\r\n</XML>");
    EXPECT_EQ(loaded.Input, 3); // the stored input comes back
    EXPECT_EQ(loaded.Contrast, 20);
    EXPECT_EQ(loaded.Saturation, 30);
}

// A numeric CompositeInput wins; if it is missing, empty or not a number, Input is used, and with
// neither the default 2 remains.
TEST_F(OptionsTest, TheInputComesFromCompositeInputThenFromTheOlderInputKey)
{
    struct Case {
        const char* attributes;
        int input;
    };
    const Case cases[] = {
        {"CompositeInput='3' Input='1'", 3},
        {"Input='1'", 1},
        {"CompositeInput='' Input='1'", 1},   // not a number: the older key still counts
        {"CompositeInput='x'", 2},
        {"", 2},
    };
    for (const Case& c : cases) {
        WriteWholeFile(xml, Decl + "<XML><LiveImage " + c.attributes + "/></XML>");
        TXMLConfigFile config(xml, "XML");
        config.AutoSave = false;
        config.OpenKey("LiveImage", false);
        TLiveImageProp loaded;
        ReadLiveImageProp(config, loaded);
        EXPECT_EQ(loaded.Input, c.input) << c.attributes;
    }
}

// Every type in range has a distinct, non-empty name with no space, comma or slash, eight in all;
// types outside the range give type 0's name.
TEST(CameraModels, NamesAndSupportedList)
{
    std::set<std::string> names;
    for (int type = 0; type < CameraModelCount; ++type) {
        const std::string name = CameraModelName(type);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find_first_of(" ,/"), std::string::npos) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(CameraModelName(-1), CameraModelName(0));
    EXPECT_EQ(CameraModelName(8), CameraModelName(0));

    // The list is the names joined by commas, except that exactly one separator is a slash, with
    // no spaces.
    const std::string list = SupportedCameraList();
    EXPECT_EQ(list.find(' '), std::string::npos);
    std::string rebuilt = list;
    std::replace(rebuilt.begin(), rebuilt.end(), '/', ',');
    std::string expected;
    for (int type = 0; type < CameraModelCount; ++type) {
        if (type > 0)
            expected += ',';
        expected += CameraModelName(type);
    }
    EXPECT_EQ(rebuilt, expected);
    EXPECT_EQ(std::count(list.begin(), list.end(), '/'), 1);
}

// Section and key names match in any case and the section name is trimmed, values are trimmed and
// lose one pair of matching quotes while an unmatched quote stays, the first duplicate key wins,
// ';' lines and keys before any section are not keys, and a repeated section is not looked at.
TEST(IniFile, WindowsProfileLookupRules)
{
    const TIniFile ini = TIniFile::FromText(
        "top=1\n[ Kavelo ]\nKey = value \nquoted=\"  spaced  \"\nsingle='x'\nhalf=\"x\nempty=\n"
        "dup=first\ndup=second\n;comment=1\nnum=12\nbad=12a\nneg=-3\n[kavelo]\nlater=1\n");
    EXPECT_EQ(ini.ReadString("KAVELO", "key", "d"), "value");
    EXPECT_EQ(ini.ReadString("kavelo", "QUOTED", "d"), "  spaced  ");
    EXPECT_EQ(ini.ReadString("Kavelo", "single", "d"), "x");
    EXPECT_EQ(ini.ReadString("Kavelo", "half", "d"), "\"x");
    EXPECT_EQ(ini.ReadString("Kavelo", "empty", "d"), "");
    EXPECT_EQ(ini.ReadString("Kavelo", "dup", "d"), "first");
    EXPECT_EQ(ini.ReadString("Kavelo", ";comment", "d"), "d");
    EXPECT_EQ(ini.ReadString("Kavelo", "top", "d"), "d");
    EXPECT_EQ(ini.ReadString("Kavelo", "later", "d"), "d"); // a repeated section is not looked at
    // ReadInteger needs the whole value to be a number, else it returns the default; ReadBool
    // treats a nonzero number as true and a non-number as the default.
    EXPECT_EQ(ini.ReadInteger("Kavelo", "num", 5), 12);
    EXPECT_EQ(ini.ReadInteger("Kavelo", "bad", 5), 5);
    EXPECT_EQ(ini.ReadInteger("Kavelo", "empty", 5), 5);
    EXPECT_TRUE(ini.ReadBool("Kavelo", "neg", false));
    EXPECT_FALSE(ini.ReadBool("Kavelo", "missing", false));
    EXPECT_TRUE(ini.ReadBool("Kavelo", "bad", true));
}

} // namespace
