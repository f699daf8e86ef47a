#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class utArchive;
class utSettingsStore;

// How the carved result is previewed: the material pictures found in the data folder's `Textures`,
// the chosen material, the inlay colour and a few simulation display options. The application keeps
// the one set of the program; it outlives the panel that edits it and is kept in the project file.
class v3dPreviewSettings {
public:
    // The material list: entry 0 is the plain fill colour, then for each folder under `Textures`
    // (in path order) a heading and its indented pictures. Headings and entry 0 have no path.
    struct Material {
        std::string name;
        std::filesystem::path path;
    };

    // Builds the material list from dataFolder/Textures and reads the stored choices from the
    // "Shading" section. Does nothing when the list has been built already.
    void LoadPreviewSettings(const std::filesystem::path& dataFolder, const utSettingsStore& store);
    // The material list of a textures folder, as LoadPreviewSettings builds it.
    static std::vector<Material> BuildMaterialList(const std::filesystem::path& texturesFolder);

    const std::vector<Material>& Materials() const { return m_materials; }
    // The index of the first picture whose name, without its indent, is the given one (without
    // regard to case); none when there is no such picture.
    std::optional<int> FindMaterial(std::string_view name) const;
    int MaterialIndex() const { return m_materialIndex; }
    void SetMaterialIndex(int index) { m_materialIndex = index; }

    // The picture of the chosen material: none for the fill colour, an empty path for a heading.
    // An index outside the list is first corrected (see CorrectMaterialIndex).
    std::optional<std::filesystem::path> CurrentTexturePath();
    // The display name of the chosen material (entries 1 and up); none for the fill colour. An
    // index outside the list is first corrected.
    std::optional<std::string> CurrentMaterialName();

    int SimulationQuality() const { return m_simulationQuality; }
    // Stores the quality (0 standard, 1 high, 2 best), kept within 0 … 2, also in the settings.
    void SetSimulationQuality(int quality, utSettingsStore& store);

    // The inlay colour as 0x00RRGGBB, the order of the view's pixels.
    std::uint32_t InlayRgb() const;
    void SetInlayRgb(std::uint32_t rgb);

    // The settings' part of the project file. Reading takes the inlay colour, the trim flag, the
    // inlay switch and the material (by name; entry 2 when this computer has no such material) and
    // switches lightFollowsViewer off.
    void Serialize(utArchive& archive);

    // Colour of the plain material and of the carved areas, stored red in the low byte, then
    // green, then blue (the project file's order).
    std::uint32_t inlayColour = 0x141414;
    // Carved areas are shown in the inlay colour.
    bool useInlayColour = true;
    bool animatePreview = true;
    // The simulation display is brought up to date at every retract.
    bool updateEveryRetract = true;
    bool trimToSelectedVector = false;
    bool drawTool = true;
    // The light keeps its place relative to the viewer instead of the model.
    bool lightFollowsViewer = false;
    bool displaySimulationTime = false;

    // The section of the settings store that holds the preview settings.
    static constexpr const char* kSection = "Shading";

private:
    // Brings an index outside the list back: to 0 for a list of the fill colour alone, otherwise to
    // entry 2 (the first picture below the first heading) or, in a list of two, to entry 1.
    void CorrectMaterialIndex();
    bool MaterialIndexIsValid() const
    {
        return m_materialIndex >= 0 && m_materialIndex < static_cast<int>(m_materials.size());
    }

    std::vector<Material> m_materials;
    int m_materialIndex = 2;
    int m_simulationQuality = 0;
};
