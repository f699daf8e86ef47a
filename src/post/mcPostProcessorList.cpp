#include "post/mcPostProcessorList.hpp"

#include "post/mcPostText.hpp"

#include <algorithm>
#include <system_error>

namespace {

// File names compare without regard to case first, so the order is the same on every platform; names
// that differ only in case keep a fixed order among themselves.
bool ComesBefore(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const std::string nameA = Utf8Text(a.filename());
    const std::string nameB = Utf8Text(b.filename());
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    const bool caselessLess = std::lexicographical_compare(nameA.begin(), nameA.end(), nameB.begin(), nameB.end(),
                                                           [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    if (caselessLess || !EqualsIgnoringCase(nameA, nameB))
        return caselessLess;
    return nameA < nameB;
}

mcPostProcessorEntry EntryOf(const mcConfigPostProcessor& definition, const std::filesystem::path& path)
{
    return {definition.PostName(), definition.FileExtension(), path, definition.Supports(kOutputCanChangeTools),
            definition.IsMetric()};
}

} // namespace

bool mcPostProcessorList::NamesDefinitionFile(const std::filesystem::path& nameOrFile)
{
    return nameOrFile.extension() == ".pp" && std::filesystem::is_regular_file(nameOrFile);
}

mcPostChoice mcPostProcessorList::LoadFile(const std::filesystem::path& path, const mcPostErrorReporter& report)
{
    const mcConfigPostProcessor definition(path, report);
    if (definition.LoadFailed())
        return {mcPostChoice::Status::FileFailed, {}};
    return {mcPostChoice::Status::Found, EntryOf(definition, path)};
}

mcPostChoice mcPostProcessorList::Find(std::string_view name, int defaultIndex) const
{
    if (m_entries.empty())
        return {mcPostChoice::Status::NoDefinitions, {}};
    if (name.empty()) {
        const bool inList = defaultIndex >= 0 && defaultIndex < static_cast<int>(m_entries.size());
        return {mcPostChoice::Status::Found, m_entries[inList ? static_cast<std::size_t>(defaultIndex) : 0]};
    }
    for (const mcPostProcessorEntry& entry : m_entries)
        if (EqualsIgnoringCase(entry.name, name))
            return {mcPostChoice::Status::Found, entry};
    return {mcPostChoice::Status::NoSuchName, {}};
}

void mcPostProcessorList::Build(const std::filesystem::path& dataFolder, const mcPostErrorReporter& report)
{
    if (!m_entries.empty())
        return;

    std::vector<std::filesystem::path> definitions;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dataFolder / "PostP", error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && EqualsIgnoringCase(Utf8Text(it->path().extension()), ".pp"))
            definitions.push_back(it->path());
    }
    std::sort(definitions.begin(), definitions.end(), ComesBefore);

    m_errors.clear();
    for (const std::filesystem::path& path : definitions) {
        const mcConfigPostProcessor definition(path, report);
        if (definition.LoadFailed())
            m_errors.push_back({path, definition.ErrorReport()});
        else
            m_entries.push_back(EntryOf(definition, path));
    }
}
