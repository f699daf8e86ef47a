/*
 * Checks that LumoraDocItems keeps a v3dScene's picture-relief, preview-relief and toolpath items
 * in step with a LumoraDoc. The fixture's host hook calls Follow after every change the document
 * reports, and ItemsState reads back which items exist and which of them are visible. The tests
 * take the document through calculating, toggling, showing and discarding. After each step they
 * check the shown item, the visible items and whether the kShownChanged bit was heard. Finally
 * they render through a v3dGraphicsView to see that only the shown item is drawn.
 */
#include "TestDocHost.hpp"

#include "app/CarvingParameters.hpp"
#include "app/LumoraDoc.hpp"
#include "app/LumoraDocItems.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dReliefItem.hpp"
#include "view3d/v3dScene.hpp"
#include "view3d/v3dToolpathDrawing.hpp"
#include "view3d/v3dToolpathItem.hpp"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace {

using Shown = LumoraDoc::Shown;

// A document on a picture with a black square, and the items of a scene following it as a front end
// has them follow: after every change the document tells of.
class DocumentItems : public ::testing::Test {
protected:
    // All members, doc last, are built before this body runs, so the unit setting and the onChange
    // hook are in place before OpenPicture, the first change the document reports.
    DocumentItems()
    {
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        std::optional<Picture> picture = Picture::Create(40, 40, {255, 255, 255});
        // The square covers pixels 10 to 29 both ways, the middle half of the 40-pixel picture.
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 30; ++x)
                picture->SetPixel(x, y, {0, 0, 0});
        const std::filesystem::path path = folder.filePath("p.png").toStdString();
        const auto bytes = picture->Encode(PictureFormat::Png);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                    static_cast<std::streamsize>(bytes->size()));
        // Bits accumulate in heard until a step clears them; Follow runs on every notification, so
        // the items pass through each intermediate state, not only the last.
        host.onChange = [this](unsigned changes) {
            heard |= changes;
            items.Follow(doc.get());
        };
        doc->OpenPicture(path);
    }

    // Calculates without cutting the preview: nothing here needs a view.
    bool Calculate()
    {
        const std::unique_ptr<mcTool> tool = ToolDatabase::MakeVBit(60.0, 6.0, true);
        carving.carvingDepth = 1.0;
        carving.stepoverPercent = 50.0;
        carving.rasterAngle = 30.0;
        carving.safeZ = 5.0;
        return static_cast<bool>(doc->Calculate(tool.get(), utVector3D(0, 0, 25), false));
    }

    // Which items exist and which of them is visible, as "P", "V" and "T" for picture relief, preview
    // relief and toolpath, in lower case when hidden.
    std::string ItemsState() const
    {
        std::string state;
        // Each accessor gives null when its item does not exist, so its letter is left out; an
        // empty string means no items at all.
        if (const v3dReliefItem* item = items.PictureItem())
            state += item->IsVisible() ? "P" : "p";
        if (const v3dReliefItem* item = items.PreviewItem())
            state += item->IsVisible() ? "V" : "v";
        if (const v3dToolpathItem* item = items.ToolpathItem())
            state += item->IsVisible() ? "T" : "t";
        return state;
    }

    QTemporaryDir folder;
    utMemorySettingsStore settings;
    mcMaterialBlock material;
    CarvingParameters carving{true};
    v3dPreviewSettings preview;
    TestDocHost host;
    v3dScene scene;
    LumoraDocItems items{scene};
    unsigned heard = 0;
    std::unique_ptr<LumoraDoc> doc =
        std::make_unique<LumoraDoc>(LumoraWorkspace{settings, material, carving, preview}, host);
};

TEST_F(DocumentItems, TheItemsShowWhatTheDocumentShowsWithoutAView)
{
    ASSERT_NE(doc->Relief(), nullptr);
    // Before calculating, only the picture relief exists, and it is shown.
    EXPECT_EQ(ItemsState(), "P");
    ASSERT_TRUE(Calculate());
    // Calculating adds a preview and a toolpath and shows the preview, hiding the picture relief.
    EXPECT_EQ(ItemsState(), "pVt");
    // The items wrap the document's own objects, compared here by address.
    EXPECT_EQ(&items.PreviewItem()->Relief(), doc->PreviewRelief());
    EXPECT_EQ(&items.ToolpathItem()->Toolpath(), doc->Toolpath());

    // Each step applies a change that must report success, then gives the shown item and item
    // state expected after it; the steps run in order and each starts from the state the previous
    // one left. The refused toggle is negated so that its refusal passes, and after DiscardResults
    // the preview is gone, so ShowPreviewRelief cannot leave the picture relief.
    const struct {
        const char* name;
        std::function<bool()> change;
        Shown shown;
        const char* state;
    } steps[] = {
        {"toggle to the toolpath", [&] { return doc->TogglePreviewAndToolpath(); }, Shown::Toolpath, "pvT"},
        {"toggle back", [&] { return doc->TogglePreviewAndToolpath(); }, Shown::PreviewRelief, "pVt"},
        {"picture relief", [&] { doc->ShowPictureRelief(); return true; }, Shown::PictureRelief, "Pvt"},
        {"toggle from the picture", [&] { return doc->TogglePreviewAndToolpath(); }, Shown::PreviewRelief, "pVt"},
        {"toggle to the toolpath again", [&] { return doc->TogglePreviewAndToolpath(); }, Shown::Toolpath, "pvT"},
        {"toolpath dropped while shown", [&] { return doc->DiscardToolpath(); }, Shown::PreviewRelief, "pV"},
        {"nothing to toggle with", [&] { return !doc->TogglePreviewAndToolpath(); }, Shown::PreviewRelief, "pV"},
        {"results dropped", [&] { return static_cast<bool>(doc->DiscardResults()); }, Shown::PictureRelief, "P"},
        {"no preview to show", [&] { doc->ShowPreviewRelief(); return true; }, Shown::PictureRelief, "P"},
    };
    for (const auto& step : steps) {
        const Shown before = doc->ShownItem();
        // Cleared per step so the check below sees only this step's notifications.
        heard = 0;
        ASSERT_TRUE(step.change()) << step.name;
        EXPECT_EQ(doc->ShownItem(), step.shown) << step.name;
        EXPECT_EQ(ItemsState(), step.state) << step.name;
        // kShownChanged must be reported exactly when the shown item changed: "nothing to toggle
        // with" keeps PreviewRelief and must not report it, while "results dropped" moves to
        // PictureRelief and must.
        EXPECT_EQ((heard & kShownChanged) != 0, before != step.shown) << step.name;
    }
    // Showing and hiding never asked for a view.
    EXPECT_EQ(host.viewRequests, 0);
    // With the results gone, the relief is attached to the picture again.
    EXPECT_EQ(doc->Relief()->AttachedPicture(), doc->GetPicture());

    // Following nothing removes every item and leaves the scene with no drawables.
    items.Follow(nullptr);
    EXPECT_EQ(ItemsState(), "");
    EXPECT_TRUE(scene.Drawables().empty());
}

TEST_F(DocumentItems, APreviewCutAgainIsShownWithoutTheToolpathOverIt)
{
    ASSERT_TRUE(Calculate());
    // Showing the toolpath first makes the recut below start with the toolpath shown.
    ASSERT_TRUE(doc->TogglePreviewAndToolpath());
    ASSERT_EQ(ItemsState(), "pvT");
    // Toggling the resolution recuts the preview; the preview is shown again, the toolpath hidden,
    // and the item wraps the new preview relief.
    ASSERT_TRUE(doc->ToggleHighResPreview());
    EXPECT_EQ(doc->ShownItem(), Shown::PreviewRelief);
    EXPECT_EQ(ItemsState(), "pVt");
    EXPECT_EQ(&items.PreviewItem()->Relief(), doc->PreviewRelief());
}

TEST_F(DocumentItems, AViewDrawsOnlyTheShownItem)
{
    ASSERT_TRUE(Calculate());
    v3dPreviewSettings settings;
    v3dDrawOptions options;
    v3dGraphicsView view(scene, settings, options);
    view.OnInitialUpdate();
    view.Resize(160, 120);
    view.ViewDownZ();
    // Counts pixels of one exact colour, masking off the alpha that QImage::pixel returns in the
    // top eight bits.
    const auto countOf = [](const QImage& image, std::uint32_t colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += (image.pixel(x, y) & 0xFFFFFF) == colour;
        return count;
    };

    const struct {
        const char* name;
        std::function<void()> show;
        bool lines;
    } cases[] = {
        {"preview relief", [] {}, false},
        {"toolpath", [&] { doc->TogglePreviewAndToolpath(); }, true},
        {"picture relief", [&] { doc->ShowPictureRelief(); }, false},
    };
    // The cases run in order from the preview shown after Calculate: the toggle moves to the
    // toolpath, and ShowPictureRelief moves on from there.
    for (const auto& c : cases) {
        c.show();
        view.RequestRedraw();
        const QImage image = view.PaintImage();
        // Only relief items count: none while the toolpath is shown, one otherwise.
        EXPECT_EQ(scene.VisibleReliefCount(), c.lines ? 0 : 1) << c.name;
        EXPECT_EQ(countOf(image, v3dToolpathDrawing::kFeedColour) > 0, c.lines) << c.name;
        // Without a relief the window is white under the lines; with one the background is shaded.
        EXPECT_EQ((image.pixel(0, 0) & 0xFFFFFF) == 0xFFFFFF, c.lines) << c.name;
    }
}

} // namespace
