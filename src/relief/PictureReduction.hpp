#pragma once

#include "relief/Picture.hpp"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

// How much of a picture file a decoder keeps: all of it, or the reduction a relief takes.
enum class PictureSizing { Whole, Reduced };

// The layout of a decoded row of 8-bit components.
enum class PictureRowLayout {
    Rgb,                 // red, green, blue
    Rgbx,                // red, green, blue, a byte that is not used
    Rgba,                // red, green, blue, alpha
    PremultipliedRgba,   // red, green, blue already multiplied by alpha, then alpha
};

// The picture a row-by-row decoder fills: the file's rows and columns that the nearest-pixel
// reduction takes (each new pixel takes the file pixel under its centre, exactly as
// Picture::ResampledNearest does) and the picture they make. Rows are counted from the top, in the
// order decoders produce them.
class PictureReduction {
public:
    // The reduction of a file of the given size, or why there is none: TooLarge when the picture
    // cannot be allocated, also when a whole picture would exceed the reader's memory limit.
    static std::optional<PictureReduction> Create(int fileWidth, int fileHeight, PictureSizing sizing,
                                                  PictureRowLayout layout, PictureProblem& problem);

    int FileHeight() const { return m_fileHeight; }
    int PictureHeight() const { return static_cast<int>(m_fileRows.size()); }
    // The picture row, from the top, that the file row becomes; -1 when the reduction skips it.
    int PictureRow(int fileRow) const;
    // Takes the reduction's columns of a file row laid out as Create was told.
    void PutRow(int pictureRow, const std::uint8_t* fileRow);
    // Gives `opened` the picture made of the rows put, which it takes, or the problem TooLarge when
    // memory is short.
    void Finish(OpenedPicture& opened);

private:
    PictureReduction() = default;

    int m_fileHeight = 0;
    PictureRowLayout m_layout = PictureRowLayout::Rgb;
    std::vector<int> m_fileRows; // per picture row from the top, increasing
    std::vector<int> m_columns;  // per picture column
    QImage m_image;
};
