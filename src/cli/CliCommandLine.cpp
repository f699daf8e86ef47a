/*
 * Builds the command line with CLI11: one app with seven subcommands (carve, info, post, render,
 * posts, tools, materials). All their options write into the shared CliOptions and settings-file
 * string. The constructor wires every option, Parse runs CLI11 and turns help, version and errors
 * into exit codes, and Chosen reports which subcommand was parsed. Several subcommands bind the
 * same fields, such as input, output and preview; that works because at most one subcommand is
 * accepted per run.
 */
#include "cli/CliCommandLine.hpp"

#include "machining/mcToolData.hpp"
#include "relief/Picture.hpp"
#include "util/LumoraVersion.hpp"

#include <charconv>
#include <cmath>
#include <iostream>

namespace {

// Numbers that are not finite ("nan", "inf", "1e999") would reach the machine as nonsense.
const CLI::Validator kFiniteNumber(
    [](std::string& text) {
        // from_chars must consume the whole text: "1.5mm" stops at "m" and is refused. "1e999"
        // fails with result_out_of_range, and "nan" or "inf" parse but fail isfinite.
        double value = 0.0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || !std::isfinite(value))
            return std::string("must be a finite number");
        // An empty string tells CLI11 that the value passed.
        return std::string();
    },
    "FINITE");

} // namespace

CliCommandLine::CliCommandLine()
    : m_app("Lumora: turns a photograph into a V-bit carving program for a CNC router.", "lumora-cli")
{
    // CLI11 answers --version by throwing CLI::Success, which Parse turns into an exit code.
    m_app.set_version_flag("--version", std::string(kLumoraVersionText));
    // Zero or one subcommand: with none, Parse prints the help; a second one is refused as a parse
    // error.
    m_app.require_subcommand(0, 1);

    const auto addCommon = [this](CLI::App* command) {
        // ExistingFile refuses a missing --settings path at parse time, before any work starts.
        command->add_option("--settings", m_settingsFile, "Use this settings file instead of the user's settings")
            ->check(CLI::ExistingFile);
        command->add_flag("--json", m_options.json, "Print the result as one JSON object");
        command->add_flag("--quiet", m_options.quiet, "Print nothing but errors");
    };
    // Only subcommands that write files get --force; info and the listings never replace a file.
    const auto addForce = [this](CLI::App* command) {
        command->add_flag("--force", m_options.force, "Replace outputs that are read-only files");
    };
    const auto addView = [this](CLI::App* command) {
        command->add_option("--preview-size", m_options.previewSize, "Size of the preview picture in pixels, WxH")
            ->default_str("1280x800");
        command->add_option("--view", m_options.view, "Direction of the preview: iso or plan")
            ->check(CLI::IsMember({"iso", "plan"}))
            ->default_str("iso");
        command->add_option("--material", m_options.material,
                            "Preview material by name (see lumora-cli materials) or fill [default: the stored one]");
    };
    // A switch the user can turn either way; left out, the stored setting holds.
    const auto addSwitch = [](CLI::App* command, const std::string& name, std::optional<bool>& value,
                              const std::string& on, const std::string& off) {
        // Each form sets the optional through a callback, so an absent pair leaves it empty. The
        // optional is captured by reference and must outlive parsing; here it lives in m_options.
        CLI::Option* yes = command->add_flag_callback("--" + name, [&value] { value = true; }, on);
        CLI::Option* no = command->add_flag_callback("--no-" + name, [&value] { value = false; }, off);
        // Giving both --name and --no-name is a parse error.
        yes->excludes(no);
    };

    m_carve = m_app.add_subcommand("carve", "Carve a picture: calculate, simulate and write the toolpath");
    // A required positional: carve will not run without a picture, and ExistingFile checks at
    // parse time that it exists.
    m_carve->add_option("picture", m_options.input,
                      "Picture file to carve; pictures of more than " +
                          std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels are refused")
        ->required()
        ->check(CLI::ExistingFile);
    m_carve->add_option("-o,--output", m_options.output, "Toolpath file to write; - for standard output")->required();
    m_carve->add_option("--post", m_options.post,
                      "Post-processor by name (see lumora-cli posts) or .pp file "
                      "[default: the stored choice, else the first in the job's units]");
    m_carve->add_option("--project", m_options.project, "Also save the project (.lmr)");
    m_carve->add_option("--preview", m_options.preview, "Also save a picture of the carved preview (.png, .jpg, .bmp, .gif)");
    addView(m_carve);
    m_carve->add_option("--units", m_options.units, "Job units: mm or inch [default: the stored material's, else inch]")
        ->check(CLI::IsMember({"mm", "inch"}));
    auto* width = m_carve->add_option("--width", m_options.width,
                                    "Job width in job units; the height follows the picture "
                                    "[default: the picture at the stored resolution, else 200 dpi]")
                      ->check(CLI::PositiveNumber & kFiniteNumber);
    auto* height = m_carve->add_option("--height", m_options.height,
                                     "Job height in job units; the width follows the picture")
                       ->check(CLI::PositiveNumber & kFiniteNumber);
    auto* dpi = m_carve->add_option("--dpi", m_options.dpi, "Picture resolution in dots per inch that gives the job size")
                    ->check(CLI::PositiveNumber & kFiniteNumber);
    // Only one of --width, --height and --dpi may set the job size; the three pairwise exclusions
    // make any two of them together a parse error.
    width->excludes(height)->excludes(dpi);
    height->excludes(dpi);
    m_carve->add_option("--thickness", m_options.thickness,
                      "Material thickness in job units [default: the stored material's, else 19 mm / 0.75 inch]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    m_carve->add_option("--z-zero", m_options.zZero,
                      "Z zero on the material surface or the machine bed [default: stored, else surface]")
        ->check(CLI::IsMember({"surface", "bed"}));
    m_carve->add_option("--origin", m_options.origin, "X/Y origin of the job [default: stored, else lower-left]")
        ->check(CLI::IsMember({"lower-left", "lower-right", "upper-right", "upper-left", "centre"}));
    auto* tool = m_carve->add_option("--tool", m_options.tool,
                                   "Tool from the tool database, by name (see lumora-cli tools) "
                                   "[default: the desktop program's last tool]");
    // --vbit describes a new tool on the command line, so it cannot be combined with --tool, which
    // picks one from the database.
    m_carve->add_option("--vbit", m_options.vbit,
                      "A V-bit ANGLE:DIAMETER, degrees and job units, with the new-tool values "
                      "(50 mm/sec or 2 inches/sec feed, half that to plunge, 12000 rpm, tool 1)")
        ->excludes(tool);
    m_carve->add_option("--pass-depth", m_options.passDepth, "Largest depth of one pass in job units [default: the tool's]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    // The rates' range depends on their unit, known once the tool is chosen.
    m_carve->add_option("--feed", m_options.feed, "Feed rate in the rate units [default: the tool's]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    m_carve->add_option("--plunge", m_options.plunge, "Plunge rate in the rate units [default: the tool's]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    m_carve->add_option("--rate-units", m_options.rateUnits,
                      "Units of the feed and plunge rates: mm/sec, mm/min, m/min, inches/sec, inches/min or ft/min; "
                      "the tool's rates are converted to them [default: the tool's]");
    // The bounds from mcToolData are cast to int for CLI::Range, so any fractional part of a bound
    // is dropped.
    m_carve->add_option("--spindle", m_options.spindle, "Spindle speed in rpm [default: the tool's]")
        ->check(CLI::Range(static_cast<int>(mcToolData::kSpindleSpeedRange.low),
                           static_cast<int>(mcToolData::kSpindleSpeedRange.high)));
    m_carve->add_option("--tool-number", m_options.toolNumber, "Tool number in the machine [default: the tool's]")
        ->check(CLI::Range(static_cast<int>(mcToolData::kToolNumberRange.low),
                           static_cast<int>(mcToolData::kToolNumberRange.high)));
    m_carve->add_option("--depth", m_options.depth, "Carving depth in job units [default: stored, else 0.35 mm / 0.015 inch]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    m_carve->add_option("--spacing", m_options.spacing,
                      "Line spacing in per cent of the groove's width at the carving depth [default: stored, else 100]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    // The angle may be zero or negative, so only finiteness is checked.
    m_carve->add_option("--angle", m_options.angle, "Raster angle in degrees [default: stored, else 30]")->check(kFiniteNumber);
    addSwitch(m_carve, "cross-hatch", m_options.crossHatch,
              "Add a second raster at right angles [default: stored, else off]", "No second raster");
    addSwitch(m_carve, "invert", m_options.invert, "Carve light parts deep instead of dark ones [default: off]",
              "Carve dark parts deep");
    m_carve->add_option("--contrast", m_options.contrast, "Contrast boost in per cent, 0 to 100 [default: stored, else 0]")
        ->check(CLI::Range(0, 100));
    m_carve->add_option("--clearance", m_options.clearance,
                      "Rapid clearance above the material in job units [default: stored, else 5 mm / 0.2 inch]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    m_carve->add_option("--transparent", m_options.transparent,
                      "Colour RRGGBB[,TOLERANCE] to leave uncarved; repeat to add colours");
    m_carve->add_option("--crop", m_options.crop,
                        "Carve only this part of the picture: X,Y,WIDTH,HEIGHT in pixels of the picture as opened "
                        "(after any reduction to a million pixels), from its top-left corner; the job size follows");
    // IsMember on integers accepts exactly 90, 180 or 270; 0 and 360 are refused.
    m_carve->add_option("--turn", m_options.turn, "Turn the picture clockwise by 90, 180 or 270 degrees, after the crop")
        ->check(CLI::IsMember({90, 180, 270}));
    m_carve->add_option("--flip", m_options.flip, "Mirror the picture after the turn: h left to right, v top to bottom")
        ->check(CLI::IsMember({"h", "v"}));
    m_carve->add_option("--brightness", m_options.brightness,
                        "Brighten (or, below 0, darken) the picture by this per cent of white, -100 to 100 [default: 0]");
    m_carve->add_option("--gamma", m_options.gamma,
                        "Gamma of the picture's midtones, 0.2 to 5: above 1 lifts them [default: 1]")
        ->check(kFiniteNumber);
    // A plain flag with no --no- form, unlike the switches added by addSwitch.
    m_carve->add_flag("--auto-levels", m_options.autoLevels,
                      "Stretch the picture's grey levels to the full range, leaving out the darkest and lightest 0.5 %");
    addSwitch(m_carve, "high-res-preview", m_options.highResPreview,
              "Simulate at twice the picture's resolution [default: stored, else on]",
              "Simulate at the picture's resolution");
    addForce(m_carve);
    addCommon(m_carve);

    m_info = m_app.add_subcommand("info", "Describe a project");
    m_info->add_option("project", m_options.input, "Project file (.lmr)")->required()->check(CLI::ExistingFile);
    addCommon(m_info);

    m_post = m_app.add_subcommand("post", "Write a project's toolpath through a post-processor");
    m_post->add_option("project", m_options.input, "Project file (.lmr)")->required()->check(CLI::ExistingFile);
    // Here --post is required, unlike in carve, where a stored choice can fill it.
    m_post->add_option("--post", m_options.post, "Post-processor by name or .pp file")->required();
    m_post->add_option("-o,--output", m_options.output, "Toolpath file to write; - for standard output")->required();
    addForce(m_post);
    addCommon(m_post);

    m_render = m_app.add_subcommand("render", "Save a picture of a project's carved preview");
    m_render->add_option("project", m_options.input, "Project file (.lmr)")->required()->check(CLI::ExistingFile);
    // render's -o writes into preview, the same field that carve's --preview fills, not into
    // output.
    m_render->add_option("-o,--output", m_options.preview, "Picture file to write (.png, .jpg, .bmp, .gif)")->required();
    addView(m_render);
    addForce(m_render);
    addCommon(m_render);

    m_posts = m_app.add_subcommand("posts", "List the post-processors");
    addCommon(m_posts);
    m_tools = m_app.add_subcommand("tools", "List the tools of the tool database");
    addCommon(m_tools);
    // No pointer is kept for materials: Chosen returns it when no other subcommand was parsed.
    CLI::App* materials = m_app.add_subcommand("materials", "List the preview materials");
    addCommon(materials);
}

std::optional<int> CliCommandLine::Parse(int argc, char** argv)
{
    try {
        // CLI11 reports help, version and mistakes by throwing; Success covers --help and
        // --version.
        m_app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        // exit prints the help or version text and returns its code, 0 for Success.
        return m_app.exit(done);
    } catch (const CLI::ParseError& error) {
        // exit prints the message to standard error; its code is replaced by kExitBadCommandLine
        // (2), so every parse mistake exits the same way.
        m_app.exit(error);
        return kExitBadCommandLine;
    }
    // With no subcommand, the help is printed and the run ends with 0.
    if (m_app.get_subcommands().empty()) {
        std::cout << m_app.help();
        return 0;
    }
    // nullopt means a subcommand was parsed and the caller goes on to run it.
    return std::nullopt;
}

CliCommandLine::Command CliCommandLine::Chosen() const
{
    // Meant for use after Parse returned nullopt, when exactly one subcommand was parsed, so the
    // order of checks never chooses between several.
    if (m_carve->parsed())
        return Command::Carve;
    if (m_info->parsed())
        return Command::Info;
    if (m_post->parsed())
        return Command::Post;
    if (m_render->parsed())
        return Command::Render;
    if (m_posts->parsed())
        return Command::ListPosts;
    if (m_tools->parsed())
        return Command::ListTools;
    // materials is the only subcommand left, so it is the fallback.
    return Command::ListMaterials;
}
