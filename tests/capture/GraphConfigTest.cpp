// The saved capture configuration: its comma text, exact, both ways.
#include "capture/CommaText.h"
#include "capture/GraphConfig.h"
#include "capture/graph/Uuids.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

const char* const kResetText =
    "WantBitmaps=0,WantCapture=0,WantPreview=0,WantDVAudio=0,WantAudio=0,DoPreallocFile=0,UseTempFile=0,"
    "PreallocFileSize=0,TempCaptureFileName=captemp.avi,CaptureFileName=capture.avi,DVResolution=1,PixelFormat=6,"
    "VCapSource=,ACapSource=,AComp=,VComp=,"
    "ACapModeMediaSubType=00000000000000000000000000000000,ACapModeSampleRate=0,ACapModeAvgSampleRate=0,"
    "ACapModeSampleSize=0,ACapModeChannels=0,"
    "VCapModeMediaSubType=00000000000000000000000000000000,VCapModeWidth=0,VCapModeHeight=0,VCapModeBits=0,VCompState=";

// A new config's text must equal kResetText exactly, and Reset must clear the settings while
// leaving VCompState alone.
TEST(GraphConfig, ResetConfigurationText)
{
    // A freshly built config already holds the reset state, so its saved text must match
    // kResetText byte for byte.
    TGraphConfig config;
    EXPECT_EQ(config.SaveToText(), kResetText);
    config.WantPreview = true;
    config.VCompState = {1, 2};
    // Setting a switch and the compressor state before Reset shows which fields the reset touches:
    // WantPreview must fall back to false.
    config.Reset();
    EXPECT_FALSE(config.WantPreview);
    EXPECT_EQ(config.VCompState, std::vector<std::uint8_t>({1, 2})) << "the reset keeps the compressor's state";
}

// Loading empty text is not the same as a reset. Every switch comes up true, including
// WantAudioPreview, which the reset text never lists. Names and numbers take the same defaults the
// reset gives.
TEST(GraphConfig, EmptyTextGivesDefaultsWithEverySwitchOn)
{
    TGraphConfig config;
    config.LoadFromText("");
    for (bool on : {config.WantBitmaps, config.WantCapture, config.WantPreview, config.WantDVAudio, config.WantAudio,
                    config.WantAudioPreview, config.DoPreallocFile, config.UseTempFile})
        EXPECT_TRUE(on);
    EXPECT_EQ(config.TempCaptureFileName, "captemp.avi");
    EXPECT_EQ(config.CaptureFileName, "capture.avi");
    EXPECT_EQ(config.DVResolution, 1);
    EXPECT_EQ(config.PixelFormat, 6);
    EXPECT_EQ(config.PreallocFileSize, 0u);
    // Switches that are on are left out of the saved text, so after the empty load the text starts
    // at PreallocFileSize. From there it matches kResetText item for item.
    EXPECT_EQ(config.SaveToText(),
              "PreallocFileSize=0,TempCaptureFileName=captemp.avi,CaptureFileName=capture.avi,DVResolution=1,PixelFormat=6,"
              "VCapSource=,ACapSource=,AComp=,VComp=,"
              "ACapModeMediaSubType=00000000000000000000000000000000,ACapModeSampleRate=0,ACapModeAvgSampleRate=0,"
              "ACapModeSampleSize=0,ACapModeChannels=0,"
              "VCapModeMediaSubType=00000000000000000000000000000000,VCapModeWidth=0,VCapModeHeight=0,VCapModeBits=0,VCompState=");
}

// Each case loads one text into a fresh config and checks four fields. A value that is rejected
// leaves its field at the empty-text default: DVResolution 1, PixelFormat 6, WantPreview true,
// PreallocFileSize 0.
TEST(GraphConfig, NumbersOutOfRangeOrMalformed)
{
    struct TCase {
        const char* Text;
        int DVResolution, PixelFormat;
        bool WantPreview;
        std::uint32_t Prealloc;
    };
    // The expectations fix the accepted values. DVResolution 259 loads as 3, while 7, 257, -1 and
    // x keep 1. PixelFormat takes 8 and 0 but not 9. WantPreview goes false for 0 and -1 and stays
    // true for 2 and yes. PreallocFileSize takes 2047 but gives 0 for a negative value or one past
    // 32 bits.
    const TCase cases[] = {
        {"DVResolution=7", 1, 6, true, 0},
        {"DVResolution=257", 1, 6, true, 0},
        {"DVResolution=259", 3, 6, true, 0},
        {"DVResolution=-1", 1, 6, true, 0},
        {"DVResolution=x,PixelFormat=9", 1, 6, true, 0},
        {"PixelFormat=8,WantPreview=2", 1, 8, true, 0},
        {"PixelFormat=0,WantPreview=-1", 1, 0, false, 0},
        {"WantPreview=0", 1, 6, false, 0},
        {"WantPreview=yes", 1, 6, true, 0},
        {"WantPreview= 0", 1, 6, true, 0}, // a space ends the item: the value is empty
        {"PreallocFileSize=2047", 1, 6, true, 2047},
        {"PreallocFileSize=-5", 1, 6, true, 0},
        {"PreallocFileSize=99999999999", 1, 6, true, 0},
        {"wantpreview=0,WantPreview=1", 1, 6, false, 0}, // names ignore case; the first wins
    };
    // A new config per case keeps one case from inheriting values loaded by the one before.
    for (const TCase& c : cases) {
        TGraphConfig config;
        config.LoadFromText(c.Text);
        EXPECT_EQ(config.DVResolution, c.DVResolution) << c.Text;
        EXPECT_EQ(config.PixelFormat, c.PixelFormat) << c.Text;
        EXPECT_EQ(config.WantPreview, c.WantPreview) << c.Text;
        EXPECT_EQ(config.PreallocFileSize, c.Prealloc) << c.Text;
    }
}

TEST(GraphConfig, NamesWithSpacesCommasAndQuotesSurvive)
{
    TGraphConfig config;
    config.VCapSource = "USB 2.0 Capture (2)";
    config.ACapSource = "Mic, \"front\"";
    config.VComp = "a=b";
    config.CaptureFileName = "my capture.avi";
    config.VCapMode.SubType = MEDIASUBTYPE_YUY2;
    config.VCapMode.Width = 720;
    config.ACapMode.SubType = MEDIASUBTYPE_PCM;
    config.ACapMode.SampleRate = 44100;
    config.ACapMode.AvgByteRate = 176400;
    config.ACapMode.BitsPerSample = 16;
    config.ACapMode.Channels = 2;
    // The state holds a zero byte and a high byte, so the saved hex must keep leading zeros and
    // write two uppercase digits per byte.
    config.VCompState = {0x00, 0xAB, 0x7F};
    // An item holding a space or a comma is quoted whole, name included, and a quote inside it is
    // doubled. VComp's own '=' needs no quoting.
    const std::string text = config.SaveToText();
    EXPECT_THAT(text, ::testing::HasSubstr("\"VCapSource=USB 2.0 Capture (2)\""));
    EXPECT_THAT(text, ::testing::HasSubstr("\"ACapSource=Mic, \"\"front\"\"\""));
    EXPECT_THAT(text, ::testing::HasSubstr("VComp=a=b,"));
    EXPECT_THAT(text, ::testing::HasSubstr("VCapModeMediaSubType=5955593200001000800000AA00389B71"));
    EXPECT_THAT(text, ::testing::HasSubstr("ACapModeMediaSubType=0100000000001000800000AA00389B71,ACapModeSampleRate=44100,"
                                           "ACapModeAvgSampleRate=176400,ACapModeSampleSize=16,ACapModeChannels=2"));
    // VCompState is the last item written, so its hex closes the text.
    EXPECT_THAT(text, ::testing::EndsWith("VCompState=00AB7F"));

    TGraphConfig back;
    back.LoadFromText(text);
    EXPECT_EQ(back.VCapSource, config.VCapSource);
    EXPECT_EQ(back.ACapSource, config.ACapSource);
    EXPECT_EQ(back.VComp, "a=b");
    EXPECT_EQ(back.CaptureFileName, "my capture.avi");
    EXPECT_EQ(back.VCapMode.SubType, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(back.ACapMode.AvgByteRate, 176400);
    EXPECT_EQ(back.VCompState, config.VCompState);
    // Saving the loaded copy must reproduce the text exactly, so load and save undo each other for
    // these values.
    EXPECT_EQ(back.SaveToText(), text);
}

// Subtype hex is read as the GUID's bytes in memory order from the left. A short value fills only
// the first bytes and leaves the rest zero.
TEST(GraphConfig, SubtypesDecodeFromTheLeft)
{
    TGraphConfig config;
    config.LoadFromText("VCapModeMediaSubType=59555932");
    // The four bytes land in Data1 low byte first, giving 0x32595559, and Data2 stays zero.
    EXPECT_EQ(config.VCapMode.SubType.Data1, 0x32595559u);
    EXPECT_EQ(config.VCapMode.SubType.Data2, 0);
    EXPECT_TRUE(TGuid::FromBytes({}).IsNull());
    // The pair X0 is not hex, so it and every byte after it decode as zero, while the earlier
    // eight bytes survive.
    config.LoadFromText("VCapModeMediaSubType=5955593200001000X000AA00389B71");
    const auto bytes = config.VCapMode.SubType.Bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
              std::vector<std::uint8_t>({0x59, 0x55, 0x59, 0x32, 0x00, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
    config.LoadFromText("VCapModeMediaSubType=5955593200001000800000AA00389B71FFFF");
    EXPECT_EQ(config.VCapMode.SubType, MEDIASUBTYPE_YUY2) << "bytes beyond sixteen are ignored";
}

// With an odd length, HexToBytes gives the first digit a byte of its own: ABC becomes 0A BC.
// Lowercase is read too. After a bad pair, as in 12G456, every byte decodes as 0, but the byte
// count still follows the text length.
TEST(Hex, OddLengthsAndBadPairs)
{
    EXPECT_EQ(HexToBytes("ABC"), std::vector<std::uint8_t>({0x0A, 0xBC}));
    EXPECT_EQ(HexToBytes("ab12"), std::vector<std::uint8_t>({0xAB, 0x12}));
    EXPECT_EQ(HexToBytes("12G456"), std::vector<std::uint8_t>({0x12, 0, 0}));
    EXPECT_EQ(HexToBytes(""), std::vector<std::uint8_t>());
    const std::uint8_t bytes[] = {0x00, 0x0F, 0xF0, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 4), "000FF0FF");
}

// Items split at commas and also at unquoted spaces and tabs, and blanks around an item are
// dropped. Quotes group text, and a doubled quote stands for one quote. Text right after a closing
// quote starts a new item. An unclosed quote takes the rest of the text. Empty text gives no
// items, but a trailing comma gives an empty last item.
TEST(CommaText, Reading)
{
    struct TCase {
        const char* Text;
        std::vector<std::string> Items;
    };
    const TCase cases[] = {
        {"", {}},
        {"a,b", {"a", "b"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {" a , b ", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"ab\"cd,e", {"ab", "cd", "e"}},
        {"\"open", {"open"}},
        {"x=1\ty=2", {"x=1", "y=2"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitCommaText(c.Text), c.Items) << c.Text;
    // The name is matched ignoring case and the first match wins, so B=2 beats b=3. The value is
    // everything after the first '=', and an item with no '=' gives an empty value.
    EXPECT_EQ(CommaTextValue({"a", "B=2", "b=3", "c=x=y"}, "b"), "2");
    EXPECT_EQ(CommaTextValue({"c=x=y"}, "c"), "x=y");
    EXPECT_EQ(CommaTextValue({"a"}, "a"), "");
}

// JoinCommaText quotes only items holding a space, comma, quote or tab. Empty items and non-ASCII
// bytes are written bare.
TEST(CommaText, WritingQuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(JoinCommaText({"a=1", "", "b c", "d,e", "q\"", "t\tu", "é"}), "a=1,,\"b c\",\"d,e\",\"q\"\"\",\"t\tu\",é");
    // Splitting joined text must give back the same items, empty middle item included.
    for (const std::vector<std::string>& items :
         {std::vector<std::string>{"a b", "c,d", "e\"f"}, std::vector<std::string>{"x", "", "y"}})
        EXPECT_EQ(SplitCommaText(JoinCommaText(items)), items);
}

} // namespace
