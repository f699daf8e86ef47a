#include "cli/CliSession.hpp"

#include "app/ToolDatabase.hpp"
#include "cli/ReadOnlySettingsStore.hpp"
#include "cli/TerminalProgress.hpp"
#include "machining/mcMachiningTime.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfDrawableRelief.hpp"
#include "util/utFormat.hpp"
#include "util/utQSettingsStore.hpp"
#include "util/utReplacingFile.hpp"
#include "util/utUnits.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dShadedImage.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>

namespace {

struct PixelSize {
    int width = 0;
    int height = 0;
};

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
    if (size.width <= 0 || size.height <= 0 || size.width > kLargest || size.height > kLargest)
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

// Whether two paths name one file, existing or to be made; a terminal or pipe may take several outputs.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error))
        return std::filesystem::equivalent(a, b, error) && !utIsStreamTarget(a);
    return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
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

} // namespace

CliSession::CliSession(const std::string& settingsFile, CliOptions options, const char* programPath)
    : m_options(std::move(options))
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
    if (!ParseSize(m_options.previewSize))
        return "--preview-size takes WIDTHxHEIGHT in pixels, such as 1280x800";
    if (!m_options.vbit.empty() && !ParseVBit(m_options.vbit))
        return "--vbit takes ANGLE:DIAMETER, an angle between 0 and 180 degrees and a diameter above 0";
    for (const std::string& colour : m_options.transparent)
        if (!ParseTransparent(colour))
            return "--transparent takes RRGGBB or RRGGBB,TOLERANCE, such as ffffff or ffffff,20";
    if (!m_options.preview.empty() && !ImageTypeOfPath(m_options.preview))
        return "the preview picture must end in .png, .jpg, .bmp or .gif";
    // An output written over the input or over another output would destroy what was asked for.
    const std::vector<std::string> files{m_options.input, m_options.output, m_options.project, m_options.preview};
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if (!files[i].empty() && !files[j].empty() && SameFile(files[i], files[j]))
                return "\"" + files[j] + "\" would be written over \"" + files[i] + "\": give each output a file of its own";
    return std::nullopt;
}

std::unique_ptr<uiProgress> CliSession::OpenProgress(std::string_view text)
{
    return std::make_unique<TerminalProgress>(std::string(text), m_options.quiet || m_options.json);
}

v3dGraphicsView* CliSession::View()
{
    if (!m_view) {
        const PixelSize size = *ParseSize(m_options.previewSize);
        m_view = std::make_unique<v3dGraphicsView>(m_app.Scene());
        m_view->SetPreviewSettings(m_app.Preview());
        m_view->SetJobInMM(m_app.Material().InMM());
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
    return Fail(result.message.empty() ? otherwise : PlainText(result.message));
}

void CliSession::Say(const std::string& text) const
{
    if (!m_options.quiet && !m_options.json)
        std::cout << text << "\n";
}

bool CliSession::Carve()
{
    const bool jobInMM = m_options.units.empty() ? m_app.Material().InMM() : m_options.units == "mm";
    if (const std::optional<std::string> problem = m_app.LoadCarvingDefaults(jobInMM))
        std::cerr << "lumora-cli: " << PlainText(*problem) << "\n";

    m_app.SetEncodesPictureAhead(!m_options.project.empty());
    if (const LumoraResult opened = m_app.Open(m_options.input); !opened)
        return Fail(opened, "cannot read the picture " + m_options.input);
    LumoraDoc& doc = *m_app.Document();
    if (m_options.noHighResPreview == doc.HighResPreview())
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
    carving.crossHatch = carving.crossHatch || m_options.crossHatch;
    carving.invert = carving.invert || m_options.invert;
    if (m_options.contrast)
        carving.contrastBoost = *m_options.contrast;
    if (m_options.clearance)
        carving.safeZ = *m_options.clearance;

    // The preview block is cut only for the preview picture: the G-code and the project do not need it.
    const LumoraResult calculated = m_app.Calculate(!m_options.preview.empty());
    if (!calculated)
        return Fail(calculated, "the picture gives no carving with these parameters");
    if (TerminalProgress::WasInterrupted())
        return Fail("cancelled");

    if (!WriteToolpath(m_options.output))
        return false;
    if (!m_options.project.empty())
        if (const LumoraResult written = doc.WriteProject(m_options.project); !written)
            return Fail(written, "cannot write the project " + m_options.project);
    if (!m_options.preview.empty() && !SavePreview(m_options.preview))
        return false;

    QJsonObject summary = JobSummary();
    const auto pathOrNull = [](const std::string& path) { return path.empty() ? QJsonValue() : QJsonValue(PathValue(path)); };
    summary.insert("outputs", QJsonObject{{"gcode", PathValue(m_options.output)},
                                          {"project", pathOrNull(m_options.project)},
                                          {"preview", pathOrNull(m_options.preview)}});
    if (m_options.json) {
        std::cout << QJsonDocument(summary).toJson(QJsonDocument::Indented).toStdString();
    } else {
        Say(summary["tool"].toString().toStdString() + ", " + std::to_string(summary["lines"].toInt()) + " lines, "
            + summary["machining_time"].toString().toStdString());
        Say("G-code:  " + m_options.output);
        if (!m_options.project.empty())
            Say("Project: " + m_options.project);
        if (!m_options.preview.empty())
            Say("Preview: " + m_options.preview);
    }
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
    const double thickness = m_options.thickness.value_or(block.Thickness());
    const bool zOnSurface = m_options.zZero.empty() ? block.ZOriginOnSurface() : m_options.zZero == "surface";
    const mcXYOrigin origin = m_options.origin.empty() ? block.XYOrigin() : OriginOfName(m_options.origin);
    if (!block.Set(jobInMM, size.width, size.height, thickness, origin, utPoint2D(0.0, 0.0), zOnSurface))
        return Fail("the material needs a width, height and thickness above 0");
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
    } else if (!m_options.tool.empty()) {
        ToolDatabase database;
        if (const std::optional<std::string> problem = database.Load(m_app.Files()))
            return Fail(PlainText(*problem)), nullptr;
        const mcTool* found = database.Find(m_options.tool);
        if (!found)
            return Fail("the tool database has no tool named \"" + m_options.tool + "\""), nullptr;
        tool = found->CopyInUnits(found->InMM());
    } else if (carving.currentTool) {
        tool = carving.currentTool->CopyInUnits(carving.currentTool->InMM());
    } else {
        Fail("no tool: name one with --tool or --vbit");
    }
    if (tool && m_options.passDepth)
        tool->SetPassDepth(mcConvertLength(*m_options.passDepth, jobInMM, tool->InMM()));
    return tool;
}

std::optional<std::filesystem::path> CliSession::PostProcessorPath()
{
    const std::filesystem::path asFile(m_options.post);
    if (asFile.extension() == ".pp" && std::filesystem::is_regular_file(asFile))
        return asFile;
    m_app.BuildPostProcessorList([](const std::string& report) { std::cerr << report << "\n"; });
    const auto& entries = m_app.PostProcessors();
    if (entries.empty()) {
        Fail("no post-processor definitions in " + (m_app.DataFolder() / "PostP").string());
        return std::nullopt;
    }
    if (m_options.post.empty()) {
        const int index = m_app.SelectedPostIndex();
        return entries[index >= 0 && index < static_cast<int>(entries.size()) ? static_cast<std::size_t>(index) : 0].path;
    }
    for (const mcPostProcessorEntry& entry : entries)
        if (EqualIgnoringCase(entry.name, m_options.post))
            return entry.path;
    Fail("no post-processor named \"" + m_options.post + "\" (see lumora-cli posts)");
    return std::nullopt;
}

bool CliSession::WriteToolpath(const std::filesystem::path& output)
{
    const std::optional<std::filesystem::path> definition = PostProcessorPath();
    if (!definition)
        return false;
    const LumoraResult saved =
        m_app.SaveToolpath(*definition, output, [](const std::string& report) { std::cerr << report << "\n"; });
    return saved || Fail(saved, "cannot write the toolpath to " + output.string());
}

bool CliSession::SavePreview(const std::filesystem::path& path)
{
    v3dPreviewSettings& preview = m_app.Preview();
    if (!m_options.material.empty()) {
        const auto& materials = preview.Materials();
        const auto found = std::find_if(materials.begin(), materials.end(), [&](const v3dPreviewSettings::Material& m) {
            return EqualIgnoringCase(m.name, m_options.material);
        });
        if (EqualIgnoringCase(m_options.material, "fill"))
            preview.SetMaterialIndex(0);
        else if (found != materials.end() && !found->path.empty())
            preview.SetMaterialIndex(static_cast<int>(found - materials.begin()));
        else
            return Fail("no preview material named \"" + m_options.material + "\"");
    }
    v3dGraphicsView* view = View();
    if (m_options.view == "plan")
        view->ViewDownZ();
    else
        view->ViewIsometric();
    view->FitToScene();
    const LumoraResult saved = m_app.SaveViewPicture(*view, path);
    return saved || Fail(saved, "cannot write the preview " + path.string());
}

QJsonObject CliSession::JobSummary()
{
    const mcMaterialBlock& material = m_app.Material();
    const CarvingParameters& carving = m_app.Carving();
    const LumoraDoc& doc = *m_app.Document();
    const bool inMM = material.InMM();
    const mcTool* tool = doc.Tool() ? doc.Tool() : carving.currentTool.get();
    const double spacing = carving.LineSpacing(inMM);
    QJsonObject summary;
    summary.insert("picture", QJsonObject{{"width", doc.PictureWidth()}, {"height", doc.PictureHeight()}});
    summary.insert("job", QJsonObject{{"units", inMM ? "mm" : "inch"},
                                      {"width", material.Width()},
                                      {"height", material.Height()},
                                      {"thickness", material.Thickness()}});
    summary.insert("tool", tool ? QString::fromStdString(tool->Description()) : QJsonValue());
    summary.insert("depth", carving.carvingDepth);
    summary.insert("spacing", spacing);
    summary.insert("lines", CarvingParameters::LineCount(material, spacing, carving.rasterAngle, carving.crossHatch));
    const auto passes = tool ? CarvingParameters::PassesInZ(*tool, carving.carvingDepth, inMM) : std::nullopt;
    summary.insert("passes", passes ? passes->count : 0);
    const int seconds = m_app.MachiningTime();
    summary.insert("machining_time_seconds", seconds);
    summary.insert("machining_time", QString::fromStdString(MachiningTimeText(seconds)));
    return summary;
}

bool CliSession::OpenProject(bool previewToolpath)
{
    if (!LumoraDoc::NamesProject(m_options.input))
        return Fail("cannot read the project " + m_options.input + ": a project file ends in .lmr");
    m_app.SetEncodesPictureAhead(false); // no command but carve saves a project
    const LumoraResult opened = m_app.Open(m_options.input, previewToolpath);
    return opened || Fail(opened, "cannot read the project " + m_options.input);
}

bool CliSession::Info()
{
    if (!OpenProject(false))
        return false;
    const QJsonObject summary = JobSummary();
    if (m_options.json) {
        std::cout << QJsonDocument(summary).toJson(QJsonDocument::Indented).toStdString();
        return true;
    }
    const LumoraDoc& doc = *m_app.Document();
    const mcMaterialBlock& material = m_app.Material();
    Say("Picture: " + std::to_string(doc.PictureWidth()) + " x " + std::to_string(doc.PictureHeight()) + " pixels");
    Say("Job:     " + FormatNumber(material.Width(), 1, 3, 1) + " x " + FormatNumber(material.Height(), 1, 3, 1)
        + " x " + FormatNumber(material.Thickness(), 1, 3, 1) + " " + UnitName(material.InMM()));
    Say("Tool:    " + summary["tool"].toString().toStdString());
    Say("Lines:   " + std::to_string(summary["lines"].toInt()));
    Say("Time:    " + summary["machining_time"].toString().toStdString());
    return true;
}

bool CliSession::Post()
{
    if (!OpenProject(false))
        return false;
    if (!m_app.Document()->Toolpath())
        return Fail("the project " + m_options.input + " has no toolpath");
    if (!WriteToolpath(m_options.output))
        return false;
    Say("G-code:  " + m_options.output);
    return true;
}

bool CliSession::Render()
{
    if (!OpenProject(true))
        return false;
    if (!SavePreview(m_options.preview))
        return false;
    Say("Preview: " + m_options.preview);
    return true;
}

bool CliSession::ListPosts()
{
    m_app.BuildPostProcessorList([](const std::string& report) { std::cerr << report << "\n"; });
    QJsonArray entries;
    for (const mcPostProcessorEntry& entry : m_app.PostProcessors()) {
        entries.append(QJsonObject{{"name", QString::fromStdString(entry.name)},
                                   {"extension", QString::fromStdString(entry.extension)},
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
        entries.append(QJsonObject{{"name", QString::fromStdString(tool->Name())},
                                   {"description", QString::fromStdString(tool->Description())},
                                   {"kind", KindName(tool->Kind())},
                                   {"units", tool->InMM() ? "mm" : "inch"},
                                   {"diameter", tool->Data().diameter},
                                   {"angle", tool->IncludedAngle()}});
        Say(tool->Name());
    }
    if (m_options.json)
        std::cout << QJsonDocument(entries).toJson(QJsonDocument::Indented).toStdString();
    return true;
}
