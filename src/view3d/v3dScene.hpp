#pragma once

#include "util/utBox3D.hpp"
#include "util/utVector3D.hpp"

#include <optional>
#include <vector>

class v3dDrawable;
class v3dGraphicsView;
class v3dSceneView;

// The ordered list of items that the 3-D view shows. It does not own them: whoever made them does,
// and an item leaves its scene when it is destroyed.
class v3dScene {
public:
    v3dScene() = default;
    // Drawables still listed forget this scene.
    ~v3dScene();
    v3dScene(const v3dScene&) = delete;
    v3dScene& operator=(const v3dScene&) = delete;

    // The view that currently shows the scene, or null.
    v3dSceneView* View() const { return m_view; }
    void SetView(v3dSceneView* view) { m_view = view; }
    // Forgets the view if it is the current one.
    void ForgetView(const v3dSceneView* view);

    const std::vector<v3dDrawable*>& Drawables() const { return m_drawables; }

    // Appends the drawable unless it is listed already; a drawable held by another scene leaves it.
    void Add(v3dDrawable& drawable, bool redraw);
    void Remove(v3dDrawable& drawable, bool redraw);

    // The union of the bounding boxes of the visible drawables; empty when none is visible.
    utBox3D VisibleBox() const;
    int VisibleReliefCount() const;

    // Draws the visible items into the view in list order: with `full` the reliefs first and then the
    // rest, otherwise only the items that are not reliefs. Stops at the first draw that answers false.
    void Draw(v3dGraphicsView& view, bool full) const;

    // Has the view, if any, paint the scene again.
    void RequestRedraw() const;

    // The first point that a visible relief shows under the view's pixel; none without a view or a hit.
    std::optional<utVector3D> PickPoint(int pixelX, int pixelY) const;
    // Reports PickPoint of the mouse pixel to the view.
    void ReportPointUnderMouse(int pixelX, int pixelY) const;

private:
    v3dSceneView* m_view = nullptr;
    std::vector<v3dDrawable*> m_drawables;
};
