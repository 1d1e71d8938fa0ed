#pragma once

#include "capture/synthetic/PatternBlur.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The test pattern's picture: colour bars (composite input) or a checked
// gradient (S-Video input) that scroll, a bouncing box and a frame counter,
// so a frozen preview shows at once. Brightness, contrast, hue and
// saturation (0..255, neutral 128) act on it as a decoder's would. Focus
// (0 sharp .. 10) blurs the scene, bars and box, with a box of that radius,
// as a lens out of focus would; caption and counter are the device's own
// lettering and stay sharp.
struct TPatternLook {
    int Input = 0; // 0 composite, 1 S-Video
    std::string Caption;
    int Brightness = 128;
    int Contrast = 128;
    int Hue = 128;
    int Saturation = 128;
    bool Still = false;       // the scene stands (the counter still counts)
    bool ShowCounter = true;
    int Focus = 0;
    bool operator==(const TPatternLook&) const = default;
};

class TPatternPainter {
public:
    // Paints one frame. counter is shown as digits; phase (frames of wall
    // time) drives the motion. Rows of out are stride bytes apart; width is even.
    void Paint(TPatternFormat format, int width, int height, const TPatternLook& look, std::uint64_t counter, std::int64_t phase,
               std::uint8_t* out, std::ptrdiff_t stride);

private:
    struct TYuv {
        std::uint8_t Y, U, V;
    };
    void Build(TPatternFormat format, int width, int height, const TPatternLook& look);
    TYuv Adjusted(TYuv c) const;
    void Fill(std::uint8_t* out, std::ptrdiff_t stride, int x0, int y0, int w, int h, TYuv c) const;
    void FillIn(std::uint8_t* out, std::ptrdiff_t stride, int width, int height, int x0, int y0, int w, int h, TYuv c) const;
    void BlurAroundBox(std::uint8_t* out, std::ptrdiff_t stride, int boxX, int boxY, int size, int shift);
    void Text(std::uint8_t* out, std::ptrdiff_t stride, int x, int y, int scale, const std::string& text, TYuv ink) const;

    TPatternFormat format_ = TPatternFormat::YUY2;
    int width_ = 0, height_ = 0;
    TPatternLook look_;
    bool built_ = false;
    int bytesPerPixel_ = 2;
    int band_ = 0; // height of the caption band, which stays still
    std::vector<std::uint8_t> background_;
    std::ptrdiff_t bgStride_ = 0;
    int radius_ = 0;                 // the blur of the scene
    std::vector<std::uint8_t> sharp_; // the scene before the blur, when blurred
    std::vector<std::uint8_t> scratch_;
    TYuv box_{}, white_{}, black_{};
};
