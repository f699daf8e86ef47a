#pragma once

#include "geometry/utBox3D.hpp"
#include "machining/mcToolData.hpp"
#include "machining/mcToolpathPosData.hpp"
#include "util/utPersistent.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

class mcToolpath;

// Kinds of the moves a toolpath hands to an output.
enum class mcMoveKind : std::int32_t {
    Rapid = 0,
    Feed = 1,
    Plunge = 4,
    Retract = 5,
    None = 7,
};

// One move handed to an output: its kind, then its end point in the units of the job. The kind may carry
// any 32-bit value; outputs refuse the values that name no move.
struct mcOutputMove {
    mcMoveKind kind = mcMoveKind::None;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// What an output learns about the toolpath it is given; the toolpath fills it for each run.
struct mcToolpathOutputInfo {
    std::filesystem::path outputPath; // the file a writer creates; empty when there is none
    std::string toolpathName;
    bool metric = true; // the job's units: lengths here and in every move
    mcToolpathPosData positionData; // of the toolpath, in the job's units
    mcToolData toolData;            // of the toolpath's tool, in the tool's own units
    utBox3D materialBox;

    // The safe height as a machine Z: the safe gap above the top of the material (above z = 0 without one).
    double AbsoluteSafeZ() const;
    // Whether a machine may be sent to the move: its coordinates are numbers and it lies within the
    // material block, widened to the home point and raised to the safe and home heights (a hundredth
    // of a unit to spare). Without a block only the numbers are checked.
    bool AllowsMove(const mcOutputMove& move) const;
};

// Capability codes of mcToolpathOutput::Supports.
inline constexpr int kOutputCanChangeTools = 0;

// Receives the moves of toolpaths: begin, then moves and tool changes, then end.
class mcToolpathOutput : public utPersistent {
    UT_DECLARE_PERSISTENT(mcToolpathOutput)
public:
    ~mcToolpathOutput() override;

    // Outputs keep nothing in archives.
    void Serialize(utArchive& archive) override;

    virtual bool Supports(int capability) const;
    // The toolpath argument is for outputs that need more than the job information; it may be null.
    virtual bool Begin(const mcToolpathOutputInfo& info, const mcToolpath* toolpath) = 0;
    virtual bool ToolChange(const mcToolpathOutputInfo& info) = 0;
    // `force` marks the toolpath's first rapid move: its position counts as changed.
    virtual bool Move(const mcOutputMove& move, bool force) = 0;
    virtual bool End() = 0;

    bool IsMetric() const { return m_metric; }

protected:
    mcToolpathOutput() = default;

    const mcToolpathOutputInfo* m_info = nullptr; // not owned; set at begin and at tool change
    bool m_metric = true;
};
