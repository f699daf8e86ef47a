/*
 * Keeps a list of drawables it does not own, each of which holds a back-pointer (m_scene) that Add
 * and Remove keep paired with the list, so a drawable sits in at most one scene. The view pointer
 * is optional: redraw requests, picking and mouse reports do nothing without one. Drawing and
 * picking walk the list in order.
 */
#include "view3d/v3dScene.hpp"

#include "view3d/v3dDrawable.hpp"
#include "view3d/v3dSceneView.hpp"

#include <algorithm>

// Clears the back-pointers so that drawables outliving the scene no longer refer to it.
v3dScene::~v3dScene()
{
    for (v3dDrawable* drawable : m_drawables)
        drawable->m_scene = nullptr;
}

void v3dScene::ForgetView(const v3dSceneView* view)
{
    if (m_view == view)
        m_view = nullptr;
}

// A drawable already listed here returns at once, without a redraw. One held by another scene is
// removed there first, with the same redraw flag.
void v3dScene::Add(v3dDrawable& drawable, bool redraw)
{
    if (std::ranges::find(m_drawables, &drawable) != m_drawables.end())
        return;
    if (drawable.m_scene)
        drawable.m_scene->Remove(drawable, redraw);
    m_drawables.push_back(&drawable);
    drawable.m_scene = this;
    if (redraw)
        RequestRedraw();
}

void v3dScene::Remove(v3dDrawable& drawable, bool redraw)
{
    const auto found = std::ranges::find(m_drawables, &drawable);
    if (found == m_drawables.end())
        return;
    m_drawables.erase(found);
    drawable.m_scene = nullptr;
    if (redraw)
        RequestRedraw();
}

utBox3D v3dScene::VisibleBox() const
{
    utBox3D box;
    for (const v3dDrawable* drawable : m_drawables)
        if (drawable->IsVisible())
            box.Include(drawable->BoundingBox());
    return box;
}

int v3dScene::VisibleReliefCount() const
{
    return static_cast<int>(std::ranges::count_if(
        m_drawables, [](const v3dDrawable* drawable) { return drawable->IsVisible() && drawable->IsRelief(); }));
}

// A relief draw that answers false in a full pass skips the non-relief items as well.
void v3dScene::Draw(v3dGraphicsView& view, bool full) const
{
    // Reliefs first, so that the lines of the other items lie over the shaded picture.
    const auto drawAll = [&](bool reliefs) {
        for (v3dDrawable* drawable : m_drawables)
            if (drawable->IsVisible() && drawable->IsRelief() == reliefs && !drawable->Draw(view))
                return false;
        return true;
    };
    if (full && !drawAll(true))
        return;
    drawAll(false);
}

void v3dScene::RequestRedraw() const
{
    if (m_view)
        m_view->RequestRedraw();
}

// Only visible reliefs are asked, and the first one in list order that reports a point wins.
std::optional<utVector3D> v3dScene::PickPoint(int pixelX, int pixelY) const
{
    if (!m_view)
        return std::nullopt;
    for (const v3dDrawable* drawable : m_drawables) {
        if (!drawable->IsVisible() || !drawable->IsRelief())
            continue;
        if (std::optional<utVector3D> point = drawable->PickPoint(*m_view, pixelX, pixelY))
            return point;
    }
    return std::nullopt;
}

void v3dScene::ReportPointUnderMouse(int pixelX, int pixelY) const
{
    if (m_view)
        m_view->ReportPointUnderMouse(PickPoint(pixelX, pixelY));
}
