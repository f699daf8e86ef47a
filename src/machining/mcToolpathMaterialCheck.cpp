#include "machining/mcToolpathMaterialCheck.hpp"

#include "machining/mcMaterialBlock.hpp"
#include "machining/mcToolpath.hpp"
#include "util/utFormat.hpp"
#include "util/utUnits.hpp"

namespace {

// A toolpath reaching this far below the bottom of the material cuts through it.
constexpr double kCutThroughTolerance = 0.001;

std::string LengthText(double length)
{
    return FormatNumber(length, 1, 3, 1);
}

} // namespace

utMessage CheckToolpathsAgainstMaterial(const std::vector<const mcToolpath*>& toolpaths,
                                        const mcMaterialBlock& material, bool changed)
{
    if (toolpaths.empty())
        return {};
    if (changed) {
        return {"Material Setup values changed ...",
                "Changing any of these settings means that ALL toolpaths MUST be \n"
                "recalculated to ensure correct results.",
                {{"ALL", utMessage::Mark::Strong}, {"MUST", utMessage::Mark::Strong}}};
    }
    const utBox3D& box = material.Box();
    if (box.IsEmpty())
        return {};
    const std::string units = UnitName(material.InMM());
    utMessage message{"WARNING - Tool will cut through material", {}, {}};
    std::string lines;
    for (const mcToolpath* toolpath : toolpaths) {
        const double lowest = toolpath->Statistics().lowestZ;
        if (lowest >= box.minZ - kCutThroughTolerance)
            continue;
        if (!lines.empty())
            lines += "\n";
        lines += toolpath->Name() + " cuts to a depth of " + LengthText(box.maxZ - lowest) + " " + units;
        message.marked.push_back({toolpath->Name(), utMessage::Mark::Alert});
    }
    if (lines.empty())
        return {};
    message.body = "The tool cutting depth will exceed the material thickness of " + LengthText(material.Thickness())
                   + " " + units + "\nfor the following toolpath(s)....\n\n" + lines
                   + "\n\nIf you do not recalculate these toolpaths you risk damaging your machine bed.";
    return message;
}
