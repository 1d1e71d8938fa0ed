/*
 * Checks the memory stream's position rules: writes overwrite and then extend, seeks past the end
 * clamp to the size, reads return only what follows the position, and loading copies the whole
 * source whatever its position.
 */
#include "camera/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

TEST(MemoryStream, WritesGrowAndOverwriteAtThePositionAndReadsStopAtTheEnd)
{
    TMemoryStream stream;
    stream.Write("abcdef", 6);
    EXPECT_EQ(stream.Position(), 6u);
    stream.SetPosition(2);
    stream.Write("XYZW", 4); // overwrites to the end
    stream.Write("!", 1);    // and grows
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), stream.Size()), "abXYZW!");

    stream.SetPosition(100);
    EXPECT_EQ(stream.Position(), 7u) << "positions beyond the end are clamped";
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
    stream.SetPosition(4);
    // From position 4 of seven bytes only three remain, so asking for eight returns 3.
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "ZW!");
}

TEST(MemoryStream, CopyingTakesTheWholeSourceWhateverItsPosition)
{
    TMemoryStream source, copy;
    source.Assign({1, 2, 3, 4});
    source.SetPosition(3);
    copy.Write("old", 3);
    copy.LoadFromStream(source);
    EXPECT_EQ(copy.Bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(copy.Position(), 0u);
    EXPECT_EQ(source.Position(), 3u);
    // Loading from itself keeps its four bytes rather than emptying them.
    copy.LoadFromStream(copy);
    EXPECT_EQ(copy.Size(), 4u);
    copy.Clear();
    EXPECT_EQ(copy.Size(), 0u);
    EXPECT_EQ(copy.Position(), 0u);
}
