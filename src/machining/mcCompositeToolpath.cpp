#include "machining/mcCompositeToolpath.hpp"

#include "util/utArchive.hpp"

namespace {
constexpr std::int32_t kVersion = 1;
// Each child reference takes at least one word.
constexpr std::uint64_t kSmallestChildBytes = 2;
} // namespace

void mcCompositeToolpath::AddChild(std::unique_ptr<mcToolpath> child)
{
    if (!child)
        return;
    m_children.push_back(std::move(child));
    ForgetCachedResults();
}

void mcCompositeToolpath::ForEachPart(const std::function<void(const mcToolpath&)>& visit) const
{
    for (const auto& child : m_children)
        child->ForEachPart(visit);
}

void mcCompositeToolpath::AddStatistics(mcToolpathStatistics& statistics) const
{
    for (const auto& child : m_children)
        child->AddStatistics(statistics);
    statistics.valid = true;
}

std::optional<mcPoint3F> mcCompositeToolpath::LastPoint() const
{
    return m_children.empty() ? std::nullopt : m_children.back()->LastPoint();
}

std::optional<mcPoint3F> mcCompositeToolpath::FirstCuttingPoint() const
{
    return m_children.empty() ? std::nullopt : m_children.front()->FirstCuttingPoint();
}

utBox2D mcCompositeToolpath::XYExtent() const
{
    utBox2D extent;
    for (const auto& child : m_children)
        extent.Include(child->XYExtent());
    return extent;
}

void mcCompositeToolpath::ComputeBoundingBox(utBox3D& box) const
{
    for (const auto& child : m_children)
        box.Include(child->BoundingBox());
}

void mcCompositeToolpath::SetUnits(bool toMM)
{
    mcToolpath::SetUnits(toMM);
    for (const auto& child : m_children)
        child->SetUnits(toMM);
    ForgetCachedResults();
}

bool mcCompositeToolpath::SendMoves(mcToolpathOutput& output) const
{
    for (const auto& child : m_children) {
        if (!child->SendMoves(output))
            return false;
    }
    return true;
}

bool mcCompositeToolpath::Run(const mcMaterialBlock& material, mcToolpathOutput& output) const
{
    for (const auto& child : m_children) {
        if (!child->Run(material, output))
            return false;
    }
    return true;
}

void mcCompositeToolpath::Serialize(utArchive& archive)
{
    mcToolpath::Serialize(archive);
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        archive.WriteInt32(static_cast<std::int32_t>(m_children.size()));
        for (const auto& child : m_children)
            archive.WriteObject(child.get());
        return;
    }
    const std::int32_t version = archive.ReadInt32();
    if (version < 0 || version > kVersion)
        throw utWrongVersionError(kClassName);
    const std::uint32_t count = archive.ReadCount(kSmallestChildBytes);
    m_children.clear();
    for (std::uint32_t i = 0; i < count; ++i)
        AddChild(archive.ReadObject<mcToolpath>());
}
