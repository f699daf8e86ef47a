// Feeds arbitrary bytes to the project reader: as a whole compound file, and as the content of the
// streams that hold the relief, the toolpath, the material block and the preview settings. Each must
// refuse what it cannot read, and a refused project must leave the document and workspace untouched.
#include "app/CarvingParameters.hpp"
#include "app/LumoraDoc.hpp"
#include "geometry/RegisterGeometryClasses.hpp"
#include "machining/RegisterMachiningClasses.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfRelief.hpp"
#include "relief/rlfRegisterClasses.hpp"
#include "util/RegisterUtilClasses.hpp"
#include "util/utArchive.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class NoHost final : public LumoraDocHost {
public:
    std::unique_ptr<mcProgress> OpenProgress(std::string_view) override { return nullptr; }
    v3dGraphicsView* View() override { return nullptr; }
    mcSimulationDisplay* SimulationDisplay() override { return nullptr; }
};

void ReadWholeProject(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lumora-fuzz-" + std::to_string(getpid()) + ".lmr");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    utMemorySettingsStore settings;
    mcMaterialBlock material;
    material.Set(true, 10.0, 20.0, 3.0, mcXYOrigin::LowerLeft, {0.0, 0.0}, true);
    CarvingParameters carving(true);
    v3dPreviewSettings preview;
    NoHost host;
    LumoraDoc doc(LumoraWorkspace{settings, material, carving, preview}, host);
    if (!doc.ReadProject(path) && (doc.Relief() || material.Width() != 10.0))
        std::abort(); // a refused project changed something
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RegisterUtilClasses();
    RegisterGeometryClasses();
    RegisterReliefClasses();
    RegisterMachiningClasses();
    if (size == 0)
        return 0;
    if (data[0] % 5 == 0) {
        ReadWholeProject(data + 1, size - 1);
        return 0;
    }
    utArchive archive(std::vector<std::uint8_t>(data + 1, data + size));
    try {
        switch (data[0] % 5) {
        case 1: archive.ReadObject<rlfRelief>(); break;
        case 2: archive.ReadObject<mcToolpath>(); break;
        case 3: mcMaterialBlock().Serialize(archive); break;
        default: v3dPreviewSettings().Serialize(archive); break;
        }
    } catch (const utArchiveError&) {
    }
    return 0;
}
