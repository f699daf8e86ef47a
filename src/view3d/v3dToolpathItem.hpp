#pragma once

#include "view3d/v3dDrawable.hpp"

class mcToolpath;

// A toolpath on the screen: its moves as coloured lines over the shaded picture (as the view's
// drawing options allow) and, for the cut band, crosses at its feed points. A composite toolpath
// shows the moves of all its parts.
class v3dToolpathItem : public v3dDrawable {
public:
    // The toolpath must outlive the item.
    explicit v3dToolpathItem(const mcToolpath& toolpath) : m_toolpath(toolpath) {}

    const mcToolpath& Toolpath() const { return m_toolpath; }

    // Draws the lines of the paint in progress; outside a paint nothing.
    bool Draw(v3dGraphicsView& view) override;
    // The box of the toolpath's moves.
    utBox3D BoundingBox() const override;

    // The moves are drawn while ShowMoves (at first), the feed points marked while ShowFeedPoints.
    bool ShowMoves() const { return m_showMoves; }
    void SetShowMoves(bool show) { m_showMoves = show; }
    bool ShowFeedPoints() const { return m_showFeedPoints; }
    void SetShowFeedPoints(bool show) { m_showFeedPoints = show; }

private:
    const mcToolpath& m_toolpath;
    bool m_showMoves = true;
    bool m_showFeedPoints = false;
};
