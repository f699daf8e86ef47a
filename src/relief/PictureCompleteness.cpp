/*
 * Tests whether a JPEG, GIF or BMP file in a device is whole by reading it again with checks of
 * its own. JPEG runs through libjpeg with a source that pulls from the device and an error manager
 * that jumps out on fatal errors and notes warnings of missing or corrupt data. GIF is walked with
 * giflib past its extensions to the first image, and every row of that image is read. BMP compares
 * the device size with the rows the header promises, or scans run-length data for its end mark;
 * IsPictureComplete rewinds the device and picks the check by format name.
 */
#include "relief/PictureCompleteness.hpp"

#include <QIODevice>
#include <QtEndian>

#include <gif_lib.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: the message codes need its types.
#include <jerror.h>

namespace {

// JPEG: the file is decoded at an eighth of its size, which still reads every entropy-coded block.
struct JpegSource {
    jpeg_source_mgr manager{}; // first, so that libjpeg's pointer is this object's
    QIODevice* device = nullptr;
    // Each refill reads up to 64 KiB from the device.
    std::array<JOCTET, 65536> buffer{};
};

// libjpeg calls these at the start and end of the data; the device needs no setup or release here.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    const qint64 count = source->device->read(reinterpret_cast<char*>(source->buffer.data()),
                                              static_cast<qint64>(source->buffer.size()));
    if (count <= 0) {
        // The end of the data: an end-of-image mark lets the decoder finish, and the warning marks
        // the picture incomplete.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        source->manager.next_input_byte = source->buffer.data();
        source->manager.bytes_in_buffer = 2;
        // TRUE, as this source never suspends: the decoder always gets at least the two bytes
        // above.
        return TRUE;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = static_cast<std::size_t>(count);
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    jpeg_source_mgr& manager = *info->src;
    // A skip may span several refills; at the end of the data each refill yields two bytes, so the
    // count still falls and the loop ends.
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        manager.fill_input_buffer(info);
    }
    // A count of zero or below leaves the position as it is.
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

struct JpegErrors {
    jpeg_error_mgr manager{}; // first, as above
    std::jmp_buf stop{};
    bool damaged = false;
};

// libjpeg's fatal error handler must not return; this jumps back to the setjmp in
// DecodeWithoutError.
void StopDecoding(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->stop, 1); }

// Warnings that mean picture data is missing or wrong; others (extra bytes between segments, unusual
// scan parameters) leave the picture whole.
void NoteWarning(j_common_ptr info, int level)
{
    // Negative levels are warnings; zero and above are trace and information messages.
    if (level >= 0)
        return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    switch (errors->manager.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC: errors->damaged = true; break;
    default: break;
    }
}

void DecodeScaledDown(j_decompress_ptr info)
{
    // Anything but a full header counts as damaged.
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) {
        reinterpret_cast<JpegErrors*>(info->err)->damaged = true;
        return;
    }
    // An eighth of the size, the fast DCT and plain upsampling keep time and memory small, while
    // every entropy-coded block is still decoded, so corrupt data still raises its warnings.
    info->scale_num = 1;
    info->scale_denom = 8;
    info->dct_method = JDCT_IFAST;
    info->do_fancy_upsampling = FALSE;
    jpeg_start_decompress(info);
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                info->output_width * static_cast<JDIMENSION>(info->output_components), 1);
    // Reading every scanline forces all the data through the decoder.
    while (info->output_scanline < info->output_height)
        jpeg_read_scanlines(info, row, 1);
    // Finishing reads on to the end-of-image mark, so a cut-off file reaches the end branch of
    // FillInputBuffer.
    jpeg_finish_decompress(info);
}

// The jump point lives alone in its function, so that a jump skips no destructor.
bool DecodeWithoutError(j_decompress_ptr info, JpegErrors& errors)
{
    // Nonzero only when StopDecoding jumps back after a fatal error.
    if (setjmp(errors.stop))
        return false;
    DecodeScaledDown(info);
    return true;
}

bool IsCompleteJpeg(QIODevice& device)
{
    JpegErrors errors;
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    // Set after jpeg_std_error, which fills in its own handlers.
    errors.manager.error_exit = StopDecoding;
    errors.manager.emit_message = NoteWarning;
    jpeg_create_decompress(&info);
    JpegSource source;
    source.device = &device;
    source.manager.init_source = InitSource;
    source.manager.fill_input_buffer = FillInputBuffer;
    source.manager.skip_input_data = SkipInputData;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = TermSource;
    info.src = &source.manager;
    const bool decoded = DecodeWithoutError(&info, errors);
    // Reached on both paths, so the decoder's memory is freed even after a jump.
    jpeg_destroy_decompress(&info);
    return decoded && !errors.damaged;
}

// GIF: the rows of the first image, which is the picture read.
int ReadGifData(GifFileType* gif, GifByteType* data, int length)
{
    // UserData is the device passed to DGifOpen below.
    return static_cast<int>(static_cast<QIODevice*>(gif->UserData)->read(reinterpret_cast<char*>(data), length));
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

bool IsCompleteGif(QIODevice& device)
{
    int error = 0;
    // The closer runs on every return; its error code is not examined.
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&device, ReadGifData, &error));
    if (!gif)
        return false;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    // Extension blocks, sub-block by sub-block, are read past until the first image descriptor or
    // the end of the file.
    do {
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return false;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR)
                return false;
            while (extension)
                if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR)
                    return false;
        }
    } while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE);
    // A file that ends before any image counts as incomplete.
    if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR)
        return false;
    const int width = gif->Image.Width;
    std::vector<GifPixelType> line(static_cast<std::size_t>(width) + 1);
    // A row the image data cannot fill makes DGifGetLine fail.
    for (int row = 0; row < gif->Image.Height; ++row)
        if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR)
            return false;
    return true;
}

// BMP: the pixel rows the header promises, or run-length data up to its end-of-bitmap mark.
bool RunLengthDataEnds(const QByteArray& data, bool fourBits)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    const qsizetype size = data.size();
    qsizetype i = 0;
    while (i + 1 < size) {
        const std::uint8_t count = bytes[i];
        const std::uint8_t code = bytes[i + 1];
        i += 2;
        if (count > 0 || code == 0) // a run, or the end of a line
            continue;
        if (code == 1) // the end of the bitmap
            return true;
        if (code == 2) { // a move
            i += 2;
            continue;
        }
        // An absolute run of code pixels, padded to an even number of bytes: five 4-bit pixels
        // take (5 + 1) / 2 = 3 bytes plus 1 of padding.
        const qsizetype literal = fourBits ? (code + 1) / 2 : code;
        i += literal + (literal & 1);
    }
    // Data that ends without the end-of-bitmap mark is incomplete.
    return false;
}

bool IsCompleteBmp(QIODevice& device)
{
    // 34 bytes reach the end of the compression field: the 14-byte file header and the first 20
    // bytes of the information header.
    const QByteArray header = device.read(34);
    // 26 bytes are enough for the 12-byte core header, which stores its sizes in 16 bits.
    if (header.size() < 26)
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    const std::int64_t pixelOffset = qFromLittleEndian<quint32>(bytes + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(bytes + 14);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bitsPerPixel = 0;
    quint32 compression = 0;
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(bytes + 18);
        height = qFromLittleEndian<quint16>(bytes + 20);
        bitsPerPixel = qFromLittleEndian<quint16>(bytes + 24);
    } else {
        if (header.size() < 34)
            return false;
        width = qFromLittleEndian<qint32>(bytes + 18);
        // A negative height marks rows stored top-down; taking it in 64 bits keeps the absolute
        // value of the lowest int from overflowing.
        height = std::abs(std::int64_t{qFromLittleEndian<qint32>(bytes + 22)});
        bitsPerPixel = qFromLittleEndian<quint16>(bytes + 28);
        compression = qFromLittleEndian<quint32>(bytes + 30);
    }
    constexpr quint32 kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
    if (compression == kRgb || compression == kBitFields || compression == kAlphaBitFields) {
        // Rows are padded to 4 bytes: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12 bytes.
        const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        return device.size() >= pixelOffset + rowBytes * height;
    }
    if (compression == kRle8 || compression == kRle4) {
        if (!device.seek(pixelOffset))
            return false;
        return RunLengthDataEnds(device.readAll(), compression == kRle4);
    }
    // Other compressions count as complete.
    return true;
}

} // namespace

bool IsPictureComplete(QIODevice& device, const QByteArray& format)
{
    // The device may already have been read; a failed rewind counts as incomplete.
    if (format == "jpeg" || format == "jpg")
        return device.seek(0) && IsCompleteJpeg(device);
    if (format == "gif")
        return device.seek(0) && IsCompleteGif(device);
    if (format == "bmp" || format == "dib")
        return device.seek(0) && IsCompleteBmp(device);
    return true;
}
