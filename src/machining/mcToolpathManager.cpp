#include "machining/mcToolpathManager.hpp"

#include "machining/mcMaterialBlock.hpp"
#include "util/utArchive.hpp"
#include "util/utFormat.hpp"
#include "util/utUnits.hpp"

namespace {

constexpr std::int32_t kVersion = 1;
constexpr std::uint64_t kSmallestToolpathBytes = 2;
// A toolpath reaching this far below the bottom of the material cuts through it.
constexpr double kCutThroughTolerance = 0.001;

std::string LengthText(double length)
{
    return FormatNumber(length, 1, 3, 1);
}

} // namespace

mcToolpathManager::~mcToolpathManager() = default;

void mcToolpathManager::NotifyListChanged() const
{
    if (m_listChanged)
        m_listChanged();
}

bool mcToolpathManager::Add(std::unique_ptr<mcToolpath> toolpath)
{
    if (!toolpath || Find(toolpath->Id()) >= 0)
        return false;
    m_toolpaths.push_back(std::move(toolpath));
    m_current = m_toolpaths.size() - 1;
    NotifyListChanged();
    return true;
}

int mcToolpathManager::Find(const mcToolpathId& id) const
{
    for (std::size_t i = 0; i < m_toolpaths.size(); ++i) {
        if (m_toolpaths[i]->Id() == id)
            return static_cast<int>(i);
    }
    return -1;
}

void mcToolpathManager::Remove(std::size_t index)
{
    if (index >= m_toolpaths.size())
        return;
    m_toolpaths.erase(m_toolpaths.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_current >= m_toolpaths.size())
        m_current = m_toolpaths.empty() ? 0 : m_toolpaths.size() - 1;
    NotifyListChanged();
}

void mcToolpathManager::RemoveAll()
{
    m_toolpaths.clear();
    m_current = 0;
    NotifyListChanged();
}

bool mcToolpathManager::Run(std::size_t index, rlfHeightField& relief, const mcMaterialBlock& material,
                            const mcSimulationSetup& setup) const
{
    return index < m_toolpaths.size() && m_toolpaths[index]->Simulate(relief, material, setup);
}

bool mcToolpathManager::RunAll(rlfHeightField& relief, const mcMaterialBlock& material,
                               const mcSimulationSetup& setup) const
{
    for (const auto& toolpath : m_toolpaths) {
        if (!toolpath->Simulate(relief, material, setup))
            return false;
    }
    return true;
}

std::string mcToolpathManager::CheckAgainstMaterial(const mcMaterialBlock& material, bool changed) const
{
    std::vector<const mcToolpath*> toolpaths;
    for (const auto& toolpath : m_toolpaths)
        toolpaths.push_back(toolpath.get());
    return CheckToolpathsAgainstMaterial(toolpaths, material, changed);
}

std::string CheckToolpathsAgainstMaterial(const std::vector<const mcToolpath*>& toolpaths,
                                          const mcMaterialBlock& material, bool changed)
{
    if (toolpaths.empty())
        return {};
    if (changed) {
        return "<h2><font color='maroon'>Material Setup values changed ...</font></h2><br><hr><br>\n"
               "Changing any of these settings means that <b>ALL</b> toolpaths <b>MUST</b> be \n"
               "recalculated to ensure correct results.";
    }
    const utBox3D& box = material.Box();
    if (box.IsEmpty())
        return {};
    const std::string units = UnitName(material.InMM());
    std::string lines;
    for (const mcToolpath* toolpath : toolpaths) {
        const double lowest = toolpath->Statistics().lowestZ;
        if (lowest >= box.minZ - kCutThroughTolerance)
            continue;
        if (!lines.empty())
            lines += "\n";
        lines += "<font color='red'>" + toolpath->Name() + "</font> cuts to a depth of " +
                 LengthText(box.maxZ - lowest) + " " + units;
    }
    if (lines.empty())
        return {};
    return "<h2><font color='maroon'>WARNING - Tool will <b>cut through</b> material</font></h2><br><hr><br>\n"
           "The tool cutting depth will exceed the material thickness of " +
           LengthText(material.Thickness()) + " " + units + "\nfor the following toolpath(s)....\n\n" + lines +
           "\n\nIf you do not recalculate these toolpaths you risk damaging your machine bed.";
}

void mcToolpathManager::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        archive.WriteInt32(static_cast<std::int32_t>(m_toolpaths.size()));
        for (const auto& toolpath : m_toolpaths)
            archive.WriteObject(toolpath.get());
        archive.WriteInt32(static_cast<std::int32_t>(m_current));
        return;
    }
    const std::int32_t version = archive.ReadInt32();
    if (version < 0 || version > kVersion)
        throw utWrongVersionError(kClassName);
    const std::uint32_t count = archive.ReadCount(kSmallestToolpathBytes);
    for (std::uint32_t i = 0; i < count; ++i)
        Add(archive.ReadObject<mcToolpath>());
    const std::int32_t current = archive.ReadInt32();
    if (current >= 0 && static_cast<std::size_t>(current) < m_toolpaths.size())
        m_current = static_cast<std::size_t>(current);
}
