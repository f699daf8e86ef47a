#include "util/utFileContents.hpp"

#include "util/utNativeFile.hpp"
#include "util/utReplacingFile.hpp"

#include <QFile>

#include <unistd.h>

utFileContents utFileContents::Read(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    utFileContents contents;
    QFile file;
    if (!utOpenNativeFile(file, path, QIODevice::ReadOnly))
        return contents;
    contents.status = Status::Failed;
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

bool utFileContents::Write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    const auto size = static_cast<qint64>(bytes.size());
    if (utIsStreamTarget(path)) {
        QFile stream;
        return utOpenNativeFile(stream, path, QIODevice::WriteOnly | QIODevice::Unbuffered)
               && stream.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
    }
    utReplacingFile replacing(path);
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
    return replacing.Commit();
}
