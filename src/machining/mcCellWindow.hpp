#pragma once

#include "relief/rlfHeightField.hpp"

#include <algorithm>

// The cells within halfWidth columns and rows of a cell, clipped to the grid.
struct mcCellWindow {
    int firstColumn = 0;
    int firstRow = 0;
    int lastColumn = -1;
    int lastRow = -1;

    static mcCellWindow Around(const rlfHeightField& relief, int column, int row, int halfWidth)
    {
        return {std::max(column - halfWidth, 0), std::max(row - halfWidth, 0),
                std::min(column + halfWidth, relief.Nx() - 1), std::min(row + halfWidth, relief.Ny() - 1)};
    }
    bool IsEmpty() const { return firstColumn > lastColumn || firstRow > lastRow; }
};
