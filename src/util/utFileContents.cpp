#include "util/utFileContents.hpp"

#include "util/utNativeFile.hpp"
#include "util/utReplacingFile.hpp"

#include <QFile>

#include <unistd.h>

utFileContents utFileContents::Read(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    utFileContents contents;
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::not_found)
        return contents;
    contents.status = Status::Failed;
    // A device or pipe could block the open or never end.
    if (type != std::filesystem::file_type::regular)
        return contents;
    QFile file;
    if (!utOpenNativeFile(file, path, QIODevice::ReadOnly)) {
        contents.status = Status::CannotOpen;
        return contents;
    }
    const qint64 size = file.size();
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes)
        return contents;
    contents.bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && file.read(reinterpret_cast<char*>(contents.bytes.data()), size) != size) {
        contents.bytes.clear();
        return contents;
    }
    contents.status = Status::Read;
    return contents;
}

bool utFileContents::Write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, bool replaceReadOnly,
                           utOutputSet* together)
{
    const auto size = static_cast<qint64>(bytes.size());
    if (utIsStreamTarget(path)) {
        QFile stream;
        return utOpenNativeFile(stream, path, QIODevice::WriteOnly | QIODevice::Unbuffered)
               && stream.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
    }
    // The temporary file takes the target's permissions when it replaces it.
    utReplacingFile replacing(path, replaceReadOnly);
    if (replacing.WritePath().empty())
        return false;
    QFile file;
    if (!utOpenNativeFile(file, replacing.WritePath(), QIODevice::WriteOnly))
        return false;
    // Everything must be on the disk before the new file takes the target's place, also on a full disk.
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.flush()
        || ::fsync(file.handle()) != 0)
        return false;
    file.close();
    return file.error() == QFileDevice::NoError && replacing.Commit(together);
}
