#include "view3d/v3dPreviewSettings.hpp"

#include "util/utArchive.hpp"
#include "util/utSettingsStore.hpp"

#include <QString>

#include <algorithm>
#include <array>
#include <system_error>

namespace {

constexpr std::int32_t kVersion = 1;
constexpr std::int32_t kReserved = 100;
constexpr int kMaxQuality = 2;
constexpr int kFirstPictureBelowHeading = 2;
const char* const kFillColourName = "Use fill color";
const char* const kTopFolderName = "Textures";
const char* const kIndent = "   ";
constexpr std::array kPictureExtensions{".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".png"};

std::string ToUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Bytes that are not UTF-8 sort as replacement characters.
bool LessIgnoringCase(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return QString::fromUtf8(ToUtf8(a)).compare(QString::fromUtf8(ToUtf8(b)), Qt::CaseInsensitive) < 0;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

bool IsPicture(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    if (!entry.is_regular_file(error))
        return false;
    const std::string extension = ToUtf8(entry.path().extension());
    return std::ranges::any_of(kPictureExtensions,
                               [&](const char* known) { return EqualIgnoringCase(extension, known); });
}

// A folder's name without the digits and underscores in front that order the list.
std::string DisplayName(const std::filesystem::path& folder)
{
    const std::string name = ToUtf8(folder.filename());
    const std::size_t start = name.find_first_not_of("0123456789_");
    return start == std::string::npos ? std::string() : name.substr(start);
}

std::vector<std::filesystem::path> SortedPictures(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> pictures;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (IsPicture(*it))
            pictures.push_back(it->path());
    std::ranges::sort(pictures, LessIgnoringCase);
    return pictures;
}

} // namespace

std::vector<v3dPreviewSettings::Material>
v3dPreviewSettings::BuildMaterialList(const std::filesystem::path& texturesFolder)
{
    std::vector<Material> materials{{kFillColourName, {}}};
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    if (std::filesystem::is_directory(texturesFolder, error)) {
        folders.push_back(texturesFolder);
        for (std::filesystem::recursive_directory_iterator it(texturesFolder, error), end; !error && it != end;
             it.increment(error))
            if (it->is_directory(error))
                folders.push_back(it->path());
    }
    std::ranges::sort(folders, LessIgnoringCase);

    for (const std::filesystem::path& folder : folders) {
        const std::vector<std::filesystem::path> pictures = SortedPictures(folder);
        if (pictures.empty())
            continue;
        const std::string display = DisplayName(folder);
        const bool heading = !EqualIgnoringCase(display, kTopFolderName);
        if (heading)
            materials.push_back({display, {}});
        for (const std::filesystem::path& picture : pictures)
            materials.push_back({(heading ? kIndent : "") + ToUtf8(picture.stem()), picture});
    }
    return materials;
}

std::optional<int> v3dPreviewSettings::FindMaterial(std::string_view name) const
{
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (std::size_t i = 1; i < m_materials.size(); ++i) {
        const Material& material = m_materials[i];
        if (!material.path.empty() &&
            QString::fromUtf8(material.name).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

void v3dPreviewSettings::LoadPreviewSettings(const std::filesystem::path& dataFolder, const utSettingsStore& store)
{
    if (!m_materials.empty())
        return;
    m_materials = BuildMaterialList(dataFolder / kTopFolderName);

    m_materialIndex = store.ReadInt(kSection, "DefaultMaterialIndex", m_materialIndex);
    if (m_materialIndex > static_cast<int>(m_materials.size()))
        m_materialIndex = kFirstPictureBelowHeading;
    m_simulationQuality = std::clamp(store.ReadInt(kSection, "SimulationQuality", m_simulationQuality), 0, kMaxQuality);
    const auto readByte = [&](const char* entry, int shift) {
        const int stored = store.ReadInt(kSection, entry, static_cast<int>((inlayColour >> shift) & 0xFF));
        return static_cast<std::uint32_t>(stored & 0xFF) << shift;
    };
    inlayColour = readByte("InlayRed", 0) | readByte("InlayGreen", 8) | readByte("InlayBlue", 16);
    useInlayColour = GetProfileBool(store, kSection, "UseInlayColour", useInlayColour);
}

void v3dPreviewSettings::CorrectMaterialIndex()
{
    const int count = static_cast<int>(m_materials.size());
    m_materialIndex = count < 2 ? 0 : std::min(kFirstPictureBelowHeading, count - 1);
}

std::optional<std::filesystem::path> v3dPreviewSettings::CurrentTexturePath()
{
    if (!MaterialIndexIsValid())
        CorrectMaterialIndex();
    if (m_materialIndex == 0 || !MaterialIndexIsValid())
        return std::nullopt;
    return m_materials[static_cast<std::size_t>(m_materialIndex)].path;
}

std::optional<std::string> v3dPreviewSettings::CurrentMaterialName()
{
    if (!MaterialIndexIsValid())
        CorrectMaterialIndex();
    if (m_materialIndex == 0 || !MaterialIndexIsValid())
        return std::nullopt;
    return m_materials[static_cast<std::size_t>(m_materialIndex)].name;
}

void v3dPreviewSettings::SetSimulationQuality(int quality, utSettingsStore& store)
{
    m_simulationQuality = std::clamp(quality, 0, kMaxQuality);
    store.WriteInt(kSection, "SimulationQuality", m_simulationQuality);
}

std::uint32_t v3dPreviewSettings::InlayRgb() const
{
    return ((inlayColour & 0xFF) << 16) | (inlayColour & 0xFF00) | ((inlayColour >> 16) & 0xFF);
}

void v3dPreviewSettings::SetInlayRgb(std::uint32_t rgb)
{
    inlayColour = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

void v3dPreviewSettings::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        archive.WriteUInt32(inlayColour);
        archive.WriteInt32(animatePreview);
        archive.WriteInt32(updateEveryRetract);
        archive.WriteInt32(trimToSelectedVector);
        archive.WriteInt32(kReserved);
        archive.WriteInt32(useInlayColour);
        archive.WriteInt32(lightFollowsViewer);
        archive.WriteInt32(drawTool);
        archive.WriteText(CurrentMaterialName().value_or(std::string()));
        return;
    }

    if (archive.ReadInt32() != kVersion)
        throw utWrongVersionError("CSimulationForm");
    const std::uint32_t colour = archive.ReadUInt32();
    archive.ReadInt32(); // animatePreview stays as this program has it
    archive.ReadInt32(); // updateEveryRetract likewise
    const bool trim = archive.ReadInt32() != 0;
    archive.ReadInt32(); // reserved
    const bool useInlay = archive.ReadInt32() != 0;
    archive.ReadInt32(); // lightFollowsViewer: a project always opens with the light fixed to the model
    archive.ReadInt32(); // drawTool
    const std::string materialName = archive.ReadText();

    inlayColour = colour;
    trimToSelectedVector = trim;
    useInlayColour = useInlay;
    lightFollowsViewer = false;
    if (materialName.empty()) {
        m_materialIndex = 0;
        return;
    }
    const auto found = std::ranges::find_if(
        m_materials, [&](const Material& material) { return EqualIgnoringCase(material.name, materialName); });
    m_materialIndex =
        found != m_materials.end() ? static_cast<int>(found - m_materials.begin()) : kFirstPictureBelowHeading;
}
