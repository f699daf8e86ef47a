#include "geometry/vdPackedPath.hpp"

#include "geometry/vdArcMath.hpp"
#include "geometry/vdArcSpan.hpp"
#include "geometry/vdBezierMath.hpp"
#include "geometry/vdContour.hpp"
#include "util/utArchive.hpp"
#include "util/utBox2D.hpp"

#include <QUuid>

#include <bit>
#include <cmath>

namespace {

// Header offsets.
constexpr std::size_t kSizeOffset = 0;
constexpr std::size_t kFlagsOffset = 4;
constexpr std::size_t kIdOffset = 8;
constexpr std::size_t kSegmentCountOffset = 24;
constexpr std::size_t kFirstZOffset = 32;
constexpr std::size_t kCachedValueOffsets[] = {40, 48, 88};
constexpr std::size_t kCachedExtentOffset = 56;

// Element offsets.
constexpr std::size_t kXOffset = 0;
constexpr std::size_t kYOffset = 8;
constexpr std::size_t kBulgeOffset = 16;
constexpr std::size_t kArcMidpointOffset = 24;
constexpr std::size_t kControlOffsets[] = {16, 32};
constexpr std::size_t kKindOffset = 48;

constexpr std::uint32_t kFlags = 1;
constexpr std::uint32_t kKindBits = 0xF;
// Setting a kind keeps these bits of the kind word and clears the ones above.
constexpr std::uint32_t kKeptKindBits = 0xFFF0;
constexpr double kClosingDistance = 1e-8;
// Halvings of a Bezier segment: up to 2^18 pieces, fine enough for any profile and few enough
// that no file can make the walk run for ever.
constexpr int kMaxBezierDepth = 17;

void PutUInt32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutUInt16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutDouble(std::vector<std::uint8_t>& bytes, std::size_t offset, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < 8; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::uint32_t GetUInt32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

double GetDouble(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

bool IsFinite(const utPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

vdPackedPath::vdPackedPath(std::vector<std::uint8_t> bytes)
    : m_bytes(std::move(bytes))
{
}

vdPackedPath vdPackedPath::Allocate(std::size_t segments, double firstZ)
{
    vdPackedPath path(std::vector<std::uint8_t>(kFixedBytes + segments * kElementBytes, 0));
    std::vector<std::uint8_t>& bytes = path.m_bytes;
    PutUInt32(bytes, kSizeOffset, static_cast<std::uint32_t>(bytes.size()));
    PutUInt32(bytes, kFlagsOffset, kFlags);
    // The identifier in its binary form: a 32-bit, two 16-bit fields, then 8 bytes.
    const QUuid id = QUuid::createUuid();
    PutUInt32(bytes, kIdOffset, id.data1);
    PutUInt16(bytes, kIdOffset + 4, id.data2);
    PutUInt16(bytes, kIdOffset + 6, id.data3);
    for (std::size_t i = 0; i < 8; ++i)
        bytes[kIdOffset + 8 + i] = id.data4[i];
    PutUInt32(bytes, kSegmentCountOffset, static_cast<std::uint32_t>(segments));
    PutDouble(bytes, kFirstZOffset, firstZ);
    path.ResetCaches();
    return path;
}

void vdPackedPath::ResetCaches()
{
    for (const std::size_t offset : kCachedValueOffsets)
        PutDouble(m_bytes, offset, UNSET);
    const utBox2D empty;
    PutDouble(m_bytes, kCachedExtentOffset, empty.minX);
    PutDouble(m_bytes, kCachedExtentOffset + 8, empty.minY);
    PutDouble(m_bytes, kCachedExtentOffset + 16, empty.maxX);
    PutDouble(m_bytes, kCachedExtentOffset + 24, empty.maxY);
    for (std::size_t element = 0; element < SegmentCount(); ++element) {
        if (KindAt(element) == ElementKind::Arc) {
            PutDouble(m_bytes, ElementOffset(element) + kArcMidpointOffset, UNSET);
            PutDouble(m_bytes, ElementOffset(element) + kArcMidpointOffset + 8, UNSET);
        }
    }
}

void vdPackedPath::SetElement(std::size_t element, const utPoint2D& point, ElementKind kind)
{
    const std::size_t offset = ElementOffset(element);
    PutDouble(m_bytes, offset + kXOffset, point.x);
    PutDouble(m_bytes, offset + kYOffset, point.y);
    const std::uint32_t word = GetUInt32(m_bytes, offset + kKindOffset);
    PutUInt32(m_bytes, offset + kKindOffset, (word & kKeptKindBits) | static_cast<std::uint32_t>(kind));
}

std::optional<vdPackedPath> vdPackedPath::FromPoints(std::span<const utPoint2D> points)
{
    if (points.size() < 2)
        return std::nullopt;
    for (const utPoint2D& point : points)
        if (!IsFinite(point))
            return std::nullopt;
    const std::size_t segments = points.size() - 1;
    vdPackedPath path = Allocate(segments, 0.0);
    for (std::size_t i = 0; i < segments; ++i)
        path.SetElement(i, points[i], ElementKind::Straight);
    const bool closed = WithinDistance(points.front(), points.back(), kClosingDistance);
    path.SetElement(segments, points.back(), closed ? ElementKind::ClosedEnd : ElementKind::OpenEnd);
    return path;
}

std::optional<vdPackedPath> vdPackedPath::FromContour(const vdContour& contour)
{
    const std::size_t segments = contour.SpanCount();
    if (segments == 0 || contour.FirstSpan()->IsPoint())
        return std::nullopt;
    const double firstZ = contour.FirstPoint().z;
    if (!std::isfinite(firstZ))
        return std::nullopt;
    vdPackedPath path = Allocate(segments, firstZ);
    for (std::size_t i = 0; i < segments; ++i) {
        const vdSpan& span = contour.SpanAt(i);
        if (!IsFinite(vdXY(span.Start())))
            return std::nullopt;
        if (span.Code() != vdSpan::kArcCode) {
            path.SetElement(i, vdXY(span.Start()), ElementKind::Straight);
            continue;
        }
        const auto* arc = dynamic_cast<const vdArcSpan*>(&span);
        path.SetElement(i, vdXY(span.Start()), ElementKind::Arc);
        PutDouble(path.m_bytes, path.ElementOffset(i) + kBulgeOffset, arc ? arc->Bulge() : 0.0);
        PutDouble(path.m_bytes, path.ElementOffset(i) + kArcMidpointOffset, UNSET);
        PutDouble(path.m_bytes, path.ElementOffset(i) + kArcMidpointOffset + 8, UNSET);
    }
    const utPoint2D last = vdXY(contour.SpanAt(segments - 1).End());
    if (!IsFinite(last))
        return std::nullopt;
    path.SetElement(segments, last, contour.IsClosed() ? ElementKind::ClosedEnd : ElementKind::OpenEnd);
    return path;
}

std::optional<vdPackedPath> vdPackedPath::FromBytes(std::vector<std::uint8_t> bytes)
{
    if (bytes.size() < kFixedBytes || (bytes.size() - kFixedBytes) % kElementBytes != 0)
        return std::nullopt;
    vdPackedPath path(std::move(bytes));
    const std::size_t segments = path.SegmentCount();
    if (GetUInt32(path.m_bytes, kSizeOffset) != path.m_bytes.size() || segments == 0 ||
        segments != (path.m_bytes.size() - kFixedBytes) / kElementBytes)
        return std::nullopt;
    if (!std::isfinite(path.FirstZ()))
        return std::nullopt;
    for (std::size_t element = 0; element <= segments; ++element) {
        if (!IsFinite(path.PointAt(element)))
            return std::nullopt;
        const auto kind = path.KindAt(element);
        const bool isEnd = kind == ElementKind::OpenEnd || kind == ElementKind::ClosedEnd;
        if (isEnd != (element == segments) || kind > ElementKind::ClosedEnd)
            return std::nullopt;
        if (kind == ElementKind::Arc && !std::isfinite(path.BulgeAt(element)))
            return std::nullopt;
        if (kind == ElementKind::Bezier && !(IsFinite(path.ControlPointAt(element, 0)) &&
                                              IsFinite(path.ControlPointAt(element, 1))))
            return std::nullopt;
    }
    return path;
}

void vdPackedPath::Write(utArchive& archive, const vdPackedPath* path)
{
    if (!path) {
        archive.WriteInt32(0);
        return;
    }
    archive.WriteInt32(static_cast<std::int32_t>(path->m_bytes.size()));
    archive.WriteBytes(path->m_bytes);
}

std::optional<vdPackedPath> vdPackedPath::Read(utArchive& archive)
{
    const std::uint32_t size = archive.ReadCount(1);
    if (size == 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    archive.ReadBytes(bytes);
    std::optional<vdPackedPath> path = FromBytes(std::move(bytes));
    if (!path)
        throw utArchiveError("archive: malformed packed path");
    return path;
}

std::uint32_t vdPackedPath::SegmentCount() const
{
    return GetUInt32(m_bytes, kSegmentCountOffset);
}

bool vdPackedPath::IsClosed() const
{
    return KindAt(SegmentCount()) == ElementKind::ClosedEnd;
}

double vdPackedPath::FirstZ() const
{
    return GetDouble(m_bytes, kFirstZOffset);
}

vdPackedPath::ElementKind vdPackedPath::KindAt(std::size_t element) const
{
    return static_cast<ElementKind>(GetUInt32(m_bytes, ElementOffset(element) + kKindOffset) & kKindBits);
}

utPoint2D vdPackedPath::PointAt(std::size_t element) const
{
    const std::size_t offset = ElementOffset(element);
    return {GetDouble(m_bytes, offset + kXOffset), GetDouble(m_bytes, offset + kYOffset)};
}

double vdPackedPath::BulgeAt(std::size_t element) const
{
    return GetDouble(m_bytes, ElementOffset(element) + kBulgeOffset);
}

utPoint2D vdPackedPath::ControlPointAt(std::size_t element, int which) const
{
    const std::size_t offset = ElementOffset(element) + kControlOffsets[which == 0 ? 0 : 1];
    return {GetDouble(m_bytes, offset), GetDouble(m_bytes, offset + 8)};
}

void vdPackedPath::Scale(double factor)
{
    PutDouble(m_bytes, kFirstZOffset, FirstZ() * factor);
    const std::size_t segments = SegmentCount();
    for (std::size_t element = 0; element <= segments; ++element) {
        const std::size_t offset = ElementOffset(element);
        const utPoint2D point = PointAt(element) * factor;
        PutDouble(m_bytes, offset + kXOffset, point.x);
        PutDouble(m_bytes, offset + kYOffset, point.y);
        if (KindAt(element) != ElementKind::Bezier)
            continue;
        for (const std::size_t controlOffset : kControlOffsets) {
            PutDouble(m_bytes, offset + controlOffset, GetDouble(m_bytes, offset + controlOffset) * factor);
            PutDouble(m_bytes, offset + controlOffset + 8, GetDouble(m_bytes, offset + controlOffset + 8) * factor);
        }
    }
    ResetCaches();
}

bool vdPackedPath::WalkSegment(std::size_t segment, double tolerance, const Visit& visit) const
{
    const utPoint2D start = PointAt(segment);
    const utPoint2D end = PointAt(segment + 1);
    const auto intermediate = [&visit](const utPoint2D& p) { return visit(p, vdWalkFlag::Intermediate); };
    if (!visit(start, vdWalkFlag::Start))
        return false;
    bool walked = true;
    switch (KindAt(segment)) {
    case ElementKind::Arc: {
        const double bulge = BulgeAt(segment);
        const double radius = vdArcRadius(start, end, bulge);
        if (radius == 0 || !std::isfinite(radius))
            break;
        const int steps = vdArcStepCount(vdArcSweptAngle(bulge), vdArcChordAngle(tolerance / (2 * radius)));
        walked = vdArcWalkParameters(steps, [&](double t) { return intermediate(vdArcPointAt(start, end, bulge, t)); });
        break;
    }
    case ElementKind::Bezier:
        walked = vdWalkCubic({start, ControlPointAt(segment, 0), ControlPointAt(segment, 1), end}, tolerance,
                             kMaxBezierDepth, intermediate);
        break;
    default:
        break;
    }
    return walked && visit(end, vdWalkFlag::End);
}

bool vdPackedPath::Walk(double tolerance, const Visit& visit) const
{
    if (!(tolerance > 0))
        return false;
    const std::size_t segments = SegmentCount();
    for (std::size_t segment = 0; segment < segments; ++segment)
        if (!WalkSegment(segment, tolerance, visit))
            return false;
    return true;
}

std::size_t vdPackedPath::PointList(std::vector<utPoint2D>& points, double tolerance) const
{
    points.clear();
    bool first = true;
    const bool walked = Walk(tolerance, [&points, &first](const utPoint2D& point, vdWalkFlag flag) {
        if (flag != vdWalkFlag::Start || first)
            points.push_back(point);
        first = false;
        return points.size() <= kMaxPointListSize;
    });
    if (!walked)
        points.clear();
    return points.size();
}
