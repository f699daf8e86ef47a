#pragma once

#include "util/utPersistent.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class vdContour;
class vdPackedPath;

// A curve sampled at even steps along one axis from 0, so that its value anywhere on the axis is
// a constant-time lookup: a tool's profile height against radius, or its radius against height.
class vdCurveInterpolator : public utPersistent {
public:
    // The name under which projects and tool databases store the table, whatever the class is called here.
    static constexpr const char* kClassName = "utCurveInterpolator";
    const char* ClassName() const override { return kClassName; }

    // Marks a sample the curve did not reach.
    static constexpr float kNoData = 9999999.0f;

    // Samples the contour's other coordinate along x (or y with axisIsY). The contour must start at
    // the origin corner of its points' box; step is the flattening tolerance, a quarter of it the
    // sample spacing (at least 100 samples). At each sample the lowest value is kept with
    // keepMinimum, the highest otherwise. Leaves the interpolator empty, and returns false, when it
    // cannot be built.
    bool BuildFromContour(const vdContour* contour, bool axisIsY, double step, bool keepMinimum);
    // The same from a packed path, flattened as packed paths flatten.
    bool BuildFromPackedPath(const vdPackedPath& path, bool axisIsY, double step, bool keepMinimum);

    bool IsEmpty() const { return m_samples.empty(); }
    float Extent() const { return m_extent; }
    float Step() const { return m_step; }
    std::int32_t Count() const { return m_count; }
    float SampleAt(std::size_t index) const { return m_samples[index]; }

    // Linear interpolation between the samples around a, for 0 <= a <= Extent(); arguments outside
    // read the first or last sample. kNoData when empty.
    double ValueAt(double a) const
    {
        if (m_samples.empty())
            return kNoData;
        double u = a / m_step;
        if (!(u >= 0))
            u = 0;
        else if (u > m_count)
            u = m_count;
        const auto i = static_cast<std::size_t>(u);
        const double low = m_samples[i];
        return low + (m_samples[i + 1] - low) * (u - static_cast<double>(i));
    }

    // The lowest and highest sample (kNoData samples included); none when empty.
    std::optional<std::pair<float, float>> SampleRange() const;
    // Multiplies the extent, the step and every sample by factor; kNoData samples stay kNoData.
    void ScaleBy(double factor);
    std::unique_ptr<vdCurveInterpolator> Clone() const;

    void Serialize(utArchive& archive) override;

private:
    template <class PointList>
    bool Build(const PointList& pointList, bool axisIsY, double step, bool keepMinimum);
    void Clear();
    void SetEndEntries();

    float m_extent = 0;
    float m_step = 0;
    std::int32_t m_count = 0;
    // m_count samples and three copies of the last, so that interpolation at the end can read one beyond.
    std::vector<float> m_samples;
};
