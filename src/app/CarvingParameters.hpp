#pragma once

#include "machining/mcTool.hpp"
#include "util/utMessage.hpp"
#include "util/utRange.hpp"
#include "util/utVector3D.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class mcMaterialBlock;
class utArchive;
class utSettingsStore;
class UserDataFiles;

// The carving parameters of the job: the tool, the carving depth, the line spacing as a share of the
// tool's width, the line angle, cross hatching, inversion, contrast and the rapid clearance gap. One
// set lives for the whole run, shared by the carving parameters panel, the command-line program and the
// project file. Lengths are in the job's units (those of the material block).
//
// The numbers are kept between runs in the settings section "Defaults", the tool in the defaults file
// Defaults/Lumora.default: an archive holding the version 1, the number 1 and the tool as a tagged
// object (or no object).
class CarvingParameters {
public:
    static constexpr std::string_view kSettingsSection = "Defaults";
    static constexpr std::int32_t kVersion = 1;
    static constexpr std::int32_t kDefaultsFileVersion = 1;
    // No real defaults file comes near this size; a larger file is not read.
    static constexpr std::uint64_t kLargestDefaultsFile = 1u << 20;

    // Sane values; the settings read anything else as the default, a project holding anything else is
    // damaged, and Calculate refuses it. Lengths in millimetres (see utRange::OfLength).
    static constexpr utRange kStepoverRange{10.0, 1000.0};
    static constexpr utRange kDepthRange{0.001, 1000.0};
    static constexpr utRange kAngleRange{-360.0, 360.0};
    static constexpr utRange kSafeZRange{0.001, 1000.0};
    static constexpr utRange kContrastRange{0.0, 100.0};

    // Heading of the messages of Calculate's range, tool depth and stepover checks.
    static constexpr const char* kInvalidHeading = "Cutting Parameters are invalid ...";

    std::unique_ptr<mcTool> currentTool;
    // Per cent of the tool's cutting width at the carving depth.
    double stepoverPercent = 100.0;
    double carvingDepth;
    // Degrees.
    double rasterAngle = 30.0;
    bool crossHatch = false;
    // The rapid clearance gap above the material surface.
    double safeZ;
    bool invert = false;
    // Per cent, 0 to 100.
    std::int32_t contrastBoost = 0;

    // The defaults of a job in millimetres or inches.
    explicit CarvingParameters(bool jobInMM = false);
    static double DefaultCarvingDepth(bool jobInMM) { return jobInMM ? 0.35 : 0.015; }
    static double DefaultSafeZ(bool jobInMM) { return jobInMM ? 5.0 : 0.2; }

    // The job's units changed to millimetres (toMM) or inches: the carving depth and the clearance gap
    // are converted from the other unit; the other parameters hold no lengths.
    void ConvertLengths(bool toMM);

    // The distance between raster lines: twice the tool's radius at the depth, times the stepover. 0 when
    // there is none: no tool, a depth or stepover of 0 or less, a depth at or beyond the tool's maximum
    // cutting depth, or a stepover above 100 % with the depth beyond the tool's profile.
    static double LineSpacing(const mcTool* tool, double depth, double stepoverPercent, bool jobInMM);
    double LineSpacing(bool jobInMM) const;

    // The number of raster lines across the material's box at the angle in degrees (twice as many with
    // cross hatching); 0 without a spacing.
    static int LineCount(const mcMaterialBlock& material, double spacing, double angle, bool crossHatch);

    struct ZPasses {
        int count = 0;
        // The depth of each pass in job units: the tool's pass depth, or the whole depth when it is less.
        double depth = 0.0;
    };
    // The passes in Z that carve to the depth with the tool's pass depth; none when either is 0 or less.
    static std::optional<ZPasses> PassesInZ(const mcTool& tool, double depth, bool jobInMM);

    // Which numbers lie outside their sane ranges, one line each naming the value and its range; none
    // when all are sane.
    std::optional<utMessage> CheckRanges(bool jobInMM) const;
    // The checks that Calculate makes after CheckRanges, in the order it makes them; each gives the message to show, or
    // none when the parameters pass. The defaults are saved after the first two and before the third.
    // The carving depth must stay 0.001 below the tool's maximum cutting depth.
    std::optional<utMessage> CheckToolDepth(bool jobInMM) const;
    // The carving depth must not exceed the material's thickness.
    std::optional<utMessage> CheckMaterialThickness(const mcMaterialBlock& material) const;
    // There must be a line spacing.
    std::optional<utMessage> CheckStepover(bool jobInMM) const;

    // The machine Z of the clearance gap: above the surface, which lies at the material's thickness when
    // Z zero is the machine bed.
    double AbsoluteSafeZ(const mcMaterialBlock& material) const;
    // The material's origin point at the absolute safe height.
    utVector3D HomePoint(const mcMaterialBlock& material) const;

    // The numbers of section "Defaults"; a missing entry gives its default for the job's units.
    void LoadSettings(const utSettingsStore& store, bool jobInMM);
    void SaveSettings(utSettingsStore& store) const;

    // The defaults file's bytes, and their reading: the tool read, or an error. A file of another version
    // holds nothing to read.
    static std::vector<std::uint8_t> DefaultsFileBytes(const mcTool* tool);
    struct DefaultsFile {
        enum class Status { Read, OtherVersion, Failed };
        Status status = Status::Failed;
        std::unique_ptr<mcTool> tool;
    };
    static DefaultsFile ReadDefaultsFileBytes(std::vector<std::uint8_t> bytes);
    // Replaces the file only when all of it was written.
    static bool WriteDefaultsFile(const std::filesystem::path& path, const mcTool* tool);

    // At start-up: the settings, then the tool of the user's defaults file (seeded from the installed
    // one on first use), which replaces the current tool. A missing file changes nothing more. Gives the
    // message to show when the file cannot be read; the current tool then stays as it was.
    std::optional<std::string> LoadDefaults(const utSettingsStore& store, const UserDataFiles& files, bool jobInMM);
    // The settings and the user's defaults file; gives the message to show when the file cannot be written.
    std::optional<std::string> SaveDefaults(utSettingsStore& store, const UserDataFiles& files) const;

    // The parameters in the project file's stream "ToolpathParameters". Reading replaces every member,
    // or, when it throws utArchiveError, none.
    void Serialize(utArchive& archive);
};
