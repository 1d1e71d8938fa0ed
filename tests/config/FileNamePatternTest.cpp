// Capture names from the pattern: fields, counter widths, and what is made
// safe or refused.

#include "config/FileNamePattern.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// Catalog and object contain spaces, which the cases below show pass through unchanged.
TSpecimenRecord Record()
{
    TSpecimenRecord r;
    r.Catalog = "NHM-E 4512";
    r.Object = "Carabus auratus";
    r.Locality = "Brno";
    r.Operator = "Jana";
    return r;
}

// A fixed moment, so {date} and {time} expand to known zero-padded text.
const TNameTime When{2026, 3, 7, 9, 5, 2};

// {counter:03} pads to three digits but never cuts a longer number, so 1234 stays whole; text
// outside braces, non-ASCII included, is copied as it is.
TEST(FileNamePattern, FieldsAndCounter)
{
    const struct {
        const char* Pattern;
        int Counter;
        const char* Name;
    } cases[] = {
        {"{catalog}_{counter:03}", 7, "NHM-E 4512_007"},
        {"{catalog}_{counter:03}", 1234, "NHM-E 4512_1234"},
        {"{counter}", 42, "42"},
        {"{object}-{locality}-{operator}", 1, "Carabus auratus-Brno-Jana"},
        {"{date}_{time}", 1, "2026-03-07_09-05-02"},
        {"plain", 1, "plain"},
        {"Žluťoučký {catalog}", 1, "Žluťoučký NHM-E 4512"},
    };
    for (const auto& c : cases) {
        const TPatternName name = ExpandFileNamePattern(c.Pattern, Record(), c.Counter, When);
        EXPECT_TRUE(name.Ok()) << c.Pattern << ": " << name.Error;
        EXPECT_EQ(name.Name, c.Name) << c.Pattern;
    }
}

// Slashes and the characters : * ? " < > | become '_', a tab becomes a space, a control byte
// becomes '_', leading spaces go while trailing ones stay, and a lone '..' drops out; no case
// leaves a '/'.
TEST(FileNamePattern, UnsafeTextIsMadeSafe)
{
    const struct {
        const char* Catalog;
        const char* Name;
    } cases[] = {
        {"../../etc/passwd", "_.._etc_passwd_1"},
        {"a/b\\c", "a_b_c_1"},
        {"x:y*z?\"<>|", "x_y_z______1"},
        {"tab\there", "tab here_1"},
        {"bell\x07", "bell__1"},
        {"  spaced  ", "spaced  _1"},
        {"..", "_1"},
    };
    for (const auto& c : cases) {
        TSpecimenRecord r;
        r.Catalog = c.Catalog;
        const TPatternName name = ExpandFileNamePattern("{catalog}_{counter}", r, 1, When);
        EXPECT_EQ(name.Name, c.Name) << c.Catalog;
        EXPECT_EQ(name.Name.find('/'), std::string::npos);
    }
}

// A refusal leaves Name empty and puts the reason in Error: an empty result, even from a missing
// field or '..', an unbalanced brace, an unknown field, or a counter width outside 1 to 20.
TEST(FileNamePattern, NamesThatCannotBeUsedAreRefused)
{
    const struct {
        const char* Pattern;
        const char* Message;
    } cases[] = {
        {"", "empty file name"},
        {"{catalog}", "empty file name"}, // the record has no catalogue number
        {"..", "empty file name"},
        {"{notes}", "unknown field \"{notes}\""},
        {"{catalog", "without its \"}\""},
        {"catalog}", "without its \"{\""},
        {"{counter:}", "from 1 to 20"},
        {"{counter:x}", "from 1 to 20"},
        {"{counter:0}", "from 1 to 20"},
        {"{counter:123}", "from 1 to 20"},
    };
    for (const auto& c : cases) {
        // The empty record gives every field as empty text.
        const TPatternName name = ExpandFileNamePattern(c.Pattern, {}, 1, When);
        EXPECT_FALSE(name.Ok()) << c.Pattern;
        EXPECT_TRUE(name.Name.empty()) << c.Pattern;
        EXPECT_THAT(name.Error, HasSubstr(c.Message)) << c.Pattern;
    }
}

// 250 characters exceed the 200-character limit named in the message.
TEST(FileNamePattern, OverlongNamesAreRefused)
{
    TSpecimenRecord r;
    r.Catalog = std::string(250, 'a');
    EXPECT_THAT(ExpandFileNamePattern("{catalog}", r, 1, When).Error, HasSubstr("longer than 200"));
}

} // namespace
