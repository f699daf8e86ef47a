/*
 * Gives each test a temporary folder owned by a QTemporaryDir, with helpers that build paths in it
 * and write text or bytes there as binary files.
 */
#pragma once

#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

// A folder of its own for each test, removed afterwards.
class TestFolder {
public:
    std::filesystem::path Path(std::string_view name) const { return std::filesystem::path(m_folder.path().toStdString()) / name; }

    std::filesystem::path Write(std::string_view name, std::string_view text) const
    {
        const std::filesystem::path path = Path(name);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when Write returns. A failed write is not reported.
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return path;
    }

    std::filesystem::path Write(std::string_view name, std::span<const std::uint8_t> bytes) const
    {
        // The bytes are viewed as chars over the same storage and passed to the text overload.
        return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

private:
    QTemporaryDir m_folder;
};
