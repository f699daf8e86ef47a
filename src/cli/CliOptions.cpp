/*
 * Turns option texts into values and checks a whole option set before any work starts. Each Parse
 * function returns nothing for text it does not accept. Problem runs those parsers, the range
 * table of NumberProblem and the output-collision test of FileProblem, and returns the first
 * message found. Other code dereferences parsed optionals on the strength of that check.
 * FileIdentity and SameTarget let FileProblem compare paths by the file or device they reach
 * rather than by spelling.
 */
#include "cli/CliOptions.hpp"

#include "app/LumoraApp.hpp"
#include "cli/CliJobDefaults.hpp"
#include "cli/CliText.hpp"
#include "util/utFormat.hpp"
#include "util/utRange.hpp"
#include "util/utUnits.hpp"
#include "view3d/v3dShadedImage.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A picture of the preview takes about a dozen bytes per pixel while it is painted.
constexpr double kMostPreviewPixels = 25e6;

// What a path of the command line writes into or reads from: the file or stream it reaches when it
// exists ("-" is standard output), else the file it would make, named absolutely with "." and ".."
// resolved and the links of its folders followed.
struct FileIdentity {
    // Set when stat or fstat succeeded; status is filled only in that case.
    bool exists = false;
    struct stat status {};
    // Filled only for a path that does not exist yet.
    std::filesystem::path path;

    // Character devices, such as terminals or the null device, and pipes count as streams.
    bool IsStream() const { return exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)); }
};

FileIdentity IdentityOf(const std::string& path)
{
    FileIdentity identity;
    // "-" is looked up through the standard output descriptor, so standard output redirected to a
    // file compares equal to that file's name.
    identity.exists = path == CliOptions::kStandardOutput ? ::fstat(STDOUT_FILENO, &identity.status) == 0
                                                          : ::stat(path.c_str(), &identity.status) == 0;
    if (!identity.exists) {
        std::error_code error;
        // A name yet to be made is made absolute and normalised, then weakly_canonical follows
        // links in the part that exists. If that fails, the normalised absolute path is used.
        const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
        identity.path = std::filesystem::weakly_canonical(absolute, error);
        if (error)
            identity.path = absolute;
    }
    return identity;
}

// Whether two paths reach one file or one stream. The null device takes any number of outputs.
bool SameTarget(const FileIdentity& a, const FileIdentity& b)
{
    // An existing file never matches a name that would be newly made.
    if (a.exists != b.exists)
        return false;
    if (!a.exists)
        return a.path == b.path;
    // Two device nodes for one character device match by st_rdev even though their inodes differ.
    const bool sameDevice = S_ISCHR(a.status.st_mode) && S_ISCHR(b.status.st_mode) && a.status.st_rdev == b.status.st_rdev;
    const bool same = sameDevice || (a.status.st_dev == b.status.st_dev && a.status.st_ino == b.status.st_ino);
    if (!same)
        return false;
    struct stat null {};
    // Matches on the null device are forgiven. If /dev/null cannot be stat'ed, the match stands.
    return !(::stat("/dev/null", &null) == 0 && S_ISCHR(a.status.st_mode) && a.status.st_rdev == null.st_rdev);
}

} // namespace

std::optional<CliOptions::PixelSize> CliOptions::ParsePreviewSize(const std::string& text)
{
    PixelSize size;
    // The split is at the first x or X: "1280x800" gives width 1280 and height 800. from_chars
    // accepts no leading spaces or plus sign.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const char* end = text.data() + text.size();
    const auto first = std::from_chars(text.data(), text.data() + x, size.width);
    const auto second = std::from_chars(text.data() + x + 1, end, size.height);
    // Both numbers must fill their parts exactly, so "1280x800px" fails because the second parse
    // stops before "px".
    if (first.ptr != text.data() + x || second.ptr != end || first.ec != std::errc{} || second.ec != std::errc{})
        return std::nullopt;
    // Each side is capped at 16384, and the pixel count must not exceed kMostPreviewPixels.
    // 5000x5000 is exactly 25 million and passes, while 16384x16384 fails on the count.
    constexpr int kLargest = 16384;
    if (size.width <= 0 || size.height <= 0 || size.width > kLargest || size.height > kLargest
        || static_cast<double>(size.width) * size.height > kMostPreviewPixels)
        return std::nullopt;
    return size;
}

std::optional<CliOptions::VBit> CliOptions::ParseVBit(const std::string& text)
{
    VBit spec;
    // "60:6.35" gives angle 60 and diameter 6.35. "60:6:1" fails because the second parse stops at
    // the second colon.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const char* end = text.data() + text.size();
    const auto first = std::from_chars(text.data(), text.data() + colon, spec.angle);
    const auto second = std::from_chars(text.data() + colon + 1, end, spec.diameter);
    if (first.ptr != text.data() + colon || second.ptr != end || first.ec != std::errc{} || second.ec != std::errc{})
        return std::nullopt;
    // The tests are written as negations so that a parsed NaN angle or diameter is rejected too.
    if (!(spec.angle > 0.0 && spec.angle < 180.0) || !(spec.diameter > 0.0))
        return std::nullopt;
    return spec;
}

std::optional<CliOptions::TransparentColour> CliOptions::ParseTransparent(const std::string& text)
{
    // Without a comma, substr takes the whole text as the hex part.
    const std::size_t comma = text.find(',');
    const std::string hex = text.substr(0, comma);
    unsigned int rgb = 0;
    const auto parsed = std::from_chars(hex.data(), hex.data() + hex.size(), rgb, 16);
    // Exactly six characters must all parse as hex, so a "0x" prefix fails when parsing stops at
    // the x.
    if (hex.size() != 6 || parsed.ptr != hex.data() + hex.size())
        return std::nullopt;
    TransparentColour result;
    // The members are filled from the lowest byte up: "ff8000" gives 0x00, 0x80 and 0xff in that
    // order.
    result.colour = {static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                     static_cast<std::uint8_t>(rgb >> 16)};
    if (comma != std::string::npos) {
        const char* end = text.data() + text.size();
        const auto tolerance = std::from_chars(text.data() + comma + 1, end, result.tolerance);
        // A tolerance text must parse completely and lie from 0 through 442 inclusive.
        if (tolerance.ptr != end || tolerance.ec != std::errc{} || result.tolerance < 0 || result.tolerance > 442)
            return std::nullopt;
    }
    return result;
}

std::optional<PictureRect> CliOptions::ParseCrop(const std::string& text)
{
    int values[4] = {};
    const char* next = text.data();
    const char* end = text.data() + text.size();
    // Each of the first three numbers must end exactly at the next comma, and the fourth at the
    // end of the text. "10,20,300" fails at the third number because no comma follows it.
    for (int i = 0; i < 4; ++i) {
        const auto parsed = std::from_chars(next, end, values[i]);
        const char* expected = i < 3 ? std::find(next, end, ',') : end;
        if (parsed.ec != std::errc{} || parsed.ptr != expected || (i < 3 && expected == end))
            return std::nullopt;
        if (i < 3)
            next = parsed.ptr + 1;
    }
    const PictureRect rect{values[0], values[1], values[2], values[3]};
    // Negative positions parse but are rejected here, as is any rectangle IsEmpty reports.
    if (rect.x < 0 || rect.y < 0 || rect.IsEmpty())
        return std::nullopt;
    return rect;
}

PictureAdjustments CliOptions::Adjustments() const
{
    PictureAdjustments adjustments;
    if (!crop.empty())
        adjustments.crop = *ParseCrop(crop);
    // Integer division turns degrees into quarter turns: 270 gives 3, 45 gives 0 and -90 gives -1.
    adjustments.quarterTurns = turn.value_or(0) / 90;
    for (const std::string& mirror : flip) {
        // Entries are applied in the order given, and any entry other than "h" flips vertically.
        if (mirror == "h")
            adjustments.FlipHorizontally();
        else
            adjustments.FlipVertically();
    }
    adjustments.brightness = brightness.value_or(0);
    adjustments.gamma = gamma.value_or(1.0);
    adjustments.autoLevels = autoLevels;
    return adjustments;
}

std::optional<int> CliOptions::ParseRateUnits(const std::string& name)
{
    // Each code's own name is matched regardless of letter case, then the short "ft/min" alias.
    for (int code = 0; code < kRateUnitCount; ++code)
        if (EqualIgnoringCase(RateUnitName(code), name))
            return code;
    if (EqualIgnoringCase(name, "ft/min"))
        return static_cast<int>(utRateUnit::FeetPerMinute);
    return std::nullopt;
}

mcXYOrigin CliOptions::ParseOrigin(const std::string& name)
{
    if (name == "lower-right")
        return mcXYOrigin::LowerRight;
    if (name == "upper-right")
        return mcXYOrigin::UpperRight;
    if (name == "upper-left")
        return mcXYOrigin::UpperLeft;
    if (name == "centre")
        return mcXYOrigin::Centre;
    // Unrecognised names, like "lower-left" itself, give lower-left.
    return mcXYOrigin::LowerLeft;
}

bool CliOptions::JobInMM(const LumoraApp& app) const
{
    // Any units text other than "mm" means not millimetres.
    return units.empty() ? app.Material().InMM() : units == "mm";
}

std::optional<std::string> CliOptions::Problem(const LumoraApp& app) const
{
    // The checks run in a fixed order, and only the first problem found is reported.
    if (!ParsePreviewSize(previewSize))
        return "--preview-size takes WIDTHxHEIGHT in pixels, such as 1280x800, at most 16384 a side and 25 million "
               "in all";
    if (!vbit.empty() && !ParseVBit(vbit))
        return "--vbit takes ANGLE:DIAMETER, an angle between 0 and 180 degrees and a diameter above 0";
    if (!rateUnits.empty() && !ParseRateUnits(rateUnits))
        return "--rate-units takes mm/sec, mm/min, m/min, inches/sec, inches/min or ft/min";
    if (std::optional<std::string> problem = NumberProblem(app))
        return problem;
    for (const std::string& colour : transparent)
        if (!ParseTransparent(colour))
            return "--transparent takes RRGGBB or RRGGBB,TOLERANCE, such as ffffff or ffffff,20";
    if (!crop.empty() && !ParseCrop(crop))
        return "--crop takes X,Y,WIDTH,HEIGHT in pixels of the picture as opened, from its top-left corner, such as "
               "10,20,300,200";
    if (!preview.empty() && !ImageTypeOfPath(preview))
        return "the preview picture must end in .png, .jpg, .bmp or .gif";
    // Machine Z is measured from the bed only when the material's thickness is known.
    const bool zFromBed = zZero.empty() ? !app.Material().ZOriginOnSurface() : zZero == "bed";
    // A project input is exempt, as is a run where --thickness is given or the settings store a
    // block.
    if (zFromBed && !input.empty() && !LumoraDoc::NamesProject(input) && !thickness
        && !CliJobDefaults::StoresThickness(app.Settings()))
        return "Z zero on the bed needs the material's thickness: give --thickness";
    return FileProblem();
}

std::optional<std::string> CliOptions::NumberProblem(const LumoraApp& app) const
{
    // The ranges the settings and projects are held to, in the job's units: outside them a number gives
    // nonsense or work without end.
    const bool jobInMM = JobInMM(app);
    std::string unit = " ";
    unit += UnitName(jobInMM);
    // Problem has already rejected a malformed --vbit by the time this runs, so the dereference
    // holds there.
    const std::optional<double> diameter = vbit.empty() ? std::nullopt : std::optional<double>(ParseVBit(vbit)->diameter);
    // Each row is tested only when its option was set. Length ranges are converted to the job's
    // units with OfLength, and the integer brightness is widened to double.
    const struct {
        const char* name;
        std::optional<double> value;
        utRange range;
        std::string unit;
    } numbers[] = {
        {"--width", width, mcMaterialBlock::kSideRange.OfLength(jobInMM), unit},
        {"--height", height, mcMaterialBlock::kSideRange.OfLength(jobInMM), unit},
        {"--dpi", dpi, LumoraDoc::kDpiRange, " dots per inch"},
        {"--thickness", thickness, mcMaterialBlock::kThicknessRange.OfLength(jobInMM), unit},
        {"--vbit diameter", diameter, mcToolData::kDiameterRange.OfLength(jobInMM), unit},
        {"--pass-depth", passDepth, mcToolData::kPassDepthRange.OfLength(jobInMM), unit},
        {"--depth", depth, CarvingParameters::kDepthRange.OfLength(jobInMM), unit},
        {"--spacing", spacing, CarvingParameters::kStepoverRange, " %"},
        {"--angle", angle, CarvingParameters::kAngleRange, " degrees"},
        {"--clearance", clearance, CarvingParameters::kSafeZRange.OfLength(jobInMM), unit},
        {"--brightness", brightness ? std::optional<double>(*brightness) : std::nullopt,
         PictureAdjustments::kBrightnessRange, " %"},
        {"--gamma", gamma, PictureAdjustments::kGammaRange, ""},
    };
    // The first row out of range, in table order, gives the message.
    for (const auto& number : numbers)
        if (number.value && !number.range.Contains(*number.value))
            return std::string(number.name) + " must lie between " + FormatNumber(number.range.low, 1, 4, 1) + " and "
                   + FormatNumber(number.range.high, 1, 4, 1) + number.unit;
    return std::nullopt;
}

std::optional<std::string> CliOptions::FileProblem() const
{
    // An output written over the input or over another output would destroy what was asked for, and two
    // outputs into one stream would reach its reader as one mixed file.
    const std::string files[] = {input, output, project, preview};
    // Empty names get a default identity, but the pair loop skips them.
    std::vector<FileIdentity> identities;
    for (const std::string& file : files)
        identities.push_back(file.empty() ? FileIdentity() : IdentityOf(file));
    // Each pair is tested once with i before j, so the later of the two files is named first in
    // the message.
    for (std::size_t i = 0; i < std::size(files); ++i)
        for (std::size_t j = i + 1; j < std::size(files); ++j) {
            if (files[i].empty() || files[j].empty() || !SameTarget(identities[i], identities[j]))
                continue;
            // When the second of the pair is a stream, the message speaks of one stream rather
            // than an overwrite. Output and preview both given as "-" on a terminal give the
            // stream message.
            if (identities[j].IsStream())
                return "\"" + files[j] + "\" and \"" + files[i] + "\" are one stream: give each output a place of its own";
            return "\"" + files[j] + "\" would be written over \"" + files[i] + "\": give each output a file of its own";
        }
    return std::nullopt;
}
