#pragma once

#include "geometry/vdPathSink.hpp"
#include "geometry/vdSpan.hpp"
#include "util/utPersistent.hpp"
#include "util/utPoint2D.hpp"
#include "util/utVector3D.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// An ordered chain of owned spans, each starting where the previous one ends (within the join
// tolerance). A contour may also be a single point span on its own.
class vdContour : public utPersistent, public vdPathSink {
    UT_DECLARE_PERSISTENT(vdContour)
public:
    static constexpr double kDefaultJoinTolerance = 1.0;

    vdContour();
    vdContour(const vdContour&) = delete;
    vdContour& operator=(const vdContour&) = delete;

    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    double JoinTolerance() const { return m_joinTolerance; }
    void SetJoinTolerance(double tolerance) { m_joinTolerance = tolerance; }
    // Set by users that run this contour into the next one without a retract; not stored.
    bool IsJoined() const { return m_joined; }
    void SetJoined(bool joined) { m_joined = joined; }
    bool IsNeverClosed() const { return m_neverClosed; }
    void SetNeverClosed(bool neverClosed) { m_neverClosed = neverClosed; }
    // The signed area cache: kept, copied, reversed and stored, never computed here.
    bool IsAreaValid() const { return m_areaValid; }
    double CachedArea() const { return m_area; }
    void SetCachedArea(double area);

    // Building. Every change of the span list resets the caches.

    // Only on an empty contour: a single point span.
    bool StartAt(const utVector3D& point);
    // A straight span of the given code. Fails on a lone point. On a contour with spans, a line
    // shorter than 1e-10 only moves the last end to `to`; otherwise the line and the last span meet
    // halfway between `from` and the last end.
    bool AddLine(const utVector3D& from, const utVector3D& to, int code);
    bool AddLine(const utVector3D& from, const utVector3D& to) override;
    // As AddLine, with an arc span.
    bool AddArc(const utVector3D& from, const utVector3D& to, double bulge) override;
    // False for a point with an UNSET coordinate or after a single point; true on an empty contour
    // and for a point strictly within the join tolerance of the last end.
    bool AcceptsPoint(const utVector3D& p) const override;
    // A line from the last end (a lone point span gives way to it). Fails on an empty contour.
    bool LineTo(const utVector3D& point, int code = vdSpan::kStraightCode);
    // Accepted on an empty contour, or when neither the first nor the new span is a single point
    // and the new one starts strictly within the join tolerance of the last end. The contour takes
    // the span only when it accepts it; otherwise the caller keeps it.
    bool AppendSpan(std::unique_ptr<vdSpan>&& span);
    // Inserts before the span at position (position == SpanCount() appends), without join checks.
    bool InsertSpan(std::size_t position, std::unique_ptr<vdSpan>&& span);
    // Replaces the span at position by its two parts at t, 0 < t < 1; returns the second part's position.
    std::optional<std::size_t> SplitSpan(std::size_t position, double t);
    bool RemoveFirstSpan();
    // Reverses the span order and every span, and negates the cached area.
    void Reverse();

    std::size_t SpanCount() const { return m_spans.size(); }
    bool IsEmpty() const { return m_spans.empty(); }
    const vdSpan* FirstSpan() const { return m_spans.empty() ? nullptr : m_spans.front().get(); }
    const vdSpan& SpanAt(std::size_t position) const { return *m_spans[position]; }
    // Callers that change a span's shape call ResetCaches() afterwards.
    vdSpan& SpanAt(std::size_t position) { return *m_spans[position]; }
    // The start of the first span; UNSET for an empty contour.
    utVector3D FirstPoint() const;
    // A lone point is closed; otherwise at least two spans whose last end lies within
    // 0.0001 x the join tolerance of the first start, unless the contour is never closed.
    bool IsClosed() const;

    virtual std::unique_ptr<vdContour> Clone() const;
    // Flattens the contour within the tolerance into x, y points: the first start, then every
    // walked point that does not start a span. Returns the count; 0 (and no points) for a tolerance
    // that is not positive, an empty contour, a lone point or more than kMaxPointListSize points.
    virtual std::size_t PointList(std::vector<utPoint2D>& points, double tolerance) const;
    virtual void ResetCaches();

    void Serialize(utArchive& archive) override;

private:
    bool IsLonePoint() const { return m_spans.size() == 1 && m_spans.front()->IsPoint(); }
    template <class MakeSpan>
    bool AddJoined(const utVector3D& from, const utVector3D& to, MakeSpan&& makeSpan);

    int m_tag = -1;
    double m_joinTolerance = kDefaultJoinTolerance;
    std::vector<std::unique_ptr<vdSpan>> m_spans;
    bool m_areaValid = false;
    double m_area = 0.0;
    bool m_joined = false;
    bool m_neverClosed = false;
};
