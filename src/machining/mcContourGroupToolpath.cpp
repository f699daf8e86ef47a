#include "machining/mcContourGroupToolpath.hpp"

#include "geometry/vdContourGroup.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "util/utArchive.hpp"

#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr std::int32_t kVersion = 2;
constexpr std::int32_t kFirstVersionWithContinuousFlag = 2;

// A move list of fewer bytes than this is not kept.
constexpr std::size_t kSmallestMoveList = 10;
// Arcs are flattened to this fraction of the tool radius.
constexpr double kArcToleranceOfRadius = 0.01;
constexpr float kSamePointDistanceSquared = 1e-11f;
constexpr float kLevelTolerance = 0.00001f;

float DistanceSquared(const mcPoint3F& a, const mcPoint3F& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

mcPoint3F Lifted(const utVector3D& p, double zOffset)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z + zOffset)};
}

// The steps that turn contours into move records, run once to count the bytes and once to fill them.
class MoveMaker {
public:
    struct Setup {
        const mcMaterialBlock& material;
        const mcToolpathDepths& depths;
        mcPoint3F home;
        float safeZ;
        float startZ;
        float tolerance;    // horizontal and vertical closeness in the toolpath's units
        double arcTolerance;
    };

    MoveMaker(const Setup& setup, mcMoveWriter& writer) : m_setup(setup), m_writer(writer), m_cur(setup.home) {}

    void MakeContinuous(const vdContourGroup& group)
    {
        Begin();
        std::vector<const vdContour*> run;
        for (const auto& contour : group.Contours()) {
            if (contour->IsEmpty())
                continue;
            run.push_back(contour.get());
            if (!contour->IsJoined()) {
                MakeRun(run);
                run.clear();
            }
        }
        if (!run.empty())
            MakeRun(run);
        Finish();
    }

    void MakeSeparate(const vdContourGroup& group)
    {
        Begin();
        const bool singleDepth = m_setup.depths.Count() == 1;
        bool previousJoined = false;
        for (const auto& contour : group.Contours()) {
            if (contour->IsEmpty())
                continue;
            const utVector3D first = contour->FirstPoint();
            if (previousJoined && singleDepth) {
                Move(mcMoveRecord::kFeed, Lifted(first, ZOffset(0)));
            } else {
                Approach({static_cast<float>(first.x), static_cast<float>(first.y), m_setup.safeZ});
                m_writer.Mark(mcMoveRecord::kContourStart, m_cur);
            }
            for (std::size_t i = 0; i < m_setup.depths.Count(); ++i)
                RunContour(*contour, ZOffset(i));
            previousJoined = singleDepth && contour->IsJoined();
            if (!previousJoined)
                EndContour();
        }
        // A last contour marked joined has nothing to join: it ends like any other.
        if (previousJoined)
            EndContour();
        Finish();
    }

private:
    void Begin() { m_writer.Mark(mcMoveRecord::kToolpathStart, m_setup.home); }
    void Finish() { m_writer.Mark(mcMoveRecord::kToolpathEnd, m_setup.home); }

    // The machine Z of the material surface lowered by depth i.
    double ZOffset(std::size_t i) const { return m_setup.material.AbsoluteZ(-m_setup.depths.At(i)); }

    // Contours of which all but the last are joined, cut one after the other at each depth.
    void MakeRun(const std::vector<const vdContour*>& run)
    {
        for (std::size_t i = 0; i < m_setup.depths.Count(); ++i) {
            const double zOffset = ZOffset(i);
            const utVector3D first = run.front()->FirstPoint();
            Approach({static_cast<float>(first.x), static_cast<float>(first.y), m_setup.safeZ});
            if (i == 0)
                m_writer.Mark(mcMoveRecord::kContourStart, m_cur);
            for (std::size_t k = 0; k < run.size(); ++k) {
                if (k > 0)
                    Move(mcMoveRecord::kFeed, Lifted(run[k]->FirstPoint(), zOffset));
                RunContour(*run[k], zOffset);
            }
        }
        EndContour();
    }

    void RunContour(const vdContour& contour, double zOffset)
    {
        if (m_cur.z != static_cast<float>(zOffset))
            Approach(Lifted(contour.FirstPoint(), zOffset));
        for (std::size_t s = 0; s < contour.SpanCount(); ++s) {
            const vdSpan& span = contour.SpanAt(s);
            if (span.IsPoint())
                continue;
            if (span.Code() != vdSpan::kArcCode) {
                Move(mcMoveRecord::kFeed, Lifted(span.End(), zOffset));
                continue;
            }
            bool first = true;
            span.Walk(m_setup.arcTolerance, [&](const utVector3D& point, vdWalkFlag) {
                if (!first)
                    Move(mcMoveRecord::kFeed, Lifted(point, zOffset));
                first = false;
                return true;
            });
        }
    }

    void EndContour()
    {
        Retract();
        m_writer.Mark(mcMoveRecord::kContourEnd, m_cur);
    }

    // Gets from the current position to `target`: straight down when already below the safe height
    // right above it, otherwise up to the safe height, across, down to the start height and on to it.
    void Approach(const mcPoint3F& target)
    {
        const float tolerance = m_setup.tolerance;
        if (m_cur.z < m_setup.safeZ) {
            if (std::hypot(m_cur.x - target.x, m_cur.y - target.y) < tolerance) {
                if (std::fabs(m_cur.z - target.z) > tolerance)
                    Move(mcMoveRecord::kPlunge, target);
                return;
            }
            Retract();
        }
        const mcPoint3F above{target.x, target.y, m_setup.safeZ};
        if (DistanceSquared(m_cur, above) > kSamePointDistanceSquared)
            Move(mcMoveRecord::kRapid, above);
        // Rapid on down to the start height only when the target lies below it.
        if (m_setup.safeZ > m_setup.startZ && target.z < m_setup.startZ)
            Move(mcMoveRecord::kRapid, {target.x, target.y, m_setup.startZ});
        if (std::fabs(m_cur.z - target.z) > kLevelTolerance)
            Move(mcMoveRecord::kPlunge, target);
    }

    void Retract()
    {
        const mcPoint3F up{m_cur.x, m_cur.y, m_setup.safeZ};
        if (DistanceSquared(m_cur, up) > kSamePointDistanceSquared)
            Move(mcMoveRecord::kRetract, up);
    }

    void Move(std::int32_t kind, const mcPoint3F& to)
    {
        m_writer.Write(kind, m_cur, to);
        m_cur = to;
    }

    const Setup& m_setup;
    mcMoveWriter& m_writer;
    mcPoint3F m_cur;
};

} // namespace

mcContourGroupToolpath::mcContourGroupToolpath(std::string name, std::unique_ptr<mcTool> tool,
                                               mcToolpathDepths depths, bool continuous,
                                               const mcToolpathPosData& position, const vdContourGroup* group,
                                               const mcMaterialBlock& material)
    : mcToolpath(std::move(name), std::move(tool), position), m_depths(std::move(depths)), m_continuous(continuous)
{
    if (group && !group->IsEmpty() && Tool() && m_depths.Count() > 0)
        MakeMoves(*group, material);
}

void mcContourGroupToolpath::MakeMoves(const vdContourGroup& group, const mcMaterialBlock& material)
{
    const mcToolpathPosData& position = PositionData();
    const double toolRadius = mcConvertLength(Tool()->Radius(), Tool()->InMM(), position.inMM);
    const MoveMaker::Setup setup{
        material,
        m_depths,
        {position.homeX, position.homeY, position.homeZ},
        static_cast<float>(position.AbsoluteSafeZ(material)),
        static_cast<float>(position.AbsoluteStartZ(material)),
        position.inMM ? 0.001f : 0.0000393700787f,
        kArcToleranceOfRadius * toolRadius,
    };
    const auto make = [&](mcMoveWriter& writer) {
        MoveMaker maker(setup, writer);
        if (m_continuous)
            maker.MakeContinuous(group);
        else
            maker.MakeSeparate(group);
    };

    mcMoveWriter counter;
    make(counter);
    if (counter.ByteCount() < kSmallestMoveList)
        return;
    std::vector<std::uint8_t> block(counter.ByteCount());
    mcMoveWriter filler(block);
    make(filler);
    SetMoves(*mcMoveList::FromBytes(std::move(block)));
}

void mcContourGroupToolpath::Serialize(utArchive& archive)
{
    mcToolpath::Serialize(archive);
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        m_depths.Serialize(archive);
        archive.WriteBool(m_continuous);
        return;
    }
    const std::int32_t version = archive.ReadInt32();
    if (version < 0 || version > kVersion)
        throw utWrongVersionError(kClassName);
    const utArchive::Record record(archive, "depths");
    m_depths.Serialize(archive);
    if (version >= kFirstVersionWithContinuousFlag)
        m_continuous = archive.ReadBool();
}
