#include "view3d/v3dMatrix4F.hpp"

#include <glm/matrix.hpp>

// glm keeps its matrices column by column: m[column][row].
v3dMatrix4F v3dMatrix4F::FromGlm(const glm::mat4& m)
{
    Values values{};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            values[4 * row + column] = m[static_cast<glm::length_t>(column)][static_cast<glm::length_t>(row)];
    return v3dMatrix4F(values);
}

glm::mat4 v3dMatrix4F::ToGlm() const
{
    glm::mat4 m;
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            m[static_cast<glm::length_t>(column)][static_cast<glm::length_t>(row)] = At(row, column);
    return m;
}

v3dMatrix4F v3dMatrix4F::Transposed() const
{
    Values t{};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            t[4 * column + row] = At(row, column);
    return v3dMatrix4F(t);
}

v3dMatrix4F v3dMatrix4F::Inverse() const { return FromGlm(glm::inverse(ToGlm())); }

v3dVector3F v3dMatrix4F::TransformPoint(const v3dVector3F& p) const
{
    const auto row = [&](std::size_t r) { return At(r, 0) * p.x + At(r, 1) * p.y + At(r, 2) * p.z + At(r, 3); };
    const float w = row(3);
    return {row(0) / w, row(1) / w, row(2) / w};
}

v3dMatrix4F operator*(const v3dMatrix4F& a, const v3dMatrix4F& b)
{
    v3dMatrix4F::Values product{};
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (std::size_t k = 0; k < 4; ++k)
                sum += a.At(row, k) * b.At(k, column);
            product[4 * row + column] = sum;
        }
    return v3dMatrix4F(product);
}
