#pragma once

#include <memory>

class LumoraDoc;
class v3dReliefItem;
class v3dScene;
class v3dToolpathItem;

// The on-screen items of the open document, kept in step with it: an item for each of its picture
// relief, preview relief and toolpath while that exists, listed in the scene, and only the one the
// document shows visible. The front end calls Follow after every change the document tells it of,
// and before the document goes.
class LumoraDocItems {
public:
    // The scene must outlive the items.
    explicit LumoraDocItems(v3dScene& scene);
    ~LumoraDocItems();
    LumoraDocItems(const LumoraDocItems&) = delete;
    LumoraDocItems& operator=(const LumoraDocItems&) = delete;

    // Makes items for data the document has newly made, drops those whose data is gone or replaced, and
    // shows what the document shows; the scene is drawn again when anything changed. Null drops all.
    void Follow(const LumoraDoc* doc);

    // Null while the document has no such data.
    v3dReliefItem* PictureItem() const { return m_picture.get(); }
    v3dReliefItem* PreviewItem() const { return m_preview.get(); }
    v3dToolpathItem* ToolpathItem() const { return m_toolpath.get(); }

private:
    v3dScene& m_scene;
    std::unique_ptr<v3dReliefItem> m_picture;
    std::unique_ptr<v3dReliefItem> m_preview;
    std::unique_ptr<v3dToolpathItem> m_toolpath;
};
