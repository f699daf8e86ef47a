#include "cli/CliSession.hpp"

#include "app/ToolDatabase.hpp"
#include "cli/ReadOnlySettingsStore.hpp"
#include "cli/TerminalProgress.hpp"
#include "machining/mcMachiningTime.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "post/mcConfigPostProcessor.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utFormat.hpp"
#include "util/utQSettingsStore.hpp"
#include "util/utReplacingFile.hpp"
#include "util/utRange.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dShadedImage.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct PixelSize {
    int width = 0;
    int height = 0;
};

// A picture of the preview takes about a dozen bytes per pixel while it is painted.
constexpr double kMostPreviewPixels = 25e6;

std::optional<PixelSize> ParseSize(const std::string& text)
{
    PixelSize size;
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const char* end = text.data() + text.size();
    const auto first = std::from_chars(text.data(), text.data() + x, size.width);
    const auto second = std::from_chars(text.data() + x + 1, end, size.height);
    if (first.ptr != text.data() + x || second.ptr != end || first.ec != std::errc{} || second.ec != std::errc{})
        return std::nullopt;
    constexpr int kLargest = 16384;
    if (size.width <= 0 || size.height <= 0 || size.width > kLargest || size.height > kLargest
        || static_cast<double>(size.width) * size.height > kMostPreviewPixels)
        return std::nullopt;
    return size;
}

struct VBitSpec {
    double angle = 0.0;
    double diameter = 0.0;
};

std::optional<VBitSpec> ParseVBit(const std::string& text)
{
    VBitSpec spec;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const char* end = text.data() + text.size();
    const auto first = std::from_chars(text.data(), text.data() + colon, spec.angle);
    const auto second = std::from_chars(text.data() + colon + 1, end, spec.diameter);
    if (first.ptr != text.data() + colon || second.ptr != end || first.ec != std::errc{} || second.ec != std::errc{})
        return std::nullopt;
    if (!(spec.angle > 0.0 && spec.angle < 180.0) || !(spec.diameter > 0.0))
        return std::nullopt;
    return spec;
}

struct TransparentColour {
    PictureColour colour;
    int tolerance = 0;
};

std::optional<TransparentColour> ParseTransparent(const std::string& text)
{
    const std::size_t comma = text.find(',');
    const std::string hex = text.substr(0, comma);
    unsigned int rgb = 0;
    const auto parsed = std::from_chars(hex.data(), hex.data() + hex.size(), rgb, 16);
    if (hex.size() != 6 || parsed.ptr != hex.data() + hex.size())
        return std::nullopt;
    TransparentColour result;
    result.colour = {static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                     static_cast<std::uint8_t>(rgb >> 16)};
    if (comma != std::string::npos) {
        const char* end = text.data() + text.size();
        const auto tolerance = std::from_chars(text.data() + comma + 1, end, result.tolerance);
        if (tolerance.ptr != end || tolerance.ec != std::errc{} || result.tolerance < 0 || result.tolerance > 442)
            return std::nullopt;
    }
    return result;
}

// What a path of the command line writes into or reads from: the file or stream it reaches when it
// exists ("-" is standard output), else the file it would make, named absolutely with "." and ".."
// resolved and the links of its folders followed.
struct FileIdentity {
    bool exists = false;
    struct stat status {};
    std::filesystem::path path;

    bool IsStream() const { return exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)); }
};

FileIdentity IdentityOf(const std::string& path)
{
    FileIdentity identity;
    identity.exists = path == CliOptions::kStandardOutput ? ::fstat(STDOUT_FILENO, &identity.status) == 0
                                                          : ::stat(path.c_str(), &identity.status) == 0;
    if (!identity.exists) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
        identity.path = std::filesystem::weakly_canonical(absolute, error);
        if (error)
            identity.path = absolute;
    }
    return identity;
}

// Whether two paths reach one file or one stream. The null device takes any number of outputs.
bool SameTarget(const FileIdentity& a, const FileIdentity& b)
{
    if (a.exists != b.exists)
        return false;
    if (!a.exists)
        return a.path == b.path;
    const bool sameDevice = S_ISCHR(a.status.st_mode) && S_ISCHR(b.status.st_mode) && a.status.st_rdev == b.status.st_rdev;
    const bool same = sameDevice || (a.status.st_dev == b.status.st_dev && a.status.st_ino == b.status.st_ino);
    if (!same)
        return false;
    struct stat null {};
    return !(::stat("/dev/null", &null) == 0 && S_ISCHR(a.status.st_mode) && a.status.st_rdev == null.st_rdev);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

void ReportToTerminal(const std::string& report)
{
    std::cerr << report << "\n";
}

std::string Trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// A message meant for the message box as plain lines that continue "lumora-cli: ": HTML markup
// dropped, a sentence's capital and full stop left off.
std::string PlainText(const std::string& message)
{
    QString text = QString::fromStdString(message);
    text.replace(QRegularExpression(QStringLiteral("<br\\s*/?>|<hr\\s*/?>|</h\\d>"), QRegularExpression::CaseInsensitiveOption),
                 QStringLiteral("\n"));
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QRegularExpression(QStringLiteral("\n\\s*\n+")), QStringLiteral("\n"));
    text = text.trimmed();
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower())
        text[0] = text[0].toLower();
    if (text.endsWith('.') && !text.endsWith(QStringLiteral("...")))
        text.chop(1);
    return text.toStdString();
}

mcXYOrigin OriginOfName(const std::string& name)
{
    if (name == "lower-right")
        return mcXYOrigin::LowerRight;
    if (name == "upper-right")
        return mcXYOrigin::UpperRight;
    if (name == "upper-left")
        return mcXYOrigin::UpperLeft;
    if (name == "centre")
        return mcXYOrigin::Centre;
    return mcXYOrigin::LowerLeft;
}

const char* KindName(mcToolKind kind)
{
    switch (kind) {
    case mcToolKind::BallNose: return "ball-nose";
    case mcToolKind::EndMill: return "end-mill";
    case mcToolKind::VBit: return "v-bit";
    case mcToolKind::Engraving: return "engraving";
    }
    return "unknown";
}

QString PathValue(const std::string& path)
{
    return QString::fromStdString(path);
}

// The rate-unit codes by the names that RateUnitName gives them, and the short "ft/min".
std::optional<int> RateUnitOfName(const std::string& name)
{
    for (int code = 0; code < kRateUnitCount; ++code)
        if (EqualIgnoringCase(RateUnitName(code), name))
            return code;
    if (EqualIgnoringCase(name, "ft/min"))
        return static_cast<int>(utRateUnit::FeetPerMinute);
    return std::nullopt;
}

// Panel precision: 3 decimals for millimetres, 4 for inches.
int JobDecimals(bool inMM)
{
    return inMM ? 3 : 4;
}

double Rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// A number as the user reads it: at most `decimals` decimals, trailing zeros dropped.
std::string Number(double value, int decimals)
{
    return FormatNumber(value, 1, decimals, 0);
}

// "1 h 3 min at rapid 100 mm/sec, cutting time x2": the estimate with what it assumed.
std::string MachiningTimeForTerminal(int seconds, const mcTimeEstimateSettings& estimate)
{
    const auto [hours, minutes] = RoundUpToMinutes(seconds);
    std::string text;
    if (hours > 0)
        text = std::to_string(hours) + " h";
    if (minutes > 0 || hours == 0)
        text += (text.empty() ? "" : " ") + std::to_string(minutes) + " min";
    const mcTimeEstimateSettings::Rate rapid = estimate.RapidRateInUse();
    return text + " at rapid " + Number(rapid.rate, 3) + " " + RateUnitName(rapid.units) + ", cutting time x"
           + Number(estimate.scaleFactor, 3);
}

// Whether the user's settings hold a material block of their own, thickness included: a fresh
// install's block is a placeholder the desktop program has the user confirm.
// A stored block out of its ranges is replaced by the placeholder, so it gives no thickness either.
bool StoresThickness(const utSettingsStore& settings)
{
    mcMaterialBlock stored;
    return !settings.ReadText(LumoraApp::kNewFileMaterialSection, "MaxZ", "").empty()
           && stored.LoadSettings(settings, LumoraApp::kNewFileMaterialSection);
}

const char* ZZeroName(bool onSurface)
{
    return onSurface ? "surface" : "bed";
}

// How long an output that is a named pipe waits for a program to read it.
constexpr int kPipeReaderWaitMilliseconds = 5000;

// An output that is a named pipe, held open for writing from the moment a program reads it until the
// output is written, so that the writer's own opening does not wait. Opening a pipe that nobody reads
// would wait for ever: this waits a few seconds, or until Ctrl-C.
class PipeOutput {
public:
    explicit PipeOutput(const std::filesystem::path& path)
    {
        std::error_code error;
        if (std::filesystem::status(path, error).type() != std::filesystem::file_type::fifo)
            return;
        m_isPipe = true;
        for (int waited = 0;; waited += 20) {
            m_held = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (m_held >= 0 || errno != ENXIO || waited >= kPipeReaderWaitMilliseconds
                || TerminalProgress::WasInterrupted())
                return;
            usleep(20000);
        }
    }
    ~PipeOutput()
    {
        if (m_held >= 0)
            close(m_held);
    }
    PipeOutput(const PipeOutput&) = delete;
    PipeOutput& operator=(const PipeOutput&) = delete;

    // Why the output cannot be written, or none.
    std::optional<std::string> Problem(const std::string& what, const std::string& path) const
    {
        if (!m_isPipe || m_held >= 0)
            return std::nullopt;
        if (TerminalProgress::WasInterrupted())
            return "cancelled";
        return "cannot write " + what + " to the pipe " + path + ": no program read it within "
               + std::to_string(kPipeReaderWaitMilliseconds / 1000) + " seconds; start the reader first";
    }

private:
    bool m_isPipe = false;
    int m_held = -1;
};

const char* OriginName(mcXYOrigin origin)
{
    switch (origin) {
    case mcXYOrigin::LowerLeft: return "lower-left";
    case mcXYOrigin::LowerRight: return "lower-right";
    case mcXYOrigin::UpperRight: return "upper-right";
    case mcXYOrigin::UpperLeft: return "upper-left";
    case mcXYOrigin::Centre: return "centre";
    }
    return "lower-left";
}

} // namespace

CliSession::CliSession(const std::string& settingsFile, CliOptions options, const char* programPath)
    : m_options(std::move(options))
    , m_settingsFileGiven(!settingsFile.empty())
    , m_userSettings(settingsFile.empty() ? std::make_unique<utQSettingsStore>()
                                          : std::make_unique<utQSettingsStore>(QString::fromStdString(settingsFile)))
    , m_settings(std::make_unique<ReadOnlySettingsStore>(*m_userSettings))
    , m_app(*m_settings, LumoraApp::DataFolderOf(programPath), UserDataFiles::StandardUserFolder(), *this,
            false)
{
}

CliSession::~CliSession() = default;

std::optional<std::string> CliSession::CheckOptions() const
{
    // A settings file named on the command line must be usable; the user's own, when refused, leaves the
    // run on the program's defaults.
    if (const std::optional<std::string>& refusal = m_userSettings->Refusal()) {
        if (m_settingsFileGiven)
            return PlainText(*refusal);
        std::cerr << "lumora-cli: " << PlainText(*refusal) << "; the defaults are used\n";
    }
    if (!ParseSize(m_options.previewSize))
        return "--preview-size takes WIDTHxHEIGHT in pixels, such as 1280x800, at most 16384 a side and 25 million "
               "in all";
    if (!m_options.vbit.empty() && !ParseVBit(m_options.vbit))
        return "--vbit takes ANGLE:DIAMETER, an angle between 0 and 180 degrees and a diameter above 0";
    if (!m_options.rateUnits.empty() && !RateUnitOfName(m_options.rateUnits))
        return "--rate-units takes mm/sec, mm/min, m/min, inches/sec, inches/min or ft/min";
    if (std::optional<std::string> problem = CheckNumbers())
        return problem;
    for (const std::string& colour : m_options.transparent)
        if (!ParseTransparent(colour))
            return "--transparent takes RRGGBB or RRGGBB,TOLERANCE, such as ffffff or ffffff,20";
    if (!m_options.preview.empty() && !ImageTypeOfPath(m_options.preview))
        return "the preview picture must end in .png, .jpg, .bmp or .gif";
    // Machine Z is measured from the bed only when the material's thickness is known.
    const bool zFromBed = m_options.zZero.empty() ? !m_app.Material().ZOriginOnSurface() : m_options.zZero == "bed";
    if (zFromBed && !m_options.input.empty() && !LumoraDoc::NamesProject(m_options.input) && !m_options.thickness
        && !StoresThickness(m_app.Settings()))
        return "Z zero on the bed needs the material's thickness: give --thickness";
    // An output written over the input or over another output would destroy what was asked for, and two
    // outputs into one stream would reach its reader as one mixed file.
    const std::string files[] = {m_options.input, m_options.output, m_options.project, m_options.preview};
    std::vector<FileIdentity> identities;
    for (const std::string& file : files)
        identities.push_back(file.empty() ? FileIdentity() : IdentityOf(file));
    for (std::size_t i = 0; i < std::size(files); ++i)
        for (std::size_t j = i + 1; j < std::size(files); ++j) {
            if (files[i].empty() || files[j].empty() || !SameTarget(identities[i], identities[j]))
                continue;
            if (identities[j].IsStream())
                return "\"" + files[j] + "\" and \"" + files[i] + "\" are one stream: give each output a place of its own";
            return "\"" + files[j] + "\" would be written over \"" + files[i] + "\": give each output a file of its own";
        }
    return std::nullopt;
}

bool CliSession::JobInMM() const
{
    return m_options.units.empty() ? m_app.Material().InMM() : m_options.units == "mm";
}

std::optional<std::string> CliSession::CheckNumbers() const
{
    // The ranges the settings and projects are held to, in the job's units: outside them a number gives
    // nonsense or work without end.
    const bool jobInMM = JobInMM();
    const std::string unit = " " + UnitName(jobInMM);
    const std::optional<double> diameter =
        m_options.vbit.empty() ? std::nullopt : std::optional<double>(ParseVBit(m_options.vbit)->diameter);
    const struct {
        const char* name;
        std::optional<double> value;
        utRange range;
        std::string unit;
    } numbers[] = {
        {"--width", m_options.width, mcMaterialBlock::kSideRange.OfLength(jobInMM), unit},
        {"--height", m_options.height, mcMaterialBlock::kSideRange.OfLength(jobInMM), unit},
        {"--dpi", m_options.dpi, LumoraDoc::kDpiRange, " dots per inch"},
        {"--thickness", m_options.thickness, mcMaterialBlock::kThicknessRange.OfLength(jobInMM), unit},
        {"--vbit diameter", diameter, mcToolData::kDiameterRange.OfLength(jobInMM), unit},
        {"--pass-depth", m_options.passDepth, mcToolData::kPassDepthRange.OfLength(jobInMM), unit},
        {"--depth", m_options.depth, CarvingParameters::kDepthRange.OfLength(jobInMM), unit},
        {"--spacing", m_options.spacing, CarvingParameters::kStepoverRange, " %"},
        {"--angle", m_options.angle, CarvingParameters::kAngleRange, " degrees"},
        {"--clearance", m_options.clearance, CarvingParameters::kSafeZRange.OfLength(jobInMM), unit},
    };
    for (const auto& number : numbers)
        if (number.value && !number.range.Contains(*number.value))
            return std::string(number.name) + " must lie between " + FormatNumber(number.range.low, 1, 4, 1) + " and "
                   + FormatNumber(number.range.high, 1, 4, 1) + number.unit;
    return std::nullopt;
}

bool CliSession::Interrupted() const
{
    return TerminalProgress::WasInterrupted();
}

std::unique_ptr<mcProgress> CliSession::OpenProgress(std::string_view text)
{
    std::string label(text);
    if (text == LumoraDoc::kCalculatingText)
        label = "Calculating the toolpath";
    else if (text == LumoraDoc::kSimulatingText)
        label = "Simulating the cut";
    return std::make_unique<TerminalProgress>(label, m_options.quiet || m_options.json);
}

v3dGraphicsView* CliSession::View()
{
    if (!m_view) {
        const PixelSize size = *ParseSize(m_options.previewSize);
        m_view = std::make_unique<v3dGraphicsView>(m_app.Scene());
        m_view->SetPreviewSettings(m_app.Preview());
        m_view->SetMaterial(m_app.Material());
        m_view->OnInitialUpdate();
        m_view->Resize(size.width, size.height);
    }
    return m_view.get();
}

bool CliSession::Fail(const std::string& message) const
{
    std::cerr << "lumora-cli: " << message << "\n";
    return false;
}

bool CliSession::Fail(const LumoraResult& result, const std::string& otherwise) const
{
    if (result.status == LumoraStatus::Cancelled || TerminalProgress::WasInterrupted())
        return Fail("cancelled");
    if (result.status == LumoraStatus::ReadOnly)
        return Fail(PlainText(result.message) + " (--force replaces it)");
    return Fail(result.message.empty() ? otherwise : PlainText(result.message));
}

std::ostream& CliSession::Out() const
{
    return m_options.output == CliOptions::kStandardOutput ? std::cerr : std::cout;
}

void CliSession::Say(const std::string& text) const
{
    if (!m_options.quiet && !m_options.json)
        Out() << text << "\n";
}

bool CliSession::CheckNamesAndFolders()
{
    if (!m_options.post.empty() && !(m_post = ChoosePostProcessor()))
        return false;
    if (HoldsControlCharacters(m_options.tool))
        return Fail("a tool name holds no line breaks or other control characters");
    if (HoldsControlCharacters(m_options.output))
        return Fail("the toolpath's file name must hold no line breaks or other control characters: it is written "
                    "into the toolpath");
    if (!m_options.tool.empty()) {
        ToolDatabase database;
        if (const std::optional<std::string> problem = database.Load(m_app.Files()))
            return Fail(PlainText(*problem));
        const mcTool* found = database.Find(m_options.tool);
        if (!found)
            return Fail("the tool database has no tool named \"" + m_options.tool + "\" (see lumora-cli tools)");
        m_databaseTool = found->CopyInUnits(found->InMM());
    }
    const std::string material = Trimmed(m_options.material);
    if (!material.empty() && !EqualIgnoringCase(material, "fill") && !m_app.Preview().FindMaterial(material))
        return Fail("no preview material named \"" + m_options.material + "\" (see lumora-cli materials)");
    const std::pair<std::string, const char*> outputs[] = {
        {m_options.output, "the toolpath"}, {m_options.project, "the project"}, {m_options.preview, "the preview"}};
    for (const auto& [path, what] : outputs) {
        if (path.empty() || path == CliOptions::kStandardOutput)
            continue;
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
        if (!std::filesystem::is_directory(folder, error))
            return Fail(std::string("cannot write ") + what + " to " + path + ": there is no folder " + folder.string());
    }
    return true;
}

bool CliSession::Carve()
{
    if (!CheckNamesAndFolders())
        return false;
    const bool jobInMM = JobInMM();
    if (const std::optional<std::string> problem = m_app.LoadCarvingDefaults(jobInMM))
        std::cerr << "lumora-cli: " << PlainText(*problem) << "\n";

    m_app.SetEncodesPictureAhead(!m_options.project.empty());
    if (const LumoraResult opened = m_app.Open(m_options.input); !opened)
        return Fail(opened, "cannot read the picture " + m_options.input);
    LumoraDoc& doc = *m_app.Document();
    if (m_options.highResPreview && *m_options.highResPreview != doc.HighResPreview())
        doc.ToggleHighResPreview();
    if (!ApplyJobSetup(jobInMM))
        return false;
    ApplyTransparency();

    std::unique_ptr<mcTool> tool = ChooseTool(jobInMM);
    if (!tool)
        return false;
    CarvingParameters& carving = m_app.Carving();
    carving.currentTool = std::move(tool);
    if (m_options.depth)
        carving.carvingDepth = *m_options.depth;
    if (m_options.spacing)
        carving.stepoverPercent = *m_options.spacing;
    if (m_options.angle)
        carving.rasterAngle = *m_options.angle;
    carving.crossHatch = m_options.crossHatch.value_or(carving.crossHatch);
    carving.invert = m_options.invert.value_or(carving.invert);
    if (m_options.contrast)
        carving.contrastBoost = *m_options.contrast;
    if (m_options.clearance)
        carving.safeZ = *m_options.clearance;
    // Before the calculation, so that the preview is cut in it and the project keeps it.
    ApplyPreviewMaterial();

    // From here on the work stops by itself at Ctrl-C, leaving earlier outputs whole.
    const TerminalProgress::PolledWork polled;
    // The preview block is cut only for the preview picture: the G-code and the project do not need it.
    const LumoraResult calculated = m_app.Calculate(!m_options.preview.empty());
    if (!calculated)
        return Fail(calculated, "the picture gives no carving with these parameters");
    if (TerminalProgress::WasInterrupted())
        return Fail("cancelled");

    utOutputSet outputs;
    if (!WriteToolpath(m_options.output, outputs))
        return false;
    if (!m_options.project.empty()) {
        const PipeOutput pipe(m_options.project);
        if (const std::optional<std::string> problem = pipe.Problem("the project", m_options.project))
            return Fail(*problem);
        if (const LumoraResult written = doc.WriteProject(m_options.project, m_options.force, &outputs); !written)
            return Fail(written, "cannot write the project " + m_options.project);
    }
    if (!m_options.preview.empty() && !SavePreview(m_options.preview, outputs))
        return false;
    if (!CommitOutputs(outputs))
        return false;

    QJsonObject summary = JobSummary();
    const auto pathOrNull = [](const std::string& path) { return path.empty() ? QJsonValue() : QJsonValue(PathValue(path)); };
    summary.insert("outputs", QJsonObject{{"gcode", PathValue(m_options.output)},
                                          {"project", pathOrNull(m_options.project)},
                                          {"preview", pathOrNull(m_options.preview)}});
    PrintSummary(summary);
    Say("G-code:  " + m_options.output);
    if (!m_options.project.empty())
        Say("Project: " + m_options.project);
    if (!m_options.preview.empty())
        Say("Preview: " + m_options.preview);
    return true;
}

bool CliSession::ApplyJobSetup(bool jobInMM)
{
    mcMaterialBlock block = m_app.Material();
    if (block.InMM() != jobInMM)
        block.SetUnits(jobInMM, true);
    const Picture& picture = *m_app.Document()->GetPicture();
    const LumoraApp::JobSize size =
        LumoraApp::JobSizeOfPicture(picture.Width(), picture.Height(), jobInMM, m_options.width, m_options.height,
                                    m_options.dpi, {block.Width(), block.Height()});
    // Without a thickness of the user's, a common board stands in for the placeholder.
    double thickness = block.Thickness();
    if (m_options.thickness) {
        thickness = *m_options.thickness;
    } else if (!StoresThickness(m_app.Settings())) {
        thickness = jobInMM ? 19.0 : 0.75;
        m_assumed.push_back("thickness " + Number(thickness, 2) + " " + UnitName(jobInMM)
                            + ": no --thickness and no stored material");
    }
    const bool zOnSurface = m_options.zZero.empty() ? block.ZOriginOnSurface() : m_options.zZero == "surface";
    const mcXYOrigin origin = m_options.origin.empty() ? block.XYOrigin() : OriginOfName(m_options.origin);
    if (!block.Set(jobInMM, size.width, size.height, thickness, origin, utPoint2D(0.0, 0.0), zOnSurface))
        return Fail("the material needs a width, height and thickness above 0");
    if (!block.IsSane()) {
        const utRange sides = mcMaterialBlock::kSideRange.OfLength(jobInMM);
        const std::string unit = " " + UnitName(jobInMM);
        return Fail("the job would be " + FormatNumber(block.Width(), 1, 3, 1) + " x "
                    + FormatNumber(block.Height(), 1, 3, 1) + unit + ": each side must lie between "
                    + FormatNumber(sides.low, 1, 4, 1) + " and " + FormatNumber(sides.high, 1, 4, 1) + unit);
    }
    if (const LumoraResult applied = m_app.ApplyMaterialSetup(block, false); !applied)
        return Fail(applied, "the material setup cannot be applied");
    return true;
}

void CliSession::ApplyTransparency()
{
    bool additive = false;
    for (const std::string& text : m_options.transparent) {
        const TransparentColour colour = *ParseTransparent(text);
        m_app.Document()->MakeColourTransparent(colour.colour, additive, colour.tolerance);
        additive = true;
    }
}

std::unique_ptr<mcTool> CliSession::ChooseTool(bool jobInMM)
{
    const CarvingParameters& carving = m_app.Carving();
    std::unique_ptr<mcTool> tool;
    if (!m_options.vbit.empty()) {
        const VBitSpec spec = *ParseVBit(m_options.vbit);
        tool = ToolDatabase::MakeVBit(spec.angle, spec.diameter, jobInMM);
        if (!tool)
            Fail("cannot make a V-bit of " + m_options.vbit);
    } else if (m_databaseTool) {
        tool = std::move(m_databaseTool);
    } else if (carving.currentTool) {
        tool = carving.currentTool->CopyInUnits(carving.currentTool->InMM());
    } else {
        Fail("no tool: name one with --tool or --vbit");
    }
    if (!tool)
        return nullptr;
    if (m_options.passDepth)
        tool->SetPassDepth(mcConvertLength(*m_options.passDepth, jobInMM, tool->InMM()));
    ApplyToolValues(*tool);
    // The rates, the spindle speed and the tool number reach the machine as they stand.
    if (!tool->Data().HasMachineValues()) {
        std::string reasons;
        tool->Data().Validate(false, &reasons);
        Fail("the tool's values cannot be sent to a machine:\n" + reasons.substr(0, reasons.find_last_not_of('\n') + 1));
        return nullptr;
    }
    return tool;
}

void CliSession::ApplyToolValues(mcTool& tool) const
{
    const mcToolData& data = tool.Data();
    int units = data.rateUnits;
    double feed = data.feedRate;
    double plunge = data.plungeRate;
    if (!m_options.rateUnits.empty()) {
        // The tool's rates keep their speed in the units asked for, unless they are given too.
        units = *RateUnitOfName(m_options.rateUnits);
        const double perUnit = RateInMillimetresPerSecond(1.0, units);
        feed = RateInMillimetresPerSecond(feed, data.rateUnits) / perUnit;
        plunge = RateInMillimetresPerSecond(plunge, data.rateUnits) / perUnit;
    }
    tool.SetRates(m_options.feed.value_or(feed), m_options.plunge.value_or(plunge), units);
    if (m_options.spindle)
        tool.SetSpindleSpeed(*m_options.spindle);
    if (m_options.toolNumber)
        tool.SetToolNumber(*m_options.toolNumber);
}

std::optional<CliSession::ChosenPost> CliSession::ChoosePostProcessor()
{
    const std::filesystem::path asFile(m_options.post);
    if (asFile.extension() == ".pp" && std::filesystem::is_regular_file(asFile)) {
        // Its error is reported here, once, before any work; the run cannot write through it.
        const mcConfigPostProcessor definition(asFile, ReportToTerminal);
        if (definition.LoadFailed()) {
            Fail("the post-processor definition " + m_options.post + " cannot be used: its error is above");
            return std::nullopt;
        }
        return ChosenPost{asFile, definition.PostName()};
    }
    m_app.BuildPostProcessorList(ReportToTerminal);
    const auto& entries = m_app.PostProcessors();
    if (entries.empty()) {
        Fail("no post-processor definitions in " + (m_app.DataFolder() / "PostP").string());
        return std::nullopt;
    }
    if (m_options.post.empty()) {
        const int index = m_app.SelectedPostIndex();
        const mcPostProcessorEntry& entry =
            entries[index >= 0 && index < static_cast<int>(entries.size()) ? static_cast<std::size_t>(index) : 0];
        return ChosenPost{entry.path, entry.name};
    }
    for (const mcPostProcessorEntry& entry : entries)
        if (EqualIgnoringCase(entry.name, m_options.post))
            return ChosenPost{entry.path, entry.name};
    Fail("no post-processor named \"" + m_options.post + "\" (see lumora-cli posts)");
    return std::nullopt;
}

bool CliSession::WriteToolpath(const std::string& output, utOutputSet& outputs)
{
    // Without --post the default follows the job's units, known only now.
    if (!m_post)
        m_post = ChoosePostProcessor();
    if (!m_post)
        return false;
    const TerminalProgress::PolledWork polled;
    if (output != CliOptions::kStandardOutput) {
        const PipeOutput pipe(output);
        if (const std::optional<std::string> problem = pipe.Problem("the toolpath", output))
            return Fail(*problem);
        const LumoraResult saved = m_app.SaveToolpath(m_post->path, output, ReportToTerminal, m_options.force, &outputs);
        return saved || Fail(saved, "cannot write the toolpath to " + output);
    }
    // The writer makes files; standard output gets the finished one when the outputs are committed.
    m_standardOutputFolder = std::make_unique<QTemporaryDir>();
    const std::filesystem::path file = StandardOutputFile();
    // Standard output is no file: the definition's path variables stay empty.
    const LumoraResult saved =
        m_app.SaveToolpath(m_post->path, file, ReportToTerminal, false, nullptr, std::filesystem::path());
    return saved || Fail(saved, "cannot write the toolpath to standard output");
}

std::filesystem::path CliSession::StandardOutputFile() const
{
    return m_standardOutputFolder->filePath(QStringLiteral("toolpath")).toStdString();
}

bool CliSession::CommitOutputs(utOutputSet& outputs)
{
    if (TerminalProgress::WasInterrupted())
        return Fail("cancelled");
    // Standard output cannot be taken back, so it goes first: a reader that went away fails the run
    // before any file is replaced.
    if (m_standardOutputFolder) {
        std::ifstream written(StandardOutputFile(), std::ios::binary);
        std::cout << written.rdbuf();
        std::cout.flush();
        if (!std::cout.good())
            return Fail("cannot write the toolpath to standard output");
        if (TerminalProgress::WasInterrupted())
            return Fail("cancelled");
    }
    return outputs.Commit() || Fail("cannot put the outputs in place");
}

void CliSession::ApplyPreviewMaterial()
{
    const std::string name = Trimmed(m_options.material);
    if (name.empty())
        return;
    v3dPreviewSettings& preview = m_app.Preview();
    preview.SetMaterialIndex(EqualIgnoringCase(name, "fill") ? 0 : *preview.FindMaterial(name));
}

bool CliSession::SavePreview(const std::filesystem::path& path, utOutputSet& outputs)
{
    // A fit starts from where the view was left, so a fresh view frames the scene the same way
    // however it was reached: right after the calculation or from a project.
    m_view.reset();
    v3dGraphicsView* view = View();
    if (m_options.view == "plan")
        view->ViewDownZ();
    else
        view->ViewIsometric();
    view->FitToScene();
    const TerminalProgress::PolledWork polled;
    const PipeOutput pipe(path);
    if (const std::optional<std::string> problem = pipe.Problem("the preview", path.string()))
        return Fail(*problem);
    const LumoraResult saved = m_app.SaveViewPicture(*view, path, m_options.force, &outputs);
    return saved || Fail(saved, "cannot write the preview " + path.string());
}

QJsonObject CliSession::JobSummary()
{
    const mcMaterialBlock& material = m_app.Material();
    const CarvingParameters& carving = m_app.Carving();
    const LumoraDoc& doc = *m_app.Document();
    const bool inMM = material.InMM();
    const int decimals = JobDecimals(inMM);
    const auto length = [decimals](double value) { return Rounded(value, decimals); };
    const mcTool* tool = doc.Tool() ? doc.Tool() : carving.currentTool.get();
    const double spacing = carving.LineSpacing(inMM);
    QJsonObject summary;
    summary.insert("picture", QJsonObject{{"width", doc.PictureWidth()}, {"height", doc.PictureHeight()}});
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
    summary.insert("spacing_percent", Rounded(carving.stepoverPercent, decimals));
    summary.insert("line_distance", length(spacing));
    summary.insert("angle", Rounded(carving.rasterAngle, decimals));
    summary.insert("cross_hatch", carving.crossHatch);
    summary.insert("invert", carving.invert);
    summary.insert("clearance", length(carving.safeZ));
    summary.insert("lines", CarvingParameters::LineCount(material, spacing, carving.rasterAngle, carving.crossHatch));
    const auto passes = tool ? CarvingParameters::PassesInZ(*tool, carving.carvingDepth, inMM) : std::nullopt;
    summary.insert("passes", passes ? passes->count : 0);
    const int seconds = m_app.MachiningTime();
    const mcTimeEstimateSettings& estimate = m_app.Estimate();
    const mcTimeEstimateSettings::Rate rapid = estimate.RapidRateInUse();
    summary.insert("machining_time_seconds", seconds);
    summary.insert("machining_time", QString::fromStdString(MachiningTimeForTerminal(seconds, estimate)));
    summary.insert("time_estimate", QJsonObject{{"rapid_rate", Rounded(rapid.rate, decimals)},
                                                {"rapid_units", QString::fromStdString(RateUnitName(rapid.units))},
                                                {"scale_factor", Rounded(estimate.scaleFactor, decimals)}});
    summary.insert("high_res_preview", doc.HighResPreview());
    if (m_post)
        summary.insert("post", QString::fromStdString(m_post->name));
    QJsonArray assumed;
    for (const std::string& what : m_assumed)
        assumed.append(QString::fromStdString(what));
    summary.insert("assumed", assumed);
    return summary;
}

void CliSession::PrintSummary(const QJsonObject& summary) const
{
    if (m_options.json) {
        Out() << QJsonDocument(summary).toJson(QJsonDocument::Indented).toStdString();
        return;
    }
    const QJsonObject job = summary["job"].toObject();
    const QJsonObject picture = summary["picture"].toObject();
    const std::string units = UnitName(job["units"].toString() == "mm");
    const auto number = [](const QJsonValue& value) { return Number(value.toDouble(), 4); };
    Say("Picture: " + std::to_string(picture["width"].toInt()) + " x " + std::to_string(picture["height"].toInt())
        + " pixels");
    Say("Job:     " + number(job["width"]) + " x " + number(job["height"]) + " x " + number(job["thickness"]) + " "
        + units + ", Z zero on the " + job["z_zero"].toString().toStdString() + ", origin "
        + job["origin"].toString().toStdString());
    std::string tool = summary["tool"].toString().toStdString();
    if (summary.contains("tool_values")) {
        const QJsonObject values = summary["tool_values"].toObject();
        const std::string rateUnits = values["rate_units"].toString().toStdString();
        tool += ", tool " + std::to_string(values["number"].toInt()) + ", feed " + number(values["feed_rate"]) + " "
                + rateUnits + ", plunge " + number(values["plunge_rate"]) + " " + rateUnits + ", spindle "
                + std::to_string(values["spindle_speed"].toInt()) + " rpm";
    }
    Say("Tool:    " + tool);
    Say("Lines:   " + std::to_string(summary["lines"].toInt()) + ", " + number(summary["line_distance"]) + " " + units
        + " apart (" + number(summary["spacing_percent"]) + " % of the groove), " + number(summary["depth"]) + " "
        + units + " deep" + (summary["cross_hatch"].toBool() ? ", cross-hatched" : "")
        + (summary["invert"].toBool() ? ", inverted" : ""));
    Say("Time:    " + summary["machining_time"].toString().toStdString());
    if (summary.contains("post"))
        Say("Post:    " + summary["post"].toString().toStdString());
    for (const QJsonValue& what : summary["assumed"].toArray())
        Say("Assumed: " + what.toString().toStdString());
}

bool CliSession::OpenProject(bool previewToolpath)
{
    if (!LumoraDoc::NamesProject(m_options.input))
        return Fail("cannot read the project " + m_options.input + ": a project file ends in .lmr");
    m_app.SetEncodesPictureAhead(false); // no command but carve saves a project
    const LumoraResult opened = m_app.Open(m_options.input, previewToolpath);
    if (opened && TerminalProgress::WasInterrupted())
        return Fail("cancelled");
    return opened || Fail(opened, "cannot read the project " + m_options.input);
}

bool CliSession::Info()
{
    if (!OpenProject(false))
        return false;
    PrintSummary(JobSummary());
    return true;
}

bool CliSession::Post()
{
    if (!CheckNamesAndFolders() || !OpenProject(false))
        return false;
    if (!m_app.Document()->Toolpath())
        return Fail("the project " + m_options.input + " has no toolpath");
    utOutputSet outputs;
    if (!WriteToolpath(m_options.output, outputs) || !CommitOutputs(outputs))
        return false;
    Say("Post:    " + m_post->name);
    Say("G-code:  " + m_options.output);
    return true;
}

bool CliSession::Render()
{
    if (!CheckNamesAndFolders() || !OpenProject(true))
        return false;
    ApplyPreviewMaterial();
    utOutputSet outputs;
    if (!SavePreview(m_options.preview, outputs) || !CommitOutputs(outputs))
        return false;
    Say("Preview: " + m_options.preview);
    return true;
}

bool CliSession::ListPosts()
{
    m_app.BuildPostProcessorList(ReportToTerminal);
    QJsonArray entries;
    for (const mcPostProcessorEntry& entry : m_app.PostProcessors()) {
        entries.append(QJsonObject{{"name", QString::fromStdString(entry.name)},
                                   {"extension", QString::fromStdString(entry.extension)},
                                   {"units", entry.metric ? "mm" : "inch"},
                                   {"path", QString::fromStdString(entry.path.string())}});
        Say(entry.name + "  (." + entry.extension + ")");
    }
    if (m_options.json)
        std::cout << QJsonDocument(entries).toJson(QJsonDocument::Indented).toStdString();
    return true;
}

bool CliSession::ListTools()
{
    ToolDatabase database;
    if (const std::optional<std::string> problem = database.Load(m_app.Files()))
        return Fail(PlainText(*problem));
    QJsonArray entries;
    for (const auto& tool : database.Tools()) {
        const mcToolData& data = tool->Data();
        entries.append(QJsonObject{{"name", QString::fromStdString(tool->Name())},
                                   {"description", QString::fromStdString(tool->Description())},
                                   {"kind", KindName(tool->Kind())},
                                   {"units", tool->InMM() ? "mm" : "inch"},
                                   {"diameter", data.diameter},
                                   {"angle", tool->IncludedAngle()},
                                   {"number", data.toolNumber},
                                   {"feed_rate", data.feedRate},
                                   {"plunge_rate", data.plungeRate},
                                   {"rate_units", QString::fromStdString(RateUnitName(data.rateUnits))},
                                   {"spindle_speed", data.spindleSpeed}});
        Say(tool->Name());
    }
    if (m_options.json)
        std::cout << QJsonDocument(entries).toJson(QJsonDocument::Indented).toStdString();
    return true;
}

bool CliSession::ListMaterials()
{
    QJsonArray entries;
    entries.append(QJsonObject{{"name", "fill"}, {"group", QJsonValue()}, {"path", QJsonValue()}});
    Say("fill");
    QString group;
    const std::vector<v3dPreviewSettings::Material>& materials = m_app.Preview().Materials();
    // Entry 0 is the fill colour, listed above as "fill".
    for (std::size_t i = 1; i < materials.size(); ++i) {
        const v3dPreviewSettings::Material& material = materials[i];
        const QString name = QString::fromStdString(material.name).trimmed();
        if (material.path.empty()) {
            group = name;
            continue;
        }
        entries.append(QJsonObject{{"name", name},
                                   {"group", group.isEmpty() ? QJsonValue() : QJsonValue(group)},
                                   {"path", QString::fromStdString(material.path.string())}});
        Say(name.toStdString() + (group.isEmpty() ? "" : "  (" + group.toStdString() + ")"));
    }
    if (m_options.json)
        std::cout << QJsonDocument(entries).toJson(QJsonDocument::Indented).toStdString();
    return true;
}
