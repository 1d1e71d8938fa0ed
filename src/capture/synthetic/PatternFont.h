#pragma once

#include <cstdint>

// A 5 x 7 font for the test pattern's captions: digits, capital letters and
// a few signs. Each row is five bits, the leftmost column in bit 4. Unknown
// characters give none.
const std::uint8_t* PatternGlyph(char c);
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
