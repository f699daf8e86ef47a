// What happens when memory runs out in the middle of work. This program replaces the allocation that
// the height field uses for a tile's cells, so that the test can make it fail.
#include "TestDocHost.hpp"

#include "app/CarvingParameters.hpp"
#include "app/LumoraDoc.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <new>

namespace {

// While set, every array allocated without exceptions fails, as when memory has run out.
std::atomic<bool> g_arraysFail{false};

// Keeps the flag set for the life of a scope and clears it on leaving. Copies are deleted, so only
// one object clears it.
class ArraysFail {
public:
    ArraysFail() { g_arraysFail = true; }
    ~ArraysFail() { g_arraysFail = false; }
    ArraysFail(const ArraysFail&) = delete;
    ArraysFail& operator=(const ArraysFail&) = delete;
};

} // namespace

// Replaces the global nothrow array new for the whole test program. While the flag is set it
// answers null. Otherwise it forwards to the throwing form and turns bad_alloc into null, as the
// nothrow form must.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_arraysFail)
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

TEST(AllocationFailure, ATileWriteThatCannotHaveItsCellsChangesNothingAndSaysSo)
{
    rlfHeightField field(32, 32, 32.0f, 32.0f);
    field.Fill(0.0f, true);
    {
        const ArraysFail outOfMemory;
        // Setting or lowering cell (3,3) below the fill height needs the tile's cells, so both
        // throw.
        EXPECT_THROW(field.SetCell(3, 3, -1.0f), std::bad_alloc);
        EXPECT_THROW(field.LowerCell(3, 3, -1.0f), std::bad_alloc);
        field.SetCell(4, 4, 0.0f); // the tile's own height needs no cells
    }
    // The cell still reads the filled 0 after the failures, and the same lowering now succeeds, so
    // the failed writes changed nothing.
    EXPECT_EQ(field.GetCell(3, 3), 0.0f);
    EXPECT_TRUE(field.LowerCell(3, 3, -1.0f));
    EXPECT_EQ(field.GetCell(3, 3), -1.0f);
}

TEST(AllocationFailure, ACalculationThatRunsOutOfMemoryFailsWholeAndLeavesThePicture)
{
    QTemporaryDir folder;
    utMemorySettingsStore settings;
    settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
    mcMaterialBlock material;
    CarvingParameters carving{true};
    v3dPreviewSettings preview;
    TestDocHost host;
    LumoraDoc doc(LumoraWorkspace{settings, material, carving, preview}, host);

    std::optional<Picture> picture = Picture::Create(64, 64, {255, 255, 255});
    // A black 32×32 square on white gives the relief something to carve.
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x)
            picture->SetPixel(x, y, {0, 0, 0});
    const auto bytes = picture->Encode(PictureFormat::Png);
    const std::string path = folder.filePath("p.png").toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    ASSERT_TRUE(doc.OpenPicture(path));
    const auto tool = ToolDatabase::MakeVBit(60.0, 6.0, true);
    carving.carvingDepth = 1.0;
    carving.stepoverPercent = 45.0;
    carving.rasterAngle = 30.0;
    carving.crossHatch = false;
    carving.safeZ = 5.0;

    LumoraResult result;
    {
        const ArraysFail outOfMemory;
        // The whole calculation runs while allocations fail.
        result = doc.Calculate(tool.get(), utVector3D(0, 0, 25));
    }
    EXPECT_EQ(result.status, LumoraStatus::Failed);
    EXPECT_EQ(result.message, kOutOfMemoryText);
    // A failed calculation leaves no toolpath, tool or preview relief, leaves the document not
    // busy, and keeps the picture relief shown with its picture still attached.
    EXPECT_FALSE(doc.Toolpath() || doc.Tool() || doc.PreviewRelief());
    EXPECT_FALSE(doc.IsBusy());
    EXPECT_EQ(doc.ShownItem(), LumoraDoc::Shown::PictureRelief);
    EXPECT_EQ(doc.Relief()->AttachedPicture(), doc.GetPicture());

    // Memory back, the same calculation succeeds.
    EXPECT_TRUE(doc.Calculate(tool.get(), utVector3D(0, 0, 25)));
    EXPECT_TRUE(doc.Toolpath());
}

} // namespace
