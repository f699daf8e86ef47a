#pragma once

#include "machining/mcTool.hpp"
#include "machining/mcToolData.hpp"
#include "util/utMessage.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class utArchive;
class utSettingsStore;
class UserDataFiles;

// The user's list of cutting tools, kept in the file ToolDatabase/tools.tool_db: an archive holding
// the version 1, the number of tools and the tools as tagged objects, in list order.
//
// Reading is all or nothing: a file that cannot be read in full leaves the list as it was.
//
// Saving never loses tools kept elsewhere: a file that cannot be read is kept under another name, and
// a file that another window or program changed since Load read it is merged with this list.
class ToolDatabase {
public:
    enum class ReadResult {
        Read,
        // No file: the list starts empty, without a message.
        NoFile,
        WrongVersion,
        Failed,
    };

    static constexpr std::int32_t kVersion = 1;
    // No real tool list comes near this size; a larger file is not read.
    static constexpr std::uint64_t kLargestFile = 16u << 20;
    static constexpr std::string_view kWrongVersionMessage = "ERROR: Tooldatabase wrong version";
    // "Failed to load tool database from file\n<path>" and "Failed to save tool database to file\n<path>".
    static std::string ReadFailedMessage(const std::filesystem::path& path);
    static std::string WriteFailedMessage(const std::filesystem::path& path);

    // The values a new tool starts from in the tool database dialog, for a job in millimetres or inches:
    // a 12 mm (1/2 inch) tool with rates in mm/sec (inches/sec), spindle at 12000, tool number 1.
    static mcToolData NewToolData(bool inMM);
    static constexpr double kNewToolAngle = 90.0;
    // A V-bit of the given included angle and diameter (in millimetres or inches) with the new-tool values
    // of those units, its stepovers scaled with the diameter and a pass depth equal to its maximum
    // cutting depth. Null for an angle outside (0, 180) or a diameter of 0 or less.
    static std::unique_ptr<mcTool> MakeVBit(double includedAngle, double diameter, bool inMM);

    // Reads a tool reference (or none) from an archive and refuses, with utArchiveError, a tool that
    // cannot be carved with: one without a profile, with a diameter of 0 or less, with a size, rate or
    // angle that is not a finite number, or a pointed tool whose angle is not between 0 and 180.
    static std::unique_ptr<mcTool> ReadTool(utArchive& archive);

    // The values of one tool as the tool database dialog edits them.
    struct ToolFields {
        // An mcToolKind code, or kNoType before a kind is chosen.
        int type = kNoType;
        std::string name;
        // Lengths in the units of data.inMM; the name is kept in `name`.
        mcToolData data;
        // V-bit: the included angle; engraving tool: the side angle, half the included angle.
        double angle = kNewToolAngle;
        double flatDiameter = 0.0;
        // The stepovers as per cent of their base, so that they follow the diameter; 0 for none.
        double stepoverPercent = 0.0;
        double clearancePercent = 0.0;
    };
    static constexpr int kNoType = -1;
    static constexpr std::string_view kNotAllowedText = "Selected tool type is NOT valid for this operation";
    static constexpr std::string_view kSaveChangesQuestion =
        "The current tool settings have changed\n\nDo you want to save the changes?";

    // The fields of a tool, in its own units, with the stepover percentages derived.
    static ToolFields FieldsOf(const mcTool& tool);
    // The values a kind starts from: the tool data of the kind's settings section ("ToolDbVbit",
    // "ToolDbEngraving", "ToolDbBallNose", "ToolDbEndMill"; a missing entry keeps the current value) and
    // the angles of section "ToolDbDialog".
    static void LoadStartingValues(ToolFields& fields, const utSettingsStore& store);
    // What the stepover percentages are shares of: the flat diameter of an engraving tool that has one,
    // else the diameter.
    static double StepoverBase(const ToolFields& fields);
    // The percentages from the stepover distances, and the distances from the percentages; a value of 0
    // or less derives nothing.
    static void DeriveStepoverPercentages(ToolFields& fields);
    static void StepoversFollowBase(ToolFields& fields);
    // The kind's description for the fields' size and angle, used as the tool's name until the user types
    // one; empty for an end mill, without a kind, or for values that make no tool.
    static std::string GeneratedName(const ToolFields& fields);
    // The angle spin's next value: coarser steps at larger angles, kept between 1 and the kind's maximum.
    static double StepAngle(double angle, mcToolKind kind, bool up);

    // The message of every fault of the values, or none: the tool data, the angle, the flat diameter and,
    // when allowedKinds is given and not empty, a kind outside it.
    static std::optional<utMessage> CheckFields(const ToolFields& fields,
                                                  const std::vector<mcToolKind>* allowedKinds = nullptr,
                                                  std::string_view notAllowedText = kNotAllowedText);
    // The message of a missing kind or of a name that is empty, holds a control character (a line break)
    // or, with uniqueNames, is held by another tool than the one at `index` (letter case aside); none
    // when both are good.
    std::optional<utMessage> CheckNameAndType(const ToolFields& fields, std::optional<std::size_t> index,
                                              bool uniqueNames = true) const;
    struct BuiltTool {
        std::unique_ptr<mcTool> tool;
        // Why there is no tool: its pass depth is beyond its maximum cutting depth.
        utMessage message;
    };
    // The tool of checked fields: a V-bit, an engraving tool (twice the side angle as its included angle),
    // a ball nose or a plain end mill.
    static BuiltTool BuildTool(const ToolFields& fields);
    // Puts the tool at index (replacing that one) or, without an index, at the end; answers its index.
    std::size_t Store(std::unique_ptr<mcTool> tool, std::optional<std::size_t> index);

    // The name trimmed, with a trailing " (n)" counted up (or " (1)" added) until no tool has it.
    std::string UniqueName(std::string_view name) const;
    // A copy of the tool at index, with a unique name, right after it; answers the copy's index (index
    // itself when the tool cannot be copied).
    std::size_t InsertCopy(std::size_t index);
    // Removes the tool at index; answers the index to select next: the same place, or the last tool.
    std::optional<std::size_t> Remove(std::size_t index);
    // Swaps the tool with the one above or below it; answers its new index.
    std::size_t Move(std::size_t index, bool up);

    std::vector<std::unique_ptr<mcTool>>& Tools() { return m_tools; }
    const std::vector<std::unique_ptr<mcTool>>& Tools() const { return m_tools; }
    // The first tool of that name, compared without regard to letter case.
    std::optional<std::size_t> IndexOf(std::string_view name) const;
    const mcTool* Find(std::string_view name) const;

    ReadResult ReadBytes(std::vector<std::uint8_t> bytes);
    std::vector<std::uint8_t> WriteBytes() const;
    ReadResult Read(const std::filesystem::path& path);
    // Replaces the file only when all of it was written.
    bool Write(const std::filesystem::path& path) const;

    // The user's database (seeded from the installed one on first use). The message to show when it
    // could not be read or written; none on success or when there is no database yet.
    std::optional<std::string> Load(const UserDataFiles& files);
    // Saves the list as the user's database. What is on the disk by then decides how:
    // - a file that cannot be read as a tool database is kept beside it, under the first free name of
    //   "tools.tool_db.unreadable", "tools.tool_db.unreadable-2", ..., and the message says so;
    // - a file that changed since Load read it (another window saved, or another program) is merged
    //   with this list, tool by tool, by name: what changed on one side only is taken from that side, a
    //   tool deleted on one side and unchanged on the other goes, and a tool changed on both sides is kept
    //   twice, the other side's copy under a unique name, which the message lists.
    // The list in memory stays as it is. The message to show, or none.
    std::optional<std::string> Save(const UserDataFiles& files);

    static std::string KeptUnreadableMessage(const std::filesystem::path& path, const std::filesystem::path& kept);
    static constexpr std::string_view kKeptBothVersionsText =
        "The tool database was changed in another window or program while this one had it open. Both "
        "versions were kept of:";

private:
    // The tools of this list merged with those of the file as it is now, from the file as Load read it.
    std::vector<std::unique_ptr<mcTool>> MergedWith(const ToolDatabase& base, const ToolDatabase& theirs,
                                                    std::vector<std::string>& keptTwice) const;

    std::vector<std::unique_ptr<mcTool>> m_tools;
    // The file as Load found it; unset when the list was not loaded from the user's database.
    struct LoadedFile {
        bool existed = false;
        std::vector<std::uint8_t> bytes;
    };
    std::optional<LoadedFile> m_loaded;
};
