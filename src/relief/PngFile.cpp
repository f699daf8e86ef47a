#include "relief/PngFile.hpp"

#include <tbb/parallel_for.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <new>
#include <string_view>

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Filtered bytes deflated as one band: small enough for both cores to share a picture of a few hundred
// thousand pixels, large enough that starting each band's stream afresh costs under one percent.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

void PutUInt32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.insert(out.end(), {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

std::uint32_t GetUInt32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Appends a chunk whose data is the concatenation of the parts.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::initializer_list<std::span<const std::uint8_t>> parts)
{
    std::size_t length = 0;
    for (const std::span<const std::uint8_t> part : parts)
        length += part.size();
    PutUInt32(out, static_cast<std::uint32_t>(length));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    for (const std::span<const std::uint8_t> part : parts)
        out.insert(out.end(), part.begin(), part.end());
    PutUInt32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// The row in red, green, blue order.
void ToRgb(const std::uint8_t* pixels, int bytesPerPixel, int width, std::uint8_t* rgb)
{
    if (bytesPerPixel == 3) {
        for (int x = 0; x < width; ++x) {
            rgb[3 * x] = pixels[3 * x + 2];
            rgb[3 * x + 1] = pixels[3 * x + 1];
            rgb[3 * x + 2] = pixels[3 * x];
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        std::uint32_t word = 0;
        std::memcpy(&word, pixels + 4 * x, 4);
        rgb[3 * x] = static_cast<std::uint8_t>(word >> 16);
        rgb[3 * x + 1] = static_cast<std::uint8_t>(word >> 8);
        rgb[3 * x + 2] = static_cast<std::uint8_t>(word);
    }
}

// Paeth filter of a row of n bytes against the row above (zeros above the first row); out[0] is the
// filter type.
void PaethRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, std::uint8_t* out)
{
    constexpr std::uint8_t kPaeth = 4;
    out[0] = kPaeth;
    ++out;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, n); ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    for (std::size_t i = 3; i < n; ++i) {
        const int a = row[i - 3];
        const int b = above[i];
        const int c = above[i - 3];
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// Bytes left uninitialised until written: zeroing them first would cost as much as filtering them.
struct Bytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;

    explicit Bytes(std::size_t capacity = 0)
        : data(capacity ? new std::uint8_t[capacity] : nullptr)
    {
    }
    std::span<const std::uint8_t> Span() const { return {data.get(), size}; }
};

struct Band {
    Bytes deflated;
    uLong adler = 1;
    z_off_t length = 0;
};

// Filters and deflates the rows first to last - 1 as raw deflate data that ends on a byte boundary,
// the final block only for the picture's last band.
bool DeflateBand(const PngPixels& pixels, int first, int last, Band& band)
{
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(pixels.width);
    std::vector<std::uint8_t> above(rowBytes, 0);
    std::vector<std::uint8_t> row(rowBytes);
    Bytes filtered((rowBytes + 1) * static_cast<std::size_t>(last - first));
    filtered.size = (rowBytes + 1) * static_cast<std::size_t>(last - first);
    if (first > 0)
        ToRgb(pixels.topRow + (first - 1) * pixels.rowStep, pixels.bytesPerPixel, pixels.width, above.data());
    for (int y = first; y < last; ++y) {
        ToRgb(pixels.topRow + y * pixels.rowStep, pixels.bytesPerPixel, pixels.width, row.data());
        PaethRow(row.data(), above.data(), rowBytes, filtered.data.get() + (rowBytes + 1) * (y - first));
        std::swap(row, above);
    }
    band.length = static_cast<z_off_t>(filtered.size);
    band.adler = adler32(1, filtered.data.get(), static_cast<uInt>(filtered.size));

    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_RLE) != Z_OK)
        return false;
    // Room for the stored form of incompressible bytes and the flush's empty block.
    const std::size_t room = deflateBound(&stream, static_cast<uLong>(filtered.size)) + 16;
    band.deflated = Bytes(room);
    stream.next_in = filtered.data.get();
    stream.avail_in = static_cast<uInt>(filtered.size);
    stream.next_out = band.deflated.data.get();
    stream.avail_out = static_cast<uInt>(room);
    const int flush = last == pixels.height ? Z_FINISH : Z_SYNC_FLUSH;
    const int status = deflate(&stream, flush);
    const bool done = flush == Z_FINISH ? status == Z_STREAM_END : (status == Z_OK && stream.avail_in == 0);
    band.deflated.size = stream.total_out;
    deflateEnd(&stream);
    return done;
}

} // namespace

std::optional<std::vector<std::uint8_t>> EncodePng(const PngPixels& pixels)
{
    if (pixels.width <= 0 || pixels.height <= 0 || !pixels.topRow
        || (pixels.bytesPerPixel != 3 && pixels.bytesPerPixel != 4))
        return std::nullopt;
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(pixels.width) + 1;
    if (rowBytes > kMaxChunkLength / 2)
        return std::nullopt;
    // Fixed by the picture alone, so that the file does not depend on the cores that made it.
    const int bandRows = static_cast<int>(std::max<std::size_t>(1, kBandBytes / rowBytes));
    const int bandCount = (pixels.height + bandRows - 1) / bandRows;
    try {
        std::vector<Band> bands(static_cast<std::size_t>(bandCount));
        std::vector<char> deflated(bands.size(), 0);
        tbb::parallel_for(0, bandCount, [&](int i) {
            deflated[i] = DeflateBand(pixels, i * bandRows, std::min(pixels.height, (i + 1) * bandRows), bands[i]);
        });
        if (std::find(deflated.begin(), deflated.end(), 0) != deflated.end())
            return std::nullopt;

        std::size_t size = kSignature.size() + 25 + 12;
        uLong adler = 1;
        for (const Band& band : bands) {
            size += band.deflated.size + 12;
            adler = adler32_combine(adler, band.adler, band.length);
        }
        std::vector<std::uint8_t> file;
        file.reserve(size + 6);
        file.insert(file.end(), kSignature.begin(), kSignature.end());
        std::vector<std::uint8_t> header;
        PutUInt32(header, static_cast<std::uint32_t>(pixels.width));
        PutUInt32(header, static_cast<std::uint32_t>(pixels.height));
        header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, adaptive filters, not interlaced
        PutChunk(file, "IHDR", {header});
        // The zlib stream: its header (32 KiB window, fastest level) before the first band, the
        // checksum of all filtered bytes after the last.
        constexpr std::array<std::uint8_t, 2> kZlibHeader{0x78, 0x01};
        std::vector<std::uint8_t> checksum;
        PutUInt32(checksum, static_cast<std::uint32_t>(adler));
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const bool first = i == 0;
            const bool last = i + 1 == bands.size();
            PutChunk(file, "IDAT",
                     {first ? std::span<const std::uint8_t>(kZlibHeader) : std::span<const std::uint8_t>(),
                      bands[i].deflated.Span(),
                      last ? std::span<const std::uint8_t>(checksum) : std::span<const std::uint8_t>()});
            bands[i].deflated = Bytes();
        }
        PutChunk(file, "IEND", {});
        return file;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> PngImageChunks(std::span<const std::uint8_t> file)
{
    if (file.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), file.begin()))
        return std::nullopt;
    try {
        std::vector<std::uint8_t> kept(kSignature.begin(), kSignature.end());
        std::size_t at = kSignature.size();
        while (file.size() - at >= 12) {
            const std::uint32_t length = GetUInt32(&file[at]);
            if (length > kMaxChunkLength || file.size() - at - 12 < length)
                return std::nullopt;
            const std::uint8_t* type = &file[at + 4];
            const std::uint32_t stored = GetUInt32(type + 4 + length);
            if (crc32(0, type, static_cast<uInt>(4 + length)) != stored)
                return std::nullopt;
            const std::string_view name(reinterpret_cast<const char*>(type), 4);
            const std::size_t end = at + 12 + length;
            if (name == "IHDR" || name == "PLTE" || name == "IDAT" || name == "IEND")
                kept.insert(kept.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(end));
            else if ((type[0] & 0x20) == 0) // a critical chunk no reader need know
                return std::nullopt;
            if (name == "IEND")
                return kept;
            at = end;
        }
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
