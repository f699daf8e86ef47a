/*
 * Keeps one scene item for each of the document's picture relief, preview relief and toolpath,
 * telling an item's data apart by its address. Follow compares each item's data with what the
 * document now holds, replaces any item that no longer matches with a new hidden item added to the
 * scene, and then makes visible only the item of the kind the document shows. A redraw is
 * requested only when an item was replaced or its visibility flipped.
 */
#include "app/LumoraDocItems.hpp"

#include "app/LumoraDoc.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfRelief.hpp"
#include "view3d/v3dReliefItem.hpp"
#include "view3d/v3dScene.hpp"
#include "view3d/v3dToolpathItem.hpp"

namespace {

// An item's identity is the address of the data it shows. Data replaced by a new object gets a new
// item, while data changed in place keeps its item.
const void* DataOf(const v3dReliefItem& item) { return &item.Relief(); }
const void* DataOf(const v3dToolpathItem& item) { return &item.Toolpath(); }

// Replaces the item when it shows other data than `data` (none for null); true when it did.
template <typename Item, typename Data>
bool KeepItemOf(std::unique_ptr<Item>& item, Data* data, v3dScene& scene)
{
    // With no item and null data, both sides are null and nothing happens. With an item and null
    // data, the item is dropped and nothing takes its place.
    if ((item ? DataOf(*item) : nullptr) == data)
        return false;
    item.reset();
    if (data) {
        item = std::make_unique<Item>(*data);
        // New items start hidden; Follow's visibility pass then decides which one shows.
        item->SetVisible(false);
        scene.Add(*item, false);
    }
    return true;
}

template <typename Item>
bool SetVisible(Item* item, bool visible)
{
    // Only a real flip counts as a change, so a missing item or one already in the wanted state
    // does not cause a redraw.
    if (!item || item->IsVisible() == visible)
        return false;
    item->SetVisible(visible);
    return true;
}

} // namespace

LumoraDocItems::LumoraDocItems(v3dScene& scene) : m_scene(scene) {}

LumoraDocItems::~LumoraDocItems() = default;

void LumoraDocItems::Follow(const LumoraDoc* doc)
{
    bool changed = KeepItemOf(m_picture, doc ? doc->Relief() : nullptr, m_scene);
    changed |= KeepItemOf(m_preview, doc ? doc->PreviewRelief() : nullptr, m_scene);
    changed |= KeepItemOf(m_toolpath, doc ? doc->Toolpath() : nullptr, m_scene);
    // The picture relief keeps its item when its picture is adjusted, and the replaced picture goes.
    if (m_picture)
        m_picture->ShowTexture();
    const LumoraDoc::Shown shown = doc ? doc->ShownItem() : LumoraDoc::Shown::Nothing;
    changed |= SetVisible(m_picture.get(), shown == LumoraDoc::Shown::PictureRelief);
    changed |= SetVisible(m_preview.get(), shown == LumoraDoc::Shown::PreviewRelief);
    changed |= SetVisible(m_toolpath.get(), shown == LumoraDoc::Shown::Toolpath);
    if (changed)
        m_scene.RequestRedraw();
}
