#pragma once

#include "relief/Picture.hpp"

#include <cstdint>

// A picture whose every pixel differs from its neighbours, so that a wrong row or column shows.
inline PictureColour PatternAt(int x, int y)
{
    return {static_cast<std::uint8_t>(10 * x + y), static_cast<std::uint8_t>(100 + y), static_cast<std::uint8_t>(200 - x)};
}

inline Picture Pattern(int width, int height)
{
    Picture picture = *Picture::Create(width, height, {});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.SetPixel(x, y, PatternAt(x, y));
    return picture;
}
