#pragma once

#include "machining/mcToolpath.hpp"

#include <memory>
#include <vector>

// An ordered list of toolpaths that act as one; it has no moves of its own. Its statistics, extent
// and box combine the children's; running it runs every child in order through one output.
class mcCompositeToolpath : public mcToolpath {
    UT_DECLARE_PERSISTENT(mcCompositeToolpath)
public:
    using mcToolpath::mcToolpath;

    // A null child is ignored.
    void AddChild(std::unique_ptr<mcToolpath> child);
    const std::vector<std::unique_ptr<mcToolpath>>& Children() const { return m_children; }
    void ForEachPart(const std::function<void(const mcToolpath&)>& visit) const override;

    void AddStatistics(mcToolpathStatistics& statistics) const override;
    std::optional<mcPoint3F> LastPoint() const override;
    std::optional<mcPoint3F> FirstCuttingPoint() const override;
    // Children with an empty extent add nothing.
    utBox2D XYExtent() const override;
    void SetUnits(bool toMM) override;
    bool SendMoves(mcToolpathOutput& output) const override;
    // Runs the children in order, stopping at the first that fails.
    bool Run(const mcMaterialBlock& material, mcToolpathOutput& output) const override;

    void Serialize(utArchive& archive) override;

protected:
    void ComputeBoundingBox(utBox3D& box) const override;

private:
    std::vector<std::unique_ptr<mcToolpath>> m_children;
};
