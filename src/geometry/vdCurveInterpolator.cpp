#include "geometry/vdCurveInterpolator.hpp"

#include "geometry/vdContour.hpp"
#include "geometry/vdPackedPath.hpp"
#include "util/utArchive.hpp"
#include "util/utPoint2D.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr std::int32_t kVersion = 1;
constexpr std::size_t kEndEntries = 3;
// The box of the curve's points starts from these bounds.
constexpr double kBoxStart = 999999;
// The curve must start this close to the origin corner.
constexpr double kOriginTolerance = 1e-14;
constexpr double kSmallestCount = 96;
constexpr double kRaisedCount = 100;
// More samples than any tool needs by far; a larger curve cannot be sampled.
constexpr double kMaxCount = 1 << 24;

} // namespace

bool vdCurveInterpolator::BuildFromContour(const vdContour* contour, bool axisIsY, double step, bool keepMinimum)
{
    if (!contour || contour->IsEmpty()) {
        Clear();
        return false;
    }
    return Build([contour](std::vector<utPoint2D>& points, double tolerance) {
        return contour->PointList(points, tolerance);
    }, axisIsY, step, keepMinimum);
}

bool vdCurveInterpolator::BuildFromPackedPath(const vdPackedPath& path, bool axisIsY, double step, bool keepMinimum)
{
    return Build([&path](std::vector<utPoint2D>& points, double tolerance) {
        return path.PointList(points, tolerance);
    }, axisIsY, step, keepMinimum);
}

void vdCurveInterpolator::Clear()
{
    m_extent = 0;
    m_step = 0;
    m_count = 0;
    m_samples.clear();
}

void vdCurveInterpolator::SetEndEntries()
{
    std::fill(m_samples.begin() + m_count, m_samples.end(), m_samples[static_cast<std::size_t>(m_count) - 1]);
}

template <class PointList>
bool vdCurveInterpolator::Build(const PointList& pointList, bool axisIsY, double step, bool keepMinimum)
{
    Clear();
    if (!(step > 0))
        return false;
    std::vector<utPoint2D> points;
    if (pointList(points, step / 4) == 0)
        return false;

    double minX = kBoxStart, minY = kBoxStart, maxX = -kBoxStart, maxY = -kBoxStart;
    for (const utPoint2D& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    if (std::fabs(minX) > kOriginTolerance || std::fabs(minY) > kOriginTolerance)
        return false;
    const double extent = axisIsY ? maxY : maxX;
    double count = 4 * std::trunc(extent / step + 0.5);
    if (count <= kSmallestCount)
        count = kRaisedCount;
    if (!(extent > 0) || count > kMaxCount)
        return false;

    const auto samples = static_cast<std::int32_t>(count);
    const auto binStep = static_cast<float>(extent / samples);
    std::vector<float> values(static_cast<std::size_t>(samples) + kEndEntries, kNoData);
    const auto binOf = [binStep, samples](double a) {
        const double bin = std::trunc(a / binStep + 0.5);
        if (!(bin >= 0))
            return 0;
        return bin >= samples - 1 ? samples - 1 : static_cast<std::int32_t>(bin);
    };
    const auto offer = [&values, keepMinimum](std::int32_t bin, double candidate) {
        const auto value = static_cast<float>(candidate);
        float& sample = values[static_cast<std::size_t>(bin)];
        if (sample == kNoData || (keepMinimum ? sample > value : sample < value))
            sample = value;
    };

    pointList(points, step);
    const auto axis = [axisIsY](const utPoint2D& p) { return axisIsY ? p.y : p.x; };
    const auto other = [axisIsY](const utPoint2D& p) { return axisIsY ? p.x : p.y; };
    for (std::size_t k = 1; k < points.size(); ++k) {
        const double a0 = axis(points[k - 1]);
        const double a1 = axis(points[k]);
        const double w0 = other(points[k - 1]);
        const double w1 = other(points[k]);
        if (a1 - a0 < binStep) {
            // Short, or running backwards along the axis: both ends get the segment's middle value.
            offer(binOf(a0), (w0 + w1) / 2);
            offer(binOf(a1), (w0 + w1) / 2);
            continue;
        }
        const std::int32_t first = binOf(a0);
        const std::int32_t bins = binOf(a1) - first;
        for (std::int32_t i = 0; i <= bins; ++i)
            offer(first + i, bins == 0 ? w0 : w0 + i * (w1 - w0) / bins);
    }

    // Trailing samples the curve did not reach take the last value it did reach.
    const auto reached = std::find_if(values.rbegin() + kEndEntries, values.rend(),
                                      [](float value) { return value != kNoData; });
    if (reached != values.rend())
        std::fill(reached.base(), values.end(), *reached);

    m_extent = static_cast<float>(extent);
    m_step = binStep;
    m_count = samples;
    m_samples = std::move(values);
    SetEndEntries();
    return true;
}

std::optional<std::pair<float, float>> vdCurveInterpolator::SampleRange() const
{
    if (m_samples.empty())
        return std::nullopt;
    const auto [lowest, highest] = std::minmax_element(m_samples.begin(), m_samples.begin() + m_count);
    return std::pair{*lowest, *highest};
}

void vdCurveInterpolator::ScaleBy(double factor)
{
    m_extent = static_cast<float>(m_extent * factor);
    m_step = static_cast<float>(m_step * factor);
    for (float& sample : m_samples)
        if (sample != kNoData)
            sample = static_cast<float>(sample * factor);
}

std::unique_ptr<vdCurveInterpolator> vdCurveInterpolator::Clone() const
{
    return std::make_unique<vdCurveInterpolator>(*this);
}

void vdCurveInterpolator::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        archive.WriteFloat(m_extent);
        archive.WriteFloat(m_step);
        archive.WriteInt32(m_count);
        for (std::int32_t i = 0; i < m_count; ++i)
            archive.WriteFloat(m_samples[static_cast<std::size_t>(i)]);
        return;
    }
    if (archive.ReadInt32() != kVersion)
        throw utWrongVersionError(kClassName);
    Clear();
    m_extent = archive.ReadFloat();
    m_step = archive.ReadFloat();
    const std::uint32_t count = archive.ReadCount(sizeof(float));
    if (count == 0)
        return;
    try {
        m_samples.resize(static_cast<std::size_t>(count) + kEndEntries);
    } catch (const std::bad_alloc&) {
        throw utArchiveError("utCurveInterpolator::Serialize - out of memory");
    }
    for (std::uint32_t i = 0; i < count; ++i)
        m_samples[i] = archive.ReadFloat();
    m_count = static_cast<std::int32_t>(count);
    SetEndEntries();
}
