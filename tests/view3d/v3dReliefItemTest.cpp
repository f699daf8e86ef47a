#include "view3d/v3dReliefItem.hpp"
#include "PicturePattern.hpp"

#include "relief/rlfRelief.hpp"
#include "v3dRenderTestSupport.hpp"
#include "view3d/v3dScene.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::uint32_t Packed(PictureColour c) { return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue; }

void WritePattern(const std::filesystem::path& file, int width, int height)
{
    const std::vector<std::uint8_t> png = *Pattern(width, height).Encode(PictureFormat::Png);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
}

} // namespace

TEST(ReliefItem, TextureColourOfACell)
{
    rlfRelief relief(8, 4, 0.0f, 0.0f);
    v3dReliefItem item(relief);
    relief.SetMaterialColour(0x00112233);
    EXPECT_EQ(item.TextureColour(3, 1), 0x00112233u);

    // A relief of twice the picture's resolution samples every pixel twice.
    const Picture picture = Pattern(4, 2);
    relief.AttachPicture(&picture);
    item.ChooseTexture(std::nullopt, 0x00112233);
    EXPECT_FLOAT_EQ(item.TextureScale(), 0.5f);
    EXPECT_EQ(item.TextureColour(3, 1), Packed(PatternAt(1, 0)));
    EXPECT_EQ(item.TextureColour(7, 3), Packed(PatternAt(3, 1)));
    EXPECT_EQ(item.TextureColour(0, 0), Packed(PatternAt(0, 0)));

    // The smaller of the two scales applies.
    rlfRelief square(2, 2, 0.0f, 0.0f);
    square.AttachPicture(&picture);
    v3dReliefItem squareItem(square);
    EXPECT_FLOAT_EQ(squareItem.TextureScale(), 1.0f);
    EXPECT_EQ(squareItem.TextureColour(1, 1), Packed(PatternAt(1, 1)));

    relief.DetachPicture();
    item.ChooseTexture(std::nullopt, 0x00445566);
    EXPECT_FALSE(item.HasTexture());
    EXPECT_EQ(item.TextureColour(3, 1), 0x00445566u);
}

TEST(ReliefItem, ThePicturesOwnPictureGoesBeforeTheMaterialsFile)
{
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "wood.png";
    WritePattern(file, 6, 3);
    const Picture picture = Pattern(2, 2);
    rlfRelief relief(6, 3, 0.0f, 0.0f);
    relief.SetMaterialColour(0x00ABCDEF);
    v3dReliefItem item(relief);

    // A texture from a file, kept for the same path in any case; the relief keeps its name.
    ASSERT_TRUE(item.LoadTextureFile(file));
    EXPECT_EQ(relief.TextureFileName(), file.string());
    EXPECT_EQ(item.TextureColour(5, 2), Packed(PatternAt(5, 2)));
    std::filesystem::remove(file);
    std::string upper = file.filename().string();
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_TRUE(item.LoadTextureFile(file.parent_path() / upper));
    EXPECT_EQ(item.TextureColour(5, 2), Packed(PatternAt(5, 2)));
    EXPECT_FALSE(item.LoadTextureFile(file.parent_path() / "other.png"));
    EXPECT_FALSE(item.HasTexture());
    EXPECT_TRUE(relief.TextureFileName().empty());

    // The relief's picture shows, whatever material file or fill colour is chosen; only the fill colour
    // becomes the relief's material colour.
    relief.AttachPicture(&picture);
    const std::filesystem::path page = std::filesystem::path(LUMORA_TEST_DATA) / "page.png";
    EXPECT_TRUE(item.LoadTextureFile(page));
    EXPECT_EQ(item.TextureColour(0, 0), Packed(PatternAt(0, 0)));
    item.ChooseTexture(page, 0x00123456);
    EXPECT_EQ(item.TextureColour(3, 0), Packed(PatternAt(1, 0)));
    EXPECT_EQ(relief.MaterialColour(), 0x00ABCDEFu);
    item.ChooseTexture(std::nullopt, 0x00123456);
    EXPECT_EQ(item.TextureColour(3, 0), Packed(PatternAt(1, 0)));
    EXPECT_EQ(relief.MaterialColour(), 0x00123456u);

    // Without its picture the relief shows the material's file again, or the fill colour for none
    // and for the empty path of a heading.
    relief.DetachPicture();
    item.ChooseTexture(page, 0x00123456);
    EXPECT_TRUE(item.HasTexture());
    EXPECT_EQ(relief.TextureFileName(), page.string());
    item.ChooseTexture(std::filesystem::path(), 0x00654321);
    EXPECT_FALSE(item.HasTexture());
    EXPECT_EQ(item.TextureColour(0, 0), 0x00654321u);
    EXPECT_TRUE(relief.TextureFileName().empty());
}

TEST(ReliefItem, TextureFilesWhoseNamesAreNotUtf8)
{
    QTemporaryDir folder;
    const std::filesystem::path place(folder.path().toStdString());
    const std::filesystem::path file = place / "bois_\xe9.png"; // Latin-1
    WritePattern(file, 6, 3);
    rlfRelief relief(6, 3, 0.0f, 0.0f);
    v3dReliefItem item(relief);
    ASSERT_TRUE(item.LoadTextureFile(file));
    EXPECT_EQ(relief.TextureFileName(), file.string());
    EXPECT_EQ(item.TextureColour(5, 2), Packed(PatternAt(5, 2)));
    std::filesystem::remove(file);
    EXPECT_TRUE(item.LoadTextureFile(file)) << "the same name keeps the texture";
    // Another byte that is no UTF-8 either names another file.
    EXPECT_FALSE(item.LoadTextureFile(place / "bois_\xe8.png"));
}

TEST(ReliefItem, APictureReadAheadGoesOnlyToItsOwnPath)
{
    // On a relief of 6 x 6 cells a picture of 6 x 3 pixels is sampled at half scale, one of 4 x 4 at 2/3.
    QTemporaryDir folder;
    const std::filesystem::path place(folder.path().toStdString());
    const std::filesystem::path wide = place / "wide.png";
    const std::filesystem::path square = place / "square.png";
    WritePattern(wide, 6, 3);
    WritePattern(square, 4, 4);
    rlfRelief relief(6, 6, 0.0f, 0.0f);

    // Read ahead, then loaded: the file's own picture.
    v3dReadTextureAhead(wide);
    v3dReliefItem first(relief);
    ASSERT_TRUE(first.LoadTextureFile(wide));
    EXPECT_FLOAT_EQ(first.TextureScale(), 0.5f);
    EXPECT_EQ(first.TextureColour(5, 5), Packed(PatternAt(2, 2)));

    // A later read-ahead replaces an earlier one; a path that was not read ahead is read when loaded.
    v3dReadTextureAhead(wide);
    v3dReadTextureAhead(square);
    v3dReliefItem second(relief);
    ASSERT_TRUE(second.LoadTextureFile(wide));
    EXPECT_FLOAT_EQ(second.TextureScale(), 0.5f);
    v3dReliefItem third(relief);
    ASSERT_TRUE(third.LoadTextureFile(square));
    EXPECT_FLOAT_EQ(third.TextureScale(), 4.0f / 6.0f);
    EXPECT_EQ(third.TextureColour(5, 5), Packed(PatternAt(3, 3)));

    // A file that cannot be read gives no texture, read ahead or not.
    v3dReadTextureAhead(place / "missing.png");
    v3dReliefItem fourth(relief);
    EXPECT_FALSE(fourth.LoadTextureFile(place / "missing.png"));
    EXPECT_FALSE(fourth.HasTexture());
}

TEST(ReliefItem, IsAReliefWithTheReliefsExtent)
{
    rlfRelief relief(10, 5, 20.0f, 10.0f);
    relief.Fill(0.0f, true);
    relief.SetThickness(2.0f);
    const v3dReliefItem item(relief);
    EXPECT_TRUE(item.IsRelief());
    EXPECT_TRUE(item.IsVisible());
    const utBox3D box = item.BoundingBox();
    EXPECT_DOUBLE_EQ(box.maxX, 20.0);
    EXPECT_DOUBLE_EQ(box.minZ, -2.0 - 0.00001);
    // The extent follows the relief.
    relief.SetThickness(5.0f);
    EXPECT_DOUBLE_EQ(item.BoundingBox().minZ, -5.0 - 0.00001);
}

TEST(ReliefItem, WithoutAViewNothingIsShownOrPicked)
{
    v3dScene scene;
    v3dTestRelief relief = MakeFlatRelief(10, 10, 10.0f);
    scene.Add(relief.item, true);
    relief.item.SetVisible(false, true);
    EXPECT_EQ(scene.View(), nullptr);
    EXPECT_EQ(scene.VisibleReliefCount(), 0);
    relief.item.SetVisible(true, true);
    EXPECT_EQ(scene.VisibleReliefCount(), 1);
    EXPECT_FALSE(scene.PickPoint(5, 5));
    // The relief itself is data and goes on without its item.
    scene.Remove(relief.item, true);
    relief->SetCell(2, 2, -1.0f);
    EXPECT_DOUBLE_EQ(relief->BoundingBox().minZ, -1.0 - 0.00001);
}

TEST(ReliefItem, DrawsOnlyInShadedMode)
{
    v3dRenderFixture fixture;
    v3dTestRelief relief = MakeFlatRelief(10, 10, 100.0f);
    fixture.scene.Add(relief.item, false);
    fixture.Open(40, 30);
    fixture.view.SetShaded(false);
    EXPECT_TRUE(relief.item.Draw(fixture.view));
    EXPECT_EQ(fixture.view.PixelBuffer(), nullptr);
    fixture.view.SetShaded(true);
    EXPECT_TRUE(relief.item.Draw(fixture.view));
    ASSERT_NE(fixture.view.PixelBuffer(), nullptr);
    EXPECT_NE(fixture.Pixel(20, 15), ExpectedBackground(fixture.view, 15));
}
