#pragma once

#include "relief/Picture.hpp"
#include "util/utRange.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class utArchive;

// A rectangle of pixels, counted from the top-left corner of the picture.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    constexpr bool operator==(const PictureRect&) const = default;
};

// How the picture as opened is changed before it becomes a relief: a crop, a turn, flips, then the
// tones (auto levels, brightness, gamma). The picture itself is never changed: the adjustments are a
// small record applied to a copy, before the carving's contrast boost. Without any (the default) the
// copy is the picture.
//
// The crop is in pixels of the picture as opened; the turn and the flips act on the cropped picture, in
// that order. The tones act alike on red, green and blue through one table: auto levels stretches the
// grey levels between the kLevelsClip share of darkest and of lightest pixels to the full range,
// brightness adds a share of full white, gamma lifts (above 1) or lowers the midtones.
struct PictureAdjustments {
    static constexpr std::int32_t kVersion = 1;
    static constexpr utRange kBrightnessRange{-100.0, 100.0};
    static constexpr utRange kGammaRange{0.2, 5.0};
    // Share of the pixels left out at each end when the levels are stretched.
    static constexpr double kLevelsClip = 0.005;

    PictureRect crop; // empty: the whole picture
    int quarterTurns = 0; // clockwise, 0 to 3
    bool flipHorizontal = false;
    bool flipVertical = false;
    int brightness = 0; // per cent of full white
    double gamma = 1.0;
    bool autoLevels = false;

    bool operator==(const PictureAdjustments&) const = default;
    bool IsIdentity() const { return *this == PictureAdjustments(); }
    bool ChangesTones() const { return brightness != 0 || gamma != 1.0 || autoLevels; }
    // Whether the two give the same pixels the same places, on a picture of width by height.
    bool SameGeometry(const PictureAdjustments& other, int width, int height) const;

    // The turns and flips as they look on the adjusted picture: a quarter turn clockwise (right) or
    // anticlockwise, a mirror left to right or top to bottom.
    void TurnRight();
    void TurnLeft();
    void FlipHorizontally();
    void FlipVertically();

    // Why these cannot adjust a picture of width by height: a crop reaching beyond it, a turn or a tone
    // out of range; one line per fault, naming the range. None when they can.
    std::optional<std::string> Problem(int width, int height) const;
    // The crop as it acts on a picture of width by height: the whole picture when there is none.
    PictureRect CropOn(int width, int height) const;
    // The size of the adjusted picture.
    PictureSize AdjustedSize(int width, int height) const;
    // The pixel of the picture as opened, counted from the top-left, that lands on the pixel (x, y) of the
    // adjusted picture, also counted from the top-left.
    struct Pixel {
        int x = 0;
        int y = 0;
    };
    Pixel SourcePixel(int x, int y, int width, int height) const;
    // The crop of the picture as opened that keeps the rectangle of the adjusted picture given, clipped to
    // it; empty when they do not meet.
    PictureRect CropOfAdjustedRect(const PictureRect& rect, int width, int height) const;

    // The adjusted picture; none when memory is short or Problem() finds a fault.
    std::optional<Picture> Apply(const Picture& picture) const;
    // The tone table for a picture whose grey levels are these.
    std::array<std::uint8_t, 256> ToneTable(const std::array<std::uint32_t, 256>& greyLevels) const;

    // The archive form: version, crop, turns, flips, brightness, gamma, auto levels. Reading a version it
    // does not know throws.
    void Serialize(utArchive& archive);
};

// The grey level 0 to 255 of a colour, with the weights the relief is made with.
std::uint8_t GreyLevel(PictureColour colour);
// How many pixels of the picture have each grey level.
std::array<std::uint32_t, 256> GreyLevels(const Picture& picture);
