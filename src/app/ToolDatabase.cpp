/*
 * Keeps the user's ordered list of owned cutting tools, reads and writes it as one archive, and
 * checks the values the tool dialog edits. Load runs Read, then ReadBytes, then ReadTool, and
 * stores the list it read, written out again, in m_loaded as a snapshot. Save takes a folder lock
 * and reads what is on disk now. It then keeps an unreadable file aside, merges a changed file
 * against that snapshot, or simply overwrites, and finally refreshes the snapshot. The dialog
 * helpers turn a tool into ToolFields and check them, then BuildTool makes the tool and Store puts
 * it in the list.
 */
#include "app/ToolDatabase.hpp"

#include "app/UserDataFiles.hpp"
#include "machining/RegisterMachiningClasses.hpp"
#include "util/utArchive.hpp"
#include "util/utFileContents.hpp"
#include "util/utFormat.hpp"
#include "util/utReplacingFile.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <map>
#include <utility>

namespace {

// Returns false at the first NaN or infinite value; an empty list gives true.
bool AllFinite(std::initializer_list<double> values)
{
    for (const double value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// Only V-bits and engraving tools have their angle and tip checked. For example, angle 90, tip
// radius 0 and radius 6 passes, but a tip radius of 6 fails because it must stay below the radius.
bool IsUsableTool(const mcTool& tool)
{
    const mcToolData& data = tool.Data();
    if (!tool.HasProfile() || !AllFinite({data.diameter, data.passDepth, data.stepover, data.clearanceStepover,
                                          data.feedRate, data.plungeRate, tool.Radius(), tool.ProfileHeight()}))
        return false;
    if (data.diameter <= 0.0 || tool.Radius() <= 0.0f)
        return false;
    if (tool.Kind() != mcToolKind::VBit && tool.Kind() != mcToolKind::Engraving)
        return true;
    const double angle = tool.IncludedAngle();
    const double tipRadius = tool.TipRadius(tool.InMM());
    return angle > 0.0 && angle < 180.0 && tipRadius >= 0.0 && tipRadius < tool.Radius();
}

QString QtText(std::string_view text)
{
    // The explicit length lets a string_view without a terminating zero be decoded as UTF-8.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool SameName(std::string_view a, std::string_view b)
{
    // Compares the names as given, ignoring letter case only; callers trim first where that
    // matters.
    return QtText(a).compare(QtText(b), Qt::CaseInsensitive) == 0;
}

std::string Trimmed(std::string_view text)
{
    return QtText(text).trimmed().toStdString();
}

bool IsPointed(int type)
{
    return type == static_cast<int>(mcToolKind::VBit) || type == static_cast<int>(mcToolKind::Engraving);
}

// The angle must lie strictly between 0 and this.
double AngleLimit(int type)
{
    // An engraving tool's field angle is its side angle, so 90 on the side matches 180 included.
    return type == static_cast<int>(mcToolKind::Engraving) ? 90.0 : 180.0;
}

// The values a tool can be built from without meeting a division by zero or an infinite cone.
bool MakesATool(const ToolDatabase::ToolFields& fields)
{
    // The negated comparison also refuses a NaN diameter, because NaN > 0 is false.
    if (!(fields.data.diameter > 0.0) || !std::isfinite(fields.data.diameter))
        return false;
    if (IsPointed(fields.type) && !(fields.angle > 0.0 && fields.angle < AngleLimit(fields.type)))
        return false;
    // A flat diameter equal to the diameter is refused: with diameter 6, a flat of 6 fails and 5.9
    // passes.
    if (fields.type == static_cast<int>(mcToolKind::Engraving))
        return fields.flatDiameter >= 0.0 && fields.flatDiameter < fields.data.diameter;
    return true;
}

const char* StartingValuesSection(int type)
{
    // Any other code, kNoType included, gives nullptr, which LoadStartingValues takes as nothing
    // to load.
    switch (static_cast<mcToolKind>(type)) {
    case mcToolKind::VBit: return "ToolDbVbit";
    case mcToolKind::Engraving: return "ToolDbEngraving";
    case mcToolKind::BallNose: return "ToolDbBallNose";
    case mcToolKind::EndMill: return "ToolDbEndMill";
    }
    return nullptr;
}

using ToolList = std::vector<std::unique_ptr<mcTool>>;

// Serializes one tool alone into a fresh archive; MergedWith compares tools by these bytes.
std::vector<std::uint8_t> StoredBytesOf(const mcTool& tool)
{
    utArchive archive;
    // Serialize serves reading and writing; writing leaves the tool as it is.
    archive.WriteObject(const_cast<mcTool*>(&tool));
    return archive.StoredBytes();
}

// The tools of a list in order, each with its name as the key that matches it across lists: letter case
// and surrounding blanks aside, a second tool of the same name counted apart.
std::vector<std::pair<QString, const mcTool*>> Keyed(const ToolList& tools)
{
    // For example, "Drill", " drill " and "Mill" get the keys "drill", "drill", NUL, "2" and
    // "mill". The NUL keeps a numbered key from matching a plain name.
    std::vector<std::pair<QString, const mcTool*>> keyed;
    std::map<QString, int> seen;
    for (const std::unique_ptr<mcTool>& tool : tools) {
        const QString name = QtText(tool->Name()).trimmed().toCaseFolded();
        const int occurrence = ++seen[name];
        keyed.emplace_back(occurrence == 1 ? name : name + QChar(0) + QString::number(occurrence), tool.get());
    }
    return keyed;
}

const mcTool* ToolOfKey(const std::vector<std::pair<QString, const mcTool*>>& keyed, const QString& key)
{
    // A linear search that returns the first entry with the key, or null when no entry has it.
    const auto found = std::find_if(keyed.begin(), keyed.end(), [&](const auto& entry) { return entry.first == key; });
    return found == keyed.end() ? nullptr : found->second;
}

// The first free name of path + ".unreadable", ".unreadable-2", ... that the file gets as a second name,
// so that it stays when the path is written anew. Empty when it cannot be given one.
std::filesystem::path KeepUnderAnotherName(const std::filesystem::path& path)
{
    // A hard link gives the same file a second name, so when path is later replaced the old
    // contents survive under kept. Any error other than a name already in use stops the search,
    // for example a file system without hard links. All 100 names being taken also gives an empty
    // path.
    for (int number = 1; number <= 100; ++number) {
        std::filesystem::path kept = path;
        kept += number == 1 ? ".unreadable" : ".unreadable-" + std::to_string(number);
        std::error_code error;
        std::filesystem::create_hard_link(path, kept, error);
        if (!error)
            return kept;
        if (error != std::errc::file_exists)
            break;
    }
    return {};
}

constexpr std::string_view kDialogSection = "ToolDbDialog";
// Names tried before the last one is taken as it is.
constexpr int kUniqueNameTries = 100;
// A pass depth this far beyond the tool's maximum cutting depth is refused.
constexpr double kPassDepthMargin = 0.001;

} // namespace

std::string ToolDatabase::ReadFailedMessage(const std::filesystem::path& path)
{
    return "Failed to load tool database from file\n" + path.string();
}

std::string ToolDatabase::WriteFailedMessage(const std::filesystem::path& path)
{
    return "Failed to save tool database to file\n" + path.string();
}

std::string ToolDatabase::KeptUnreadableMessage(const std::filesystem::path& path, const std::filesystem::path& kept)
{
    return "The tool database\n" + path.string() + "\ncould not be read, so it was kept as\n" + kept.string()
           + "\nand the tools were saved in a new file.";
}

mcToolData ToolDatabase::NewToolData(bool inMM)
{
    mcToolData data;
    data.inMM = inMM;
    data.diameter = inMM ? 12.0 : 0.5;
    data.passDepth = inMM ? 6.0 : 0.25;
    data.stepover = inMM ? 4.0 : 0.2;
    data.clearanceStepover = data.stepover;
    data.feedRate = inMM ? 50.0 : 2.0;
    data.plungeRate = inMM ? 25.0 : 1.0;
    data.rateUnits = static_cast<std::int32_t>(inMM ? utRateUnit::MillimetresPerSecond : utRateUnit::InchesPerSecond);
    data.spindleSpeed = 12000;
    data.toolNumber = 1;
    return data;
}

std::unique_ptr<mcTool> ToolDatabase::MakeVBit(double includedAngle, double diameter, bool inMM)
{
    if (!(includedAngle > 0.0 && includedAngle < 180.0) || !(diameter > 0.0) || !std::isfinite(diameter))
        return nullptr;
    mcToolData data = NewToolData(inMM);
    // The stepovers keep their share of the diameter, as in the dialog when the diameter is typed.
    const double stepoverShare = data.stepover / data.diameter;
    data.diameter = diameter;
    data.stepover = data.clearanceStepover = diameter * stepoverShare;
    data.passDepth = mcVBitTool(includedAngle, data).MaxCuttingDepth(inMM);
    auto tool = std::make_unique<mcVBitTool>(includedAngle, data);
    if (!IsUsableTool(*tool))
        return nullptr;
    return tool;
}

std::unique_ptr<mcTool> ToolDatabase::ReadTool(utArchive& archive)
{
    // Registration runs before every read, so ReadTool does not depend on an earlier caller having
    // done it.
    RegisterMachiningClasses();
    std::unique_ptr<mcTool> tool = archive.ReadObject<mcTool>();
    // A null reference passes through here; ReadBytes refuses it itself.
    if (tool && !IsUsableTool(*tool))
        throw utArchiveError("mcTool: a stored tool that cannot be used");
    return tool;
}

std::optional<std::size_t> ToolDatabase::IndexOf(std::string_view name) const
{
    const QString wanted = QtText(name);
    // The first match wins, and the stored names are compared untrimmed.
    for (std::size_t i = 0; i < m_tools.size(); ++i) {
        if (QtText(m_tools[i]->Name()).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

const mcTool* ToolDatabase::Find(std::string_view name) const
{
    const std::optional<std::size_t> index = IndexOf(name);
    return index ? m_tools[*index].get() : nullptr;
}

ToolDatabase::ReadResult ToolDatabase::ReadBytes(std::vector<std::uint8_t> bytes)
{
    try {
        // Tools are read into a local list and m_tools is replaced only after the last one. A
        // wrong version, or any exception turned into Failed, leaves the list as it was.
        utArchive archive(std::move(bytes));
        if (archive.ReadInt32() != kVersion)
            return ReadResult::WrongVersion;
        // Each tool takes at least the word of its object tag.
        const std::uint32_t count = archive.ReadCount(2);
        std::vector<std::unique_ptr<mcTool>> tools;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<mcTool> tool = ReadTool(archive);
            if (!tool)
                throw utArchiveError("ToolDatabase: an empty entry in the tool list");
            tools.push_back(std::move(tool));
        }
        m_tools = std::move(tools);
        return ReadResult::Read;
    } catch (const std::exception&) {
        return ReadResult::Failed;
    }
}

std::vector<std::uint8_t> ToolDatabase::WriteBytes() const
{
    utArchive archive;
    // Same layout ReadBytes expects: version, count, then each tool as a tagged object.
    archive.WriteInt32(kVersion);
    archive.WriteInt32(static_cast<std::int32_t>(m_tools.size()));
    for (const std::unique_ptr<mcTool>& tool : m_tools)
        archive.WriteObject(tool.get());
    return archive.StoredBytes();
}

ToolDatabase::ReadResult ToolDatabase::Read(const std::filesystem::path& path)
{
    utFileContents contents = utFileContents::Read(path, kLargestFile);
    std::error_code error;
    switch (contents.status) {
    // A file that is there but cannot be opened is not a missing one.
    case utFileContents::Status::CannotOpen:
        // symlink_status means a dangling link counts as present and gives Failed rather than
        // NoFile; the error_code form keeps the check from throwing.
        return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found
                   ? ReadResult::NoFile
                   : ReadResult::Failed;
    case utFileContents::Status::Failed: return ReadResult::Failed;
    case utFileContents::Status::Read: break;
    }
    return ReadBytes(std::move(contents.bytes));
}

bool ToolDatabase::Write(const std::filesystem::path& path) const
{
    return utFileContents::Write(path, WriteBytes());
}

std::optional<std::string> ToolDatabase::Load(const UserDataFiles& files)
{
    const std::filesystem::path path = files.PathForReading(UserDataFiles::kToolDatabase);
    // Cleared first, so a failed or wrong-version load leaves no snapshot, and Save then
    // overwrites without merging.
    m_loaded.reset();
    switch (Read(path)) {
    case ReadResult::Read:
        // The snapshot is the list written out again rather than the file's raw bytes. Save
        // compares it with onDisk.WriteBytes(), so both sides are in the same form.
        m_loaded = LoadedFile{true, WriteBytes()};
        return std::nullopt;
    case ReadResult::NoFile:
        m_loaded = LoadedFile{};
        return std::nullopt;
    case ReadResult::WrongVersion: return std::string(kWrongVersionMessage);
    case ReadResult::Failed: break;
    }
    return ReadFailedMessage(path);
}

std::optional<std::string> ToolDatabase::Save(const UserDataFiles& files)
{
    const std::filesystem::path path = files.PathForWriting(UserDataFiles::kToolDatabase);
    // No writable user folder gives a message, and nothing is written.
    if (path.empty())
        return std::string(UserDataFiles::kNoUserFolderText) + " " + std::string(UserDataFiles::kToolDatabase);
    // Another window's save waits until this one has read, merged and written.
    const utFolderLock lock(path.parent_path());
    ToolDatabase onDisk;
    const ReadResult found = onDisk.Read(path);
    // Unless a merge replaces them, these bytes are this list exactly as it stands.
    std::vector<std::uint8_t> bytes = WriteBytes();
    std::optional<std::string> message;
    // The unreadable file is first linked under another name and then overwritten with this list.
    // If no name can be found, nothing is written.
    if (found == ReadResult::Failed || found == ReadResult::WrongVersion) {
        const std::filesystem::path kept = KeepUnderAnotherName(path);
        if (kept.empty())
            return ReadFailedMessage(path) + "\n" + WriteFailedMessage(path);
        message = KeptUnreadableMessage(path, kept);
    } else if (found == ReadResult::Read && m_loaded && (!m_loaded->existed || onDisk.WriteBytes() != m_loaded->bytes)) {
        // When the file did not exist at Load the base stays empty, so every tool on disk counts
        // as added there.
        ToolDatabase base;
        if (m_loaded->existed)
            base.ReadBytes(m_loaded->bytes);
        std::vector<std::string> keptTwice;
        ToolDatabase merged;
        merged.m_tools = MergedWith(base, onDisk, keptTwice);
        bytes = merged.WriteBytes();
        if (!keptTwice.empty()) {
            std::string names;
            for (const std::string& name : keptTwice)
                names += "\n" + name;
            message = std::string(kKeptBothVersionsText) + names;
        }
    }
    // On failure m_loaded keeps the old snapshot, so the next save still merges against it.
    if (!utFileContents::Write(path, bytes))
        return WriteFailedMessage(path);
    // A later save merges from what this one wrote.
    m_loaded = LoadedFile{true, std::move(bytes)};
    return message;
}

std::vector<std::unique_ptr<mcTool>> ToolDatabase::MergedWith(const ToolDatabase& base, const ToolDatabase& theirs,
                                                              std::vector<std::string>& keptTwice) const
{
    // Trace with base A: if only their A changed, theirs is kept. If only ours changed, ours is
    // kept. If both changed differently, ours is kept and theirs is added later under a unique
    // name.
    const auto baseTools = Keyed(base.m_tools);
    const auto ourTools = Keyed(m_tools);
    const auto theirTools = Keyed(theirs.m_tools);
    const auto same = [](const mcTool* a, const mcTool* b) { return StoredBytesOf(*a) == StoredBytesOf(*b); };

    // Built as a ToolDatabase so that UniqueName checks new names against the tools merged so far.
    ToolDatabase merged;
    std::vector<const mcTool*> alsoTheirs;
    for (const auto& [key, ours] : ourTools) {
        const mcTool* before = ToolOfKey(baseTools, key);
        const mcTool* their = ToolOfKey(theirTools, key);
        const mcTool* kept = ours;
        if (before && !their && same(ours, before))
            continue; // deleted there, unchanged here
        if (before && their && same(ours, before))
            kept = their; // changed there only, if at all
        else if (their && !same(their, ours) && !(before && same(their, before)))
            alsoTheirs.push_back(their); // changed on both sides, or added on both with other values
        // Each tool is copied in its own units; a copy that fails comes back null and is dropped
        // at the end.
        merged.m_tools.push_back(kept->CopyInUnits(kept->InMM()));
    }
    // Adds tools found only on disk, in disk order. A tool deleted here but changed there comes
    // back.
    for (const auto& [key, their] : theirTools) {
        const mcTool* before = ToolOfKey(baseTools, key);
        if (ToolOfKey(ourTools, key) || (before && same(their, before)))
            continue; // merged above, or deleted here and unchanged there
        merged.m_tools.push_back(their->CopyInUnits(their->InMM()));
    }
    // Tools changed on both sides come last, renamed against the merged list, so "Drill" becomes
    // "Drill (1)" when that is free. keptTwice gets the new name.
    for (const mcTool* their : alsoTheirs) {
        std::unique_ptr<mcTool> copy = their->CopyInUnits(their->InMM());
        if (!copy)
            continue;
        copy->SetName(merged.UniqueName(their->Name()));
        keptTwice.push_back(copy->Name());
        merged.m_tools.push_back(std::move(copy));
    }
    // Removes the null results of copies that failed.
    std::erase(merged.m_tools, nullptr);
    return std::move(merged.m_tools);
}

ToolDatabase::ToolFields ToolDatabase::FieldsOf(const mcTool& tool)
{
    ToolFields fields;
    fields.type = static_cast<int>(tool.Kind());
    fields.name = tool.Name();
    fields.data = tool.Data();
    // The default of 45 is kept for kinds without an angle.
    fields.angle = 45.0;
    if (tool.Kind() == mcToolKind::VBit)
        fields.angle = tool.IncludedAngle();
    if (tool.Kind() == mcToolKind::Engraving) {
        // The dialog edits the side angle: an included angle of 30 gives 15, and a tip radius of
        // 0.25 gives a flat diameter of 0.5.
        fields.angle = tool.IncludedAngle() / 2.0;
        fields.flatDiameter = 2.0 * tool.TipRadius(tool.InMM());
    }
    DeriveStepoverPercentages(fields);
    return fields;
}

void ToolDatabase::LoadStartingValues(ToolFields& fields, const utSettingsStore& store)
{
    const char* section = StartingValuesSection(fields.type);
    if (!section)
        return;
    // The tool data loads first, so the default flat diameter is 5% of the diameter just loaded.
    fields.data.LoadFromSettings(store, section);
    if (fields.type == static_cast<int>(mcToolKind::VBit))
        fields.angle = GetProfileDouble(store, kDialogSection, "VBitToolAngle", 90.0);
    if (fields.type == static_cast<int>(mcToolKind::Engraving)) {
        fields.angle = GetProfileDouble(store, kDialogSection, "EngravingToolAngle", 15.0);
        fields.flatDiameter =
            GetProfileDouble(store, kDialogSection, "EngravingToolFlatDia", fields.data.diameter * 0.05);
    }
    // The percentages are recomputed from the distances just loaded.
    DeriveStepoverPercentages(fields);
}

double ToolDatabase::StepoverBase(const ToolFields& fields)
{
    // An engraving tool with no flat falls back to the diameter.
    if (fields.type == static_cast<int>(mcToolKind::Engraving) && fields.flatDiameter > 0.0)
        return fields.flatDiameter;
    return fields.data.diameter;
}

void ToolDatabase::DeriveStepoverPercentages(ToolFields& fields)
{
    // Example: diameter 12 and stepover 4 give 33.33%. A base or distance of 0 or less leaves the
    // old percentage.
    const double base = StepoverBase(fields);
    if (!(base > 0.0))
        return;
    if (fields.data.stepover > 0.0)
        fields.stepoverPercent = fields.data.stepover / base * 100.0;
    if (fields.data.clearanceStepover > 0.0)
        fields.clearancePercent = fields.data.clearanceStepover / base * 100.0;
}

void ToolDatabase::StepoversFollowBase(ToolFields& fields)
{
    // The reverse of DeriveStepoverPercentages: 33.33% of a new diameter of 6 gives a stepover of
    // 2. The clearance changes only when its own percentage is positive.
    const double base = StepoverBase(fields);
    if (!(base > 0.0) || !(fields.stepoverPercent > 0.0))
        return;
    fields.data.stepover = base * fields.stepoverPercent / 100.0;
    if (fields.clearancePercent > 0.0)
        fields.data.clearanceStepover = base * fields.clearancePercent / 100.0;
}

std::string ToolDatabase::GeneratedName(const ToolFields& fields)
{
    // MakesATool keeps the tool constructors away from a zero diameter or a degenerate angle.
    if (fields.type == static_cast<int>(mcToolKind::EndMill) || fields.type == kNoType || !MakesATool(fields))
        return {};
    ToolFields unnamed = fields;
    unnamed.name.clear();
    unnamed.data.passDepth = 0.0; // the name does not depend on it, and no limit applies to it here
    // With pass depth 0 the depth check in BuildTool cannot refuse, so only an unknown kind gives
    // no tool.
    const BuiltTool built = BuildTool(unnamed);
    return built.tool ? built.tool->Description() : std::string();
}

double ToolDatabase::StepAngle(double angle, mcToolKind kind, bool up)
{
    const bool vbit = kind == mcToolKind::VBit;
    const double smallestStep = vbit ? 1.0 : 0.5;
    const double largest = vbit ? 179.0 : 89.0;
    double value = angle;
    // Stepping down uses strict comparisons, so 90 goes down by 5 to 85 and 45 goes down by 1 to
    // 44. Up from 90 adds 10, and up from 45 adds 5.
    if (up)
        value += value >= 90.0 ? 10.0 : value >= 45.0 ? 5.0 : value > 15.0 ? 1.0 : smallestStep;
    else
        value -= value > 90.0 ? 10.0 : value > 45.0 ? 5.0 : value > 15.0 ? 1.0 : smallestStep;
    // Coarse steps land on round values.
    const int whole = static_cast<int>(std::clamp(value, -1000.0, 1000.0));
    if (value > 90.0) {
        if (whole % 10 != 0)
            value = whole - whole % 10;
    } else if (whole > 45 && whole % 5 != 0) {
        value = whole - whole % 5;
    }
    // An engraving tool at 88 stepping up reaches 90 after rounding and is then clamped to 89.
    return std::clamp(value, 1.0, largest);
}

std::optional<utMessage> ToolDatabase::CheckFields(const ToolFields& fields,
                                                   const std::vector<mcToolKind>* allowedKinds,
                                                   std::string_view notAllowedText)
{
    std::string reasons;
    // All faults are gathered into one text rather than stopping at the first.
    fields.data.Validate(false, &reasons);
    if (IsPointed(fields.type) && !(fields.angle > 0.0 && fields.angle < AngleLimit(fields.type)))
        reasons += "Angle must be greater than 0.0 and less than 180\n";
    // Written as !(a < b) so that a NaN flat diameter is reported too.
    if (fields.type == static_cast<int>(mcToolKind::Engraving) && !(fields.flatDiameter < fields.data.diameter))
        reasons += "Flat diameter must be less than tool diameter\r\n";
    // A null or empty list allows every kind; kNoType is never in a given list, so it is reported.
    if (allowedKinds && !allowedKinds->empty()
        && std::find(allowedKinds->begin(), allowedKinds->end(), static_cast<mcToolKind>(fields.type))
               == allowedKinds->end())
        reasons += notAllowedText;
    if (reasons.empty())
        return std::nullopt;
    return utMessage{mcToolData::kInvalidHeading, reasons, {}};
}

std::optional<utMessage> ToolDatabase::CheckNameAndType(const ToolFields& fields, std::optional<std::size_t> index,
                                                        bool uniqueNames) const
{
    std::string reasons;
    const std::string name = Trimmed(fields.name);
    bool nameTaken = false;
    // The tool at index is skipped so an edited tool keeps its own name. Without an index, every
    // tool counts.
    for (std::size_t i = 0; uniqueNames && i < m_tools.size(); ++i)
        nameTaken = nameTaken || (i != index && SameName(m_tools[i]->Name(), name));
    if (name.empty() || nameTaken)
        reasons += "A unique name for the tool must be specified\r\n";
    // The name is written into toolpath files, where a line break would start a line of machine code.
    else if (HoldsControlCharacters(name))
        reasons += "The tool name must hold no line breaks or other control characters\r\n";
    if (fields.type == kNoType)
        reasons += "A valid tool type must be selected\r\n";
    if (reasons.empty())
        return std::nullopt;
    return utMessage{mcToolData::kInvalidHeading, reasons, {}};
}

// Kinds other than the four leave tool null with an empty message.
ToolDatabase::BuiltTool ToolDatabase::BuildTool(const ToolFields& fields)
{
    mcToolData data = fields.data;
    data.name = Trimmed(fields.name);
    BuiltTool built;
    switch (static_cast<mcToolKind>(fields.type)) {
    case mcToolKind::VBit: built.tool = std::make_unique<mcVBitTool>(fields.angle, data); break;
    case mcToolKind::Engraving:
        built.tool = std::make_unique<mcEngravingTool>(2.0 * fields.angle, fields.flatDiameter, data);
        break;
    case mcToolKind::BallNose: built.tool = std::make_unique<mcBallNoseTool>(data); break;
    case mcToolKind::EndMill: built.tool = std::make_unique<mcEndMillTool>(data); break;
    }
    if (!built.tool)
        return built;
    const bool inMM = built.tool->InMM();
    const double maxDepth = built.tool->MaxCuttingDepth(inMM);
    // The margin lets rounding through: with a maximum of 6, a pass depth of 6.0005 is accepted
    // and 6.002 refused. A maximum of 0 or less skips the check.
    if (maxDepth > 0.0 && data.passDepth > maxDepth + kPassDepthMargin) {
        const auto number = [](double value) { return FormatNumber(value, 5, 3, 1); };
        built.message = utMessage{mcToolData::kInvalidHeading,
                                  "Pass Depth (" + number(data.passDepth) + " " + UnitName(inMM) +
                                      ") is greater than the tool maximum cutting depth\n\nMaximum pass depth for tool is " +
                                      number(maxDepth) + " " + UnitName(inMM),
                                  {}};
        // Reset so the caller gets the message without a tool.
        built.tool.reset();
    }
    return built;
}

std::size_t ToolDatabase::Store(std::unique_ptr<mcTool> tool, std::optional<std::size_t> index)
{
    // An index past the end counts as none: with 3 tools and index 5, the tool is appended and 3
    // is returned.
    if (index && *index < m_tools.size()) {
        m_tools[*index] = std::move(tool);
        return *index;
    }
    m_tools.push_back(std::move(tool));
    return m_tools.size() - 1;
}

std::string ToolDatabase::UniqueName(std::string_view name) const
{
    QString base = QtText(name).trimmed();
    int counter = 1;
    // "Drill (3)" gives base "Drill" and starts at 4, while "Drill" gets "Drill (1)". "(3)" alone
    // and "Drill ()" are not split, and toInt failing on overflow also keeps the whole name.
    if (base.endsWith(')')) {
        const qsizetype open = base.lastIndexOf('(');
        const QString digits = open > 0 ? base.mid(open + 1, base.size() - open - 2) : QString();
        bool isNumber = !digits.isEmpty()
                        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
        const int number = isNumber ? digits.toInt(&isNumber) : 0;
        if (isNumber) {
            base = base.left(open).trimmed();
            counter = number + 1;
        }
    }
    std::string candidate;
    // Case-insensitive through IndexOf; after kUniqueNameTries the last candidate is returned even
    // when taken.
    for (int tries = 0; tries < kUniqueNameTries; ++tries, ++counter) {
        candidate = (base + QStringLiteral(" (%1)").arg(counter)).toStdString();
        if (!IndexOf(candidate))
            break;
    }
    return candidate;
}

std::size_t ToolDatabase::InsertCopy(std::size_t index)
{
    // at() throws for an index out of range; the copy gets a name unique in the current list.
    const mcTool& source = *m_tools.at(index);
    std::unique_ptr<mcTool> copy = source.CopyInUnits(source.InMM());
    if (!copy)
        return index;
    copy->SetName(UniqueName(source.Name()));
    m_tools.insert(m_tools.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(copy));
    return index + 1;
}

std::optional<std::size_t> ToolDatabase::Remove(std::size_t index)
{
    // The index must be valid. Removing index 2 of 3 tools selects 1.
    m_tools.erase(m_tools.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_tools.empty())
        return std::nullopt;
    return std::min(index, m_tools.size() - 1);
}

std::size_t ToolDatabase::Move(std::size_t index, bool up)
{
    // For index 0 going up, other wraps around, but the guard returns before it is used. Index 2
    // going up swaps with 1 and returns 1.
    const std::size_t other = up ? index - 1 : index + 1;
    if (index >= m_tools.size() || (up && index == 0) || other >= m_tools.size())
        return index;
    std::swap(m_tools[index], m_tools[other]);
    return other;
}
