// lumora-cli: the carving pipeline from the command line, driving the same document as the desktop program.
#include "app/CarvingParameters.hpp"
#include "app/LumoraDoc.hpp"
#include "app/ToolDatabase.hpp"
#include "app/UserDataFiles.hpp"
#include "cli/CliSession.hpp"
#include "cli/TerminalProgress.hpp"
#include "relief/Picture.hpp"
#include "util/LumoraVersion.hpp"

#include <CLI/CLI.hpp>

#include <QGuiApplication>

#include <charconv>
#include <csignal>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr int kExitJobFailed = 1;
constexpr int kExitBadCommandLine = 2;

// Qt's notes on what it met (colour profiles in PNG files, missing runtime folders) are not the
// user's business on the command line; its errors still show.
void ShowOnlyQtErrors(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << message.toStdString() << "\n";
}

// Numbers that are not finite ("nan", "inf", "1e999") would reach the machine as nonsense.
const CLI::Validator kFiniteNumber(
    [](std::string& text) {
        double value = 0.0;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || !std::isfinite(value))
            return std::string("must be a finite number");
        return std::string();
    },
    "FINITE");

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Lumora: turns a photograph into a V-bit carving program for a CNC router.", "lumora-cli"};
    app.set_version_flag("--version", std::string(kLumoraVersionText));
    app.require_subcommand(0, 1);

    CliOptions options;
    std::string settingsFile;
    const auto addCommon = [&](CLI::App* command) {
        command->add_option("--settings", settingsFile, "Use this settings file instead of the user's settings")
            ->check(CLI::ExistingFile);
        command->add_flag("--json", options.json, "Print the result as one JSON object");
        command->add_flag("--quiet", options.quiet, "Print nothing but errors");
    };
    const auto addForce = [&](CLI::App* command) {
        command->add_flag("--force", options.force, "Replace outputs that are read-only files");
    };
    const auto addView = [&](CLI::App* command) {
        command->add_option("--preview-size", options.previewSize, "Size of the preview picture in pixels, WxH")
            ->default_str("1280x800");
        command->add_option("--view", options.view, "Direction of the preview: iso or plan")
            ->check(CLI::IsMember({"iso", "plan"}))
            ->default_str("iso");
        command->add_option("--material", options.material,
                            "Preview material by name (see lumora-cli materials) or fill [default: the stored one]");
    };
    // A switch the user can turn either way; left out, the stored setting holds.
    const auto addSwitch = [](CLI::App* command, const std::string& name, std::optional<bool>& value,
                              const std::string& on, const std::string& off) {
        CLI::Option* yes = command->add_flag_callback("--" + name, [&value] { value = true; }, on);
        CLI::Option* no = command->add_flag_callback("--no-" + name, [&value] { value = false; }, off);
        yes->excludes(no);
    };

    CLI::App* carve = app.add_subcommand("carve", "Carve a picture: calculate, simulate and write the toolpath");
    carve->add_option("picture", options.input,
                      "Picture file to carve; pictures of more than " +
                          std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels are refused")
        ->required()
        ->check(CLI::ExistingFile);
    carve->add_option("-o,--output", options.output, "Toolpath file to write; - for standard output")->required();
    carve->add_option("--post", options.post,
                      "Post-processor by name (see lumora-cli posts) or .pp file "
                      "[default: the stored choice, else the first in the job's units]");
    carve->add_option("--project", options.project, "Also save the project (.lmr)");
    carve->add_option("--preview", options.preview, "Also save a picture of the carved preview (.png, .jpg, .bmp, .gif)");
    addView(carve);
    carve->add_option("--units", options.units, "Job units: mm or inch [default: the stored material's, else inch]")
        ->check(CLI::IsMember({"mm", "inch"}));
    auto* width = carve->add_option("--width", options.width,
                                    "Job width in job units; the height follows the picture "
                                    "[default: the picture at the stored resolution, else 200 dpi]")
                      ->check(CLI::PositiveNumber & kFiniteNumber);
    auto* height = carve->add_option("--height", options.height,
                                     "Job height in job units; the width follows the picture")
                       ->check(CLI::PositiveNumber & kFiniteNumber);
    auto* dpi = carve->add_option("--dpi", options.dpi, "Picture resolution in dots per inch that gives the job size")
                    ->check(CLI::PositiveNumber & kFiniteNumber);
    width->excludes(height)->excludes(dpi);
    height->excludes(dpi);
    carve->add_option("--thickness", options.thickness,
                      "Material thickness in job units [default: the stored material's, else 19 mm / 0.75 inch]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    carve->add_option("--z-zero", options.zZero,
                      "Z zero on the material surface or the machine bed [default: stored, else surface]")
        ->check(CLI::IsMember({"surface", "bed"}));
    carve->add_option("--origin", options.origin, "X/Y origin of the job [default: stored, else lower-left]")
        ->check(CLI::IsMember({"lower-left", "lower-right", "upper-right", "upper-left", "centre"}));
    auto* tool = carve->add_option("--tool", options.tool,
                                   "Tool from the tool database, by name (see lumora-cli tools) "
                                   "[default: the desktop program's last tool]");
    carve->add_option("--vbit", options.vbit,
                      "A V-bit ANGLE:DIAMETER, degrees and job units, with the new-tool values "
                      "(50 mm/sec or 2 inches/sec feed, half that to plunge, 12000 rpm, tool 1)")
        ->excludes(tool);
    carve->add_option("--pass-depth", options.passDepth, "Largest depth of one pass in job units [default: the tool's]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    // The rates' range depends on their unit, known once the tool is chosen.
    carve->add_option("--feed", options.feed, "Feed rate in the rate units [default: the tool's]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    carve->add_option("--plunge", options.plunge, "Plunge rate in the rate units [default: the tool's]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    carve->add_option("--rate-units", options.rateUnits,
                      "Units of the feed and plunge rates: mm/sec, mm/min, m/min, inches/sec, inches/min or ft/min; "
                      "the tool's rates are converted to them [default: the tool's]");
    carve->add_option("--spindle", options.spindle, "Spindle speed in rpm [default: the tool's]")
        ->check(CLI::Range(static_cast<int>(mcToolData::kSpindleSpeedRange.low),
                           static_cast<int>(mcToolData::kSpindleSpeedRange.high)));
    carve->add_option("--tool-number", options.toolNumber, "Tool number in the machine [default: the tool's]")
        ->check(CLI::Range(static_cast<int>(mcToolData::kToolNumberRange.low),
                           static_cast<int>(mcToolData::kToolNumberRange.high)));
    carve->add_option("--depth", options.depth, "Carving depth in job units [default: stored, else 0.35 mm / 0.015 inch]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    carve->add_option("--spacing", options.spacing,
                      "Line spacing in per cent of the groove's width at the carving depth [default: stored, else 100]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    carve->add_option("--angle", options.angle, "Raster angle in degrees [default: stored, else 30]")->check(kFiniteNumber);
    addSwitch(carve, "cross-hatch", options.crossHatch,
              "Add a second raster at right angles [default: stored, else off]", "No second raster");
    addSwitch(carve, "invert", options.invert, "Carve light parts deep instead of dark ones [default: off]",
              "Carve dark parts deep");
    carve->add_option("--contrast", options.contrast, "Contrast boost in per cent, 0 to 100 [default: stored, else 0]")
        ->check(CLI::Range(0, 100));
    carve->add_option("--clearance", options.clearance,
                      "Rapid clearance above the material in job units [default: stored, else 5 mm / 0.2 inch]")
        ->check(CLI::PositiveNumber & kFiniteNumber);
    carve->add_option("--transparent", options.transparent,
                      "Colour RRGGBB[,TOLERANCE] to leave uncarved; repeat to add colours");
    addSwitch(carve, "high-res-preview", options.highResPreview,
              "Simulate at twice the picture's resolution [default: stored, else on]",
              "Simulate at the picture's resolution");
    addForce(carve);
    addCommon(carve);

    CLI::App* info = app.add_subcommand("info", "Describe a project");
    info->add_option("project", options.input, "Project file (.lmr)")->required()->check(CLI::ExistingFile);
    addCommon(info);

    CLI::App* post = app.add_subcommand("post", "Write a project's toolpath through a post-processor");
    post->add_option("project", options.input, "Project file (.lmr)")->required()->check(CLI::ExistingFile);
    post->add_option("--post", options.post, "Post-processor by name or .pp file")->required();
    post->add_option("-o,--output", options.output, "Toolpath file to write; - for standard output")->required();
    addForce(post);
    addCommon(post);

    CLI::App* render = app.add_subcommand("render", "Save a picture of a project's carved preview");
    render->add_option("project", options.input, "Project file (.lmr)")->required()->check(CLI::ExistingFile);
    render->add_option("-o,--output", options.preview, "Picture file to write (.png, .jpg, .bmp, .gif)")->required();
    addView(render);
    addForce(render);
    addCommon(render);

    CLI::App* posts = app.add_subcommand("posts", "List the post-processors");
    addCommon(posts);
    CLI::App* tools = app.add_subcommand("tools", "List the tools of the tool database");
    addCommon(tools);
    CLI::App* materials = app.add_subcommand("materials", "List the preview materials");
    addCommon(materials);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return kExitBadCommandLine;
    }
    if (app.get_subcommands().empty()) {
        std::cout << app.help();
        return 0;
    }

    // Pictures are painted without a screen. No text is drawn, so the minimal platform serves: it
    // starts without loading the system's fonts, a fifth of a small job's time.
    qInstallMessageHandler(ShowOnlyQtErrors);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication qtApplication(argc, argv);
    TerminalProgress::InstallInterruptHandler();
    // A reader that goes away makes writes fail, reported as such, instead of ending the program unseen.
    std::signal(SIGPIPE, SIG_IGN);

    // The program's own file, however it was started: argv[0] is a bare name when found on the PATH.
    const std::string programPath = QCoreApplication::applicationFilePath().toStdString();
    CliSession session(settingsFile, options, programPath.c_str());
    if (const std::optional<std::string> problem = session.CheckOptions()) {
        std::cerr << "lumora-cli: " << *problem << "\n";
        return kExitBadCommandLine;
    }
    bool succeeded = false;
    if (carve->parsed())
        succeeded = session.Carve();
    else if (info->parsed())
        succeeded = session.Info();
    else if (post->parsed())
        succeeded = session.Post();
    else if (render->parsed())
        succeeded = session.Render();
    else if (posts->parsed())
        succeeded = session.ListPosts();
    else if (tools->parsed())
        succeeded = session.ListTools();
    else if (materials->parsed())
        succeeded = session.ListMaterials();
    // What was printed must have arrived: a full disk or a closed pipe behind standard output is a
    // failure, not a success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "lumora-cli: cannot write to standard output\n";
        return kExitJobFailed;
    }
    return succeeded ? 0 : kExitJobFailed;
}
