#include "view3d/v3dToolOutline.hpp"

#include "machining/mcTool.hpp"
#include "util/utPoint2D.hpp"

#include <cmath>
#include <numbers>

namespace {

// Flattening tolerance of the profile.
constexpr double kToleranceMM = 0.0000393700787;
constexpr double kToleranceInch = 0.001;
// Profile points nearer the axis than this get no ring.
constexpr double kSmallestRingRadius = 0.001;
constexpr int kRingSteps = 20;
// The shapes start at 0, 30 and 60 radians, so that each is turned well away from the last.
constexpr std::array<double, v3dToolOutline::kShapeCount> kStartAngles = {0.0, 30.0, 60.0};

} // namespace

v3dToolOutline::v3dToolOutline(const mcTool& tool)
{
    if (!tool.HasProfile())
        return;
    std::vector<utPoint2D> profile; // (radius, height)
    tool.Profile()->PointList(profile, tool.InMM() ? kToleranceMM : kToleranceInch);

    for (std::size_t k = 0; k < kStartAngles.size(); ++k) {
        std::vector<utVector3D>& shape = m_shapes[k];
        // Four cuts through the axis: down one side of the profile and back up the other.
        for (int quarter = 0; quarter < 4; ++quarter) {
            const double angle = kStartAngles[k] + quarter * std::numbers::pi / 4.0;
            const double s = std::sin(angle);
            const double c = std::cos(angle);
            for (const utPoint2D& p : profile)
                shape.emplace_back(p.x * s, p.x * c, p.y);
            for (auto p = profile.rbegin(); p != profile.rend(); ++p)
                shape.emplace_back(-p->x * s, -p->x * c, p->y);
        }
        shape.emplace_back(0.0, 0.0, 0.0);
        // A ring at every profile point, reached from the axis and left back to it.
        for (const utPoint2D& p : profile) {
            if (p.x <= kSmallestRingRadius)
                continue;
            shape.emplace_back(0.0, 0.0, p.y);
            shape.emplace_back(0.0, p.x, p.y);
            for (int step = 0; step <= kRingSteps; ++step) {
                const double b = step * std::numbers::pi / (kRingSteps / 2);
                shape.emplace_back(p.x * std::sin(b), p.x * std::cos(b), p.y);
            }
            shape.emplace_back(0.0, 0.0, p.y);
        }
    }
}

const std::vector<utVector3D>& v3dToolOutline::Next()
{
    const std::vector<utVector3D>& shape = Shape(m_next);
    m_next = (m_next + 1) % kShapeCount;
    return shape;
}
