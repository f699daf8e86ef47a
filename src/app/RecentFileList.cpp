/*
 * Moves the recent paths between memory and a settings store, one text entry per slot: Load
 * rebuilds the list, Save writes every slot back, and Add and Remove change the list in memory
 * only.
 */
#include "app/RecentFileList.hpp"

#include "util/utSettingsStore.hpp"

#include <algorithm>
#include <string>

namespace {

std::string EntryName(std::size_t index)
{
    return "File" + std::to_string(index + 1);
}

} // namespace

void RecentFileList::Load(const utSettingsStore& store)
{
    m_paths.clear();
    for (std::size_t i = 0; i < kCapacity; ++i) {
        const std::string text = store.ReadText(kSection, EntryName(i), "");
        // Empty and repeated entries are skipped, so gaps in the store close up and each path is
        // kept once.
        if (!text.empty() && std::find(m_paths.begin(), m_paths.end(), text) == m_paths.end())
            m_paths.emplace_back(text);
    }
}

void RecentFileList::Save(utSettingsStore& store) const
{
    // Slots beyond the list are written empty, so no entry from a longer list stays behind.
    for (std::size_t i = 0; i < kCapacity; ++i)
        store.WriteText(kSection, EntryName(i), i < m_paths.size() ? m_paths[i].string() : std::string());
}

void RecentFileList::Add(const std::filesystem::path& path)
{
    // Removing first lets a path already listed move to the front instead of appearing twice.
    Remove(path);
    m_paths.insert(m_paths.begin(), path);
    if (m_paths.size() > kCapacity)
        m_paths.resize(kCapacity);
}

void RecentFileList::Remove(const std::filesystem::path& path)
{
    std::erase(m_paths, path);
}
