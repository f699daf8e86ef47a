/*
 * Gathers the finished job's settings into a JSON object and prints it either as indented JSON or
 * as labelled terminal lines. JobSummary reads the material, carving parameters, document and time
 * estimate from the application, rounding lengths and rates to the panels' precision for the job's
 * units. Print reads back only keys JobSummary wrote, so the two must agree on key names and on
 * which keys are optional. The helpers in the anonymous namespace turn times, origins and picture
 * adjustments into text.
 */
#include "cli/CliReport.hpp"

#include "app/LumoraApp.hpp"
#include "cli/CliOptions.hpp"
#include "cli/CliTerminal.hpp"
#include "cli/CliText.hpp"
#include "machining/mcMachiningTime.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "util/utUnits.hpp"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <ostream>

namespace {

// Panel precision: 3 decimals for millimetres, 4 for inches.
int JobDecimals(bool inMM)
{
    return inMM ? 3 : 4;
}

double Rounded(double value, int decimals)
{
    // Rounded(12.34567, 3) scales to 12345.67, rounds to 12346 and gives back 12.346.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// "1 h 3 min at rapid 100 mm/sec, cutting time x2": the estimate with what it assumed.
std::string MachiningTimeForTerminal(int seconds, const mcTimeEstimateSettings& estimate)
{
    // Hours appear only when above zero. Minutes appear when non-zero or when there are no hours,
    // so 2 h and 0 min gives "2 h", and 0 and 0 gives "0 min".
    const auto [hours, minutes] = RoundUpToMinutes(seconds);
    std::string text;
    if (hours > 0)
        text = std::to_string(hours) + " h";
    if (minutes > 0 || hours == 0) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(minutes) + " min";
    }
    const mcTimeEstimateSettings::Rate rapid = estimate.RapidRateInUse();
    return text + " at rapid " + Number(rapid.rate, 3) + " " + RateUnitName(rapid.units) + ", cutting time x"
           + Number(estimate.scaleFactor, 3);
}

const char* ZZeroName(bool onSurface)
{
    return onSurface ? "surface" : "bed";
}

const char* OriginName(mcXYOrigin origin)
{
    switch (origin) {
    case mcXYOrigin::LowerLeft: return "lower-left";
    case mcXYOrigin::LowerRight: return "lower-right";
    case mcXYOrigin::UpperRight: return "upper-right";
    case mcXYOrigin::UpperLeft: return "upper-left";
    case mcXYOrigin::Centre: return "centre";
    }
    // Reached only for a value outside the listed enumerators.
    return "lower-left";
}

QJsonObject AdjustmentsSummary(const LumoraDoc& doc)
{
    const PictureAdjustments& adjustments = doc.Adjustments();
    const PictureRect& crop = adjustments.crop;
    const Picture& adjusted = *doc.AdjustedPicture();
    // An empty crop becomes JSON null, which AdjustmentsText skips because it only reads a crop
    // that is an object.
    return QJsonObject{{"crop", crop.IsEmpty() ? QJsonValue() : QJsonObject{{"x", crop.x}, {"y", crop.y},
                                                                               {"width", crop.width},
                                                                               {"height", crop.height}}},
                       {"turn", 90 * adjustments.quarterTurns},
                       {"flip_horizontal", adjustments.flipHorizontal},
                       {"flip_vertical", adjustments.flipVertical},
                       {"brightness", adjustments.brightness},
                       {"gamma", adjustments.gamma},
                       {"auto_levels", adjustments.autoLevels},
                       {"width", adjusted.Width()},
                       {"height", adjusted.Height()}};
}

// "crop 300 x 200 at 10, 20, turn 90, flip h, gamma 1.2: 200 x 300 pixels"; empty without adjustments.
std::string AdjustmentsText(const QJsonObject& adjustments)
{
    std::string text;
    // Joins parts with ", " after the first one.
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (adjustments["crop"].isObject()) {
        const QJsonObject crop = adjustments["crop"].toObject();
        add("crop " + std::to_string(crop["width"].toInt()) + " x " + std::to_string(crop["height"].toInt()) + " at "
            + std::to_string(crop["x"].toInt()) + ", " + std::to_string(crop["y"].toInt()));
    }
    if (const int turn = adjustments["turn"].toInt(); turn != 0)
        add("turn " + std::to_string(turn));
    if (adjustments["flip_horizontal"].toBool())
        add("flip h");
    if (adjustments["flip_vertical"].toBool())
        add("flip v");
    if (const int brightness = adjustments["brightness"].toInt(); brightness != 0)
        add("brightness " + std::to_string(brightness));
    // Compared exactly with 1.0, the value Adjustments gives when --gamma is left out.
    if (const double gamma = adjustments["gamma"].toDouble(); gamma != 1.0)
        add("gamma " + Number(gamma, 3));
    if (adjustments["auto_levels"].toBool())
        add("auto levels");
    // With no adjustment at all the result is empty, Print leaves out its Adjust line, and the
    // adjusted size is not shown.
    if (text.empty())
        return text;
    return text + ": " + std::to_string(adjustments["width"].toInt()) + " x "
           + std::to_string(adjustments["height"].toInt()) + " pixels";
}

} // namespace

QJsonObject CliReport::JobSummary(LumoraApp& app, const std::optional<std::string>& post,
                                  const std::vector<std::string>& assumed)
{
    const mcMaterialBlock& material = app.Material();
    const CarvingParameters& carving = app.Carving();
    const LumoraDoc& doc = *app.Document();
    const bool inMM = material.InMM();
    const int decimals = JobDecimals(inMM);
    const auto length = [decimals](double value) { return Rounded(value, decimals); };
    // The document's tool is preferred, then the carving's current tool. With neither, "tool" is
    // null, "tool_values" is absent and "passes" is 0.
    const mcTool* tool = doc.Tool() ? doc.Tool() : carving.currentTool.get();
    // The line spacing is worked out in the material's units, like every length below.
    const double spacing = carving.LineSpacing(inMM);
    QJsonObject summary;
    summary.insert("picture", QJsonObject{{"width", doc.PictureWidth()}, {"height", doc.PictureHeight()}});
    summary.insert("adjustments", AdjustmentsSummary(doc));
    // Units are written as "mm" or "inch"; Print treats every value but "mm" as not millimetres.
    summary.insert("job", QJsonObject{{"units", inMM ? "mm" : "inch"},
                                      {"width", length(material.Width())},
                                      {"height", length(material.Height())},
                                      {"thickness", length(material.Thickness())},
                                      {"z_zero", ZZeroName(material.ZOriginOnSurface())},
                                      {"origin", OriginName(material.XYOrigin())}});
    summary.insert("tool", tool ? QString::fromStdString(tool->Description()) : QJsonValue());
    if (tool) {
        const mcToolData& data = tool->Data();
        summary.insert("tool_values", QJsonObject{{"number", data.toolNumber},
                                                  {"feed_rate", Rounded(data.feedRate, decimals)},
                                                  {"plunge_rate", Rounded(data.plungeRate, decimals)},
                                                  {"rate_units", QString::fromStdString(RateUnitName(data.rateUnits))},
                                                  {"spindle_speed", data.spindleSpeed}});
    }
    summary.insert("depth", length(carving.carvingDepth));
    // The percentage and the angle are not lengths but are still rounded to the same decimals.
    summary.insert("spacing_percent", Rounded(carving.stepoverPercent, decimals));
    summary.insert("line_distance", length(spacing));
    summary.insert("angle", Rounded(carving.rasterAngle, decimals));
    summary.insert("cross_hatch", carving.crossHatch);
    summary.insert("invert", carving.invert);
    summary.insert("clearance", length(carving.safeZ));
    // The line count depends on the block, the spacing, the raster angle and whether lines are
    // cross-hatched.
    summary.insert("lines", CarvingParameters::LineCount(material, spacing, carving.rasterAngle, carving.crossHatch));
    // Passes in Z come from the tool's pass depth against the carving depth; an empty result is
    // reported as 0.
    const auto passes = tool ? CarvingParameters::PassesInZ(*tool, carving.carvingDepth, inMM) : std::nullopt;
    summary.insert("passes", passes ? passes->count : 0);
    const int seconds = app.MachiningTime();
    const mcTimeEstimateSettings& estimate = app.Estimate();
    const mcTimeEstimateSettings::Rate rapid = estimate.RapidRateInUse();
    summary.insert("machining_time_seconds", seconds);
    summary.insert("machining_time", QString::fromStdString(MachiningTimeForTerminal(seconds, estimate)));
    summary.insert("time_estimate", QJsonObject{{"rapid_rate", Rounded(rapid.rate, decimals)},
                                                {"rapid_units", QString::fromStdString(RateUnitName(rapid.units))},
                                                {"scale_factor", Rounded(estimate.scaleFactor, decimals)}});
    summary.insert("high_res_preview", doc.HighResPreview());
    // Written only when a post-processor was named; Print tests for the key before using it.
    if (post)
        summary.insert("post", QString::fromStdString(*post));
    QJsonArray assumedArray;
    for (const std::string& what : assumed)
        assumedArray.append(QString::fromStdString(what));
    // Always present, possibly empty, so Print can loop over it without a test.
    summary.insert("assumed", assumedArray);
    return summary;
}

void CliReport::Print(const QJsonObject& summary) const
{
    if (m_options.json) {
        // JSON mode prints the whole object and nothing else.
        m_terminal.Out() << QJsonDocument(summary).toJson(QJsonDocument::Indented).toStdString();
        return;
    }
    const QJsonObject job = summary["job"].toObject();
    const QJsonObject picture = summary["picture"].toObject();
    const std::string units = UnitName(job["units"].toString() == "mm");
    // Numbers are shown with up to four decimals through Number, whatever precision they were
    // stored at.
    const auto number = [](const QJsonValue& value) { return Number(value.toDouble(), 4); };
    const auto say = [this](const std::string& text) { m_terminal.Say(text); };
    say("Picture: " + std::to_string(picture["width"].toInt()) + " x " + std::to_string(picture["height"].toInt())
        + " pixels");
    if (const std::string adjusted = AdjustmentsText(summary["adjustments"].toObject()); !adjusted.empty())
        say("Adjust:  " + adjusted);
    say("Job:     " + number(job["width"]) + " x " + number(job["height"]) + " x " + number(job["thickness"]) + " "
        + units + ", Z zero on the " + job["z_zero"].toString().toStdString() + ", origin "
        + job["origin"].toString().toStdString());
    // With no tool, the null value converts to an empty text, and the Tool line carries only its
    // label.
    std::string tool = summary["tool"].toString().toStdString();
    if (summary.contains("tool_values")) {
        const QJsonObject values = summary["tool_values"].toObject();
        const std::string rateUnits = values["rate_units"].toString().toStdString();
        tool += ", tool " + std::to_string(values["number"].toInt()) + ", feed " + number(values["feed_rate"]) + " "
                + rateUnits + ", plunge " + number(values["plunge_rate"]) + " " + rateUnits + ", spindle "
                + std::to_string(values["spindle_speed"].toInt()) + " rpm";
    }
    say("Tool:    " + tool);
    say("Lines:   " + std::to_string(summary["lines"].toInt()) + ", " + number(summary["line_distance"]) + " " + units
        + " apart (" + number(summary["spacing_percent"]) + " % of the groove), " + number(summary["depth"]) + " "
        + units + " deep" + (summary["cross_hatch"].toBool() ? ", cross-hatched" : "")
        + (summary["invert"].toBool() ? ", inverted" : ""));
    say("Time:    " + summary["machining_time"].toString().toStdString());
    if (summary.contains("post"))
        say("Post:    " + summary["post"].toString().toStdString());
    // Each assumption gets a line of its own, after everything else, for the user to check.
    for (const QJsonValue& what : summary["assumed"].toArray())
        say("Assumed: " + what.toString().toStdString());
}
