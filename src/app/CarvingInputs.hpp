#pragma once

#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpathPosData.hpp"
#include "relief/Picture.hpp"

#include <cstdint>
#include <memory>
#include <vector>

// What a calculation or a live preview is made from, taken from the document and the workspace.
struct CarvingInputs {
    std::shared_ptr<const Picture> picture; // the document's, which never changes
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
    // Cells of the preview relief per picture relief cell in each direction.
    int previewScale = 1;
    // The document's count of picture changes when the inputs were taken.
    std::uint64_t pictureRevision = 0;
};
