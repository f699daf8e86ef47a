/*
 * Carries out an adjustments record on a picture: checks it against the picture's size, maps each
 * pixel of the adjusted picture back to its source through crop, turns and flips, and builds one
 * tone table from a grey-level histogram. Apply runs Problem first, then either copies the picture
 * or remaps it pixel by pixel into a new one, and only then applies the tone table, so auto levels
 * measures the cropped and turned result. Serialize writes the fields and reads them back in one
 * fixed order behind a version number.
 */
#include "relief/PictureAdjustments.hpp"

#include "util/utArchive.hpp"
#include "util/utFormat.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Named in the error thrown when a stored version differs from kVersion.
constexpr const char* kClassName = "PictureAdjustments";

// The range's ends as the messages show them, with the decimals given.
std::string RangeText(const utRange& range, int decimals)
{
    return FormatNumber(range.low, 1, decimals, decimals) + " and " + FormatNumber(range.high, 1, decimals, decimals);
}

} // namespace

std::uint8_t GreyLevel(PictureColour colour)
{
    // The weights add up to 100 and the added 50 rounds to the nearest level; pure red (0, 0, 255)
    // gives (7650 + 50) / 100 = 77, and white gives exactly 255, so the result always fits a byte.
    return static_cast<std::uint8_t>((11 * colour.blue + 59 * colour.green + 30 * colour.red + 50) / 100);
}

std::array<std::uint32_t, 256> GreyLevels(const Picture& picture)
{
    std::array<std::uint32_t, 256> levels{};
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            ++levels[GreyLevel(picture.Pixel(x, y))];
    return levels;
}

bool PictureAdjustments::SameGeometry(const PictureAdjustments& other, int width, int height) const
{
    // Crops are compared through CropOn, so an empty crop and one covering the whole picture count
    // as the same.
    return CropOn(width, height) == other.CropOn(width, height) && quarterTurns == other.quarterTurns
           && flipHorizontal == other.flipHorizontal && flipVertical == other.flipVertical;
}

// A mirror after the turn reverses the sense in which a further turn adds to it; both mirrors together
// are a half turn, which does not.
void PictureAdjustments::TurnRight()
{
    // With no flips, 3 becomes (3 + 1) % 4 = 0; with only flipHorizontal set, 0 becomes (0 + 3) %
    // 4 = 3.
    quarterTurns = (quarterTurns + (flipHorizontal != flipVertical ? 3 : 1)) % 4;
}

void PictureAdjustments::TurnLeft()
{
    quarterTurns = (quarterTurns + (flipHorizontal != flipVertical ? 1 : 3)) % 4;
}

void PictureAdjustments::FlipHorizontally()
{
    flipHorizontal = !flipHorizontal;
}

void PictureAdjustments::FlipVertically()
{
    flipVertical = !flipVertical;
}

std::optional<std::string> PictureAdjustments::Problem(int width, int height) const
{
    std::string found;
    // Only the all-zero crop is passed over; a crop with zero width at a non-zero position still
    // fails the test below.
    if (crop != PictureRect()) {
        // The sums are taken in 64 bits so that a position and size near the int limit cannot
        // overflow and seem to fit.
        const bool inside = crop.x >= 0 && crop.y >= 0 && crop.width > 0 && crop.height > 0
                            && std::int64_t{crop.x} + crop.width <= width && std::int64_t{crop.y} + crop.height <= height;
        if (!inside)
            found += "The crop (" + std::to_string(crop.width) + " x " + std::to_string(crop.height) + " pixels at "
                     + std::to_string(crop.x) + ", " + std::to_string(crop.y) + ") must lie within the picture of "
                     + std::to_string(width) + " x " + std::to_string(height) + " pixels\n";
    }
    if (quarterTurns < 0 || quarterTurns > 3)
        found += "The turn must be 0, 90, 180 or 270 degrees\n";
    if (!kBrightnessRange.Contains(brightness))
        found += "Brightness (" + std::to_string(brightness) + ") must lie between " + RangeText(kBrightnessRange, 0) + "\n";
    if (!kGammaRange.Contains(gamma))
        found += "Gamma (" + FormatNumber(gamma, 1, 3, 1) + ") must lie between " + RangeText(kGammaRange, 1) + "\n";
    if (found.empty())
        return std::nullopt;
    // Drops the last newline, so the lines are separated but the text does not end with one.
    found.pop_back();
    return found;
}

PictureRect PictureAdjustments::CropOn(int width, int height) const
{
    return crop.IsEmpty() ? PictureRect{0, 0, width, height} : crop;
}

PictureSize PictureAdjustments::AdjustedSize(int width, int height) const
{
    const PictureRect area = CropOn(width, height);
    // Odd turns swap the sides: a 300 by 200 crop turned once gives 200 by 300.
    return quarterTurns % 2 == 0 ? PictureSize{area.width, area.height} : PictureSize{area.height, area.width};
}

PictureAdjustments::Pixel PictureAdjustments::SourcePixel(int x, int y, int width, int height) const
{
    const PictureRect area = CropOn(width, height);
    const PictureSize turned = AdjustedSize(width, height);
    // The flips act last, so they are undone first, against the turned size.
    if (flipHorizontal)
        x = turned.width - 1 - x;
    if (flipVertical)
        y = turned.height - 1 - y;
    // A quarter turn clockwise puts pixel (x, y) of a picture h high at (h - 1 - y, x); undone turn by
    // turn, the heights before each turn alternate between the crop's height and width.
    for (int turn = quarterTurns; turn > 0; --turn) {
        const int heightBefore = (turn - 1) % 2 == 0 ? area.height : area.width;
        // Example: a crop 3 wide and 2 high, one turn: adjusted (1, 0) has heightBefore 2, so x
        // becomes 0 and y becomes 2 - 1 - 1 = 0, and turning source (0, 0) clockwise indeed gives
        // (1, 0).
        x = std::exchange(y, heightBefore - 1 - x);
    }
    return {area.x + x, area.y + y};
}

PictureRect PictureAdjustments::CropOfAdjustedRect(const PictureRect& rect, int width, int height) const
{
    const PictureSize size = AdjustedSize(width, height);
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    // Sums in 64 bits as in Problem; after the min, the ends lie within the adjusted size and fit
    // an int.
    const int right = std::min<std::int64_t>(std::int64_t{rect.x} + rect.width, size.width);
    const int bottom = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height, size.height);
    if (left >= right || top >= bottom)
        return {};
    // Turns and flips move whole rows and columns, so the images of two opposite corners span the
    // source rectangle; min and max sort them, since a flip or turn may swap them.
    const Pixel first = SourcePixel(left, top, width, height);
    const Pixel last = SourcePixel(right - 1, bottom - 1, width, height);
    const int x = std::min(first.x, last.x);
    const int y = std::min(first.y, last.y);
    return {x, y, std::max(first.x, last.x) - x + 1, std::max(first.y, last.y) - y + 1};
}

std::array<std::uint8_t, 256> PictureAdjustments::ToneTable(const std::array<std::uint32_t, 256>& greyLevels) const
{
    int low = 0;
    int high = 255;
    if (autoLevels) {
        std::uint64_t total = 0;
        for (const std::uint32_t count : greyLevels)
            total += count;
        const double clipped = kLevelsClip * static_cast<double>(total);
        std::uint64_t below = 0;
        // The counts add up from the dark end until their sum passes the clipped share. With 1000
        // pixels the share is 5; if level 0 holds 3 and level 1 holds 4, the sum is 3 and then 7,
        // so low stops at 1.
        for (low = 0; low < 255 && static_cast<double>(below += greyLevels[low]) <= clipped;)
            ++low;
        std::uint64_t above = 0;
        for (high = 255; high > 0 && static_cast<double>(above += greyLevels[high]) <= clipped;)
            --high;
        // A picture of one level has no range to stretch.
        if (high <= low) {
            low = 0;
            high = 255;
        }
    }
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        // Levels below low go negative and those above high exceed 255; the clamp after the
        // brightness bounds them. With low 20 and high 220, v = 120 gives 127.5, and brightness 10
        // adds 25.5, giving 153.
        double value = (v - low) * 255.0 / (high - low);
        value = std::clamp(value + brightness * 255.0 / 100.0, 0.0, 255.0);
        // The clamp above keeps the base within 0 to 1; the exponent 1 / gamma is below 1 when
        // gamma is above 1, which lifts the midtones.
        value = 255.0 * std::pow(value / 255.0, 1.0 / gamma);
        table[v] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
    return table;
}

std::optional<Picture> PictureAdjustments::Apply(const Picture& picture) const
{
    const int width = picture.Width();
    const int height = picture.Height();
    // A null picture has width and height 0; either check alone refuses it.
    if (picture.IsNull() || Problem(width, height))
        return std::nullopt;
    std::optional<Picture> adjusted;
    // With no crop, turn or flip the pixels keep their places, so a copy replaces the per-pixel
    // remapping.
    if (SameGeometry(PictureAdjustments(), width, height)) {
        adjusted = picture.Copy();
    } else {
        const PictureSize size = AdjustedSize(width, height);
        adjusted = Picture::Create(size.width, size.height, {});
        // Pictures count their rows from the bottom, the adjustments from the top.
        if (adjusted)
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    const Pixel source = SourcePixel(x, y, width, height);
                    // Both rows are turned from the top count to the bottom count: with a height
                    // of 10, source row 0 (the top) is read from row 9.
                    adjusted->SetPixel(x, size.height - 1 - y, picture.Pixel(source.x, height - 1 - source.y));
                }
    }
    if (!adjusted || !ChangesTones())
        return adjusted;
    const std::array<std::uint8_t, 256> table =
        ToneTable(autoLevels ? GreyLevels(*adjusted) : std::array<std::uint32_t, 256>{});
    // Each pixel is changed on its own, so counting rows from the bottom does not matter here.
    for (int y = 0; y < adjusted->Height(); ++y)
        for (int x = 0; x < adjusted->Width(); ++x) {
            const PictureColour colour = adjusted->Pixel(x, y);
            adjusted->SetPixel(x, y, {table[colour.blue], table[colour.green], table[colour.red]});
        }
    return adjusted;
}

void PictureAdjustments::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        // The order written here must match the order read below.
        archive.WriteInt32(kVersion);
        archive.WriteInt32(crop.x);
        archive.WriteInt32(crop.y);
        archive.WriteInt32(crop.width);
        archive.WriteInt32(crop.height);
        archive.WriteInt32(quarterTurns);
        archive.WriteBool(flipHorizontal);
        archive.WriteBool(flipVertical);
        archive.WriteInt32(brightness);
        archive.WriteDouble(gamma);
        archive.WriteBool(autoLevels);
        return;
    }
    // The version is checked before any field is read; on a mismatch this object stays unchanged.
    if (archive.ReadInt32() != kVersion)
        throw utWrongVersionError(kClassName);
    // Fields are read into a separate record and assigned only at the end, so a throw partway
    // through leaves this object as it was. Nothing is range-checked here; Problem reports bad
    // values before Apply uses them.
    PictureAdjustments read;
    read.crop.x = archive.ReadInt32();
    read.crop.y = archive.ReadInt32();
    read.crop.width = archive.ReadInt32();
    read.crop.height = archive.ReadInt32();
    read.quarterTurns = archive.ReadInt32();
    read.flipHorizontal = archive.ReadBool();
    read.flipVertical = archive.ReadBool();
    read.brightness = archive.ReadInt32();
    read.gamma = archive.ReadDouble();
    read.autoLevels = archive.ReadBool();
    *this = read;
}
