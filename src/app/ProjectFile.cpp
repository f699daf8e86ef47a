#include "app/ProjectFile.hpp"

#include "app/ToolDatabase.hpp"
#include "app/utCompoundFile.hpp"
#include "geometry/RegisterGeometryClasses.hpp"
#include "machining/RegisterMachiningClasses.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfRegisterClasses.hpp"
#include "relief/rlfRelief.hpp"
#include "util/LumoraVersion.hpp"
#include "util/RegisterUtilClasses.hpp"
#include "util/utArchive.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kDataStorage = "LumoraData";
constexpr const char* kReliefStorage = "ReliefData";
constexpr const char* kImageStorage = "ImageData";
constexpr const char* kToolpathStorage = "ToolpathData";
constexpr std::int32_t kObjectStreamVersion = 1;
constexpr const char* kProducer = kLumoraVersionText;

// Shows part done of parts; false once the display's Cancel was pressed. Without a display, true.
bool Advance(mcProgress* progress, int done, int parts)
{
    if (!progress)
        return true;
    progress->ReportPercent(done * 100 / parts);
    return !progress->IsCancelled();
}

void RegisterProjectClasses()
{
    RegisterUtilClasses();
    RegisterGeometryClasses();
    RegisterReliefClasses();
    RegisterMachiningClasses();
}

// What a stream of the project holds, as the messages name it.
struct StreamPart {
    const char* stream;
    const char* phrase;
    bool plural;
};

constexpr StreamPart kStreamParts[] = {
    {"Data", "the project's version record", false},
    {"MaterialSize", "the material block", false},
    {"Simulation", "the preview settings", true},
    {"ToolpathParameters", "the carving parameters", true},
    {"Tools", "the tool", false},
    {"ImageRelief", "the relief", false},
    {"Image", "the picture", false},
    {"Adjustments", "the picture's adjustments", true},
    {"Toolpath", "the toolpath", false},
};

// The records inside the streams that are worth naming, by the names their readers give them: the
// objects by class name, the parts of an object's data as they stand.
struct RecordPart {
    const char* record;
    const char* phrase; // without an article: it follows "<stream's part>'s"
    bool plural;
};

constexpr RecordPart kRecordParts[] = {
    {"mcToolpath", "toolpath", false},
    {"mcContourGroupToolpath", "toolpath", false},
    {"mcCompositeToolpath", "toolpath", false},
    {"mcTool", "tool", false},
    {"mcBallNoseTool", "tool", false},
    {"mcEndMillTool", "tool", false},
    {"mcVBitTool", "tool", false},
    {"mcEngravingTool", "tool", false},
    {"rlfDrawableRelief", "relief", false},
    {"veEntityGroup", "source vectors", true},
    {"utCurveInterpolator", "profile", false},
    {"utParameterList", "parameters", true},
    {"position data", "position data", true},
    {"moves", "moves", true},
    {"parameters", "parameters", true},
    {"cutting values", "cutting values", true},
    {"profile", "profile", false},
    {"depths", "depths", true},
    {"heights", "heights", true},
};

// "the toolpath's moves (ToolpathData/Toolpath)": the stream's part, narrowed to the innermost
// record named that was being read, with where the stream lies in the file.
struct DamagedPart {
    std::string name;
    bool plural = false;
};

DamagedPart NameOf(const std::string& storage, const char* stream, const std::vector<std::string>& records)
{
    DamagedPart part{std::string("the stream ") + stream, false};
    for (const StreamPart& known : kStreamParts)
        if (std::string_view(known.stream) == stream)
            part = {known.phrase, known.plural};
    // Each record named narrows the part, except the stream's own object: "the tool", not "the
    // tool's tool".
    std::string_view last = std::string_view(part.name).substr(part.name.rfind(' ') + 1);
    for (const std::string& record : records) {
        for (const RecordPart& known : kRecordParts) {
            if (record != known.record || last == known.phrase)
                continue;
            part = {part.name + "'s " + known.phrase, known.plural};
            last = known.phrase;
            break;
        }
    }
    part.name += " (" + storage + "/" + stream + ")";
    return part;
}

// What went wrong in a stream's archive, from its text: "truncated", or "damaged: " and the reason
// the reader gave ("wrong version", "unknown class mcFoo").
std::string DamageOf(const utArchiveError& error)
{
    const std::string_view text = error.what();
    if (text == "archive: unexpected end of data")
        return "truncated";
    std::string_view reason = text;
    if (const std::size_t dash = text.find(" - "); dash != std::string_view::npos)
        reason = text.substr(dash + 3);
    else if (const std::size_t colon = text.find(": "); colon != std::string_view::npos)
        reason = text.substr(colon + 2);
    return "damaged: " + std::string(reason);
}

// Walks the storages and streams of a project being read, one archive per stream. The first failure
// is kept as a phrase naming the damaged part, to follow "Cannot read the project ...: ".
class ProjectReader {
public:
    // The parts a progress display counts: the file itself, its streams and the final checks.
    static constexpr int kParts = 11;

    ProjectReader(utCompoundFile& file, mcProgress* progress) : m_file(file), m_progress(progress) {}

    const std::string& Problem() const { return m_problem; }
    bool Cancelled() const { return m_cancelled; }
    // One more part is read; false once the progress display's Cancel was pressed.
    bool Advance()
    {
        return ::Advance(m_progress, ++m_partsDone, kParts) || (m_cancelled = true, false);
    }
    bool Fail(std::string problem)
    {
        if (m_problem.empty())
            m_problem = std::move(problem);
        return false;
    }

    bool Enter(const char* storage)
    {
        if (!m_file.EnterStorage(storage))
            return Fail("the storage " + std::string(storage) + " is missing");
        m_storage = storage;
        return true;
    }
    bool Leave()
    {
        m_storage.clear();
        return m_file.LeaveStorage() || Fail("its storages are damaged");
    }
    // Reads one stream through its own archive.
    bool Read(const char* stream, const std::function<void(utArchive&)>& read)
    {
        std::optional<std::vector<std::uint8_t>> bytes = m_file.ReadStream(stream);
        if (!bytes) {
            const DamagedPart part = NameOf(m_storage, stream, {});
            return Fail(part.name + (part.plural ? " are" : " is") + " missing");
        }
        utArchive archive(std::move(*bytes));
        try {
            read(archive);
            return Advance();
        } catch (const utArchiveError& error) {
            const DamagedPart part = NameOf(m_storage, stream, archive.FailedRecords());
            return Fail(part.name + (part.plural ? " are " : " is ") + DamageOf(error));
        }
    }
    // Reads a stream that a project may lack; true when it is not there.
    bool ReadIfPresent(const char* stream, const std::function<void(utArchive&)>& read)
    {
        return m_file.Holds(stream) ? Read(stream, read) : Advance();
    }
    // Enters a storage that a project may lack; false when it is not there.
    bool EnterIfPresent(const char* storage)
    {
        if (!m_file.EnterStorage(storage))
            return false;
        m_storage = storage;
        return true;
    }
    std::string Where(const char* stream) const { return NameOf(m_storage, stream, {}).name; }

private:
    utCompoundFile& m_file;
    mcProgress* m_progress;
    int m_partsDone = 0;
    bool m_cancelled = false;
    std::string m_storage;
    std::string m_problem;
};

// The bytes of one stream's archive; none when a record cannot be written (out of memory).
std::optional<std::vector<std::uint8_t>> ArchiveOf(const std::function<void(utArchive&)>& write)
{
    utArchive archive;
    try {
        write(archive);
    } catch (const utArchiveError&) {
        return std::nullopt;
    }
    return archive.StoredBytes();
}

void ReadVersionRecord(utArchive& archive, ProjectFile::Content& content)
{
    const std::int32_t version = archive.ReadInt32();
    if (version < 0 || version > ProjectFile::kRecordVersion)
        throw utArchiveError("LumoraDoc::SerializeVersionInfo - wrong version");
    archive.ReadText(); // producer
    archive.ReadInt32(); // application version, major
    archive.ReadInt32(); // and minor
    content.pictureWidth = archive.ReadInt32();
    content.pictureHeight = archive.ReadInt32();
    content.sizeConfirmed = archive.ReadByte() != 0;
    for (int item = 0; item < 8; ++item) // grid, units and placement: taken from the relief and material
        archive.ReadUInt32();
    if (version >= 2)
        archive.ReadByte();
}

// The picture's problem when it cannot be decoded, empty when it was.
std::string ReadImage(utArchive& archive, ProjectFile::Content& content)
{
    const auto format = static_cast<PictureFormat>(archive.ReadInt32());
    const std::uint32_t size = archive.ReadCount(1);
    std::vector<std::uint8_t> bytes(size);
    archive.ReadBytes(bytes);
    OpenedPicture decoded = DecodePicture(bytes, format);
    if (!decoded)
        return PictureRefusalText(decoded);
    content.picture = std::make_unique<Picture>(std::move(decoded.picture));
    content.picturePng = std::move(decoded.png);
    return {};
}

// What makes the content unusable although every stream was read: numbers outside their sane ranges,
// or moves beyond the material widened by the safe height, which would reach the machine or make the
// preview's work unbounded. None when the content is sound. The toolpath is in the job's units.
std::optional<std::string> DamageIn(const ProjectFile::Content& content)
{
    const mcMaterialBlock& material = content.material;
    if (material.Box().IsEmpty() || !material.IsSane())
        return "its material block has no sane size";
    if (content.carving.CheckRanges(material.InMM()))
        return "its carving parameters are out of range";
    if (!content.toolpath)
        return std::nullopt;
    const mcToolpathPosData& position = content.toolpath->PositionData();
    if (const std::optional<std::string_view> fault = position.Fault(material.Box()))
        return "its toolpath's " + std::string(*fault);
    // The positions the writer sends and the view draws are the ends of the rapid, feed, plunge and
    // retract records. A move just outside the material is the writer's to refuse; one far outside, or
    // not a number, marks a damaged file, and would make the view's work unbounded.
    utBox3D reach = material.Box();
    reach.Include(position.homeX, position.homeY, position.homeZ);
    reach.maxZ += std::max(position.safeZGap, position.startZGap);
    const double margin = std::max({material.Width(), material.Height(), reach.Thickness()});
    const auto within = [margin](double value, double low, double high) {
        return value >= low - margin && value <= high + margin;
    };
    for (const mcMoveRecord& record : content.toolpath->Moves()) {
        const bool positioned = record.kind == mcMoveRecord::kRapid || record.kind == mcMoveRecord::kFeed
                                || record.kind == mcMoveRecord::kPlunge || record.kind == mcMoveRecord::kRetract;
        if (positioned
            && !(within(record.end.x, reach.minX, reach.maxX) && within(record.end.y, reach.minY, reach.maxY)
                 && within(record.end.z, reach.minZ, reach.maxZ)))
            return "its toolpath moves far outside the material";
    }
    return std::nullopt;
}

} // namespace

ProjectFile::Content::Content() = default;
ProjectFile::Content::~Content() = default;
ProjectFile::Content::Content(Content&&) noexcept = default;
ProjectFile::Content& ProjectFile::Content::operator=(Content&&) noexcept = default;

LumoraResult ProjectFile::Read(const std::filesystem::path& path, Content& content, mcProgress* progress)
{
    const auto unreadable = [&path](const std::string& problem) {
        return LumoraResult::Failed("Cannot read the project \"" + path.string() + "\": " + problem + ".");
    };
    RegisterProjectClasses();
    const std::unique_ptr<utCompoundFile> file = utCompoundFile::OpenForReading(path);
    if (!file)
        return unreadable(std::ifstream(path).is_open()
                              ? "no compound file can be read from it: it is not a project file, or it is cut short"
                              : "the file cannot be opened");
    ProjectReader reader(*file, progress);
    if (!reader.Advance())
        return LumoraResult::Cancelled();

    std::string imageProblem;
    const bool read =
        reader.Enter(kDataStorage)
        && reader.Read("Data", [&](utArchive& a) { ReadVersionRecord(a, content); })
        && reader.Read("MaterialSize", [&](utArchive& a) { content.material.Serialize(a); })
        && reader.Read("Simulation", [&](utArchive& a) { content.preview.Serialize(a); })
        && reader.Read("ToolpathParameters", [&](utArchive& a) { content.carving.Serialize(a); })
        && reader.Read("Tools", [&](utArchive& a) {
               a.ReadInt32();
               content.tool = ToolDatabase::ReadTool(a);
           })
        && reader.Leave() && reader.Enter(kReliefStorage)
        && reader.Read("ImageRelief", [&](utArchive& a) { content.relief = a.ReadObject<rlfRelief>(); })
        && (content.relief || reader.Fail(reader.Where("ImageRelief") + " is missing"))
        && reader.Leave() && reader.Enter(kImageStorage)
        && reader.Read("Image", [&](utArchive& a) { imageProblem = ReadImage(a, content); })
        && (imageProblem.empty() || reader.Fail(reader.Where("Image") + " cannot be decoded: " + imageProblem))
        && reader.ReadIfPresent("Adjustments", [&](utArchive& a) { content.adjustments.Serialize(a); })
        && reader.Leave();
    if (reader.Cancelled())
        return LumoraResult::Cancelled();
    if (!read)
        return unreadable(reader.Problem());
    if (reader.EnterIfPresent(kToolpathStorage)) {
        const bool toolpathRead = reader.Read("Toolpath", [&](utArchive& a) {
            a.ReadInt32();
            content.toolpath = a.ReadObject<mcToolpath>();
        });
        if (reader.Cancelled())
            return LumoraResult::Cancelled();
        if (!toolpathRead)
            return unreadable(reader.Problem());
    } else if (!reader.Advance()) {
        return LumoraResult::Cancelled();
    }
    file->Close();

    // The relief's grid must be the adjusted picture's, cell for pixel.
    const int width = content.picture->Width();
    const int height = content.picture->Height();
    if (const std::optional<std::string> problem = content.adjustments.Problem(width, height))
        return unreadable("the picture's adjustments (ImageData/Adjustments) do not fit the picture: " + *problem);
    const PictureSize adjusted = content.adjustments.AdjustedSize(width, height);
    if (content.relief->Nx() != adjusted.width || content.relief->Ny() != adjusted.height)
        return unreadable("the relief (ReliefData/ImageRelief) has " + std::to_string(content.relief->Nx()) + " x "
                          + std::to_string(content.relief->Ny()) + " cells but the picture (ImageData/Image) has "
                          + std::to_string(adjusted.width) + " x " + std::to_string(adjusted.height) + " pixels"
                          + (content.adjustments.IsIdentity() ? "" : " as adjusted"));
    if (content.toolpath)
        content.toolpath->SetUnits(content.material.InMM());
    if (const std::optional<std::string> damage = DamageIn(content))
        return LumoraResult::Failed("The project \"" + path.string() + "\" is damaged: " + *damage + ".");
    if (!reader.Advance())
        return LumoraResult::Cancelled();
    return LumoraResult::Done();
}

std::optional<ProjectFile::Snapshot> ProjectFile::Take(const Parts& parts)
{
    Snapshot snapshot;
    const auto add = [&snapshot](const char* name, std::optional<std::vector<std::uint8_t>> bytes) {
        if (bytes)
            snapshot.data.push_back({name, std::move(*bytes)});
        return bytes.has_value();
    };
    rlfRelief& relief = parts.relief;
    const mcMaterialBlock& material = parts.material;
    const bool taken =
        add("Data",
            ArchiveOf([&](utArchive& a) {
                a.WriteInt32(kRecordVersion);
                a.WriteText(kProducer);
                a.WriteInt32(kLumoraVersionMajor);
                a.WriteInt32(kLumoraVersionMinor);
                a.WriteInt32(parts.pictureWidth);
                a.WriteInt32(parts.pictureHeight);
                a.WriteByte(parts.sizeConfirmed ? 1 : 0);
                a.WriteInt32(relief.Nx());
                a.WriteInt32(relief.Ny());
                a.WriteInt32(material.InMM() ? 1 : 0);
                a.WriteFloat(relief.SizeX());
                a.WriteFloat(relief.SizeY());
                a.WriteFloat(relief.OriginX());
                a.WriteFloat(relief.OriginY());
                a.WriteFloat(0.0f);
                a.WriteByte(0);
            }))
        && add("MaterialSize", ArchiveOf([&](utArchive& a) { parts.material.Serialize(a); }))
        && add("Simulation", ArchiveOf([&](utArchive& a) { parts.preview.Serialize(a); }))
        && add("ToolpathParameters", ArchiveOf([&](utArchive& a) { parts.carving.Serialize(a); }))
        && add("Tools", ArchiveOf([&](utArchive& a) {
                   a.WriteInt32(kObjectStreamVersion);
                   a.WriteObject(parts.tool);
               }));
    if (!taken)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> reliefBytes = ArchiveOf([&](utArchive& a) { a.WriteObject(&relief); });
    if (!reliefBytes)
        return std::nullopt;
    snapshot.relief = std::move(*reliefBytes);
    if (!parts.adjustments.IsIdentity()) {
        PictureAdjustments adjustments = parts.adjustments;
        snapshot.adjustments = ArchiveOf([&](utArchive& a) { adjustments.Serialize(a); });
        if (!snapshot.adjustments)
            return std::nullopt;
    }
    if (parts.toolpath) {
        snapshot.toolpath = ArchiveOf([&](utArchive& a) {
            a.WriteInt32(kObjectStreamVersion);
            a.WriteObject(parts.toolpath);
        });
        if (!snapshot.toolpath)
            return std::nullopt;
    }
    return snapshot;
}

LumoraResult ProjectFile::Write(const std::filesystem::path& path, const Snapshot& snapshot, bool replaceReadOnly,
                                utOutputSet* together, mcProgress* progress)
{
    const LumoraResult unwritable = LumoraResult::Failed("Cannot write the project \"" + path.string() + "\".");
    // The streams, the picture's PNG form and putting the file in place.
    const int parts = static_cast<int>(snapshot.data.size()) + 4;
    int done = 0;
    bool cancelled = false;
    const auto advance = [&] { return Advance(progress, ++done, parts) || (cancelled = true, false); };

    std::optional<std::vector<std::uint8_t>> png =
        snapshot.png.valid() ? snapshot.png.get()
                             : (snapshot.picture ? snapshot.picture->Encode(PictureFormat::Png) : std::nullopt);
    if (!png)
        return unwritable;
    if (!advance())
        return LumoraResult::Cancelled();
    const std::optional<std::vector<std::uint8_t>> image = ArchiveOf([&](utArchive& a) {
        a.WriteInt32(static_cast<std::int32_t>(PictureFormat::Png));
        a.WriteInt32(static_cast<std::int32_t>(png->size()));
        a.WriteBytes(*png);
    });
    png.reset();
    if (!image)
        return unwritable;

    const std::unique_ptr<utCompoundFile> file = utCompoundFile::CreateForWriting(path, replaceReadOnly, together);
    if (!file)
        return unwritable;
    const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        return file->WriteStream(name, bytes) && advance();
    };
    bool written = file->EnterStorage(kDataStorage);
    for (const Snapshot::Stream& stream : snapshot.data)
        written = written && write(stream.name, stream.bytes);
    written = written && file->LeaveStorage() && file->EnterStorage(kReliefStorage)
              && write("ImageRelief", snapshot.relief) && file->LeaveStorage() && file->EnterStorage(kImageStorage)
              && write("Image", *image)
              && (!snapshot.adjustments || file->WriteStream("Adjustments", *snapshot.adjustments))
              && file->LeaveStorage()
              && (!snapshot.toolpath
                  || (file->EnterStorage(kToolpathStorage) && file->WriteStream("Toolpath", *snapshot.toolpath)
                      && file->LeaveStorage()))
              && advance();
    // A file not closed is never put in place: the target stays as it was.
    if (cancelled)
        return LumoraResult::Cancelled();
    if (!written || !file->Close())
        return unwritable;
    return LumoraResult::Done();
}
