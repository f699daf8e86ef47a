#pragma once

#include "geometry/vdSpan.hpp"
#include "util/utPoint2D.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class utArchive;
class vdContour;

// A path packed into one little-endian byte block, the stored form of a tool profile:
// a 104-byte header (size, flags, identifier, segment count, first z, caches), then one 56-byte
// element per segment start, an end element carrying the last point and whether the path is
// closed, and 56 unused bytes; 216 + 56 x segments bytes in all.
class vdPackedPath {
public:
    enum class ElementKind : std::uint32_t { Straight = 0, Arc = 1, Bezier = 2, OpenEnd = 3, ClosedEnd = 4 };

    static constexpr std::size_t kHeaderBytes = 104;
    static constexpr std::size_t kElementBytes = 56;
    static constexpr std::size_t kFixedBytes = kHeaderBytes + 2 * kElementBytes;

    // Straight segments between consecutive points (at least two, all finite); closed when the
    // first and last points lie within 1e-8 of each other. First z is 0.
    static std::optional<vdPackedPath> FromPoints(std::span<const utPoint2D> points);
    // One segment per span: straight for a nonzero span code, otherwise an arc with the span's
    // bulge. None for an empty contour, a lone point or non-finite coordinates.
    static std::optional<vdPackedPath> FromContour(const vdContour& contour);
    // Checks the block's size, counts, kinds and coordinates; none when anything is wrong.
    static std::optional<vdPackedPath> FromBytes(std::vector<std::uint8_t> bytes);

    // Inside other objects a path is an int byte count (0 for no path) followed by the block.
    static void Write(utArchive& archive, const vdPackedPath* path);
    // None for a count of 0; a block that is not a valid path throws utArchiveError.
    static std::optional<vdPackedPath> Read(utArchive& archive);

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::uint32_t SegmentCount() const;
    bool IsClosed() const;
    double FirstZ() const;
    // Elements are numbered 0 .. SegmentCount(); the last is the end element.
    ElementKind KindAt(std::size_t element) const;
    utPoint2D PointAt(std::size_t element) const;
    double BulgeAt(std::size_t element) const;
    utPoint2D ControlPointAt(std::size_t element, int which) const;

    // Scales every point, control point and the first z; the caches are reset.
    void Scale(double factor);

    using Visit = std::function<bool(const utPoint2D& point, vdWalkFlag flag)>;
    // Walks each segment as a span would (start, flattening points, end). Fails for a tolerance
    // that is not positive or when visit returns false.
    bool Walk(double tolerance, const Visit& visit) const;
    // As vdContour::PointList: 0 for a tolerance that is not positive or too many points.
    std::size_t PointList(std::vector<utPoint2D>& points, double tolerance) const;

private:
    explicit vdPackedPath(std::vector<std::uint8_t> bytes);
    static vdPackedPath Allocate(std::size_t segments, double firstZ);
    void SetElement(std::size_t element, const utPoint2D& point, ElementKind kind);
    void ResetCaches();
    std::size_t ElementOffset(std::size_t element) const { return kHeaderBytes + element * kElementBytes; }
    bool WalkSegment(std::size_t segment, double tolerance, const Visit& visit) const;

    std::vector<std::uint8_t> m_bytes;
};
