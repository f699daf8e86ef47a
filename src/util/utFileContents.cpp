#include "util/utFileContents.hpp"

#include "util/utReplacingFile.hpp"

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace {
QString QtPath(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}
} // namespace

utFileContents utFileContents::Read(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    utFileContents contents;
    QFile file(QtPath(path));
    if (!file.open(QIODevice::ReadOnly))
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
        QFile stream(QtPath(path));
        return stream.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
               && stream.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
    }
    if (!utIsReplaceableTarget(path))
        return false;
    QSaveFile file(QtPath(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The buffer is flushed here because commit() puts a file in place even when its last flush failed,
    // as on a full disk.
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
