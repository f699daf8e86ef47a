/*
 * Turns mouse drags and key presses into an orientation quaternion. BeginDrag keeps the normalised
 * start point and the orientation at that moment. Each Drag maps the previous and the new point
 * onto the ball, projects both onto the plane across the chosen axis when a constraint is set, and
 * multiplies the rotation between them onto the orientation. EndDrag copies the rows of the final
 * rotation matrix into the body axes that later BodyAxes drags are held to. Escape and Tab bring
 * back the orientation kept at BeginDrag.
 */
#include "view3d/v3dTrackball.hpp"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.01745329251994f;
// How far inside the rim arcball mode pulls a point that lies outside the ball.
constexpr float kRimInset = 0.05f;
// A rotation axis whose components are all smaller than this counts as zero.
constexpr float kZeroAxis = 1e-7f;

// Serve as the camera axes, and as the body axes until the first drag ends and again after
// SetOrientation.
constexpr std::array<v3dVector3F, 3> kUnitAxes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// A key that turns the model by a fixed step: its key, its numeric keypad key, the step's sign and axis.
struct KeyTurn {
    int key;
    int keypadKey;
    float sign;
    v3dVector3F axis;
};

// A main key always turns the model, but a keypad digit turns it only when reported as from the
// keypad. Each turn multiplies onto the right of the orientation by kKeyStepDegrees with the given
// sign.
constexpr std::array<KeyTurn, 6> kKeyTurns{{
    {Qt::Key_PageUp, Qt::Key_9, +1.0f, {0, 0, 1}},
    {Qt::Key_Home, Qt::Key_7, -1.0f, {0, 0, 1}},
    {Qt::Key_Left, Qt::Key_4, -1.0f, {0, 1, 0}},
    {Qt::Key_Up, Qt::Key_8, +1.0f, {1, 0, 0}},
    {Qt::Key_Right, Qt::Key_6, +1.0f, {0, 1, 0}},
    {Qt::Key_Down, Qt::Key_2, -1.0f, {1, 0, 0}},
}};

v3dQuaternion Turn(float degrees, const v3dVector3F& axis)
{
    return v3dQuaternion::FromAxisAngle(degrees * kDegreesToRadians, axis);
}

} // namespace

// The radius is clamped, so that 1.5 becomes 1.0 and 0.05 becomes 0.1; this keeps the ball radius
// positive for the divisions in MapToSphere and Rotation.
v3dTrackball::v3dTrackball(float radius) : m_radius(std::clamp(radius, 0.1f, 1.0f)), m_bodyAxes(kUnitAxes) {}

void v3dTrackball::SetWindowSize(float width, float height)
{
    m_width = width;
    m_height = height;
}

void v3dTrackball::BeginDrag(float pixelX, float pixelY, ConstraintSet constraint)
{
    m_constraint = constraint;
    m_last = Normalise(pixelX, pixelY);
    // This orientation is what Escape and Tab return to.
    m_down = m_now;
    m_dragging = true;
}

void v3dTrackball::Drag(float pixelX, float pixelY)
{
    if (!m_dragging)
        return;
    const Point2F next = Normalise(pixelX, pixelY);
    v3dVector3F from = MapToSphere(m_last.x, m_last.y);
    v3dVector3F to = MapToSphere(next.x, next.y);
    // Both ends are projected onto the same plane across the current axis, so the step turns only
    // about that axis.
    if (m_constraint != ConstraintSet::None) {
        from = ConstrainToAxis(from, CurrentAxis());
        to = ConstrainToAxis(to, CurrentAxis());
    }
    // m_last moves on to the new point, so each drag step adds only the turn since the previous
    // one.
    m_now = m_now * Rotation(from, to);
    m_last = next;
}

void v3dTrackball::EndDrag()
{
    m_dragging = false;
    m_last = {0.0f, 0.0f};
    const v3dMatrix4F rotation = m_now.RotationMatrix();
    // The body axes are the rows of the rotation matrix at the end of the drag.
    for (std::size_t i = 0; i < m_bodyAxes.size(); ++i)
        m_bodyAxes[i] = rotation.Row3(i);
}

bool v3dTrackball::Key(int key, bool keypad)
{
    switch (key) {
    case Qt::Key_Tab:
        if (m_dragging && m_constraint != ConstraintSet::None) {
            // While a constrained drag is running, Tab cycles the axis 0→1→2→0 and undoes the drag
            // so far. Otherwise Tab does nothing but is still reported as handled.
            m_axisIndex = (m_axisIndex + 1) % 3;
            m_now = m_down;
        }
        return true;
    case Qt::Key_Escape:
        m_now = m_down;
        // The orientation is restored before EndDrag, so the body axes come from the restored
        // orientation. Outside a drag, Escape still returns to the orientation of the last
        // BeginDrag.
        EndDrag();
        return true;
    case Qt::Key_Delete:
        m_now = v3dQuaternion::Identity();
        return true;
    case Qt::Key_5:
        // A 5 from the main keys is not the trackball's, so it answers false.
        if (!keypad)
            return false;
        m_now = v3dQuaternion::Identity();
        return true;
    default:
        break;
    }
    for (const KeyTurn& turn : kKeyTurns)
        if (key == turn.key || (keypad && key == turn.keypadKey)) {
            m_now = m_now * Turn(turn.sign * kKeyStepDegrees, turn.axis);
            return true;
        }
    return false;
}

void v3dTrackball::SetOrientation(const v3dQuaternion& orientation)
{
    m_dragging = false;
    m_arcball = false;
    m_axisIndex = 0;
    m_last = {0.0f, 0.0f};
    m_bodyAxes = kUnitAxes;
    m_now = orientation;
}

v3dVector3F v3dTrackball::MapToSphere(float x, float y) const
{
    const float s = x * x + y * y;
    const float r2 = m_radius * m_radius;
    if (m_arcball) {
        if (s > r2) {
            // A point beyond the rim is pulled onto the z = 0 circle kRimInset inside it. With
            // radius 0.8, the point (1, 0) gives k = 0.75 and maps to (0.75, 0, 0).
            const float k = (m_radius - kRimInset) / std::sqrt(s);
            return {x * k, y * k, 0.0f};
        }
        return {x, y, std::sqrt(r2 - s)};
    }
    // The sheet z = r²/(2√s) meets the ball where s = r²/2, since both then give z = r/√2, so the
    // surface has no step. The clamped radius keeps r²/2 above zero, so the centre (s = 0) never
    // reaches the division.
    if (s >= r2 / 2.0f)
        return {x, y, r2 / (2.0f * std::sqrt(s))};
    return {x, y, std::sqrt(r2 - s)};
}

v3dQuaternion v3dTrackball::PlanView() { return v3dQuaternion::Identity(); }

v3dQuaternion v3dTrackball::IsometricView()
{
    // Turns 45° about X, then −10° about Y and −10° about Z, and normalises away the rounding of
    // the product.
    return (Turn(45.0f, {1, 0, 0}) * Turn(-10.0f, {0, 1, 0}) * Turn(-10.0f, {0, 0, 1})).Normalized();
}

// A window without a size yet maps every pixel to the centre, so no drag can turn the model.
v3dTrackball::Point2F v3dTrackball::Normalise(float pixelX, float pixelY) const
{
    if (m_width <= 0.0f || m_height <= 0.0f)
        return {0.0f, 0.0f};
    // For a width of 800, pixel x 0, 400 and 800 give −1, 0 and 1. y is flipped, so the top row
    // gives +1.
    return {(2.0f * pixelX - m_width) / m_width, (m_height - 2.0f * pixelY) / m_height};
}

v3dVector3F v3dTrackball::ConstrainToAxis(const v3dVector3F& p, const v3dVector3F& axis) const
{
    // For a unit axis, subtracting the part along the axis leaves the point's projection on the
    // plane across that axis.
    v3dVector3F onPlane = p - Dot(p, axis) * axis;
    if (onPlane.Length() > 0.0f) {
        // Both ends of a drag are put on the z ≥ 0 side, so a projection behind the ball does not
        // flip the turn.
        if (onPlane.z < 0.0f)
            onPlane = -onPlane;
        return Unit(onPlane);
    }
    // An axis along Z has no perpendicular in the XY plane.
    if (axis.x == 0.0f && axis.y == 0.0f)
        return {1.0f, 0.0f, 0.0f};
    // A point lying along the axis has no projection, so a unit vector across the axis within the
    // XY plane is used instead.
    return Unit(v3dVector3F(-axis.y, axis.x, 0.0f));
}

v3dQuaternion v3dTrackball::Rotation(const v3dVector3F& from, const v3dVector3F& to) const
{
    if (m_arcball) {
        // For points at angle θ apart, the normalised (dot, cross) quaternion is (cos θ, sin θ·n),
        // which turns by 2θ.
        const v3dVector3F axis = Cross(to, from);
        return v3dQuaternion(Dot(from, to), axis.x, axis.y, axis.z).Normalized();
    }
    v3dVector3F axis = Cross(to, from);
    // Nearly parallel points give a nearly zero cross product, so X is handed to FromAxisAngle in
    // its place.
    if (std::fabs(axis.x) < kZeroAxis && std::fabs(axis.y) < kZeroAxis && std::fabs(axis.z) < kZeroAxis)
        axis = {1.0f, 0.0f, 0.0f};
    // A chord of length c on a ball of radius r spans the angle 2·asin(c/2r). A chord equal to r
    // gives asin(0.5) = 30°, so a 60° turn. The clamp keeps asin in its domain when sheet points
    // lie farther apart than the ball's diameter.
    const float s = std::clamp((from - to).Length() / (2.0f * m_radius), -1.0f, 1.0f);
    return v3dQuaternion::FromAxisAngle(2.0f * std::asin(s), axis);
}

const v3dVector3F& v3dTrackball::CurrentAxis() const
{
    const std::size_t index = static_cast<std::size_t>(m_axisIndex);
    // BodyAxes picks from the axes kept at the last EndDrag; any other constraint picks from the
    // fixed unit axes.
    return m_constraint == ConstraintSet::BodyAxes ? m_bodyAxes[index] : kUnitAxes[index];
}
