#pragma once

#include "machining/mcMoveList.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpathPosData.hpp"
#include "machining/mcToolpathStatistics.hpp"
#include "util/utBox2D.hpp"
#include "util/utBox3D.hpp"
#include "util/utParameterList.hpp"
#include "util/utPersistent.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class mcMaterialBlock;
class mcToolpathOutput;
class rlfHeightField;
class veEntityGroup;
struct mcSimulationSetup;
struct mcTimeEstimateSettings;
struct mcToolpathOutputInfo;

// A toolpath's identity: a system UUID in its 16-byte binary form.
using mcToolpathId = std::array<std::uint8_t, 16>;

// The finished machining program of one operation: move records in machine coordinates, in the units
// of its position data, with the tool that cuts them, the position data and a name. It is made once
// from geometry (see mcContourGroupToolpath), shown by the 3-D view, cut into the preview relief by
// Simulate and written out through an output by Run.
class mcToolpath : public utPersistent {
    UT_DECLARE_PERSISTENT(mcToolpath)
public:
    // Without tool or moves, with a new id: for reading from an archive.
    mcToolpath();
    mcToolpath(std::string name, std::unique_ptr<mcTool> tool, const mcToolpathPosData& position);
    ~mcToolpath() override;
    mcToolpath(const mcToolpath&) = delete;
    mcToolpath& operator=(const mcToolpath&) = delete;

    const mcToolpathId& Id() const { return m_id; }
    // Nil when created.
    const mcToolpathId& GroupId() const { return m_groupId; }
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const mcTool* Tool() const { return m_tool.get(); }
    const mcToolpathPosData& PositionData() const { return m_position; }

    const mcMoveList& Moves() const { return m_moves; }
    // Replaces the moves; the statistics, extent and time are computed again when next asked for.
    void SetMoves(mcMoveList moves);
    // The toolpaths whose moves make this one, in order: itself, or the parts of a composite's children.
    virtual void ForEachPart(const std::function<void(const mcToolpath&)>& visit) const { visit(*this); }

    // The 3-D box of every record's start and end point; computed on the first request after the moves
    // changed, empty without moves. Threads that read the toolpath at once may ask.
    const utBox3D& BoundingBox() const;

    // Computed on the first request after the moves changed; threads that read the toolpath at once may
    // ask.
    const mcToolpathStatistics& Statistics() const;
    // Adds this toolpath's move lengths by kind to the record, lowers its lowest z and marks it valid.
    virtual void AddStatistics(mcToolpathStatistics& statistics) const;

    // The end of the last record before the end marker; none without moves.
    virtual std::optional<mcPoint3F> LastPoint() const;
    // The start of the first cutting record (feed, plunge or kind 4); none without one.
    virtual std::optional<mcPoint3F> FirstCuttingPoint() const;
    // The box of the start and end points of the cutting records (kinds 3, 4, 5 and 7).
    virtual utBox2D XYExtent() const;

    // Machining time in seconds by the estimate; 0 without a tool.
    int EstimateTime(const mcTimeEstimateSettings& settings);

    // Converts the position data and the moves to millimetres (toMM) or inches. A project's owner
    // calls this after reading a toolpath, so that it is in the job's units. The tool keeps its own.
    virtual void SetUnits(bool toMM);

    // What an output is told about this toolpath: name, the job's units and material box, the
    // position data and the tool's data in the tool's units. False, filling nothing, without a tool
    // or without moves.
    bool FillOutputInfo(mcToolpathOutputInfo& info, const mcMaterialBlock& material) const;

    // Hands the moves to the output in order: rapids (the first one forced), feeds, plunges and
    // retracts. Stops with false at the first move the output refuses.
    virtual bool SendMoves(mcToolpathOutput& output) const;
    // Begins the output with this toolpath's information and sends the moves; does not end the output,
    // which must not read the information afterwards. False without a tool or moves, or when the
    // output refuses to begin or a move.
    virtual bool Run(const mcMaterialBlock& material, mcToolpathOutput& output) const;
    // Cuts the moves into the relief with a copy of the tool (see mcSimulationPostProcessor).
    // False when nothing could be simulated or the user cancelled.
    bool Simulate(rlfHeightField& relief, const mcMaterialBlock& material, const mcSimulationSetup& setup) const;

    void Serialize(utArchive& archive) override;

protected:
    // Fills the box, which is empty on entry.
    virtual void ComputeBoundingBox(utBox3D& box) const;
    // Statistics and extent follow the moves.
    void ForgetCachedResults();

private:
    mcToolpathId m_id{};
    mcToolpathId m_groupId{};
    std::string m_name;
    std::unique_ptr<mcTool> m_tool;
    mcToolpathPosData m_position;
    // The results computed on request, and what keeps two threads from computing them at once.
    mutable std::mutex m_cachedResultsMutex;
    mutable mcToolpathStatistics m_statistics;
    mutable utBox3D m_boundingBox;
    std::unique_ptr<veEntityGroup> m_sourceVectors;
    mcMoveList m_moves;
    // Stored and read, not used otherwise.
    bool m_reserved = false;
    utParameterList m_parameters;
};
