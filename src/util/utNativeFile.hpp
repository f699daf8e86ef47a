#pragma once

#include <QFile>

#include <filesystem>

// Opens a file by its name as the file system holds it, so that names which are not valid UTF-8 work
// too: Qt's own file names are Unicode text and cannot carry every byte string. The QFile owns the
// opened handle and closes it. WriteOnly truncates or creates the file (with permissions 0666 less the
// umask). False, with the file left closed, when the file cannot be opened.
bool utOpenNativeFile(QFile& file, const std::filesystem::path& path, QIODevice::OpenMode mode);

// The lower-case extension of a path without its dot, when it is plain ASCII; empty otherwise.
QByteArray utAsciiExtension(const std::filesystem::path& path);
