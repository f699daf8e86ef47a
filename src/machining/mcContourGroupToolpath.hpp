#pragma once

#include "machining/mcToolpath.hpp"
#include "machining/mcToolpathDepths.hpp"

class vdContourGroup;

// A toolpath that runs the contours of a group at each of its depths. The moves are made at
// construction; the group is not kept.
class mcContourGroupToolpath : public mcToolpath {
    UT_DECLARE_PERSISTENT(mcContourGroupToolpath)
public:
    // Empty, for reading from an archive.
    mcContourGroupToolpath() = default;
    // Makes the moves of the contours in machine coordinates over the material block. The contours'
    // z is a height relative to the material surface. With `continuous`, contours marked joined run
    // into the next one without a retract (the carving toolpath). No moves are made without a tool,
    // contours or depths. Throws std::bad_alloc when the moves do not fit in memory.
    mcContourGroupToolpath(std::string name, std::unique_ptr<mcTool> tool, mcToolpathDepths depths,
                           bool continuous, const mcToolpathPosData& position, const vdContourGroup* group,
                           const mcMaterialBlock& material);

    const mcToolpathDepths& Depths() const { return m_depths; }
    bool IsContinuous() const { return m_continuous; }

    void Serialize(utArchive& archive) override;

private:
    void MakeMoves(const vdContourGroup& group, const mcMaterialBlock& material);

    mcToolpathDepths m_depths;
    bool m_continuous = false;
};
