#pragma once

#include "geometry/utBox3D.hpp"
#include "geometry/utVector3D.hpp"

#include <functional>
#include <optional>
#include <vector>

class v3dDrawable;
class v3dSceneView;

// The ordered list of drawables that the 3-D view shows. It does not own them: the document does,
// and a drawable leaves its scene when it is destroyed. One scene is shared by the whole program.
class v3dScene {
public:
    static v3dScene& Shared();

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

    // Hands the visible drawables to `draw` in list order: with `full` the reliefs first and then the
    // rest, otherwise only the drawables that are not reliefs. Stops at the first draw that answers
    // false. The view draws each by its kind.
    void Draw(bool full, const std::function<bool(v3dDrawable&)>& draw) const;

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
