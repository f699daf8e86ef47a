#include "util/utNativeFile.hpp"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

bool utOpenNativeFile(QFile& file, const std::filesystem::path& path, QIODevice::OpenMode mode)
{
    int flags = O_CLOEXEC;
    if (mode.testFlag(QIODevice::ReadOnly) && mode.testFlag(QIODevice::WriteOnly))
        flags |= O_RDWR;
    else if (mode.testFlag(QIODevice::WriteOnly))
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
    else
        flags |= O_RDONLY;
    const int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0)
        return false;
    if (file.open(descriptor, mode, QFileDevice::AutoCloseHandle))
        return true;
    ::close(descriptor);
    return false;
}

QByteArray utAsciiExtension(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    if (extension.size() < 2 || !std::all_of(extension.begin(), extension.end(), [](char c) { return c > 0 && c < 0x7f; }))
        return {};
    return QByteArray::fromStdString(extension.substr(1)).toLower();
}
