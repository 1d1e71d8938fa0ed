/*
 * Exercises TXMLConfigFile, which keeps settings as XML elements walked with OpenKey and CloseKey
 * and values as their attributes, and ParseXmlConfigBytes, which turns any bytes into normalized
 * config text. The tests pin the saved layout byte for byte, the rules for names, quotes, booleans
 * and integers, and the handling of damaged, single-byte or unwritable files. Value writes reach
 * the disk at once, so tests read the file while the object lives; AutoSave off stops key creation
 * and destruction from writing. Two tests fork a child to imitate a full disk and a kill between
 * saves.
 */
#include "config/uXMLConfigFile.h"

#include "common/Exception.h"
#include "TempDir.h"

#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// New and converted files begin with this declaration, single quotes and CR LF included.
const std::string Decl = "<?xml version='1.0' encoding='UTF-8' ?>\r\n";

// Each test gets its own temp folder; config.xml there does not exist until something saves.
class XMLConfigFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("config.xml");
};

// Even with no key opened, a new object writes the declaration and a self-closed root named by the
// constructor's second argument.
TEST_F(XMLConfigFileTest, NewFileHoldsDeclarationAndEmptyRoot)
{
    { TXMLConfigFile config(path, "XML"); }
    EXPECT_EQ(ReadWholeFile(path), Decl + "<XML/>");
}

// Each level indents two spaces and ends with CR LF; attributes keep write order, a value is
// single-quoted unless it holds an apostrophe, & < > are written raw, true becomes True, and an
// element with nothing inside closes itself.
TEST_F(XMLConfigFileTest, LayoutOfNestedElementsAndQuotes)
{
    {
        TXMLConfigFile config(path, "XML");
        config.OpenKey("Kavelo", true);
        config.OpenKey("General", true);
        config.WriteValue("Profile", 2);
        config.WriteValue("PicOnCard", true);
        config.WriteValue("Name", std::string("it's"));
        config.WriteValue("Plain", "a&b<c>");
        config.CloseKey();
        config.OpenKey("Empty", true);
        config.CloseKey();
        config.CloseKey();
    }
    EXPECT_EQ(ReadWholeFile(path), Decl
        + "<XML>\r\n"
          "  <Kavelo>\r\n"
          "    <General Profile='2' PicOnCard='True' Name=\"it's\" Plain='a&b<c>'/>\r\n"
          "    <Empty/>\r\n"
          "  </Kavelo>\r\n"
          "</XML>");

    // The root name given here differs from the file's; the loaded root is kept, and AutoSave off
    // keeps reading from rewriting the file.
    TXMLConfigFile again(path, "Other");
    again.AutoSave = false;
    ASSERT_TRUE(again.OpenKey("Kavelo", false));
    ASSERT_TRUE(again.OpenKey("General", false));
    EXPECT_EQ(again.ReadString("Name", ""), "it's");
    EXPECT_EQ(again.ReadString("Plain", ""), "a&b<c>");
    EXPECT_EQ(again.ReadInteger("Profile", 0), 2);
    EXPECT_TRUE(again.ReadBool("PicOnCard", false));
}

TEST_F(XMLConfigFileTest, LoadedFileKeepsRootNameAndVersionAndRewritesByteForByte)
{
    // Version 1.1, the root name and the double quotes around a value holding an apostrophe all
    // come back unchanged.
    const std::string text = "<?xml version='1.1' encoding='UTF-8' ?>\r\n<Root>\r\n  <A x='1' Y=\"q'q\"/>\r\n</Root>";
    WriteWholeFile(path, text);
    TXMLConfigFile config(path, "XML");
    EXPECT_EQ(config.CurrentName(), "Root");
    EXPECT_EQ(config.SaveToString(), text);
}

TEST_F(XMLConfigFileTest, EntitiesAreNeitherDecodedNorEscaped)
{
    // Entity text is kept as written, so a value reads back as x&amp;y, not x&y.
    const std::string text = Decl + "<XML a='x&amp;y' b='&lt;'/>";
    WriteWholeFile(path, text);
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    EXPECT_EQ(config.ReadString("a", ""), "x&amp;y");
    EXPECT_EQ(config.ReadString("b", ""), "&lt;");
    EXPECT_EQ(config.SaveToString(), text);
}

TEST_F(XMLConfigFileTest, OpenKeyMatchesCaseButValueNamesIgnoreIt)
{
    WriteWholeFile(path, Decl + "<XML>\r\n  <General Profile='3'/>\r\n</XML>");
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    // Element names match only in the same case, and a failed open leaves the current element
    // where it was.
    EXPECT_FALSE(config.OpenKey("general", false));
    EXPECT_EQ(config.CurrentName(), "XML");
    ASSERT_TRUE(config.OpenKey("General", false));
    // Value names match in any case but only as a whole name: Profil does not find Profile.
    EXPECT_EQ(config.ReadString("profile", "x"), "3");
    EXPECT_EQ(config.ReadString("PROFILE", "x"), "3");
    EXPECT_EQ(config.ReadString("Profil", "x"), "x");
    config.WriteString("PROFILE", "4"); // keeps the stored spelling
    EXPECT_EQ(config.ValueNameAt(0, ""), "Profile");
    EXPECT_EQ(config.ValueAt(0, ""), "4");
    EXPECT_EQ(config.ValueCount(), 1);

    // An empty name goes back to the root.
    config.OpenKey("", false);
    // With case-sensitive element matching, creating general adds a second element beside General.
    ASSERT_TRUE(config.OpenKey("general", true));
    config.WriteValue("x", 1);
    // Both writes are on disk although AutoSave is off: value writes save at once.
    EXPECT_EQ(ReadWholeFile(path), Decl + "<XML>\r\n  <General Profile='4'/>\r\n  <general x='1'/>\r\n</XML>");
}

TEST_F(XMLConfigFileTest, ReadingWithoutAutoSaveWritesNothing)
{
    {
        TXMLConfigFile config(path, "XML");
        // With AutoSave off, creating keys writes no file when none exists and leaves an existing
        // one byte for byte.
        config.AutoSave = false;
        config.OpenKey("A", true);
        config.OpenKey("B", true);
        config.CloseKey();
        config.CloseKey();
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    const std::string text = Decl + "<XML a='1'/>";
    WriteWholeFile(path, text);
    {
        TXMLConfigFile config(path, "XML");
        config.AutoSave = false;
        config.OpenKey("A", true);
        config.OpenKey("", true);
    }
    EXPECT_EQ(ReadWholeFile(path), text);
}

TEST_F(XMLConfigFileTest, ReadBoolAndReadIntegerRules)
{
    struct Case {
        const char* text;
        bool defaultValue;
        bool expected;
    };
    // Only the exact texts True and -1 read as true; any other stored text, lower case, 1 and
    // empty included, is false whatever the default, which only a missing name returns.
    const Case cases[] = {
        {"True", false, true},  {"-1", false, true},   {"False", true, false}, {"0", true, false},
        {"1", true, false},     {"true", true, false}, {"TRUE", true, false},  {"10", true, false},
        {"10", false, false},   {"yes", true, false},  {"", true, false},
    };
    for (const Case& c : cases) {
        TXMLConfigFile config(path, "XML");
        config.AutoSave = false;
        // Null with zero length loads as empty input, which gives a bare root, so each case starts
        // with no earlier values.
        config.LoadFromMemory(nullptr, 0);
        config.WriteString("b", c.text);
        EXPECT_EQ(config.ReadBool("b", c.defaultValue), c.expected) << '"' << c.text << "\" default " << c.defaultValue;
        EXPECT_EQ(config.ReadBool("missing", c.defaultValue), c.defaultValue);
    }

    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    config.LoadFromMemory(nullptr, 0);
    // An integer must be the whole text in decimal with an optional sign and fit an int; a space,
    // trailing letters, a hex prefix or 99999999999 give the default 99.
    const std::pair<const char*, int> ints[] = {
        {"42", 42}, {"-7", -7}, {"+5", 5}, {"", 99}, {" 4", 99}, {"4x", 99}, {"0x10", 99}, {"99999999999", 99},
    };
    for (const auto& [text, expected] : ints) {
        config.WriteString("i", text);
        EXPECT_EQ(config.ReadInteger("i", 99), expected) << '"' << text << '"';
    }
}

TEST_F(XMLConfigFileTest, ValueAtStopsAtIndex255)
{
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    std::string text = Decl + "<XML";
    for (int i = 0; i < 300; ++i)
        text += " v" + std::to_string(i) + "='" + std::to_string(i) + "'";
    text += "/>";
    config.LoadFromMemory(text.data(), text.size());
    // All 300 attributes are loaded and counted, but ValueAt and ValueNameAt answer only for
    // indexes 0 to 255; 256 and -1 give the default.
    EXPECT_EQ(config.ValueCount(), 300);
    EXPECT_EQ(config.ValueAt(255, "d"), "255");
    EXPECT_EQ(config.ValueNameAt(255, "d"), "v255");
    EXPECT_EQ(config.ValueAt(256, "d"), "d");
    EXPECT_EQ(config.ValueNameAt(256, "d"), "d");
    EXPECT_EQ(config.ValueAt(-1, "d"), "d");
    EXPECT_EQ(config.ValueAt(0, "d"), "0");
}

TEST_F(XMLConfigFileTest, DamagedTailKeepsWhatWasReadBefore)
{
    // The file stops inside the Folders value, after General is complete.
    WriteWholeFile(path, Decl + "<XML>\r\n  <Kavelo>\r\n    <General Profile='2' CameraType='5'/>\r\n    <Folders SaveFolder='/x");
    {
        TXMLConfigFile config(path, "XML");
        config.AutoSave = false;
        ASSERT_TRUE(config.OpenKey("Kavelo", false));
        ASSERT_TRUE(config.OpenKey("General", false));
        EXPECT_EQ(config.ReadInteger("Profile", 1), 2);
        EXPECT_EQ(config.ReadInteger("CameraType", 0), 5);
    }
    // The next write replaces the damaged file with a sound one.
    {
        TXMLConfigFile config(path, "XML");
        config.OpenKey("Kavelo", true);
        config.OpenKey("Folders", true);
        config.WriteString("SaveFolder", "/y");
    }
    // pugixml loading the rewrite shows it is well-formed and that General survived beside the new
    // value.
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(path.c_str()));
    EXPECT_STREQ(doc.child("XML").child("Kavelo").child("General").attribute("Profile").value(), "2");
    EXPECT_STREQ(doc.child("XML").child("Kavelo").child("Folders").attribute("SaveFolder").value(), "/y");
}

TEST_F(XMLConfigFileTest, MissingOrBrokenRootStartsWithTheGivenRoot)
{
    // Empty text, text without markup, a declaration without a root, a lone < and two non-ASCII
    // bytes each give the constructor's root with no values.
    const std::string inputs[] = {"", "garbage", "<?xml version='1.0' ?>", "<", "\xFF\xFE"};
    for (const std::string& input : inputs) {
        WriteWholeFile(path, input);
        TXMLConfigFile config(path, "XML");
        config.AutoSave = false;
        EXPECT_EQ(config.CurrentName(), "XML") << input;
        EXPECT_EQ(config.ReadInteger("Profile", 7), 7);
        EXPECT_EQ(config.SaveToString(), Decl + "<XML/>") << input;
    }
}

TEST_F(XMLConfigFileTest, ValueWithBothQuotesIsRefusedAndChangesNothing)
{
    TXMLConfigFile config(path, "XML");
    config.WriteString("a", "1");
    const std::string before = ReadWholeFile(path);
    // Since entities are never written, no quote character can enclose this value, so the write
    // throws before the stored value or the file changes.
    EXPECT_THROW(config.WriteString("a", "it's \"x\""), Exception);
    EXPECT_EQ(config.ReadString("a", ""), "1");
    EXPECT_EQ(ReadWholeFile(path), before);
}

TEST_F(XMLConfigFileTest, NamesThatWouldBreakTheMarkupAreRefused)
{
    TXMLConfigFile config(path, "XML");
    config.WriteString("a", "1");
    const std::string before = ReadWholeFile(path);
    // Spaces, tabs, quotes, =, < and / would break attribute or tag syntax; the empty name is not
    // tried with OpenKey because there it means the root.
    for (const std::string name : {"", "a b", "a='x'", "<a", "a/", "x\"y", "t\tab"}) {
        EXPECT_THROW(config.WriteString(name, "v"), Exception) << name;
        if (!name.empty()) {
            EXPECT_THROW(config.OpenKey(name, true), Exception) << name;
        }
    }
    // Refused calls leave the current element at the root and add nothing in memory or on disk.
    EXPECT_EQ(config.CurrentName(), "XML");
    EXPECT_EQ(config.ValueCount(), 1);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_NO_THROW(config.WriteString("Složka", "ok")); // non-ASCII letters are fine
}

TEST_F(XMLConfigFileTest, NonAsciiSurvivesOurReaderAndStandardParsers)
{
    // The & and double quotes are stored raw, readable by this class though not well-formed XML.
    const std::string folder = "/home/eva/Obrázky & \"výsledky\"";
    {
        TXMLConfigFile config(path, "XML");
        config.OpenKey("Kavelo", true);
        config.OpenKey("Folders", true);
        config.WriteString("SaveFolder", "/home/eva/Obrázky");
        config.WriteString("Other", folder);
    }
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    config.OpenKey("Kavelo", false);
    config.OpenKey("Folders", false);
    EXPECT_EQ(config.ReadString("SaveFolder", ""), "/home/eva/Obrázky");
    EXPECT_EQ(config.ReadString("Other", ""), folder);

    // Standard parsers see the same text (no raw "&" in this file).
    {
        TXMLConfigFile plain(path, "XML");
        plain.OpenKey("Kavelo", true);
        plain.OpenKey("Folders", true);
        plain.WriteString("Other", "x");
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.c_str()));
    EXPECT_STREQ(doc.child("XML").child("Kavelo").child("Folders").attribute("SaveFolder").value(), "/home/eva/Obrázky");

    const std::string bytes = ReadWholeFile(path);
    // QXmlStreamReader reads the same bytes on its own; an error or another SaveFolder would mean
    // the UTF-8 text is not read alike.
    QXmlStreamReader reader(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QString found;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QStringLiteral("Folders"))
            found = reader.attributes().value(QStringLiteral("SaveFolder")).toString();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(found, QStringLiteral("/home/eva/Obrázky"));
}

TEST_F(XMLConfigFileTest, Latin1FilesAreConverted)
{
    // Older files: single-byte text declared (or assumed) as ISO-8859-1.
    const std::string files[] = {
        "<?xml version='1.0' encoding='ISO-8859-1' ?>\r\n<XML>\r\n  <Folders SaveFolder='C:\\Obr\xE1zky'/>\r\n</XML>",
        "<XML>\r\n  <Folders SaveFolder='C:\\Obr\xE1zky'/>\r\n</XML>",
        "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Folders SaveFolder='C:\\Obr\xE1zky'/>\r\n</XML>",
    };
    // The files differ only in their declaration, ISO-8859-1, none or UTF-8; each holds one
    // non-ASCII single byte that must read back as the UTF-8 text expected and be saved under the
    // UTF-8 declaration.
    for (const std::string& text : files) {
        WriteWholeFile(path, text);
        TXMLConfigFile config(path, "XML");
        config.AutoSave = false;
        ASSERT_TRUE(config.OpenKey("Folders", false));
        EXPECT_EQ(config.ReadString("SaveFolder", ""), "C:\\Obrázky");
        EXPECT_EQ(config.SaveToString(), Decl + "<XML>\r\n  <Folders SaveFolder='C:\\Obrázky'/>\r\n</XML>");
    }
}

TEST_F(XMLConfigFileTest, FailedWriteRaisesFileErrorAndKeepsTheOldFile)
{
    {
        // The parent folder does not exist, so the first value write fails with EFileError;
        // AutoSave off afterwards keeps destruction from saving.
        TXMLConfigFile config(dir.File("missing/config.xml"), "XML");
        EXPECT_THROW(config.WriteString("a", "1"), EFileError);
        config.AutoSave = false;
    }
    // A folder standing where the file should be makes Flush fail the same way.
    std::filesystem::create_directory(dir.File("folder.xml"));
    {
        TXMLConfigFile config(dir.File("folder.xml"), "XML");
        EXPECT_THROW(config.Flush(), EFileError);
        // Destruction swallows the same failure.
    }

    // A full disk, imitated by a file size limit in a child process.
    const std::string old = Decl + "<XML a='old'/>";
    WriteWholeFile(path, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ turns a write past the 16-byte limit into a failed write rather than
        // killing the child, so the class sees the error.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        TXMLConfigFile config(path, "XML");
        config.AutoSave = false;
        // Exit code 0 means EFileError, 2 any other exception, 1 no exception at all.
        try {
            config.WriteString("a", "new value that does not fit");
        } catch (const EFileError&) {
            _exit(0);
        } catch (...) {
            _exit(2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The failed save must leave the old bytes, not a shortened file.
    EXPECT_EQ(ReadWholeFile(path), old);
}

TEST_F(XMLConfigFileTest, ProcessKilledDuringWritesLeavesAParsableFile)
{
    // The child sends one byte after each pair of writes, so 30 bytes received mean Counter
    // reached at least 29 before the kill.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        TXMLConfigFile config(path, "XML");
        config.OpenKey("Kavelo", true);
        config.OpenKey("General", true);
        for (int i = 0;; ++i) {
            config.WriteValue("Counter", i);
            // Lengths from 0 to 499 over twenty rotating names make each save change the file's
            // size.
            config.WriteValue("Text" + std::to_string(i % 20), std::string(static_cast<std::size_t>(i % 500), 'x'));
            const char tick = 1;
            if (write(pipeFds[1], &tick, 1) != 1)
                _exit(0);
        }
    }
    close(pipeFds[1]);
    // Let the child get well into its series, then kill it wherever it is.
    char tick;
    for (int n = 0; n < 30; ++n)
        ASSERT_EQ(read(pipeFds[0], &tick, 1), 1);
    // SIGKILL allows no cleanup, so the file is in whatever state the interrupted save left.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);

    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_file(path.c_str());
    ASSERT_TRUE(result) << result.description();
    EXPECT_GE(doc.child("XML").child("Kavelo").child("General").attribute("Counter").as_int(), 29);

    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    ASSERT_TRUE(config.OpenKey("Kavelo", false));
    ASSERT_TRUE(config.OpenKey("General", false));
    EXPECT_GE(config.ReadInteger("Counter", -1), 29);
}

TEST(ParseXmlConfigBytes, NeverThrowsOnOddInput)
{
    // NUL bytes, repeated attributes and crossed tags, a mismatched declaration quote, a DOCTYPE
    // with an entity, CDATA, mixed text and comments, 200000 opening brackets and 200000 nested
    // elements.
    const std::string inputs[] = {
        std::string("\0\0\0", 3),
        "<XML a='1' a='2'><b><c></b></XML>",
        "<?xml version='1.0\"?><XML/>",
        "<!DOCTYPE x [<!ENTITY a 'b'>]><XML v='&a;'/>",
        "<XML><![CDATA[x]]>text</XML>",
        "<XML> a <b/> c <!-- note --> <d>e</d></XML>",
        std::string(200000, '<') + "XML",
        [] {
            std::string deep;
            for (int i = 0; i < 200000; ++i)
                deep += "<a>";
            return deep;
        }(),
        "\xEF\xBB\xBF<XML/>",
    };
    for (const std::string& input : inputs) {
        const std::string out = ParseXmlConfigBytes(input.data(), input.size());
        const std::string shown = input.substr(0, 60);
        // rfind at position 0 checks that the output starts with the declaration.
        EXPECT_EQ(out.rfind(Decl, 0), 0u) << shown;
        // Output stays within 100 bytes per input byte plus 100.
        EXPECT_LT(out.size(), 100 * input.size() + 100) << shown;
        // Whatever came in, what we write reads back to the same text.
        EXPECT_TRUE(ParseXmlConfigBytes(out.data(), out.size()) == out) << shown;
    }
}

} // namespace
