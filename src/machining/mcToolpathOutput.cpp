#include "machining/mcToolpathOutput.hpp"

#include <algorithm>
#include <cmath>

double mcToolpathOutputInfo::Spare() const
{
    return metric ? kMoveSpareMM : kMoveSpareMM / 25.4;
}

double mcToolpathOutputInfo::AbsoluteSafeZ() const
{
    // The block spans z from -thickness to 0 when Z zero is its top and from 0 to thickness when Z zero is
    // its bottom: either way its top is the box's maximum z.
    const double top = materialBox.IsEmpty() ? 0.0 : materialBox.maxZ;
    return top + positionData.safeZGap;
}

utVector3D mcToolpathOutputInfo::HomePoint() const
{
    return {positionData.homeX, positionData.homeY, positionData.homeZ};
}

std::optional<std::string> mcToolpathOutputInfo::Fault() const
{
    if (!toolData.HasMachineValues()) {
        std::string reasons;
        toolData.Validate(false, &reasons);
        return "The tool's values cannot be sent to a machine:\n" + reasons;
    }
    if (const std::optional<std::string_view> fault = positionData.Fault(materialBox))
        return "The toolpath's " + std::string(*fault) + ".";
    return std::nullopt;
}

bool mcToolpathOutputInfo::AllowsMove(const mcOutputMove& move, const utVector3D& from) const
{
    if (!std::isfinite(move.x) || !std::isfinite(move.y) || !std::isfinite(move.z))
        return false;
    if (materialBox.IsEmpty())
        return true;
    const double spare = Spare();
    const utBox3D& box = materialBox;
    if (move.x < box.minX - spare || move.x > box.maxX + spare || move.y < box.minY - spare || move.y > box.maxY + spare)
        return false;
    const double clearance = box.maxZ + std::max(positionData.safeZGap, positionData.startZGap);
    const double highest = std::max(clearance, static_cast<double>(positionData.homeZ));
    if (move.z > highest + spare)
        return false;
    const bool cutting = move.kind == mcMoveKind::Feed || move.kind == mcMoveKind::Plunge;
    if (cutting)
        return move.z >= box.minZ - spare;
    if (move.z < box.maxZ - spare)
        return false;
    // A rapid runs through whatever lies in its way: out of the material it may only rise straight up.
    const bool startsInMaterial = from.z < box.maxZ - spare;
    return !startsInMaterial || (std::abs(move.x - from.x) <= spare && std::abs(move.y - from.y) <= spare);
}

mcToolpathOutput::~mcToolpathOutput() = default;

void mcToolpathOutput::Serialize(utArchive&) {}

bool mcToolpathOutput::Supports(int) const
{
    return false;
}

bool mcMoveCheck::Begin(const mcToolpathOutputInfo& info, const mcToolpath*)
{
    m_info = &info;
    m_sound = !info.Fault();
    m_position = info.HomePoint();
    m_refused.reset();
    return m_sound;
}

bool mcMoveCheck::ToolChange(const mcToolpathOutputInfo& info)
{
    m_info = &info;
    m_sound = m_sound && !info.Fault();
    return m_sound;
}

bool mcMoveCheck::Move(const mcOutputMove& move, bool)
{
    if (m_info == nullptr || !m_sound || m_refused)
        return false;
    const bool namesAMove = move.kind == mcMoveKind::Rapid || move.kind == mcMoveKind::Feed
                            || move.kind == mcMoveKind::Plunge || move.kind == mcMoveKind::Retract;
    if (!namesAMove || !m_info->AllowsMove(move, m_position)) {
        m_refused = move;
        return false;
    }
    m_position = {move.x, move.y, move.z};
    return true;
}

bool mcMoveCheck::End()
{
    return true;
}
