#pragma once

#include <cstdint>

class mcMoveList;
class v3dLinePainter;
struct v3dDrawOptions;

// How the 3-D view draws moves over the shaded picture: each run of feed moves as one polyline,
// rapid, plunge and retract moves as single lines in their colours (as the options allow), and, for
// the cut band, a small cross at every feed point. Colours are 0x00RRGGBB.
struct v3dToolpathDrawing {
    static constexpr std::uint32_t kFeedColour = 0x0000B4;
    static constexpr std::uint32_t kPlungeColour = 0x00B4B4;
    static constexpr std::uint32_t kRetractColour = 0xB400B4;
    static constexpr std::uint32_t kRapidColour = 0xA00000;
    static constexpr int kFeedPointHalfSize = 2;

    static void DrawMoves(const mcMoveList& moves, v3dLinePainter& lines, const v3dDrawOptions& options);
    // The points of the feed runs that end at a retract (or at a plunge), as crosses.
    static void DrawFeedPoints(const mcMoveList& moves, v3dLinePainter& lines);
};
