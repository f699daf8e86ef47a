#include "view3d/v3dDrawable.hpp"

#include "view3d/v3dScene.hpp"

v3dDrawable::~v3dDrawable()
{
    if (m_scene)
        m_scene->Remove(*this, true);
}

void v3dDrawable::SetVisible(bool visible, bool redraw)
{
    m_visible = visible;
    if (redraw && m_scene)
        m_scene->RequestRedraw();
}
