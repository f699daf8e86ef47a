#pragma once

#include "util/utBox3D.hpp"
#include "util/utVector3D.hpp"

#include <optional>

class v3dGraphicsView;
class v3dScene;
class v3dSceneView;

// Base of everything the 3-D view shows: relief items and toolpath items. An item reads the data it
// shows and keeps only how it is shown; its owner makes it, the scene only lists it.
class v3dDrawable {
public:
    v3dDrawable() = default;
    // Leaves its scene, which then redraws.
    virtual ~v3dDrawable();
    v3dDrawable(const v3dDrawable&) = delete;
    v3dDrawable& operator=(const v3dDrawable&) = delete;

    // True for reliefs, which the view draws before every other item.
    virtual bool IsRelief() const { return false; }
    // Draws into the view; false stops the scene's drawing walk.
    virtual bool Draw(v3dGraphicsView& view) = 0;
    // The world point shown under a window pixel, or none. The scene asks the visible reliefs.
    virtual std::optional<utVector3D> PickPoint(const v3dSceneView&, int /*pixelX*/, int /*pixelY*/) const
    {
        return std::nullopt;
    }
    // The extent in space of what the item shows; empty when it shows nothing.
    virtual utBox3D BoundingBox() const = 0;

    // Only a visible item is drawn and counts in the scene's visible box.
    bool IsVisible() const { return m_visible; }
    // With `redraw` the scene, if any, is drawn again.
    void SetVisible(bool visible, bool redraw = false);

    // The scene that lists this item, or null.
    v3dScene* Scene() const { return m_scene; }

private:
    friend class v3dScene;

    bool m_visible = true;
    v3dScene* m_scene = nullptr;
};
