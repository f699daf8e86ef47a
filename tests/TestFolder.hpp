#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string_view>

// A folder of its own for each test, removed afterwards.
class TestFolder {
public:
    std::filesystem::path Path(std::string_view name) const { return std::filesystem::path(m_folder.path().toStdString()) / name; }

    std::filesystem::path Write(std::string_view name, std::string_view text) const
    {
        const std::filesystem::path path = Path(name);
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return path;
    }

private:
    QTemporaryDir m_folder;
};
