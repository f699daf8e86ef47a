#pragma once

// What the 3-D views draw besides the reliefs; the application keeps one set for the whole run, not
// stored.
struct v3dDrawOptions {
    bool drawRapidMoves = true;
    bool drawPlungeMoves = true;
    bool drawRetractMoves = true;
    // Arrows along X, Y and Z at the origin.
    bool drawOrigin = false;
};
