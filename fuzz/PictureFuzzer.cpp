// Feeds arbitrary bytes to the picture readers: they must refuse what they cannot read, never
// crash, hang or allocate without bound. The first byte chooses the way in: 0 decoding with the
// format found from the content, 1 decoding as the format named by the second byte, 2 opening a file
// as a relief's picture, reduced by nearest pixel as it is decoded.
#include "relief/Picture.hpp"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: Picture::Decode(bytes, PictureFormat::Detect); break;
    case 1: Picture::Decode(bytes.subspan(1), static_cast<PictureFormat>(bytes[0] % 11)); break;
    default: {
        static const QTemporaryDir folder;
        const std::filesystem::path path = std::filesystem::path(folder.path().toStdString()) / "picture";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        OpenPictureFile(path);
        break;
    }
    }
    return 0;
}
