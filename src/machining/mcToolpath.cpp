#include "machining/mcToolpath.hpp"

#include "geometry/veEntityGroup.hpp"
#include "machining/mcMachiningTime.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcSimulationPostProcessor.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpathOutput.hpp"
#include "util/utArchive.hpp"
#include "util/utFormat.hpp"
#include "util/utUnits.hpp"

#include <QUuid>

#include <cstring>
#include <new>

namespace {

constexpr std::int32_t kVersion = 3;
constexpr std::int32_t kFirstVersionWithReservedFlag = 2;
constexpr std::int32_t kFirstVersionWithParametersAndGroup = 3;

// The identifier in its binary form: a 32-bit, two 16-bit fields, then 8 bytes, each little-endian.
mcToolpathId NewId()
{
    const QUuid id = QUuid::createUuid();
    mcToolpathId bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(id.data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = static_cast<std::uint8_t>(id.data2 >> (8 * i));
        bytes[6 + i] = static_cast<std::uint8_t>(id.data3 >> (8 * i));
    }
    std::memcpy(bytes.data() + 8, id.data4, 8);
    return bytes;
}

bool IsCutting(std::int32_t kind)
{
    return kind == mcMoveRecord::kFeed || kind == mcMoveRecord::kLongRecord4 || kind == mcMoveRecord::kPlunge;
}

} // namespace

mcToolpath::mcToolpath() : m_id(NewId()) {}

mcToolpath::mcToolpath(std::string name, std::unique_ptr<mcTool> tool, const mcToolpathPosData& position)
    : m_id(NewId()), m_name(std::move(name)), m_tool(std::move(tool)), m_position(position)
{
}

mcToolpath::~mcToolpath() = default;

void mcToolpath::SetMoves(mcMoveList moves)
{
    m_moves = std::move(moves);
    ForgetCachedResults();
}

void mcToolpath::ForgetCachedResults()
{
    m_statistics = mcToolpathStatistics();
    m_boundingBox.Reset();
}

const utBox3D& mcToolpath::BoundingBox() const
{
    const std::lock_guard lock(m_cachedResultsMutex);
    if (m_boundingBox.IsEmpty())
        ComputeBoundingBox(m_boundingBox);
    return m_boundingBox;
}

const mcToolpathStatistics& mcToolpath::Statistics() const
{
    const std::lock_guard lock(m_cachedResultsMutex);
    if (!m_statistics.valid) {
        mcToolpathStatistics statistics;
        AddStatistics(statistics);
        m_statistics = statistics;
    }
    return m_statistics;
}

void mcToolpath::AddStatistics(mcToolpathStatistics& statistics) const
{
    statistics.Add(m_moves);
}

std::optional<mcPoint3F> mcToolpath::LastPoint() const
{
    std::optional<mcPoint3F> last;
    for (const mcMoveRecord& record : m_moves) {
        if (record.kind == mcMoveRecord::kToolpathEnd)
            break;
        last = record.end;
    }
    return last;
}

std::optional<mcPoint3F> mcToolpath::FirstCuttingPoint() const
{
    for (const mcMoveRecord& record : m_moves) {
        if (IsCutting(record.kind))
            return record.start;
    }
    return std::nullopt;
}

utBox2D mcToolpath::XYExtent() const
{
    utBox2D extent;
    for (const mcMoveRecord& record : m_moves) {
        if (IsCutting(record.kind) || record.kind == mcMoveRecord::kLongRecord5) {
            extent.Include(record.start.x, record.start.y);
            extent.Include(record.end.x, record.end.y);
        }
    }
    return extent;
}

void mcToolpath::ComputeBoundingBox(utBox3D& box) const
{
    for (const mcMoveRecord& record : m_moves) {
        box.Include(record.start.x, record.start.y, record.start.z);
        box.Include(record.end.x, record.end.y, record.end.z);
    }
}

int mcToolpath::EstimateTime(const mcTimeEstimateSettings& settings)
{
    mcCuttingRates rates;
    if (m_tool)
        rates = {m_tool->Data().feedRate, m_tool->Data().plungeRate, m_tool->Data().rateUnits};
    return m_tool ? EstimateMachiningTime(Statistics(), m_position.inMM, rates, settings) : 0;
}

void mcToolpath::SetUnits(bool toMM)
{
    if (toMM == m_position.inMM)
        return;
    m_position.SetUnits(toMM);
    m_moves.Scale(toMM ? kMillimetresPerInch : kInchesPerMillimetre);
    ForgetCachedResults();
}

bool mcToolpath::FillOutputInfo(mcToolpathOutputInfo& info, const mcMaterialBlock& material) const
{
    if (!m_tool || m_moves.IsEmpty())
        return false;
    info.toolpathName = m_name;
    info.metric = material.InMM();
    info.positionData = m_position;
    info.toolData = m_tool->Data();
    info.materialBox = material.Box();
    return true;
}

bool mcToolpath::SendMoves(mcToolpathOutput& output) const
{
    bool firstRapid = true;
    for (const mcMoveRecord& record : m_moves) {
        mcMoveKind kind = mcMoveKind::None;
        bool force = false;
        switch (record.kind) {
        case mcMoveRecord::kRapid:
            kind = mcMoveKind::Rapid;
            force = firstRapid;
            firstRapid = false;
            break;
        case mcMoveRecord::kFeed:
            kind = mcMoveKind::Feed;
            break;
        case mcMoveRecord::kPlunge:
            kind = mcMoveKind::Plunge;
            break;
        case mcMoveRecord::kRetract:
            kind = mcMoveKind::Retract;
            break;
        default:
            continue;
        }
        if (!output.Move({kind, record.end.x, record.end.y, record.end.z}, force))
            return false;
    }
    return true;
}

bool mcToolpath::Run(const mcMaterialBlock& material, mcToolpathOutput& output) const
{
    mcToolpathOutputInfo info;
    if (!FillOutputInfo(info, material))
        return false;
    // Outputs read the information only while the moves are sent.
    return output.Begin(info, this) && SendMoves(output);
}

bool mcToolpath::Simulate(rlfHeightField& relief, const mcMaterialBlock& material,
                          const mcSimulationSetup& setup) const
{
    std::unique_ptr<mcSimulationPostProcessor> simulation = mcSimulationPostProcessor::Create(*this, relief, setup);
    if (!simulation)
        return false;
    const bool sent = Run(material, *simulation);
    simulation->End();
    return sent;
}

void mcToolpath::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        archive.WriteBytes(m_id);
        archive.WriteText(m_name);
        archive.WriteObject(m_tool.get());
        m_position.Serialize(archive);
        archive.WriteBool(m_sourceVectors != nullptr);
        if (m_sourceVectors)
            archive.WriteObject(m_sourceVectors.get());
        archive.WriteInt32(static_cast<std::int32_t>(m_moves.ByteSize()));
        archive.WriteBytes(m_moves.Bytes());
        archive.WriteBool(m_reserved);
        m_parameters.Serialize(archive);
        archive.WriteBytes(m_groupId);
        return;
    }
    const std::int32_t version = archive.ReadInt32();
    if (version < 0 || version > kVersion)
        throw utWrongVersionError(kClassName);
    archive.ReadBytes(m_id);
    // The name reaches machine programs, where a line break would start a line of its own.
    m_name = OneLineText(archive.ReadText());
    m_tool = archive.ReadObject<mcTool>();
    {
        const utArchive::Record record(archive, "position data");
        m_position.Serialize(archive);
    }
    m_sourceVectors.reset();
    if (archive.ReadBool())
        m_sourceVectors = archive.ReadObject<veEntityGroup>();
    {
        const utArchive::Record record(archive, "moves");
        const std::uint32_t size = archive.ReadCount(1);
        std::vector<std::uint8_t> bytes;
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            throw utArchiveError("mcToolpath::Serialize - out of memory");
        }
        archive.ReadBytes(bytes);
        std::optional<mcMoveList> moves = mcMoveList::FromBytes(std::move(bytes));
        if (!moves)
            throw utArchiveError("mcToolpath::Serialize - broken chain of move records");
        SetMoves(std::move(*moves));
    }
    const utArchive::Record record(archive, "parameters");
    if (version >= kFirstVersionWithReservedFlag)
        m_reserved = archive.ReadBool();
    if (version >= kFirstVersionWithParametersAndGroup) {
        m_parameters.Serialize(archive);
        archive.ReadBytes(m_groupId);
    }
}
