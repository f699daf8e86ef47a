#pragma once

#include "view3d/v3dQuaternion.hpp"
#include "view3d/v3dVector3F.hpp"

#include <array>

// Turns the model with the mouse and the keyboard. Window points are mapped onto a virtual ball
// (arcball mode) or onto a ball that blends into a hyperbolic sheet (trackball mode); a drag from one
// point to the next turns the orientation by the rotation between their ball points.
class v3dTrackball {
public:
    // The axes a drag may be held to.
    enum class ConstraintSet { None = 0, CameraAxes = 1, BodyAxes = 2 };

    // The radius is clamped to 0.1 … 1.0.
    explicit v3dTrackball(float radius = 0.8f);

    void SetWindowSize(float width, float height);

    float Radius() const { return m_radius; }
    const v3dQuaternion& Orientation() const { return m_now; }
    bool IsDragging() const { return m_dragging; }
    bool IsArcballMode() const { return m_arcball; }
    void ToggleArcballMode() { m_arcball = !m_arcball; }
    ConstraintSet Constraint() const { return m_constraint; }
    int ConstraintAxisIndex() const { return m_axisIndex; }
    const std::array<v3dVector3F, 3>& BodyAxes() const { return m_bodyAxes; }

    void BeginDrag(float pixelX, float pixelY, ConstraintSet constraint);
    void Drag(float pixelX, float pixelY);
    void EndDrag();

    // Handles a Qt key code (`keypad` for keys of the numeric keypad); false when the key is not one
    // of the trackball's.
    bool Key(int key, bool keypad);

    // Resets the drag state, the mode and the body axes, then takes the orientation.
    void SetOrientation(const v3dQuaternion& orientation);

    // The ball point of a normalised window point (both coordinates −1 … 1, y upwards).
    v3dVector3F MapToSphere(float x, float y) const;

    // Looking straight down the Z axis at the XY plane.
    static v3dQuaternion PlanView();
    static v3dQuaternion IsometricView();

    static constexpr float kKeyStepDegrees = 5.0f;

private:
    struct Point2F {
        float x;
        float y;
    };

    Point2F Normalise(float pixelX, float pixelY) const;
    v3dVector3F ConstrainToAxis(const v3dVector3F& p, const v3dVector3F& axis) const;
    v3dQuaternion Rotation(const v3dVector3F& from, const v3dVector3F& to) const;
    const v3dVector3F& CurrentAxis() const;

    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_radius;
    v3dQuaternion m_now;
    v3dQuaternion m_down;
    Point2F m_last{0.0f, 0.0f};
    bool m_dragging = false;
    bool m_arcball = false;
    ConstraintSet m_constraint = ConstraintSet::None;
    int m_axisIndex = 0;
    std::array<v3dVector3F, 3> m_bodyAxes;
};
