#include "relief/PictureAdjustments.hpp"

#include "relief/Picture.hpp"
#include "util/utArchive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Grey levels by rows from the top, as the adjustments count them.
using Grid = std::vector<std::vector<int>>;

Picture PictureOf(const Grid& grid)
{
    const int height = static_cast<int>(grid.size());
    const int width = static_cast<int>(grid.front().size());
    Picture picture = *Picture::Create(width, height, {});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto v = static_cast<std::uint8_t>(grid[y][x]);
            picture.SetPixel(x, height - 1 - y, {v, v, v});
        }
    return picture;
}

// The green levels of a picture by rows from the top.
Grid GridOf(const Picture& picture)
{
    Grid grid(picture.Height(), std::vector<int>(picture.Width()));
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            grid[y][x] = picture.Pixel(x, picture.Height() - 1 - y).green;
    return grid;
}

// The same changes made directly on the rows.
Grid TurnedRight(const Grid& grid)
{
    const std::size_t height = grid.size();
    Grid turned(grid.front().size(), std::vector<int>(height));
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < grid[y].size(); ++x)
            turned[x][height - 1 - y] = grid[y][x];
    return turned;
}

Grid TurnedLeft(const Grid& grid)
{
    return TurnedRight(TurnedRight(TurnedRight(grid)));
}

Grid MirroredLeftRight(Grid grid)
{
    for (std::vector<int>& row : grid)
        std::reverse(row.begin(), row.end());
    return grid;
}

Grid MirroredTopBottom(Grid grid)
{
    std::reverse(grid.begin(), grid.end());
    return grid;
}

const Grid kFixture = {{10, 20, 30}, {40, 50, 60}};

PictureAdjustments Geometry(PictureRect crop, int quarterTurns, bool flipHorizontal, bool flipVertical)
{
    PictureAdjustments adjustments;
    adjustments.crop = crop;
    adjustments.quarterTurns = quarterTurns;
    adjustments.flipHorizontal = flipHorizontal;
    adjustments.flipVertical = flipVertical;
    return adjustments;
}

} // namespace

TEST(PictureAdjustmentsTest, CropsTurnsAndFlipsMovePixels)
{
    const struct {
        const char* what;
        PictureAdjustments adjustments;
        Grid expected;
    } cases[] = {
        {"none", {}, kFixture},
        {"crop of the right columns", Geometry({1, 0, 2, 2}, 0, false, false), {{20, 30}, {50, 60}}},
        {"crop of the bottom row", Geometry({0, 1, 3, 1}, 0, false, false), {{40, 50, 60}}},
        {"crop of the bottom-right pixel", Geometry({2, 1, 1, 1}, 0, false, false), {{60}}},
        {"crop of the whole picture", Geometry({0, 0, 3, 2}, 0, false, false), kFixture},
        {"turn 90 clockwise", Geometry({}, 1, false, false), {{40, 10}, {50, 20}, {60, 30}}},
        {"turn 180", Geometry({}, 2, false, false), {{60, 50, 40}, {30, 20, 10}}},
        {"turn 270", Geometry({}, 3, false, false), {{30, 60}, {20, 50}, {10, 40}}},
        {"flip left to right", Geometry({}, 0, true, false), {{30, 20, 10}, {60, 50, 40}}},
        {"flip top to bottom", Geometry({}, 0, false, true), {{40, 50, 60}, {10, 20, 30}}},
        {"both flips are a half turn", Geometry({}, 0, true, true), {{60, 50, 40}, {30, 20, 10}}},
        {"the crop comes before the turn", Geometry({1, 0, 2, 2}, 1, false, false), {{50, 20}, {60, 30}}},
        {"the flip comes after the turn", Geometry({}, 1, true, false), {{10, 40}, {20, 50}, {30, 60}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Picture> adjusted = c.adjustments.Apply(PictureOf(kFixture));
        ASSERT_TRUE(adjusted);
        EXPECT_EQ(GridOf(*adjusted), c.expected);
        const PictureSize size = c.adjustments.AdjustedSize(3, 2);
        EXPECT_EQ(size, (PictureSize{adjusted->Width(), adjusted->Height()}));
    }
}

TEST(PictureAdjustmentsTest, TurnsAndFlipsComposeAsTheyLook)
{
    using Step = std::pair<void (PictureAdjustments::*)(), Grid (*)(const Grid&)>;
    const Step right{&PictureAdjustments::TurnRight, TurnedRight};
    const Step left{&PictureAdjustments::TurnLeft, TurnedLeft};
    const Step mirror{&PictureAdjustments::FlipHorizontally, [](const Grid& g) { return MirroredLeftRight(g); }};
    const Step upsideDown{&PictureAdjustments::FlipVertically, [](const Grid& g) { return MirroredTopBottom(g); }};
    const std::vector<Step> sequences[] = {
        {right},
        {left},
        {right, right, right, right},
        {mirror, right},
        {upsideDown, left},
        {right, mirror, right},
        {mirror, upsideDown, right},
        {upsideDown, left, mirror, right, right},
        {left, mirror, left, upsideDown, right, mirror},
    };
    for (std::size_t i = 0; i < std::size(sequences); ++i) {
        SCOPED_TRACE("sequence " + std::to_string(i));
        PictureAdjustments adjustments;
        Grid expected = kFixture;
        for (const auto& [change, onGrid] : sequences[i]) {
            (adjustments.*change)();
            expected = onGrid(expected);
        }
        EXPECT_EQ(GridOf(*adjustments.Apply(PictureOf(kFixture))), expected);
    }
}

TEST(PictureAdjustmentsTest, ACropDrawnOnTheAdjustedPictureKeepsWhatItCovers)
{
    // A 4 x 3 picture of distinct levels.
    const Grid picture = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const struct {
        PictureAdjustments adjustments;
        PictureRect drawn;
    } cases[] = {
        {{}, {1, 1, 2, 2}},
        {Geometry({}, 1, false, false), {0, 1, 2, 3}},
        {Geometry({1, 0, 3, 3}, 3, true, false), {1, 0, 2, 2}},
        {Geometry({0, 1, 4, 2}, 2, false, true), {2, 0, 5, 9}}, // clipped to the picture
    };
    for (const auto& c : cases) {
        const std::optional<Picture> before = c.adjustments.Apply(PictureOf(picture));
        PictureAdjustments cropped = c.adjustments;
        cropped.crop = c.adjustments.CropOfAdjustedRect(c.drawn, 4, 3);
        const std::optional<Picture> after = cropped.Apply(PictureOf(picture));
        ASSERT_TRUE(before && after);
        // What was inside the rectangle drawn, and nothing else.
        const Grid shown = GridOf(*before);
        Grid expected;
        for (int y = std::max(c.drawn.y, 0); y < std::min<int>(c.drawn.y + c.drawn.height, before->Height()); ++y)
            expected.emplace_back(shown[y].begin() + c.drawn.x,
                                  shown[y].begin() + std::min(c.drawn.x + c.drawn.width, before->Width()));
        EXPECT_EQ(GridOf(*after), expected);
    }
    EXPECT_TRUE(PictureAdjustments().CropOfAdjustedRect({4, 0, 2, 2}, 4, 3).IsEmpty());
}

TEST(PictureAdjustmentsTest, TonesFollowTheirFormulas)
{
    const auto tones = [](int brightness, double gamma, bool autoLevels) {
        PictureAdjustments adjustments;
        adjustments.brightness = brightness;
        adjustments.gamma = gamma;
        adjustments.autoLevels = autoLevels;
        return adjustments;
    };
    const Grid ramp = {{0, 10, 64, 128, 250, 255}};
    // 199 pixels each of 100 and 200 with one at 0 and one at 255: the single ones lie within the 0.5 % left
    // out at each end.
    Grid twoLevels(20, std::vector<int>(20, 100));
    for (int y = 10; y < 20; ++y)
        std::fill(twoLevels[y].begin(), twoLevels[y].end(), 200);
    twoLevels[0][0] = 0;
    twoLevels[19][19] = 255;
    Grid twoLevelsStretched(20, std::vector<int>(20, 0));
    for (int y = 10; y < 20; ++y)
        std::fill(twoLevelsStretched[y].begin(), twoLevelsStretched[y].end(), 255);
    const struct {
        const char* what;
        PictureAdjustments adjustments;
        Grid picture;
        Grid expected;
    } cases[] = {
        {"brightness 0 and gamma 1 change nothing", tones(0, 1.0, false), ramp, ramp},
        {"brightness adds a share of white", tones(20, 1.0, false), ramp, {{51, 61, 115, 179, 255, 255}}},
        {"brightness below 0 darkens", tones(-10, 1.0, false), ramp, {{0, 0, 39, 103, 225, 230}}},
        // 255 * (v / 255) ^ (1 / 2): 10 gives 50.50, 64 gives 127.75, 128 gives 180.67, 250 gives 252.49.
        {"gamma 2 lifts the midtones", tones(0, 2.0, false), ramp, {{0, 50, 128, 181, 252, 255}}},
        // 255 * (v / 255) ^ 2: 64 gives 16.06, 128 gives 64.25, 250 gives 245.10.
        {"gamma 0.5 lowers them", tones(0, 0.5, false), ramp, {{0, 0, 16, 64, 245, 255}}},
        {"brightness comes before gamma", tones(20, 2.0, false), {{0, 64}}, {{114, 171}}},
        {"levels on a flat picture change nothing", tones(0, 1.0, true), {{90, 90}, {90, 90}}, {{90, 90}, {90, 90}}},
        {"levels stretch the range used", tones(0, 1.0, true), {{50, 100, 150}}, {{0, 128, 255}}},
        {"levels leave out the outermost pixels", tones(0, 1.0, true), twoLevels, twoLevelsStretched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Picture> adjusted = c.adjustments.Apply(PictureOf(c.picture));
        ASSERT_TRUE(adjusted);
        EXPECT_EQ(GridOf(*adjusted), c.expected);
    }
}

TEST(PictureAdjustmentsTest, TonesActOnEachComponentAlike)
{
    Picture picture = *Picture::Create(1, 1, {10, 20, 30});
    PictureAdjustments adjustments;
    adjustments.brightness = 20;
    EXPECT_EQ(adjustments.Apply(picture)->Pixel(0, 0), (PictureColour{61, 71, 81}));
}

TEST(PictureAdjustmentsTest, ValuesOutOfRangeAreRefusedWithTheRange)
{
    const auto with = [](const std::function<void(PictureAdjustments&)>& change) {
        PictureAdjustments adjustments;
        change(adjustments);
        return adjustments;
    };
    const struct {
        PictureAdjustments adjustments;
        const char* problem; // empty: none
    } cases[] = {
        {with([](auto& a) { a.crop = {0, 0, 3, 2}; }), ""},
        {with([](auto& a) { a.crop = {1, 0, 3, 2}; }), "The crop (3 x 2 pixels at 1, 0) must lie within the picture of 3 x 2 pixels"},
        {with([](auto& a) { a.crop = {-1, 0, 1, 1}; }), "The crop (1 x 1 pixels at -1, 0) must lie within the picture of 3 x 2 pixels"},
        {with([](auto& a) { a.crop = {0, 0, 0, 1}; }), "The crop (0 x 1 pixels at 0, 0) must lie within the picture of 3 x 2 pixels"},
        {with([](auto& a) { a.quarterTurns = 4; }), "The turn must be 0, 90, 180 or 270 degrees"},
        {with([](auto& a) { a.brightness = 100; }), ""},
        {with([](auto& a) { a.brightness = -101; }), "Brightness (-101) must lie between -100 and 100"},
        {with([](auto& a) { a.gamma = 5.0; }), ""},
        {with([](auto& a) { a.gamma = 0.1; }), "Gamma (0.1) must lie between 0.2 and 5.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        EXPECT_EQ(c.adjustments.Problem(3, 2).value_or(""), c.problem);
        EXPECT_EQ(c.adjustments.Apply(PictureOf(kFixture)).has_value(), *c.problem == '\0');
    }
    PictureAdjustments notANumber;
    notANumber.gamma = std::nan("");
    EXPECT_TRUE(notANumber.Problem(3, 2));
}

TEST(PictureAdjustmentsTest, ArchiveFormKeepsEveryValue)
{
    PictureAdjustments written = Geometry({1, 2, 3, 4}, 3, true, false);
    written.brightness = -7;
    written.gamma = 1.25;
    written.autoLevels = true;
    utArchive out;
    written.Serialize(out);
    utArchive in(out.StoredBytes());
    PictureAdjustments read;
    read.Serialize(in);
    EXPECT_EQ(read, written);

    utArchive wrongVersion;
    wrongVersion.WriteInt32(PictureAdjustments::kVersion + 1);
    utArchive reading(wrongVersion.StoredBytes());
    EXPECT_THROW(read.Serialize(reading), utArchiveError);
    EXPECT_EQ(read, written);
}
