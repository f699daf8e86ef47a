#pragma once

#include "app/Job.hpp"
#include "app/LumoraDoc.hpp"
#include "util/utVector3D.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcToolpathPosData.hpp"
#include "relief/Picture.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class mcTool;
class mcToolpath;

// The calculation: the picture turned into depths on a copy of the picture relief, the raster lines
// with the V-bit dropped onto it, and the toolpath; applied, the document takes the tool, the
// toolpath and the flattened relief, shows the preview block and goes on to the simulated cut.
class CalculateJob final : public Job {
public:
    // What the calculation is made from, copied from the document and the workspace.
    struct Inputs {
        Picture picture;
        std::vector<std::uint8_t> relief; // the picture relief's block form
        float reliefThickness = 0.0f;
        std::unique_ptr<mcTool> tool;     // in the job's units
        double depth = 0.0;
        bool invert = false;
        int contrast = 0;
        double lineSpacing = 0.0;
        double angle = 0.0;
        bool crossHatch = false;
        double tolerance = 0.0;
        float clearance = 0.0f;
        bool inMM = true;
        mcMaterialBlock material;
        mcToolpathPosData position;
        bool simulate = true;
    };

    CalculateJob(LumoraDoc& doc, Inputs inputs);
    ~CalculateJob() override;

    void Run(JobContext& context) override;
    // Without a toolpath the document stays as it was.
    LumoraResult Apply() override;
    std::unique_ptr<Job> TakeNext() override { return std::move(m_next); }

    // Only the toolpath, from the relief as it is: no depths are made, and applied the job changes
    // nothing but the toolpath.
    void MakeToolpathOnly() { m_toolpathOnly = true; }

private:
    LumoraResult Compute(JobContext& context);

    LumoraDoc& m_doc;
    LumoraDoc::BusyGuard m_busy;
    Inputs m_in;
    bool m_toolpathOnly = false;
    // Cancelled until Run says otherwise: a job cancelled before the worker took it up never ran.
    LumoraResult m_outcome = LumoraResult::Cancelled();
    std::unique_ptr<mcToolpath> m_toolpath;
    // The picture relief as the carving leaves it, handed to the document when the job is applied.
    std::unique_ptr<rlfRelief> m_flattenedRelief;
    std::unique_ptr<Job> m_next;
};
