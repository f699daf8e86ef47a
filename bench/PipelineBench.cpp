// The whole job on a 1000 x 1000 photograph with a 60 degree V-bit: open, calculate (projection and
// simulated preview), write G-code, write the project, open the project.
#include "BenchPhoto.hpp"
#include "app/CarvingParameters.hpp"
#include "app/LumoraDoc.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "post/mcConfigPostProcessor.hpp"
#include "util/utMemorySettingsStore.hpp"
#include "util/utUnset.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dScene.hpp"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>


namespace {

class BenchHost final : public LumoraDocHost {
public:
    BenchHost(v3dScene& scene, v3dPreviewSettings& preview) : m_view(scene, preview, m_options)
    {
        m_view.Resize(1280, 800);
    }
    std::unique_ptr<mcProgress> OpenProgress(std::string_view) override { return nullptr; }
    v3dGraphicsView* View() override { return &m_view; }
    mcSimulationDisplay* SimulationDisplay() override { return nullptr; }

private:
    v3dDrawOptions m_options;
    v3dGraphicsView m_view;
};

// One job set up as the desktop program would: 1000 x 1000 pixels over 250 mm, 19 mm stock.
struct Job {
    QTemporaryDir folder;
    utMemorySettingsStore settings;
    mcMaterialBlock material;
    CarvingParameters carving{true};
    v3dPreviewSettings preview;
    v3dScene scene;
    BenchHost host{scene, preview};
    std::unique_ptr<mcTool> tool = ToolDatabase::MakeVBit(60.0, 12.7, true);
    std::filesystem::path picture;

    Job()
    {
        settings.WriteInt("NewFileMaterialBlock", "InMM", 1);
        WriteProfileDouble(settings, "NewFileMaterialBlock", "MaxZ", 19.0);
        WriteProfileDouble(settings, "Defaults", "DPI", 1000.0 / (250.0 / 25.4));
        picture = WriteBenchPhoto(folder.path().toStdString());
    }

    std::unique_ptr<LumoraDoc> NewDoc()
    {
        return std::make_unique<LumoraDoc>(LumoraWorkspace{settings, material, carving, preview}, host);
    }

    LumoraResult Calculate(LumoraDoc& doc, bool simulate = true)
    {
        carving.carvingDepth = 3.0;
        carving.stepoverPercent = 100.0;
        carving.rasterAngle = 30.0;
        carving.crossHatch = false;
        carving.safeZ = 5.0;
        carving.invert = false;
        carving.contrastBoost = 0;
        return doc.Calculate(tool.get(), utVector3D(0, 0, 25), simulate);
    }
};

Job& SharedJob()
{
    static Job job;
    return job;
}

void OpenPicture(benchmark::State& state)
{
    Job& job = SharedJob();
    for (auto _ : state) {
        auto doc = job.NewDoc();
        benchmark::DoNotOptimize(doc->OpenPicture(job.picture));
    }
}

// range(0): 1 when the preview is simulated too, as the desktop program does; the command line
// without a preview picture leaves it out.
void Calculate(benchmark::State& state)
{
    Job& job = SharedJob();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = job.NewDoc();
        doc->OpenPicture(job.picture);
        state.ResumeTiming();
        if (!job.Calculate(*doc, state.range(0) != 0))
            state.SkipWithError("Calculate failed");
    }
}

// The remaining steps share one calculated document.
LumoraDoc& CalculatedDoc()
{
    static std::unique_ptr<LumoraDoc> doc = [] {
        auto made = SharedJob().NewDoc();
        made->OpenPicture(SharedJob().picture);
        SharedJob().Calculate(*made);
        return made;
    }();
    return *doc;
}

void WriteGCode(benchmark::State& state)
{
    Job& job = SharedJob();
    LumoraDoc& doc = CalculatedDoc();
    const std::filesystem::path output = job.folder.filePath("job.ngc").toStdString();
    for (auto _ : state) {
        mcConfigPostProcessor writer(LUMORA_DATA_FOLDER "/PostP/LinuxCNC_mm.pp");
        mcToolpathOutputInfo info;
        doc.Toolpath()->FillOutputInfo(info, job.material);
        info.outputPath = output;
        if (!writer.Begin(info, doc.Toolpath()) || !doc.Toolpath()->SendMoves(writer) || !writer.End())
            state.SkipWithError("writing failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(output)));
}

void WriteProject(benchmark::State& state)
{
    Job& job = SharedJob();
    LumoraDoc& doc = CalculatedDoc();
    const std::filesystem::path path = job.folder.filePath("job.lmr").toStdString();
    for (auto _ : state)
        if (!doc.WriteProject(path))
            state.SkipWithError("saving failed");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void ReadProject(benchmark::State& state)
{
    Job& job = SharedJob();
    const std::filesystem::path path = job.folder.filePath("job.lmr").toStdString();
    CalculatedDoc().WriteProject(path);
    for (auto _ : state) {
        auto doc = job.NewDoc();
        if (!doc->ReadProject(path))
            state.SkipWithError("opening failed");
    }
}

} // namespace

BENCHMARK(OpenPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(Calculate)->ArgName("simulate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WriteGCode)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteProject)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadProject)->Unit(benchmark::kMillisecond);
