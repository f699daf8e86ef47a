// Reading and writing the project file: a compound file with one archive per stream.
#include "app/LumoraDoc.hpp"

#include "app/CarvingParameters.hpp"
#include "app/ToolDatabase.hpp"
#include "app/utCompoundFile.hpp"
#include "geometry/RegisterGeometryClasses.hpp"
#include "geometry/v3dScene.hpp"
#include "machining/RegisterMachiningClasses.hpp"
#include "machining/mcToolpath.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "relief/rlfDrawableRelief.hpp"
#include "relief/rlfRegisterClasses.hpp"
#include "util/LumoraVersion.hpp"
#include "util/RegisterUtilClasses.hpp"
#include "util/utArchive.hpp"
#include "util/utReplacingFile.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <algorithm>
#include <functional>

namespace {

constexpr const char* kDataStorage = "LumoraData";
constexpr const char* kReliefStorage = "ReliefData";
constexpr const char* kImageStorage = "ImageData";
constexpr const char* kToolpathStorage = "ToolpathData";
constexpr std::int32_t kObjectStreamVersion = 1;
constexpr const char* kProducer = kLumoraVersionText;

void RegisterProjectClasses()
{
    RegisterUtilClasses();
    RegisterGeometryClasses();
    RegisterReliefClasses();
    RegisterMachiningClasses();
}

// Reads one stream through its own archive; false when the stream is missing or its content fails.
bool ReadStream(utCompoundFile& file, const char* name, const std::function<void(utArchive&)>& read)
{
    std::optional<std::vector<std::uint8_t>> bytes = file.ReadStream(name);
    if (!bytes)
        return false;
    try {
        utArchive archive(std::move(*bytes));
        read(archive);
        return true;
    } catch (const utArchiveError&) {
        return false;
    }
}

bool WriteStream(utCompoundFile& file, const char* name, const std::function<void(utArchive&)>& write)
{
    utArchive archive;
    try {
        write(archive);
    } catch (const utArchiveError&) {
        return false;
    }
    return file.WriteStream(name, archive.StoredBytes());
}

// Everything a project holds, read in full before any of it replaces what the document and the
// workspace have: a file that fails halfway changes nothing.
struct ProjectContent {
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    bool sizeConfirmed = false;
    mcMaterialBlock material;
    v3dPreviewSettings preview;
    CarvingParameters carving;
    std::unique_ptr<mcTool> tool;
    std::unique_ptr<rlfDrawableRelief> relief;
    std::unique_ptr<Picture> picture;
    std::unique_ptr<mcToolpath> toolpath;
};

void ReadVersionRecord(utArchive& archive, ProjectContent& content)
{
    const std::int32_t version = archive.ReadInt32();
    if (version < 0 || version > LumoraDoc::kProjectRecordVersion)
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

bool ReadImage(utArchive& archive, ProjectContent& content)
{
    const auto format = static_cast<PictureFormat>(archive.ReadInt32());
    const std::uint32_t size = archive.ReadCount(1);
    std::vector<std::uint8_t> bytes(size);
    archive.ReadBytes(bytes);
    std::optional<Picture> picture = Picture::Decode(bytes, format);
    if (!picture)
        return false;
    content.picture = std::make_unique<Picture>(std::move(*picture));
    return true;
}

// What makes the content unusable although every stream was read: numbers outside their sane ranges,
// or moves beyond the material widened by the safe height, which would reach the machine or make the
// preview's work unbounded. None when the content is sound. The toolpath is in the job's units.
std::optional<std::string> DamageIn(const ProjectContent& content)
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

LumoraResult LumoraDoc::ReadProject(const std::filesystem::path& path)
{
    if (m_busy)
        return LumoraResult::Busy();
    const LumoraResult unreadable = LumoraResult::Failed("Cannot read the project \"" + path.string() + "\".");
    if (path.empty() || m_relief)
        return unreadable;
    RegisterProjectClasses();
    const std::unique_ptr<utCompoundFile> file = utCompoundFile::OpenForReading(path);
    if (!file || !file->EnterStorage(kDataStorage))
        return unreadable;

    ProjectContent content;
    content.preview = m_workspace.preview;
    bool imageDecoded = false;
    const bool read =
        ReadStream(*file, "Data", [&](utArchive& a) { ReadVersionRecord(a, content); })
        && ReadStream(*file, "MaterialSize", [&](utArchive& a) { content.material.Serialize(a); })
        && ReadStream(*file, "Simulation", [&](utArchive& a) { content.preview.Serialize(a); })
        && ReadStream(*file, "ToolpathParameters", [&](utArchive& a) { content.carving.Serialize(a); })
        && ReadStream(*file, "Tools", [&](utArchive& a) {
               a.ReadInt32();
               content.tool = ToolDatabase::ReadTool(a);
           })
        && file->LeaveStorage() && file->EnterStorage(kReliefStorage)
        && ReadStream(*file, "ImageRelief", [&](utArchive& a) { content.relief = a.ReadObject<rlfDrawableRelief>(); })
        && content.relief && file->LeaveStorage() && file->EnterStorage(kImageStorage)
        && ReadStream(*file, "Image", [&](utArchive& a) { imageDecoded = ReadImage(a, content); })
        && imageDecoded && file->LeaveStorage();
    if (!read)
        return unreadable;
    if (file->EnterStorage(kToolpathStorage)) {
        const bool toolpathRead = ReadStream(*file, "Toolpath", [&](utArchive& a) {
            a.ReadInt32();
            content.toolpath = a.ReadObject<mcToolpath>();
        });
        if (!toolpathRead)
            return unreadable;
    }
    file->Close();

    // The relief's grid must be the picture's, cell for pixel.
    if (content.relief->Nx() != content.picture->Width() || content.relief->Ny() != content.picture->Height())
        return unreadable;
    if (content.toolpath)
        content.toolpath->SetUnits(content.material.InMM());
    if (const std::optional<std::string> damage = DamageIn(content))
        return LumoraResult::Failed("The project \"" + path.string() + "\" is damaged: " + *damage + ".");

    m_workspace.material = content.material;
    m_workspace.preview = content.preview;
    m_workspace.carving = std::move(content.carving);
    m_pictureWidth = content.pictureWidth;
    m_pictureHeight = content.pictureHeight;
    m_sizeConfirmed = content.sizeConfirmed;
    m_tool = std::move(content.tool);
    m_pictureEncoder.Stop();
    m_picture = std::move(content.picture);
    m_pictureEncoder.Start(*m_picture, m_encodesPictureAhead);
    m_relief = std::move(content.relief);
    AttachPictureToRelief();
    m_workspace.scene.Add(*m_relief, true);
    if (content.toolpath) {
        m_toolpath = std::move(content.toolpath);
        m_toolpath->SetVisible(false);
        m_workspace.scene.Add(*m_toolpath, true);
    }
    m_path = path;
    Notify(kPictureChanged | kToolpathChanged | kSizeConfirmedChanged);
    SetModified(false);
    m_host.ShowPlanView();
    m_host.ShowPlanView();
    return LumoraResult::Done();
}

LumoraResult LumoraDoc::WriteProject(const std::filesystem::path& path, bool replaceReadOnly)
{
    if (m_busy)
        return LumoraResult::Busy();
    if (!replaceReadOnly && utIsReadOnlyFile(path))
        return LumoraResult::ReadOnlyFile(path.string());
    const LumoraResult unwritable = LumoraResult::Failed("Cannot write the project \"" + path.string() + "\".");
    if (!m_relief || !m_picture)
        return unwritable;
    const std::unique_ptr<utCompoundFile> file = utCompoundFile::CreateForWriting(path, replaceReadOnly);
    if (!file)
        return unwritable;
    const std::optional<std::vector<std::uint8_t>>& image = m_pictureEncoder.Bytes();
    if (!image)
        return unwritable;

    const mcMaterialBlock& material = m_workspace.material;
    const bool written =
        file->EnterStorage(kDataStorage)
        && WriteStream(*file, "Data", [&](utArchive& a) {
               a.WriteInt32(kProjectRecordVersion);
               a.WriteText(kProducer);
               a.WriteInt32(kLumoraVersionMajor);
               a.WriteInt32(kLumoraVersionMinor);
               a.WriteInt32(m_pictureWidth);
               a.WriteInt32(m_pictureHeight);
               a.WriteByte(m_sizeConfirmed ? 1 : 0);
               a.WriteInt32(m_relief->Nx());
               a.WriteInt32(m_relief->Ny());
               a.WriteInt32(material.InMM() ? 1 : 0);
               a.WriteFloat(m_relief->SizeX());
               a.WriteFloat(m_relief->SizeY());
               a.WriteFloat(m_relief->OriginX());
               a.WriteFloat(m_relief->OriginY());
               a.WriteFloat(0.0f);
               a.WriteByte(0);
           })
        && WriteStream(*file, "MaterialSize", [&](utArchive& a) { m_workspace.material.Serialize(a); })
        && WriteStream(*file, "Simulation", [&](utArchive& a) { m_workspace.preview.Serialize(a); })
        && WriteStream(*file, "ToolpathParameters", [&](utArchive& a) { m_workspace.carving.Serialize(a); })
        && WriteStream(*file, "Tools", [&](utArchive& a) {
               a.WriteInt32(kObjectStreamVersion);
               a.WriteObject(m_tool.get());
           })
        && file->LeaveStorage() && file->EnterStorage(kReliefStorage)
        && WriteStream(*file, "ImageRelief", [&](utArchive& a) { a.WriteObject(m_relief.get()); })
        && file->LeaveStorage() && file->EnterStorage(kImageStorage)
        && WriteStream(*file, "Image", [&](utArchive& a) {
               a.WriteInt32(static_cast<std::int32_t>(PictureFormat::Png));
               a.WriteInt32(static_cast<std::int32_t>(image->size()));
               a.WriteBytes(*image);
           })
        && file->LeaveStorage()
        && (!m_toolpath
            || (file->EnterStorage(kToolpathStorage)
                && WriteStream(*file, "Toolpath", [&](utArchive& a) {
                       a.WriteInt32(kObjectStreamVersion);
                       a.WriteObject(m_toolpath.get());
                   })
                && file->LeaveStorage()));
    if (m_host.Interrupted())
        return LumoraResult::Cancelled();
    if (!written || !file->Close())
        return unwritable;
    m_path = path;
    SetModified(false);
    return LumoraResult::Done();
}
