#pragma once

#include "machining/mcToolData.hpp"
#include "machining/mcToolpathPosData.hpp"
#include "util/utBox3D.hpp"
#include "util/utPersistent.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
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
    // The file a writer makes, as the user named it: what the writer's path variables describe. Empty
    // when there is none.
    std::filesystem::path outputPath;
    // Where the writer puts the bytes when that is not outputPath itself: a temporary file that takes
    // the output's place once complete. Empty to write outputPath.
    std::filesystem::path writePath;
    std::string toolpathName;
    bool metric = true; // the job's units: lengths here and in every move
    mcToolpathPosData positionData; // of the toolpath, in the job's units
    mcToolData toolData;            // of the toolpath's tool, in the tool's own units
    utBox3D materialBox;

    // How far a move may lie outside the material block, in millimetres, and in job units (see AllowsMove).
    static constexpr double kMoveSpareMM = 0.01;
    double Spare() const;

    // The safe height as a machine Z: the safe gap above the top of the material (above z = 0 without one).
    double AbsoluteSafeZ() const;
    // The home point, where every run starts.
    utVector3D HomePoint() const;
    // Why no machine should be sent this job: its tool's rates, spindle speed or tool number out of
    // the ranges a machine takes (see mcToolData::HasMachineValues), or position data that cannot be
    // machined over the material (see mcToolpathPosData::Fault). None when the job is sound.
    std::optional<std::string> Fault() const;
    // Whether a machine may be sent from `from` to the move. Its coordinates must be numbers, and with
    // a material block: it ends within the block in X and Y (Spare() to spare) and no higher than the
    // safe and start heights or the home point, a cutting move no deeper than the block's bottom, a
    // rapid or retract no lower than the block's top, and a rapid or retract that starts below the top
    // rises straight up. The home point never widens the block in X and Y.
    bool AllowsMove(const mcOutputMove& move, const utVector3D& from) const;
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

// Follows the moves of a run as a writer would, writing nothing, and remembers the first one that no
// machine should be sent (see mcToolpathOutputInfo::AllowsMove). A writer asks it about every move, and
// a whole toolpath runs through one before any byte goes where it cannot be taken back.
class mcMoveCheck final : public mcToolpathOutput {
    UT_DECLARE_PERSISTENT(mcMoveCheck)
public:
    // Starts at the home point; false, refusing every move, when the job itself is not sound (see
    // mcToolpathOutputInfo::Fault).
    bool Begin(const mcToolpathOutputInfo& info, const mcToolpath* toolpath = nullptr) override;
    // The next toolpath's job, continuing from the last position.
    bool ToolChange(const mcToolpathOutputInfo& info) override;
    bool Move(const mcOutputMove& move, bool force = false) override;
    bool End() override;

    // The first move refused since Begin; none while every move was allowed.
    const std::optional<mcOutputMove>& Refused() const { return m_refused; }

private:
    bool m_sound = false;
    utVector3D m_position;
    std::optional<mcOutputMove> m_refused;
};
