#pragma once

// What the 3-D views draw besides the reliefs; the application keeps one set for the whole run, not
// stored.
struct v3dDrawOptions {
    bool drawRapidMoves = true;
    bool drawPlungeMoves = true;
    bool drawRetractMoves = true;
    // Feed moves are always drawn, whatever this says; the toggle is kept for the menu.
    bool drawFeedMoves = true;
    // Toggles for the menu: nothing is optimised.
    bool autoOptimise = true;
    bool optimiseBottomToTop = true;
    // Arrows along X, Y and Z at the origin.
    bool drawOrigin = false;
};
