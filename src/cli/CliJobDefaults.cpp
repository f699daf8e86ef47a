/*
 * Lays the command-line options over the application's stored material, tool and carving settings.
 * ApplyMaterial sizes the block from the adjusted picture, so ApplyAdjustments has to run before
 * it. ChooseTool's result is then handed to ApplyCarving. Each failure is reported through the
 * terminal and signalled by false or null. Defaults taken where neither the options nor the
 * settings gave a value are collected in m_assumed for the report.
 */
#include "cli/CliJobDefaults.hpp"

#include "app/LumoraApp.hpp"
#include "app/ToolDatabase.hpp"
#include "cli/CliOptions.hpp"
#include "cli/CliTerminal.hpp"
#include "cli/CliText.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "util/utFormat.hpp"
#include "util/utRange.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

CliJobDefaults::CliJobDefaults(const CliOptions& options, LumoraApp& app, const CliTerminal& terminal)
    : m_options(options)
    , m_app(app)
    , m_terminal(terminal)
{
}

bool CliJobDefaults::StoresThickness(const utSettingsStore& settings)
{
    // A stored block out of its ranges is replaced by the placeholder, so it gives no thickness either.
    mcMaterialBlock stored;
    // The MaxZ text is tested first, so a settings store that never held a block returns false
    // before LoadSettings runs.
    return !settings.ReadText(LumoraApp::kNewFileMaterialSection, "MaxZ", "").empty()
           && stored.LoadSettings(settings, LumoraApp::kNewFileMaterialSection);
}

bool CliJobDefaults::ApplyAdjustments()
{
    if (const LumoraResult adjusted = m_app.Document()->SetAdjustments(m_options.Adjustments()); !adjusted)
        return m_terminal.Fail(adjusted, "the picture cannot be adjusted");
    return true;
}

bool CliJobDefaults::ApplyMaterial(bool jobInMM)
{
    // Works on a copy, converted to the job's units when they differ, so the application's block
    // changes only through ApplyMaterialSetup at the end.
    mcMaterialBlock block = m_app.Material();
    if (block.InMM() != jobInMM)
        block.SetUnits(jobInMM, true);
    const Picture& picture = *m_app.Document()->AdjustedPicture();
    // The job's sides come from the adjusted picture's pixel size, the width, height and dpi
    // options, and the block's current sides as a fallback.
    const LumoraApp::JobSize size =
        LumoraApp::JobSizeOfPicture(picture.Width(), picture.Height(), jobInMM, m_options.width, m_options.height,
                                    m_options.dpi, {block.Width(), block.Height()});
    // Without a thickness of the user's, a common board stands in for the placeholder.
    double thickness = block.Thickness();
    if (m_options.thickness) {
        thickness = *m_options.thickness;
    } else if (!StoresThickness(m_app.Settings())) {
        // The assumed board is 19 in millimetres or 0.75 in inches, and the choice is logged in
        // m_assumed so the report shows it.
        thickness = jobInMM ? 19.0 : 0.75;
        m_assumed.push_back("thickness " + Number(thickness, 2) + " " + UnitName(jobInMM)
                            + ": no --thickness and no stored material");
    }
    // An empty option keeps the stored setting. Any zZero text other than "surface" means the bed,
    // and an unrecognised origin name falls to lower-left in ParseOrigin.
    const bool zOnSurface = m_options.zZero.empty() ? block.ZOriginOnSurface() : m_options.zZero == "surface";
    const mcXYOrigin origin = m_options.origin.empty() ? block.XYOrigin() : CliOptions::ParseOrigin(m_options.origin);
    if (!block.Set(jobInMM, size.width, size.height, thickness, origin, utPoint2D(0.0, 0.0), zOnSurface))
        return m_terminal.Fail("the material needs a width, height and thickness above 0");
    // The sanity check runs after Set, so the message quotes the sides actually computed, with the
    // allowed range converted to the job's units.
    if (!block.IsSane()) {
        const utRange sides = mcMaterialBlock::kSideRange.OfLength(jobInMM);
        std::string unit = " ";
        unit += UnitName(jobInMM);
        return m_terminal.Fail("the job would be " + FormatNumber(block.Width(), 1, 3, 1) + " x "
                               + FormatNumber(block.Height(), 1, 3, 1) + unit + ": each side must lie between "
                               + FormatNumber(sides.low, 1, 4, 1) + " and " + FormatNumber(sides.high, 1, 4, 1) + unit);
    }
    // Only a block that passed both checks is applied.
    if (const LumoraResult applied = m_app.ApplyMaterialSetup(block, false); !applied)
        return m_terminal.Fail(applied, "the material setup cannot be applied");
    return true;
}

void CliJobDefaults::ApplyTransparency()
{
    bool additive = false;
    for (const std::string& text : m_options.transparent) {
        // Dereferenced unchecked: Problem rejects malformed --transparent texts before any work.
        const CliOptions::TransparentColour colour = *CliOptions::ParseTransparent(text);
        m_app.Document()->MakeColourTransparent(colour.colour, additive, colour.tolerance);
        // The first colour is applied with additive false, replacing the picture's transparency,
        // and every later colour adds to it.
        additive = true;
    }
}

std::unique_ptr<mcTool> CliJobDefaults::ChooseTool(bool jobInMM, std::unique_ptr<mcTool> databaseTool)
{
    const CarvingParameters& carving = m_app.Carving();
    std::unique_ptr<mcTool> tool;
    if (!m_options.vbit.empty()) {
        const CliOptions::VBit spec = *CliOptions::ParseVBit(m_options.vbit);
        // --vbit wins even when a database tool is also given. A null MakeVBit result is reported
        // here and then returns null below.
        tool = ToolDatabase::MakeVBit(spec.angle, spec.diameter, jobInMM);
        if (!tool)
            m_terminal.Fail("cannot make a V-bit of " + m_options.vbit);
    } else if (databaseTool) {
        tool = std::move(databaseTool);
    } else if (carving.currentTool) {
        // The current tool is copied in its own units, so the carving parameters keep owning the
        // original until ApplyCarving replaces it.
        tool = carving.currentTool->CopyInUnits(carving.currentTool->InMM());
    } else {
        m_terminal.Fail("no tool: name one with --tool or --vbit");
    }
    if (!tool)
        return nullptr;
    if (m_options.passDepth)
        tool->SetPassDepth(mcConvertLength(*m_options.passDepth, jobInMM, tool->InMM()));
    ApplyToolValues(*tool);
    // The rates, the spindle speed and the tool number reach the machine as they stand.
    if (!tool->Data().HasMachineValues()) {
        std::string reasons;
        // Trailing newlines are cut from the reasons. With no reasons at all, find_last_not_of
        // gives npos, plus one is 0, and substr gives an empty text.
        tool->Data().Validate(false, &reasons);
        m_terminal.Fail("the tool's values cannot be sent to a machine:\n"
                        + reasons.substr(0, reasons.find_last_not_of('\n') + 1));
        return nullptr;
    }
    return tool;
}

void CliJobDefaults::ApplyToolValues(mcTool& tool) const
{
    const mcToolData& data = tool.Data();
    int units = data.rateUnits;
    double feed = data.feedRate;
    double plunge = data.plungeRate;
    // The existing speeds are converted through millimetres per second. For example, a feed of 600
    // in mm/min is 10 mm/sec, so asking for mm/sec gives a feed of 10.
    if (!m_options.rateUnits.empty()) {
        // The tool's rates keep their speed in the units asked for, unless they are given too.
        units = *CliOptions::ParseRateUnits(m_options.rateUnits);
        const double perUnit = RateInMillimetresPerSecond(1.0, units);
        feed = RateInMillimetresPerSecond(feed, data.rateUnits) / perUnit;
        plunge = RateInMillimetresPerSecond(plunge, data.rateUnits) / perUnit;
    }
    // An explicit --feed or --plunge is taken as already in the chosen units and replaces the
    // converted value.
    tool.SetRates(m_options.feed.value_or(feed), m_options.plunge.value_or(plunge), units);
    if (m_options.spindle)
        tool.SetSpindleSpeed(*m_options.spindle);
    if (m_options.toolNumber)
        tool.SetToolNumber(*m_options.toolNumber);
}

void CliJobDefaults::ApplyCarving(std::unique_ptr<mcTool> tool)
{
    CarvingParameters& carving = m_app.Carving();
    // Carving takes ownership, and the tool it held before is destroyed by this assignment.
    carving.currentTool = std::move(tool);
    if (m_options.depth)
        carving.carvingDepth = *m_options.depth;
    if (m_options.spacing)
        carving.stepoverPercent = *m_options.spacing;
    if (m_options.angle)
        carving.rasterAngle = *m_options.angle;
    // value_or keeps the stored flag when the option was not given.
    carving.crossHatch = m_options.crossHatch.value_or(carving.crossHatch);
    carving.invert = m_options.invert.value_or(carving.invert);
    if (m_options.contrast)
        carving.contrastBoost = *m_options.contrast;
    if (m_options.clearance)
        carving.safeZ = *m_options.clearance;
}

void CliJobDefaults::ApplyPreviewMaterial()
{
    const std::string name = Trimmed(m_options.material);
    if (name.empty())
        return;
    v3dPreviewSettings& preview = m_app.Preview();
    // "fill" in any letter case selects index 0 without a lookup. Any other name is dereferenced
    // unchecked, relying on the earlier check.
    preview.SetMaterialIndex(EqualIgnoringCase(name, "fill") ? 0 : *preview.FindMaterial(name));
}
