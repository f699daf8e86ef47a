#include "relief/ConvertPictureToRelief.hpp"

#include "relief/Picture.hpp"
#include "relief/rlfRelief.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

constexpr PictureColour kWhite{255, 255, 255};
constexpr PictureColour kBlack{0, 0, 0};

PictureColour Grey(std::uint8_t v) { return {v, v, v}; }

// One row of pixels.
Picture Row(const std::vector<PictureColour>& pixels)
{
    Picture picture = *Picture::Create(static_cast<int>(pixels.size()), 1, {});
    for (std::size_t x = 0; x < pixels.size(); ++x)
        picture.SetPixel(static_cast<int>(x), 0, pixels[x]);
    return picture;
}

// A flat relief of the picture's size, as the document makes it.
struct FlatRelief : rlfRelief {
    FlatRelief(int nx, int ny)
        : rlfRelief(nx, ny, 0.0f, 0.0f)
    {
        Fill(0.0f, true);
    }
};

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

} // namespace

TEST(ConvertPictureToReliefTest, DepthsFollowTheGreyValues)
{
    // A grey v lies 1 - v / 255 below white.
    const auto below = [](double v) { return 1.0 - v / 255.0; };
    const struct {
        const char* what;
        std::vector<PictureColour> pixels;
        double depth;
        bool invert;
        int contrast;
        double floorPercent;
        std::vector<double> expected;
    } cases[] = {
        {"white and black", {kWhite, kBlack}, 10.0, false, 0, 10.0, {-1.0, -10.0}},
        {"inverted", {kWhite, kBlack}, 10.0, true, 0, 10.0, {-10.0, -1.0}},
        {"uniform grey", {Grey(128), Grey(128), Grey(128)}, 10.0, false, 0, 10.0, {-1.0, -1.0, -1.0}},
        {"no floor", {kWhite, kBlack}, 10.0, false, 0, 0.0, {0.0, -10.0}},
        {"another depth and floor", {kWhite, kBlack}, 5.0, false, 0, 20.0, {-1.0, -5.0}},
        {"a narrow grey range uses less than the depth", {Grey(64), Grey(192)}, 10.0, false, 0, 10.0,
         {-1.0 - 9.0 * (below(64) - below(192)), -1.0}},
        {"contrast 100 stretches 64 and 192 to black and white", {Grey(64), Grey(192)}, 10.0, false, 100, 10.0,
         {-10.0, -1.0}},
        {"weights of blue, green and red", {kWhite, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 10.0, false, 0, 10.0,
         {-1.0, -1.0 - 9.0 * 0.89, -1.0 - 9.0 * 0.41, -1.0 - 9.0 * 0.7}},
    };
    for (const auto& c : cases) {
        const Picture picture = Row(c.pixels);
        FlatRelief relief(picture.Width(), 1);
        ASSERT_TRUE(ConvertPictureToRelief(&picture, &relief, c.depth, c.invert, c.contrast, c.floorPercent));
        for (std::size_t x = 0; x < c.expected.size(); ++x)
            EXPECT_NEAR(relief.GetCell(static_cast<int>(x), 0), c.expected[x], 1e-5) << c.what << ", cell " << x;
    }
}

TEST(ConvertPictureToReliefTest, APictureOfManyTileRowsMatchesItsRowsAndItsContrastedCopy)
{
    // 53 x 37 pixels: tile rows of 16 and a part row. Every row holds white and black, so that each row
    // alone spans the same grey range as the whole picture and is scaled alike.
    constexpr int kWidth = 53;
    constexpr int kHeight = 37;
    Picture picture = *Picture::Create(kWidth, kHeight, kWhite);
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24); };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 2; x < kWidth; ++x)
            picture.SetPixel(x, y, {next(), next(), next()});
    for (int y = 0; y < kHeight; ++y)
        picture.SetPixel(1, y, kBlack);
    const auto transparent = [](int x, int y) { return x > 1 && (x * 7 + y * 3) % 11 == 0; };
    // Rows firstRow on of the picture's transparent cells.
    const auto punchHoles = [&](rlfRelief& relief, int firstRow) {
        for (int y = 0; y < relief.Ny(); ++y)
            for (int x = 0; x < kWidth; ++x)
                if (transparent(x, y + firstRow))
                    relief.SetCell(x, y, rlfNoData);
    };

    for (const bool invert : {false, true}) {
        for (const int contrast : {0, 40}) {
            FlatRelief whole(kWidth, kHeight);
            punchHoles(whole, 0);
            ASSERT_TRUE(ConvertPictureToRelief(&picture, &whole, 6.0, invert, contrast, 10.0));

            Picture contrasted = *picture.Copy();
            contrasted.ApplyContrast(contrast);
            FlatRelief fromCopy(kWidth, kHeight);
            punchHoles(fromCopy, 0);
            ASSERT_TRUE(ConvertPictureToRelief(&contrasted, &fromCopy, 6.0, invert, 0, 10.0));

            for (int y = 0; y < kHeight; ++y) {
                Picture row = *Picture::Create(kWidth, 1, kWhite);
                for (int x = 0; x < kWidth; ++x)
                    row.SetPixel(x, 0, picture.Pixel(x, y));
                FlatRelief alone(kWidth, 1);
                punchHoles(alone, y);
                ASSERT_TRUE(ConvertPictureToRelief(&row, &alone, 6.0, invert, contrast, 10.0));
                for (int x = 0; x < kWidth; ++x) {
                    EXPECT_EQ(Bits(whole.GetCell(x, y)), Bits(alone.GetCell(x, 0)))
                        << "invert " << invert << ", contrast " << contrast << ", cell " << x << ", " << y;
                    EXPECT_EQ(Bits(whole.GetCell(x, y)), Bits(fromCopy.GetCell(x, y)))
                        << "invert " << invert << ", contrast " << contrast << ", cell " << x << ", " << y;
                }
            }
        }
    }
}

TEST(ConvertPictureToReliefTest, CellXYTakesPixelXYCountedFromTheBottom)
{
    Picture picture = *Picture::Create(2, 2, kWhite);
    picture.SetPixel(1, 1, kBlack); // top right
    FlatRelief relief(2, 2);
    ASSERT_TRUE(ConvertPictureToRelief(&picture, &relief, 10.0, false, 0, 10.0));
    EXPECT_NEAR(relief.GetCell(1, 1), -10.0, 1e-5);
    EXPECT_NEAR(relief.GetCell(0, 0), -1.0, 1e-5);
    EXPECT_NEAR(relief.GetCell(1, 0), -1.0, 1e-5);
}

TEST(ConvertPictureToReliefTest, TransparentCellsStayWithoutData)
{
    const Picture picture = Row({kWhite, Grey(128), kBlack});
    FlatRelief relief(3, 1);
    relief.SetCell(2, 0, rlfNoData);
    ASSERT_TRUE(ConvertPictureToRelief(&picture, &relief, 10.0, true, 0, 10.0));
    // Inverted, the grey cell is the lightest with data: the black pixel takes no part.
    EXPECT_NEAR(relief.GetCell(0, 0), -1.0 - 9.0 * (127.0 / 255.0), 1e-5);
    EXPECT_NEAR(relief.GetCell(1, 0), -1.0, 1e-5);
    EXPECT_EQ(Bits(relief.GetCell(2, 0)), Bits(rlfNoData));

    // Nothing with data: nothing changes, and the call still succeeds.
    FlatRelief transparent(3, 1);
    transparent.Fill(rlfNoData, true);
    ASSERT_TRUE(ConvertPictureToRelief(&picture, &transparent, 10.0, false, 0, 10.0));
    EXPECT_EQ(Bits(transparent.GetCell(0, 0)), Bits(rlfNoData));
}

TEST(ConvertPictureToReliefTest, PixelsOutsideTheGridAreSkipped)
{
    Picture picture = *Picture::Create(3, 2, kWhite);
    picture.SetPixel(0, 0, kBlack);
    FlatRelief relief(2, 1);
    ASSERT_TRUE(ConvertPictureToRelief(&picture, &relief, 10.0, false, 0, 10.0));
    EXPECT_NEAR(relief.GetCell(0, 0), -10.0, 1e-5);
    EXPECT_NEAR(relief.GetCell(1, 0), -1.0, 1e-5);
}

TEST(ConvertPictureToReliefTest, ThePictureIsLeftAloneAndNoLongerShown)
{
    const Picture picture = Row({Grey(64), Grey(192)});
    FlatRelief relief(2, 1);
    relief.AttachPicture(&picture);
    ASSERT_EQ(relief.AttachedPicture(), &picture);

    ASSERT_TRUE(ConvertPictureToRelief(&picture, &relief, 10.0, false, 100, 10.0));
    EXPECT_EQ(picture.Pixel(0, 0), Grey(64));
    EXPECT_EQ(picture.Pixel(1, 0), Grey(192));
    EXPECT_EQ(relief.AttachedPicture(), nullptr);
}

TEST(ConvertPictureToReliefTest, NothingToConvertChangesNothing)
{
    const Picture picture = Row({kWhite, kBlack});
    FlatRelief relief(2, 1);
    EXPECT_FALSE(ConvertPictureToRelief(nullptr, &relief, 10.0, false, 0, 10.0));
    EXPECT_EQ(relief.GetCell(0, 0), 0.0f);
    EXPECT_EQ(relief.GetCell(1, 0), 0.0f);
    EXPECT_FALSE(ConvertPictureToRelief(&picture, nullptr, 10.0, false, 0, 10.0));
}
