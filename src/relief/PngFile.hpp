#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Pixels to be written as a PNG file: width by height pixels, rows from the top, rowStep bytes from the
// start of a row to the next. A pixel is three bytes, blue, green, red (Qt's BGR888), or a 32-bit word
// 0xffRRGGBB in the machine's byte order (Qt's RGB32).
struct PngPixels {
    const std::uint8_t* topRow = nullptr;
    std::ptrdiff_t rowStep = 0;
    int bytesPerPixel = 3; // 3 or 4
    int width = 0;
    int height = 0;
};

// The pixels as an 8-bit RGB PNG file, made for speed: every row is Paeth-filtered and the rows are
// deflated at level 1, run-length matching, in bands of a fixed number of rows on all cores. Each
// band's stream ends on a byte boundary, so the bands join into the one zlib stream of the file that
// every PNG reader reads; the bytes are the same however many cores made them. None when the size is
// not positive or memory is short.
std::optional<std::vector<std::uint8_t>> EncodePng(const PngPixels& pixels);

// The image chunks (IHDR, PLTE, IDAT, IEND) of a PNG file, in their order and with their checksums,
// without the ancillary chunks (colour profile, gamma, text, ...) that a reader may apply or show. None
// when the file is not a whole PNG file whose chunks' checksums hold.
std::optional<std::vector<std::uint8_t>> PngImageChunks(std::span<const std::uint8_t> file);
