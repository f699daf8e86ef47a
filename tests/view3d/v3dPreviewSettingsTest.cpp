/*
 * Tests v3dPreviewSettings: the material list built from a Textures tree, loading the Shading
 * section of a settings store, index correction, simulation quality and project serialization.
 * Each test makes a temporary DataFolder and calls either BuildMaterialList on its Textures folder
 * or LoadPreviewSettings on its root. A project stores the material by name, so another list
 * resolves it by name or falls back to entry 2.
 */
#include "view3d/v3dPreviewSettings.hpp"
#include "util/utArchive.hpp"
#include "util/utMemorySettingsStore.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Material = v3dPreviewSettings::Material;

// A data folder whose Textures holds the given files (paths relative to Textures).
struct DataFolder {
    QTemporaryDir dir;

    // Each file holds only the text "picture", so a file is listed by its name and extension;
    // missing parent folders are created for nested paths.
    explicit DataFolder(const std::vector<std::string>& files)
    {
        for (const std::string& file : files) {
            const std::filesystem::path path = Textures() / file;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << "picture";
        }
    }
    std::filesystem::path Root() const { return dir.path().toStdString(); }
    std::filesystem::path Textures() const { return Root() / "Textures"; }
};

std::vector<std::string> Names(const std::vector<Material>& materials)
{
    std::vector<std::string> names;
    for (const Material& material : materials)
        names.push_back(material.name);
    return names;
}

TEST(PreviewSettings, MaterialListHasHeadingsFromNumberedFoldersAndIndentedPictures)
{
    // Expected: the fill colour, then loose pictures, then numbered folders in number order as
    // headings without their prefix. Each heading's pictures are indented three spaces and sorted
    // regardless of case (granite before Slate), and a subfolder (Exotic) becomes its own heading
    // after them. notes.txt is skipped, .JPG counts, and 03_Empty gets no heading.
    const DataFolder data({"Marble.jpg", "02_Stone/Slate.JPG", "02_Stone/granite.bmp", "02_Stone/notes.txt",
                           "01_Wood/Walnut.jpg", "01_Wood/Oak.tif", "01_Wood/Exotic/Zebrano.png",
                           "03_Empty/readme.txt"});
    const std::vector<Material> materials = v3dPreviewSettings::BuildMaterialList(data.Textures());
    EXPECT_EQ(Names(materials),
              (std::vector<std::string>{"Use fill color", "Marble", "Wood", "   Oak", "   Walnut", "Exotic",
                                        "   Zebrano", "Stone", "   granite", "   Slate"}));
    EXPECT_EQ(materials[0].path, std::filesystem::path());
    EXPECT_EQ(materials[1].path, data.Textures() / "Marble.jpg");
    EXPECT_EQ(materials[2].path, std::filesystem::path());
    EXPECT_EQ(materials[3].path, data.Textures() / "01_Wood" / "Oak.tif");

    v3dPreviewSettings settings;
    settings.LoadPreviewSettings(data.Root(), utMemorySettingsStore());
    // FindMaterial ignores case and indent: in 0 fill, 1 Marble, 2 Wood, 3 Oak, 4 Walnut, "walnut"
    // gives 4.
    EXPECT_EQ(settings.FindMaterial("walnut"), 4);
    EXPECT_EQ(settings.FindMaterial("Marble"), 1);
    EXPECT_EQ(settings.FindMaterial("Stone"), std::nullopt); // a heading is no material
    EXPECT_EQ(settings.FindMaterial("Teak"), std::nullopt);
}

TEST(PreviewSettings, PicturesWhoseNamesAreNotUtf8AreListed)
{
    const DataFolder data({"Marble.jpg", "Ch\xeane.jpg"}); // Latin-1
    const std::vector<Material> materials = v3dPreviewSettings::BuildMaterialList(data.Textures());
    ASSERT_EQ(materials.size(), 3u);
    // The path is kept byte for byte, so the name that is not UTF-8 still names the same file.
    EXPECT_EQ(materials[1].path, data.Textures() / "Ch\xeane.jpg");
    EXPECT_EQ(materials[2].path, data.Textures() / "Marble.jpg");
    std::filesystem::remove_all(data.Root()); // Qt's removal misses such names
}

TEST(PreviewSettings, MissingTexturesFolderLeavesOnlyTheFillColour)
{
    const DataFolder data({});
    utMemorySettingsStore store;
    // Index 5 lies outside the one-entry list and becomes 0, the fill colour, which has no texture
    // path and no material name.
    store.WriteInt("Shading", "DefaultMaterialIndex", 5);
    v3dPreviewSettings settings;
    settings.LoadPreviewSettings(data.Root() / "nowhere", store);
    EXPECT_EQ(Names(settings.Materials()), std::vector<std::string>{"Use fill color"});
    EXPECT_EQ(settings.CurrentTexturePath(), std::nullopt);
    EXPECT_EQ(settings.MaterialIndex(), 0);
    EXPECT_EQ(settings.CurrentMaterialName(), std::nullopt);
}

TEST(PreviewSettings, LoadReadsTheShadingSectionOnce)
{
    const DataFolder data({"01_Wood/Oak.jpg", "01_Wood/Pine.jpg"});
    utMemorySettingsStore store;
    store.WriteInt("Shading", "DefaultMaterialIndex", 3);
    // In 0 fill, 1 Wood, 2 Oak, 3 Pine, index 3 is Pine; quality 7 is clamped to 2 and red 0x1FF
    // is cut to 0xFF, which inlayColour keeps in the low byte (0x3020FF) and InlayRgb in the high
    // byte (0xFF2030).
    store.WriteInt("Shading", "SimulationQuality", 7);
    store.WriteInt("Shading", "InlayRed", 0x1FF);
    store.WriteInt("Shading", "InlayGreen", 0x20);
    store.WriteInt("Shading", "InlayBlue", 0x30);
    store.WriteInt("Shading", "UseInlayColour", 0);
    v3dPreviewSettings settings;
    settings.LoadPreviewSettings(data.Root(), store);
    EXPECT_EQ(settings.MaterialIndex(), 3);
    EXPECT_EQ(settings.CurrentTexturePath(), data.Textures() / "01_Wood" / "Pine.jpg");
    EXPECT_EQ(settings.CurrentMaterialName(), "   Pine");
    EXPECT_EQ(settings.SimulationQuality(), 2);
    EXPECT_EQ(settings.inlayColour, 0x3020FFu);
    EXPECT_EQ(settings.InlayRgb(), 0xFF2030u);
    EXPECT_FALSE(settings.useInlayColour);

    // The second load does not read the section again, so the stored index 1 is ignored and 3
    // remains.
    store.WriteInt("Shading", "DefaultMaterialIndex", 1);
    settings.LoadPreviewSettings(data.Root(), store);
    EXPECT_EQ(settings.MaterialIndex(), 3);
}

TEST(PreviewSettings, IndexOutsideTheListIsCorrected)
{
    struct Case {
        std::vector<std::string> files;
        int index;
        int corrected;
        bool textured;
    };
    // An index outside the list falls to entry 2, or to the last entry of a shorter list: 5 in
    // [fill] gives 0, 7 in [fill, Oak] gives 1, and -1 and 4 in lists with a heading give 2.
    const Case cases[] = {
        {{}, 5, 0, false},
        {{"Oak.jpg"}, 7, 1, true},
        {{"01_Wood/Oak.jpg"}, -1, 2, true},
        {{"01_Wood/Oak.jpg", "01_Wood/Ash.jpg"}, 4, 2, true},
        // A valid index stays, also on a heading, which has no picture.
        {{"01_Wood/Oak.jpg"}, 1, 1, false},
    };
    for (const Case& c : cases) {
        const DataFolder data(c.files);
        v3dPreviewSettings settings;
        settings.LoadPreviewSettings(data.Root(), utMemorySettingsStore());
        settings.SetMaterialIndex(c.index);
        const std::optional<std::filesystem::path> path = settings.CurrentTexturePath();
        EXPECT_EQ(settings.MaterialIndex(), c.corrected) << c.index;
        EXPECT_EQ(path.has_value() && !path->empty(), c.textured) << c.index;
    }
}

TEST(PreviewSettings, SimulationQualityIsKeptInRangeAndStored)
{
    utMemorySettingsStore store;
    v3dPreviewSettings settings;
    // Values are clamped to 0..2 and each set writes the kept value; the read default -5 would
    // expose a missing write.
    for (const auto& [quality, kept] : {std::pair{1, 1}, {2, 2}, {0, 0}, {3, 2}, {-1, 0}}) {
        settings.SetSimulationQuality(quality, store);
        EXPECT_EQ(settings.SimulationQuality(), kept);
        EXPECT_EQ(store.ReadInt("Shading", "SimulationQuality", -5), kept);
    }
}

TEST(PreviewSettings, ProjectFileKeepsColoursSwitchesAndTheMaterialByName)
{
    const DataFolder data({"01_Wood/Oak.jpg", "01_Wood/Pine.jpg", "02_Stone/Slate.jpg"});
    v3dPreviewSettings written;
    written.LoadPreviewSettings(data.Root(), utMemorySettingsStore());
    // In 0 fill, 1 Wood, 2 Oak, 3 Pine, 4 Stone, 5 Slate, index 5 is Slate.
    written.SetMaterialIndex(5);
    written.SetInlayRgb(0x102030);
    written.useInlayColour = false;
    written.trimToSelectedVector = true;
    written.lightFollowsViewer = true;
    written.animatePreview = false;
    utArchive out;
    written.Serialize(out);

    struct Case {
        std::vector<std::string> files;
        int index;
    };
    // Another computer's list finds the material by name (without regard to case), or takes entry 2.
    const Case cases[] = {{{"01_Wood/Oak.jpg", "01_Wood/Pine.jpg", "02_Stone/Slate.jpg"}, 5},
                          {{"Granite.jpg", "03_stone/slate.jpg"}, 3},
                          {{"01_Wood/Oak.jpg"}, 2}};
    // Slate is found at 5 in the same list and as slate at 3 after the stone heading; the third
    // list lacks it and gives 2.
    for (const Case& c : cases) {
        const DataFolder other(c.files);
        v3dPreviewSettings read;
        read.LoadPreviewSettings(other.Root(), utMemorySettingsStore());
        // Setting the light here shows that reading leaves lightFollowsViewer false and
        // animatePreview true whatever was written, while the colour and the inlay and trim
        // switches come from the archive.
        read.lightFollowsViewer = true;
        utArchive in(out.StoredBytes());
        read.Serialize(in);
        EXPECT_EQ(read.MaterialIndex(), c.index);
        EXPECT_EQ(read.InlayRgb(), 0x102030u);
        EXPECT_FALSE(read.useInlayColour);
        EXPECT_TRUE(read.trimToSelectedVector);
        EXPECT_FALSE(read.lightFollowsViewer);
        EXPECT_TRUE(read.animatePreview);
    }
}

TEST(PreviewSettings, FillColourIsStoredAsAnEmptyNameAndOtherVersionsAreRefused)
{
    v3dPreviewSettings settings;
    // Index 0, the fill colour, is written as an empty name; reading it back returns 0 from index
    // 4.
    settings.SetMaterialIndex(0);
    utArchive out;
    settings.Serialize(out);
    std::vector<std::uint8_t> bytes = out.StoredBytes();
    settings.SetMaterialIndex(4);
    utArchive in(bytes);
    settings.Serialize(in);
    EXPECT_EQ(settings.MaterialIndex(), 0);

    // The first stored byte is the version; a 2 there makes Serialize throw utArchiveError.
    bytes[0] = 2;
    utArchive wrong(bytes);
    try {
        settings.Serialize(wrong);
        FAIL() << "version 2 was read";
    } catch (const utArchiveError& error) {
        EXPECT_STREQ(error.what(), "CSimulationForm::Serialize - wrong version");
    }
}

} // namespace
