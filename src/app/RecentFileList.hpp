#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

class utSettingsStore;

// The files opened last, the newest first, kept in the settings section "Recent File List" as "File1"
// to "File4". A path appears once; opening it again moves it to the front.
class RecentFileList {
public:
    static constexpr std::string_view kSection = "Recent File List";
    static constexpr std::size_t kCapacity = 4;

    void Load(const utSettingsStore& store);
    void Save(utSettingsStore& store) const;

    // Puts the path first, dropping an older entry of the same file and the oldest beyond the capacity.
    void Add(const std::filesystem::path& path);
    void Remove(const std::filesystem::path& path);

    const std::vector<std::filesystem::path>& Paths() const { return m_paths; }

private:
    std::vector<std::filesystem::path> m_paths;
};
