#include "app/CarvingParameters.hpp"

#include "app/ToolDatabase.hpp"
#include "app/UserDataFiles.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "util/utArchive.hpp"
#include "util/utFileContents.hpp"
#include "util/utFormat.hpp"
#include "util/utPoint2D.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace {

constexpr std::string_view kClassName = "ToolingParametersDialog";
constexpr double kRadiansPerDegree = 0.017453292519943295;
// The carving depth must stay this far below the tool's maximum cutting depth.
constexpr double kDepthMargin = 0.001;
// A pass that would cut no more than this share of the pass depth is left out.
constexpr double kNegligiblePassShare = 0.05;

// Numbers inside messages.
std::string MessageNumber(double value)
{
    return FormatNumber(value, 5, 3, 1);
}

std::string ErrorLoadingMessage(const std::filesystem::path& path)
{
    return "Error loading default tools\n" + path.string();
}

std::string ErrorSavingMessage(const std::filesystem::path& path)
{
    return "Error saving default tools\n" + path.string();
}

} // namespace

CarvingParameters::CarvingParameters(bool jobInMM)
    : carvingDepth(DefaultCarvingDepth(jobInMM))
    , safeZ(DefaultSafeZ(jobInMM))
{
}

void CarvingParameters::ConvertLengths(bool toMM)
{
    const double factor = toMM ? kMillimetresPerInch : kInchesPerMillimetre;
    carvingDepth *= factor;
    safeZ *= factor;
}

double CarvingParameters::LineSpacing(const mcTool* tool, double depth, double stepoverPercent, bool jobInMM)
{
    const double fraction = stepoverPercent * 0.01;
    if (!tool || !(depth > 0.0) || !(fraction > 0.0))
        return 0.0;
    const double maxDepth = tool->MaxCuttingDepth(jobInMM);
    if (maxDepth > 0.0 && maxDepth <= depth)
        return 0.0;
    // The tool is asked in single precision.
    const double depthAsked = static_cast<float>(depth);
    double radius = tool->RadiusAtHeight(depthAsked, jobInMM);
    if (mcConvertLength(depthAsked, jobInMM, tool->InMM()) > tool->ProfileHeight()) {
        // Beyond the profile the tool cuts its full width: wider lines would leave ridges uncut.
        if (fraction > 1.0)
            return 0.0;
        radius = mcConvertLength(tool->Radius(), tool->InMM(), jobInMM);
    }
    return 2.0 * radius * fraction;
}

double CarvingParameters::LineSpacing(bool jobInMM) const
{
    return LineSpacing(currentTool.get(), carvingDepth, stepoverPercent, jobInMM);
}

int CarvingParameters::LineCount(const mcMaterialBlock& material, double spacing, double angle, bool crossHatch)
{
    const utBox3D& box = material.Box();
    if (!(spacing > 0.0) || box.IsEmpty())
        return 0;
    // The lines run along u; they must cover the box's corners on both sides of its centre.
    const utPoint2D centre{(box.minX + box.maxX) / 2.0, (box.minY + box.maxY) / 2.0};
    const utPoint2D u{std::cos(angle * kRadiansPerDegree), std::sin(angle * kRadiansPerDegree)};
    const double reach = std::max(std::abs(Cross(u, utPoint2D{box.minX, box.minY} - centre)),
                                  std::abs(Cross(u, utPoint2D{box.maxX, box.minY} - centre)));
    constexpr double kMostLines = std::numeric_limits<int>::max() / 2;
    const int lines = static_cast<int>(std::min(2.0 * reach / spacing + 0.5, kMostLines));
    return crossHatch ? 2 * lines : lines;
}

std::optional<CarvingParameters::ZPasses> CarvingParameters::PassesInZ(const mcTool& tool, double depth, bool jobInMM)
{
    double passDepth = tool.Data().passDepth;
    if (tool.InMM() != jobInMM)
        passDepth *= tool.InMM() ? static_cast<double>(kInchesPerMillimetreF) : kMillimetresPerInch;
    if (!(passDepth > 0.0) || !(depth > 0.0))
        return std::nullopt;
    constexpr double kMostPasses = std::numeric_limits<int>::max() - 1;
    int count = static_cast<int>(std::min(depth / passDepth, kMostPasses));
    if (depth - passDepth * count > kNegligiblePassShare * passDepth)
        ++count;
    return ZPasses{std::max(count, 1), std::min(passDepth, depth)};
}

std::optional<utMessage> CarvingParameters::CheckRanges(bool jobInMM) const
{
    const std::string unit = UnitName(jobInMM);
    std::string found;
    const auto check = [&](const char* name, double value, const utRange& range, const std::string& valueUnit) {
        if (!range.Contains(value))
            found += std::string(name) + " (" + FormatNumber(value, 1, 3, 1) + valueUnit + ") must lie between " +
                     FormatNumber(range.low, 1, 4, 1) + " and " + FormatNumber(range.high, 1, 4, 1) + valueUnit + "\n";
    };
    check("Carving Max. Depth", carvingDepth, kDepthRange.OfLength(jobInMM), " " + unit);
    // A stepover of 0 or less gives no line spacing, which CheckStepover reports in its own words.
    if (stepoverPercent > 0.0)
        check("Line Spacing", stepoverPercent, kStepoverRange, "%");
    check("Line Angle", rasterAngle, kAngleRange, " degrees");
    check("Rapid clearance gap", safeZ, kSafeZRange.OfLength(jobInMM), " " + unit);
    check("Increase Contrast", contrastBoost, kContrastRange, "%");
    if (found.empty())
        return std::nullopt;
    return utMessage{kInvalidHeading, found, {}};
}

std::optional<utMessage> CarvingParameters::CheckToolDepth(bool jobInMM) const
{
    if (!currentTool)
        return std::nullopt;
    const double maxDepth = currentTool->MaxCuttingDepth(jobInMM);
    if (!(maxDepth > 0.0 && carvingDepth >= maxDepth - kDepthMargin))
        return std::nullopt;
    const std::string unit = UnitName(jobInMM);
    return utMessage{kInvalidHeading, "Carving Max. Depth (" + MessageNumber(carvingDepth) + " " + unit +
                                          ") is greater than the tool maximum cutting depth\n\nMaximum pass depth for tool is " +
                                          MessageNumber(maxDepth - kDepthMargin) + " " + unit,
                     {}};
}

std::optional<utMessage> CarvingParameters::CheckMaterialThickness(const mcMaterialBlock& material) const
{
    const double thickness = material.Thickness();
    if (!(carvingDepth > thickness))
        return std::nullopt;
    const std::string unit = UnitName(material.InMM());
    return utMessage{"ERROR - Tool will cut through material",
                     "The current Carving Max. Depth exceeds the material thickness.\n\n  Material thickness = " +
                         MessageNumber(thickness) + " " + unit + "\n  Carving Max. Depth = " + MessageNumber(carvingDepth) +
                         " " + unit + "\n",
                     {}};
}

std::optional<utMessage> CarvingParameters::CheckStepover(bool jobInMM) const
{
    if (LineSpacing(jobInMM) > 0.0)
        return std::nullopt;
    return utMessage{kInvalidHeading,
                     "The stepover is not valid for the current tool and cutting depth\nA stepover of less than 100% is required",
                     {}};
}

double CarvingParameters::AbsoluteSafeZ(const mcMaterialBlock& material) const
{
    return material.ZOriginOnSurface() ? safeZ : safeZ + material.Thickness();
}

utVector3D CarvingParameters::HomePoint(const mcMaterialBlock& material) const
{
    const utPoint2D origin = material.OriginPoint();
    return {origin.x, origin.y, AbsoluteSafeZ(material)};
}

void CarvingParameters::LoadSettings(const utSettingsStore& store, bool jobInMM)
{
    stepoverPercent = GetProfileDouble(store, kSettingsSection, "StepoverPercent", 100.0, kStepoverRange);
    carvingDepth = GetProfileDouble(store, kSettingsSection, "CarvingDepth", DefaultCarvingDepth(jobInMM),
                                    kDepthRange.OfLength(jobInMM));
    rasterAngle = GetProfileDouble(store, kSettingsSection, "RasterAngle", 30.0, kAngleRange);
    safeZ = GetProfileDouble(store, kSettingsSection, "SafeZ", DefaultSafeZ(jobInMM), kSafeZRange.OfLength(jobInMM));
    crossHatch = GetProfileBool(store, kSettingsSection, "CrossHatch", false);
    contrastBoost = GetProfileInt(store, kSettingsSection, "ContrastBoost", 0, kContrastRange);
}

void CarvingParameters::SaveSettings(utSettingsStore& store) const
{
    WriteProfileDouble(store, kSettingsSection, "StepoverPercent", stepoverPercent);
    WriteProfileDouble(store, kSettingsSection, "CarvingDepth", carvingDepth);
    WriteProfileDouble(store, kSettingsSection, "RasterAngle", rasterAngle);
    WriteProfileDouble(store, kSettingsSection, "SafeZ", safeZ);
    WriteProfileBool(store, kSettingsSection, "CrossHatch", crossHatch);
    store.WriteInt(kSettingsSection, "ContrastBoost", contrastBoost);
}

std::vector<std::uint8_t> CarvingParameters::DefaultsFileBytes(const mcTool* tool)
{
    utArchive archive;
    archive.WriteInt32(kDefaultsFileVersion);
    archive.WriteInt32(1); // a tool follows; not consulted when read
    // Storing leaves the tool as it is.
    archive.WriteObject(const_cast<mcTool*>(tool));
    return archive.StoredBytes();
}

CarvingParameters::DefaultsFile CarvingParameters::ReadDefaultsFileBytes(std::vector<std::uint8_t> bytes)
{
    DefaultsFile file;
    try {
        utArchive archive(std::move(bytes));
        if (archive.ReadInt32() != kDefaultsFileVersion) {
            file.status = DefaultsFile::Status::OtherVersion;
            return file;
        }
        archive.ReadInt32();
        file.tool = ToolDatabase::ReadTool(archive);
        file.status = DefaultsFile::Status::Read;
    } catch (const std::exception&) {
        file.tool.reset();
    }
    return file;
}

bool CarvingParameters::WriteDefaultsFile(const std::filesystem::path& path, const mcTool* tool)
{
    return utFileContents::Write(path, DefaultsFileBytes(tool));
}

std::optional<std::string> CarvingParameters::LoadDefaults(const utSettingsStore& store, const UserDataFiles& files,
                                                           bool jobInMM)
{
    LoadSettings(store, jobInMM);
    const std::filesystem::path path = files.PathForReading(UserDataFiles::kDefaults);
    utFileContents contents = utFileContents::Read(path, kLargestDefaultsFile);
    if (contents.status == utFileContents::Status::CannotOpen)
        return std::nullopt;
    if (contents.status == utFileContents::Status::Failed)
        return ErrorLoadingMessage(path);
    DefaultsFile file = ReadDefaultsFileBytes(std::move(contents.bytes));
    switch (file.status) {
    case DefaultsFile::Status::Read: currentTool = std::move(file.tool); return std::nullopt;
    case DefaultsFile::Status::OtherVersion: return std::nullopt;
    case DefaultsFile::Status::Failed: break;
    }
    return ErrorLoadingMessage(path);
}

std::optional<std::string> CarvingParameters::SaveDefaults(utSettingsStore& store, const UserDataFiles& files) const
{
    SaveSettings(store);
    const std::filesystem::path path = files.PathForWriting(UserDataFiles::kDefaults);
    if (path.empty())
        return std::string(UserDataFiles::kNoUserFolderText) + " " + std::string(UserDataFiles::kDefaults);
    if (WriteDefaultsFile(path, currentTool.get()))
        return std::nullopt;
    return ErrorSavingMessage(path);
}

void CarvingParameters::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        archive.WriteObject(currentTool.get());
        archive.WriteDouble(stepoverPercent);
        archive.WriteDouble(rasterAngle);
        archive.WriteBool(crossHatch);
        archive.WriteDouble(carvingDepth);
        archive.WriteDouble(safeZ);
        archive.WriteInt32(invert ? 1 : 0);
        archive.WriteInt32(contrastBoost);
        return;
    }

    if (archive.ReadInt32() != kVersion)
        throw utWrongVersionError(kClassName);
    std::unique_ptr<mcTool> tool = ToolDatabase::ReadTool(archive);
    const double readStepover = archive.ReadDouble();
    const double readAngle = archive.ReadDouble();
    const bool readCrossHatch = archive.ReadBool();
    const double readDepth = archive.ReadDouble();
    const double readSafeZ = archive.ReadDouble();
    const bool readInvert = archive.ReadInt32() != 0;
    const std::int32_t readContrast = archive.ReadInt32();
    for (const double value : {readStepover, readAngle, readDepth, readSafeZ}) {
        if (!std::isfinite(value))
            throw utArchiveError(std::string(kClassName) + "::Serialize - not a number");
    }

    currentTool = std::move(tool);
    stepoverPercent = readStepover;
    rasterAngle = readAngle;
    crossHatch = readCrossHatch;
    carvingDepth = readDepth;
    safeZ = readSafeZ;
    invert = readInvert;
    contrastBoost = readContrast;
}
