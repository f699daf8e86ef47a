#pragma once

#include "util/utVector3D.hpp"

#include <optional>

// What the scene and its drawables need of the 3-D view that shows them: a redraw, the status report
// of the point under the mouse, and the mapping of window pixels to world rays for picking.
class v3dSceneView {
public:
    // Marks the picture out of date and has the window painted again.
    virtual void RequestRedraw() = 0;
    // Shows the world point under the mouse, or that there is none.
    virtual void ReportPointUnderMouse(const std::optional<utVector3D>& point) = 0;

    // The world point of window pixel (x, y) (y down) on the view plane.
    virtual utVector3D PixelToPlanePoint(double x, double y) const = 0;
    // The eye in model coordinates.
    virtual utVector3D EyePoint() const = 0;
    // The unit direction in which the view looks, in model coordinates.
    virtual utVector3D ViewDirection() const = 0;

protected:
    virtual ~v3dSceneView() = default;
};
