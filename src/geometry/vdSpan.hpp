#pragma once

#include "util/utPersistent.hpp"
#include "util/utPoint2D.hpp"
#include "util/utTransform2D.hpp"
#include "util/utVector3D.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>

class vdSpan;

// Where a walked point lies on its span.
enum class vdWalkFlag : int { Start = 0, Intermediate = 1, End = 2 };

// No point list holds more points than this: beyond it a list is refused, so that no stored
// shape can make flattening exhaust memory.
inline constexpr std::size_t kMaxPointListSize = std::size_t{1} << 20;

// Receives each point of a walk; returning false stops the walk.
using vdWalkCallback = bool (*)(const utVector3D& point, vdWalkFlag flag, const vdSpan& span, void* context);

// The point of a span nearest to a given point, measured in x and y.
struct vdNearestPoint {
    double distanceSquared;
    double t;
    utVector3D point;
};

// The two parts of a split span; a part is null when the split puts the whole span on the other side.
struct vdSplitSpan {
    std::unique_ptr<vdSpan> first;
    std::unique_ptr<vdSpan> second;
};

// One piece of a contour from a start to an end point. Used directly it is a single point (end
// equal to start); vdLineSpan, vdArcSpan and vdBezierSpan add the shapes.
class vdSpan : public utPersistent {
    UT_DECLARE_PERSISTENT(vdSpan)
public:
    static constexpr int kUnsetCode = -1;
    static constexpr int kArcCode = 0;
    static constexpr int kStraightCode = 1;
    static constexpr int kPointCode = 5;
    static constexpr int kBezierCode = 6;

    // Curve kinds answered by CurveKind().
    static constexpr int kStraightKind = 0;
    static constexpr int kArcKind = 1;
    static constexpr int kBezierKind = 2;

    // An unset span: code -1, both points UNSET.
    vdSpan();
    // A single point.
    explicit vdSpan(const utVector3D& point);

    int Code() const { return m_code; }
    bool IsPoint() const { return m_code == kPointCode; }
    const utVector3D& Start() const { return m_start; }
    const utVector3D& End() const { return m_end; }
    // The x, y setter keeps z.
    void SetEnd(double x, double y)
    {
        m_end.x = x;
        m_end.y = y;
    }
    void SetEnd(const utVector3D& point) { m_end = point; }

    void Serialize(utArchive& archive) override;

    virtual std::unique_ptr<vdSpan> Clone() const;
    // Splits at parameter t. A line or arc split at t <= 0 gives a clone as the second part only,
    // at t >= 1 as the first part only. A single point cannot be split (both parts null).
    virtual vdSplitSpan Split(double t) const;
    // Calls back the start, the points that flatten the span within the tolerance, and the end.
    // False when the span cannot be walked or the callback stopped the walk.
    virtual bool WalkPoints(vdWalkCallback callback, void* context, double tolerance) const;
    virtual void Reverse();
    // Moves x and y by the planar transform; z is kept.
    virtual void Transform(const utTransform2D& transform);
    // A single point is its own nearest point and its point at every t.
    virtual vdNearestPoint NearestPoint(const utPoint2D& point) const;
    virtual utVector3D PointAt(double t) const;
    virtual int CurveKind() const { return kStraightKind; }
    // Arc: which 0 is the arc midpoint. Bezier: which 0 and 1 are the control points. Else UNSET.
    virtual utPoint2D ShapePoint(int which) const;
    // False when the span has no such shape point or the point cannot shape it.
    virtual bool SetShapePoint(int which, const utPoint2D& point);
    virtual bool NeedsSubdivision() const { return false; }
    // Direction of travel at the start and at the end, in x and y; UNSET for a single point.
    virtual utPoint2D StartDirection(bool normalise) const;
    virtual utPoint2D EndDirection(bool normalise) const;

    // WalkPoints with any callable taking (point, flag) and returning bool.
    template <class Visit>
    bool Walk(double tolerance, Visit&& visit) const
    {
        using VisitType = std::remove_reference_t<Visit>;
        return WalkPoints(
            [](const utVector3D& point, vdWalkFlag flag, const vdSpan&, void* context) {
                return (*static_cast<VisitType*>(context))(point, flag);
            },
            const_cast<void*>(static_cast<const void*>(&visit)), tolerance);
    }

protected:
    vdSpan(int code, const utVector3D& start, const utVector3D& end);
    vdSpan(const vdSpan&) = default;
    vdSpan& operator=(const vdSpan&) = default;

    // The split of a line or arc at t outside (0, 1) (both parts null for NaN); nullopt when t
    // lies strictly inside.
    std::optional<vdSplitSpan> SplitOutsideInterval(double t) const;
    // Calls back start and end only.
    bool WalkEnds(vdWalkCallback callback, void* context) const;

private:
    int m_code;
    utVector3D m_start;
    utVector3D m_end;
};

// The direction a → b in x and y, or (1, 0) when a and b (almost) coincide; unit length when asked.
utPoint2D vdDirection(const utPoint2D& a, const utPoint2D& b, bool normalise);

inline utPoint2D vdXY(const utVector3D& v) { return {v.x, v.y}; }
