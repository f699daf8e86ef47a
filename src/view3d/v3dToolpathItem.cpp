/*
 * Draws each part of the toolpath with the shared drawing routines, choosing moves and feed points
 * by the item's two flags, and gives the toolpath's own box as its bounds.
 */
#include "view3d/v3dToolpathItem.hpp"

#include "machining/mcToolpath.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dToolpathDrawing.hpp"

bool v3dToolpathItem::Draw(v3dGraphicsView& view)
{
    v3dLinePainter* lines = view.LinePainter();
    // Without a line painter nothing is drawn, yet the call still answers true.
    if (!lines)
        return true;
    m_toolpath.ForEachPart([&](const mcToolpath& part) {
        if (m_showMoves)
            v3dToolpathDrawing::DrawMoves(part.Moves(), *lines, view.DrawOptions());
        if (m_showFeedPoints)
            v3dToolpathDrawing::DrawFeedPoints(part.Moves(), *lines);
    });
    return true;
}

utBox3D v3dToolpathItem::BoundingBox() const { return m_toolpath.BoundingBox(); }
