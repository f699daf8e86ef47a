/*
 * Walks a move list in order, keeping the position that the last positioned record left the tool
 * at. DrawMoves gathers consecutive feed ends into a run and draws it as one polyline when a
 * plunge, retract or rapid move, a contour marker, the toolpath end or the end of the list closes
 * it. Plunge, retract and rapid moves each become a two-point line from the kept position.
 * DrawFeedPoints gathers the same runs but draws them as crosses only when a retract, or a plunge
 * after at least one feed, closes them.
 */
#include "view3d/v3dToolpathDrawing.hpp"

#include "machining/mcMoveList.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dLinePainter.hpp"

#include <array>
#include <limits>
#include <vector>

namespace {

utVector3D ToWorld(const mcPoint3F& p) { return {p.x, p.y, p.z}; }

// Where the walk stands before the first positioned record.
const utVector3D kNowhere{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::max()};

bool IsLongRecord(std::int32_t kind)
{
    return kind == mcMoveRecord::kLongRecord4 || kind == mcMoveRecord::kLongRecord5;
}

} // namespace

void v3dToolpathDrawing::DrawMoves(const mcMoveList& moves, v3dLinePainter& lines, const v3dDrawOptions& options)
{
    // Before any positioned record the position is kNowhere, so a feed or line that comes first
    // starts from that far-off point.
    utVector3D current = kNowhere;
    std::vector<utVector3D> run;
    // A run is drawn only with two or more points, which the first feed always gives it. It is
    // emptied either way, so the next feed starts a fresh run from the position at that moment.
    const auto drawRun = [&] {
        if (run.size() >= 2) {
            lines.SetPenColour(kFeedColour);
            lines.DrawPolyline(run);
        }
        run.clear();
    };
    // The pending run is flushed even when this kind of move is hidden, so a hidden rapid still
    // splits the feed polyline on either side of it.
    const auto drawLine = [&](bool wanted, std::uint32_t colour, const utVector3D& to) {
        drawRun();
        if (!wanted)
            return;
        lines.SetPenColour(colour);
        lines.DrawPolyline(std::array{current, to});
    };

    for (const mcMoveRecord& record : moves) {
        const utVector3D end = ToWorld(record.end);
        switch (record.kind) {
        case mcMoveRecord::kFeed:
            // The first feed of a run also takes the position before it. For example, a feed to
            // (1,0,0) after a plunge to (0,0,0) starts the run as [(0,0,0), (1,0,0)].
            if (run.empty())
                run.push_back(current);
            run.push_back(end);
            break;
        case mcMoveRecord::kPlunge: drawLine(options.drawPlungeMoves, kPlungeColour, end); break;
        case mcMoveRecord::kRetract: drawLine(options.drawRetractMoves, kRetractColour, end); break;
        case mcMoveRecord::kRapid: drawLine(options.drawRapidMoves, kRapidColour, end); break;
        case mcMoveRecord::kContourStart:
        // Contour markers close the run, and `continue` skips the position update, so their end
        // coordinates are never used.
        case mcMoveRecord::kContourEnd: drawRun(); continue;
        // The toolpath end stops the walk, so records after it are not drawn.
        case mcMoveRecord::kToolpathEnd: drawRun(); return;
        default:
            // Long records are passed over without moving the position. Any other kind only moves
            // the position and leaves a pending run open.
            if (IsLongRecord(record.kind))
                continue;
            break;
        }
        current = end;
    }
    // A run still pending when the list runs out is drawn here.
    drawRun();
}

void v3dToolpathDrawing::DrawFeedPoints(const mcMoveList& moves, v3dLinePainter& lines)
{
    utVector3D current = kNowhere;
    std::vector<utVector3D> points;
    // Draws and clears whatever is gathered; a retract with no run before it passes an empty list.
    const auto drawPoints = [&] {
        lines.SetPenColour(kFeedColour);
        lines.DrawCrosses(points, kFeedPointHalfSize);
        points.clear();
    };
    for (const mcMoveRecord& record : moves) {
        switch (record.kind) {
        case mcMoveRecord::kFeed:
            if (points.empty())
                points.push_back(current);
            points.push_back(ToWorld(record.end));
            break;
        case mcMoveRecord::kPlunge:
            // A plunge closes a run only when feeds have filled it, since a run never holds a
            // single point.
            if (points.size() > 1)
                drawPoints();
            break;
        case mcMoveRecord::kRetract: drawPoints(); break;
        case mcMoveRecord::kContourStart:
        // Contour markers neither close a run nor move the position, so one run of crosses can
        // span several contours.
        case mcMoveRecord::kContourEnd: continue;
        case mcMoveRecord::kToolpathEnd:
            // The points of an unfinished run are not shown.
            return;
        default:
            if (IsLongRecord(record.kind))
                continue;
            break;
        }
        // Every record not skipped above, plunges and retracts included, moves the position that
        // the next run starts from.
        current = ToWorld(record.end);
    }
}
