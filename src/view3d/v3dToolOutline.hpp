#pragma once

#include "util/utVector3D.hpp"

#include <array>
#include <vector>

class mcTool;

// The tool as the preview simulation draws it at its tip: polylines of 3-D points around the tool's
// axis, relative to the tip and in the tool's units. Each shape is turned from the last, and Next
// answers them in turn, so that the drawn tool seems to spin.
class v3dToolOutline {
public:
    static constexpr int kShapeCount = 3;

    // The shapes of the tool's profile; none (empty shapes) for a tool without one.
    explicit v3dToolOutline(const mcTool& tool);

    const std::vector<utVector3D>& Shape(int index) const { return m_shapes[static_cast<std::size_t>(index)]; }
    // The shape after the one answered last, starting with the first.
    const std::vector<utVector3D>& Next();

private:
    std::array<std::vector<utVector3D>, kShapeCount> m_shapes;
    int m_next = 0;
};
