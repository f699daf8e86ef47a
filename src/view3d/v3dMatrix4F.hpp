#pragma once

#include "view3d/v3dVector3F.hpp"

#include <glm/mat4x4.hpp>

#include <array>
#include <cstddef>
#include <span>

// A single-precision 4 × 4 matrix, stored row by row and applied to column vectors.
class v3dMatrix4F {
public:
    using Values = std::array<float, 16>;

    // The identity.
    constexpr v3dMatrix4F() : m_values{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // Sixteen values row by row.
    constexpr explicit v3dMatrix4F(const Values& rowMajor) : m_values(rowMajor) {}
    static v3dMatrix4F FromGlm(const glm::mat4& m);

    static constexpr v3dMatrix4F Translation(const v3dVector3F& t)
    {
        return v3dMatrix4F({1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1});
    }

    constexpr float At(std::size_t row, std::size_t column) const { return m_values[4 * row + column]; }
    constexpr v3dVector3F Row3(std::size_t row) const { return {At(row, 0), At(row, 1), At(row, 2)}; }
    // The sixteen values row by row.
    constexpr std::span<const float, 16> RowMajor() const { return m_values; }

    glm::mat4 ToGlm() const;

    v3dMatrix4F Transposed() const;
    // The inverse; a singular matrix gives non-finite values.
    v3dMatrix4F Inverse() const;

    // Transforms the point (p, 1) and divides by the fourth component.
    v3dVector3F TransformPoint(const v3dVector3F& p) const;

    friend v3dMatrix4F operator*(const v3dMatrix4F& a, const v3dMatrix4F& b);
    constexpr bool operator==(const v3dMatrix4F&) const = default;

private:
    Values m_values;
};
