#pragma once

#include "util/utUnset.hpp"

#include <array>
#include <cstddef>
#include <span>

// A 4x4 matrix of doubles filled from a single-precision one.
class utMatrix4 {
public:
    // How the 16 source floats are ordered.
    enum class Layout { ByRows = 0, ByColumns = 1 };

    using Row4 = std::array<double, 4>;

    // Every element UNSET.
    constexpr utMatrix4()
    {
        for (Row4& row : m_rows)
            row.fill(UNSET);
    }

    // ByRows: row i holds values 4i .. 4i+3; ByColumns: row i holds values i, i+4, i+8, i+12
    // (the transpose of the row reading).
    constexpr utMatrix4(std::span<const float, 16> values, Layout layout)
    {
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                m_rows[i][j] = values[layout == Layout::ByRows ? 4 * i + j : i + 4 * j];
    }

    constexpr const Row4& Row(std::size_t i) const { return m_rows[i]; }
    constexpr double At(std::size_t row, std::size_t column) const { return m_rows[row][column]; }

private:
    std::array<Row4, 4> m_rows{};
};
