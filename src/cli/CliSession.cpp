/*
 * Runs one subcommand of the command-line program over the application core. Members are built in
 * declaration order, so the options, terminal and report exist before the settings stores, host,
 * application and job defaults that refer to them. Carve, Post and Render first check names and
 * output folders, then write their outputs into a utOutputSet that only CommitOutputs puts in
 * place, after standard output has received any G-code held in a temporary folder. A failing step
 * prints its error through m_terminal.Fail and returns false. The chosen post-processor and
 * database tool are kept in members between CheckNamesAndFolders and the writing steps.
 */
#include "cli/CliSession.hpp"

#include "app/ToolDatabase.hpp"
#include "cli/CliText.hpp"
#include "cli/PipeOutput.hpp"
#include "cli/ReadOnlySettingsStore.hpp"
#include "cli/TerminalProgress.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "util/utQSettingsStore.hpp"
#include "util/utReplacingFile.hpp"
#include "util/utUnits.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dReliefItem.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <fstream>
#include <iostream>

namespace {

// The kind's name in the tools listing's JSON; a value outside the four named kinds gives
// "unknown".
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

} // namespace

// The initialiser order matches the header's member order, which matters: m_terminal and m_report
// hold references to m_options, and m_settings wraps *m_userSettings, so each is built after what
// it refers to. An empty settingsFile means the store's default-constructed location.
CliSession::CliSession(const std::string& settingsFile, CliOptions options, const char* programPath)
    : m_options(std::move(options))
    , m_terminal(m_options)
    , m_report(m_options, m_terminal)
    , m_settingsFileGiven(!settingsFile.empty())
    , m_userSettings(settingsFile.empty() ? std::make_unique<utQSettingsStore>()
                                          : std::make_unique<utQSettingsStore>(QString::fromStdString(settingsFile)))
    , m_settings(std::make_unique<ReadOnlySettingsStore>(*m_userSettings))
    , m_host(m_options)
    , m_app(*m_settings, LumoraApp::DataFolderOf(programPath), UserDataFiles::StandardUserFolder(), m_host, false)
    , m_job(m_options, m_app, m_terminal)
{
    // m_host is built before m_app, so it can only be given the application once m_app exists.
    m_host.Attach(m_app);
}

CliSession::~CliSession() = default;

std::optional<std::string> CliSession::CheckOptions() const
{
    // A settings file named on the command line must be usable; the user's own, when refused, leaves the
    // run on the program's defaults.
    if (const std::optional<std::string>& refusal = m_userSettings->Refusal()) {
        if (m_settingsFileGiven)
            return CliTerminal::Lines(*refusal);
        CliTerminal::Warn(CliTerminal::Lines(*refusal) + "; the defaults are used");
    }
    // Reached also when the user's own settings were refused, so option problems are still found
    // on the defaults.
    return m_options.Problem(m_app);
}

bool CliSession::Run(CliCommandLine::Command command)
{
    switch (command) {
    case CliCommandLine::Command::Carve: return Carve();
    case CliCommandLine::Command::Info: return Info();
    case CliCommandLine::Command::Post: return Post();
    case CliCommandLine::Command::Render: return Render();
    case CliCommandLine::Command::ListPosts: return ListPosts();
    case CliCommandLine::Command::ListTools: return ListTools();
    case CliCommandLine::Command::ListMaterials: return ListMaterials();
    }
    // Only for a value outside the enumeration: the run fails without a message.
    return false;
}

bool CliSession::CheckNamesAndFolders()
{
    // Only an explicit --post is resolved here; without one m_post stays empty until WriteToolpath
    // picks the default. The assignment inside the condition keeps the chosen definition for the
    // run, and ChoosePostProcessor has already printed why when it gives none.
    if (!m_options.post.empty() && !(m_post = ChoosePostProcessor()))
        return false;
    if (HoldsControlCharacters(m_options.tool))
        return m_terminal.Fail("a tool name holds no line breaks or other control characters");
    if (HoldsControlCharacters(m_options.output))
        return m_terminal.Fail("the toolpath's file name must hold no line breaks or other control characters: it is written "
                    "into the toolpath");
    // The database is read only when a tool is named, so a load problem or an unknown name stops
    // the run before any picture is read.
    if (!m_options.tool.empty()) {
        ToolDatabase database;
        if (const std::optional<std::string> problem = database.Load(m_app.Files()))
            return m_terminal.Fail(CliTerminal::Lines(*problem));
        const mcTool* found = database.Find(m_options.tool);
        if (!found)
            return m_terminal.Fail("the tool database has no tool named \"" + m_options.tool + "\" (see lumora-cli tools)");
        // A copy in the tool's own units, held until ChooseTool takes it in Carve.
        m_databaseTool = found->CopyInUnits(found->InMM());
    }
    const std::string material = Trimmed(m_options.material);
    // "fill", in any letter case, names the fill colour rather than a material of the list, so it
    // needs no lookup; the name is trimmed for the lookup but shown as typed in the message.
    if (!material.empty() && !EqualIgnoringCase(material, "fill") && !m_app.Preview().FindMaterial(material))
        return m_terminal.Fail("no preview material named \"" + m_options.material + "\" (see lumora-cli materials)");
    const std::pair<std::string, const char*> outputs[] = {
        {m_options.output, "the toolpath"}, {m_options.project, "the project"}, {m_options.preview, "the preview"}};
    // Empty outputs and standard output have no folder to check.
    for (const auto& [path, what] : outputs) {
        if (path.empty() || path == CliOptions::kStandardOutput)
            continue;
        std::error_code error;
        // absolute makes a bare name's folder the working folder, e.g. "out.nc" checks the current
        // directory; error codes keep a failing check from throwing, and any failure reads as a
        // missing folder.
        const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
        if (!std::filesystem::is_directory(folder, error))
            return m_terminal.Fail(std::string("cannot write ") + what + " to " + path + ": there is no folder " + folder.string());
    }
    return true;
}

bool CliSession::Carve()
{
    if (!CheckNamesAndFolders())
        return false;
    // The job's units decide which carving defaults are loaded; a problem loading them only warns.
    const bool jobInMM = m_options.JobInMM(m_app);
    if (const std::optional<std::string> problem = m_app.LoadCarvingDefaults(jobInMM))
        CliTerminal::Warn(CliTerminal::Lines(*problem));

    // Before the calculation, so that the preview is cut in it and the project keeps it; before the
    // picture is read, so that the material's picture is read meanwhile.
    m_job.ApplyPreviewMaterial();
    if (!m_options.preview.empty())
        ReadPreviewTextureAhead();

    // The picture is encoded ahead only when a project will be written, the only output that needs
    // it.
    m_app.SetEncodesPictureAhead(!m_options.project.empty());
    if (const LumoraResult opened = m_app.Open(m_options.input); !opened)
        return m_terminal.Fail(opened, "cannot read the picture " + m_options.input);
    LumoraDoc& doc = *m_app.Document();
    // The document offers a toggle, not a setter, so it is flipped only when the option was given
    // and differs.
    if (m_options.highResPreview && *m_options.highResPreview != doc.HighResPreview())
        doc.ToggleHighResPreview();
    // No message is printed here for a false result.
    if (!m_job.ApplyAdjustments() || !m_job.ApplyMaterial(jobInMM))
        return false;
    m_job.ApplyTransparency();

    // The database tool, if one was found, is handed over and m_databaseTool left empty; a null
    // result ends the run without a further message here.
    std::unique_ptr<mcTool> tool = m_job.ChooseTool(jobInMM, std::move(m_databaseTool));
    if (!tool)
        return false;
    m_job.ApplyCarving(std::move(tool));

    // From here on the work stops by itself at Ctrl-C, leaving earlier outputs whole.
    const TerminalProgress::PolledWork polled;
    utOutputSet outputs;
    // Stays empty when the callback never ran, which separates a failed write (already printed)
    // from a calculation that failed.
    std::optional<bool> written;
    // The preview block is cut only for the preview picture, while the G-code and the project, which do
    // not need it, are written.
    const LumoraResult calculated = m_app.CalculateBeside(!m_options.preview.empty(), [&] {
        // Checked first so that nothing is written after Ctrl-C.
        if (TerminalProgress::WasInterrupted())
            return false;
        written = WriteToolpathAndProject(outputs);
        return *written;
    });
    // An empty optional compares unequal to false, so only a write that ran and failed ends here;
    // otherwise the calculation's own result is checked next.
    if (written == false)
        return false; // told already
    if (!calculated)
        return m_terminal.Fail(calculated, "the picture gives no carving with these parameters");
    if (TerminalProgress::WasInterrupted())
        return m_terminal.Fail("cancelled");

    // The preview goes into the same set, so it is put in place together with the G-code and the
    // project, or not at all.
    if (!m_options.preview.empty() && !SavePreview(m_options.preview, outputs))
        return false;
    if (!CommitOutputs(outputs))
        return false;

    // Built only after the commit succeeded, so the report describes outputs that are in place; an
    // empty project or preview path becomes JSON null.
    QJsonObject summary = CliReport::JobSummary(m_app, PostName(), m_job.Assumed());
    const auto pathOrNull = [](const std::string& path) { return path.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(path)); };
    summary.insert("outputs", QJsonObject{{"gcode", QString::fromStdString(m_options.output)},
                                          {"project", pathOrNull(m_options.project)},
                                          {"preview", pathOrNull(m_options.preview)}});
    m_report.Print(summary);
    // Say sends these lines to standard error when the G-code goes to standard output, keeping
    // them out of the G-code.
    m_terminal.Say("G-code:  " + m_options.output);
    if (!m_options.project.empty())
        m_terminal.Say("Project: " + m_options.project);
    if (!m_options.preview.empty())
        m_terminal.Say("Preview: " + m_options.preview);
    return true;
}

bool CliSession::WriteToolpathAndProject(utOutputSet& outputs)
{
    // The G-code comes first; without a project the work ends as soon as it is written.
    if (!WriteToolpath(m_options.output, outputs))
        return false;
    if (m_options.project.empty())
        return true;
    // Held open across WriteProject and closed when this returns.
    const PipeOutput pipe(m_options.project);
    if (const std::optional<std::string> problem = pipe.Problem("the project", m_options.project))
        return m_terminal.Fail(*problem);
    const LumoraResult written = m_app.Document()->WriteProject(m_options.project, m_options.force, &outputs);
    // True on success; otherwise Fail prints and gives false, so the message appears only on
    // failure.
    return written || m_terminal.Fail(written, "cannot write the project " + m_options.project);
}

std::optional<std::string> CliSession::PostName() const
{
    return m_post ? std::optional<std::string>(m_post->name) : std::nullopt;
}

std::optional<CliSession::ChosenPost> CliSession::ChoosePostProcessor()
{
    // Errors found while reading definitions are printed to standard error as they come.
    const mcPostChoice choice = m_app.ChoosePostProcessor(m_options.post, CliTerminal::Report);
    switch (choice.status) {
    case mcPostChoice::Status::Found: return ChosenPost{choice.entry.path, choice.entry.name};
    case mcPostChoice::Status::FileFailed:
        // Its error was reported when it was read, once, before any work; the run cannot write through it.
        m_terminal.Fail("the post-processor definition " + m_options.post + " cannot be used: its error is above");
        break;
    case mcPostChoice::Status::NoDefinitions:
        m_terminal.Fail("no post-processor definitions in " + (m_app.DataFolder() / "PostP").string());
        break;
    case mcPostChoice::Status::NoSuchName:
        m_terminal.Fail("no post-processor named \"" + m_options.post + "\" (see lumora-cli posts)");
        break;
    }
    // Each failing status has printed its message, so callers return false without printing again.
    return std::nullopt;
}

bool CliSession::WriteToolpath(const std::string& output, utOutputSet& outputs)
{
    // Without --post the default follows the job's units, known only now.
    if (!m_post)
        m_post = ChoosePostProcessor();
    if (!m_post)
        return false;
    // Keeps Ctrl-C polled for the whole write.
    const TerminalProgress::PolledWork polled;
    if (output != CliOptions::kStandardOutput) {
        const PipeOutput pipe(output);
        if (const std::optional<std::string> problem = pipe.Problem("the toolpath", output))
            return m_terminal.Fail(*problem);
        // The file, or pipe, is registered in the output set so that it replaces its target only
        // at commit.
        const LumoraResult saved = m_app.SaveToolpath(m_post->path, output, CliTerminal::Report, m_options.force, &outputs);
        return saved || m_terminal.Fail(saved, "cannot write the toolpath to " + output);
    }
    // The writer makes files; standard output gets the finished one when the outputs are committed.
    m_standardOutputFolder = std::make_unique<QTemporaryDir>();
    const std::filesystem::path file = StandardOutputFile();
    // Standard output is no file: the definition's path variables stay empty.
    const LumoraResult saved =
        m_app.SaveToolpath(m_post->path, file, CliTerminal::Report, false, nullptr, std::filesystem::path());
    return saved || m_terminal.Fail(saved, "cannot write the toolpath to standard output");
}

std::filesystem::path CliSession::StandardOutputFile() const
{
    // Valid only after WriteToolpath made the temporary folder for standard output.
    return m_standardOutputFolder->filePath(QStringLiteral("toolpath")).toStdString();
}

bool CliSession::CommitOutputs(utOutputSet& outputs)
{
    if (TerminalProgress::WasInterrupted())
        return m_terminal.Fail("cancelled");
    // Standard output cannot be taken back, so it goes first: a reader that went away fails the run
    // before any file is replaced.
    if (m_standardOutputFolder) {
        // The whole file is copied byte for byte; a reader that closed its end makes the stream
        // fail, caught after the flush.
        std::ifstream written(StandardOutputFile(), std::ios::binary);
        std::cout << written.rdbuf();
        std::cout.flush();
        if (!std::cout.good())
            return m_terminal.Fail("cannot write the toolpath to standard output");
        // Checked again after the copy, so that Ctrl-C during it still leaves every file target
        // untouched.
        if (TerminalProgress::WasInterrupted())
            return m_terminal.Fail("cancelled");
    }
    return outputs.Commit() || m_terminal.Fail("cannot put the outputs in place");
}

void CliSession::ReadPreviewTextureAhead()
{
    const std::optional<std::filesystem::path> texture = m_app.Preview().CurrentTexturePath();
    // Neither a missing nor an empty path starts a read.
    if (texture && !texture->empty())
        v3dReadTextureAhead(*texture);
}

bool CliSession::SavePreview(const std::filesystem::path& path, utOutputSet& outputs)
{
    // A fit starts from where the view was left, so a fresh view frames the scene the same way
    // however it was reached: right after the calculation or from a project.
    m_host.ResetView();
    // The items follow the current document before the view frames them.
    m_app.DocumentItems().Follow(m_app.Document());
    v3dGraphicsView* view = m_host.View();
    // Any value other than "plan" gives the isometric view.
    if (m_options.view == "plan")
        view->ViewDownZ();
    else
        view->ViewIsometric();
    view->FitToScene();
    const TerminalProgress::PolledWork polled;
    // Opened after the view is framed, so the wait for a pipe's reader does not start before the
    // picture can be saved.
    const PipeOutput pipe(path);
    if (const std::optional<std::string> problem = pipe.Problem("the preview", path.string()))
        return m_terminal.Fail(*problem);
    const LumoraResult saved = m_app.SaveViewPicture(*view, path, m_options.force, &outputs);
    return saved || m_terminal.Fail(saved, "cannot write the preview " + path.string());
}

bool CliSession::OpenProject(bool previewToolpath)
{
    if (!LumoraDoc::NamesProject(m_options.input))
        return m_terminal.Fail("cannot read the project " + m_options.input + ": a project file ends in .lmr");
    m_app.SetEncodesPictureAhead(false); // no command but carve saves a project
    // previewToolpath is true only for Render, which draws the toolpath in its picture.
    const LumoraResult opened = m_app.Open(m_options.input, previewToolpath);
    // An open that succeeded while Ctrl-C was pressed still fails as cancelled; a failed open is
    // reported by Fail, which also says "cancelled" when interrupted.
    if (opened && TerminalProgress::WasInterrupted())
        return m_terminal.Fail("cancelled");
    return opened || m_terminal.Fail(opened, "cannot read the project " + m_options.input);
}

bool CliSession::Info()
{
    if (!OpenProject(false))
        return false;
    // Info never chooses a definition, so the summary's post name stays empty.
    m_report.Print(CliReport::JobSummary(m_app, PostName(), m_job.Assumed()));
    return true;
}

bool CliSession::Post()
{
    if (!CheckNamesAndFolders() || !OpenProject(false))
        return false;
    // Post rewrites the G-code from the toolpath stored in the project; there is nothing to write
    // without one.
    if (!m_app.Document()->Toolpath())
        return m_terminal.Fail("the project " + m_options.input + " has no toolpath");
    utOutputSet outputs;
    // WriteToolpath sets m_post when it succeeds, so the name printed below is always set.
    if (!WriteToolpath(m_options.output, outputs) || !CommitOutputs(outputs))
        return false;
    m_terminal.Say("Post:    " + m_post->name);
    m_terminal.Say("G-code:  " + m_options.output);
    return true;
}

bool CliSession::Render()
{
    if (!CheckNamesAndFolders() || !OpenProject(true))
        return false;
    m_job.ApplyPreviewMaterial();
    utOutputSet outputs;
    if (!SavePreview(m_options.preview, outputs) || !CommitOutputs(outputs))
        return false;
    m_terminal.Say("Preview: " + m_options.preview);
    return true;
}

bool CliSession::ListPosts()
{
    // The list is rebuilt each time, printing definition errors on standard error.
    m_app.BuildPostProcessorList(CliTerminal::Report);
    QJsonArray entries;
    for (const mcPostProcessorEntry& entry : m_app.PostProcessors()) {
        // Both forms are built, but Say prints nothing under --json and the array is printed only
        // under it, so exactly one appears.
        entries.append(QJsonObject{{"name", QString::fromStdString(entry.name)},
                                   {"extension", QString::fromStdString(entry.extension)},
                                   {"units", entry.metric ? "mm" : "inch"},
                                   {"path", QString::fromStdString(entry.path.string())}});
        m_terminal.Say(entry.name + "  (." + entry.extension + ")");
    }
    if (m_options.json)
        std::cout << QJsonDocument(entries).toJson(QJsonDocument::Indented).toStdString();
    return true;
}

bool CliSession::ListTools()
{
    ToolDatabase database;
    if (const std::optional<std::string> problem = database.Load(m_app.Files()))
        return m_terminal.Fail(CliTerminal::Lines(*problem));
    QJsonArray entries;
    // Sizes and rates are in each tool's own units, named by "units" and "rate_units".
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
        m_terminal.Say(tool->Name());
    }
    if (m_options.json)
        std::cout << QJsonDocument(entries).toJson(QJsonDocument::Indented).toStdString();
    return true;
}

bool CliSession::ListMaterials()
{
    QJsonArray entries;
    // The fill colour leads the list, with no group and no picture.
    entries.append(QJsonObject{{"name", "fill"}, {"group", QJsonValue()}, {"path", QJsonValue()}});
    m_terminal.Say("fill");
    // Carried from entry to entry: an entry without a picture is a heading that names the group of
    // those after it, e.g. "Woods" without a path, then "Oak" with one, lists Oak in Woods; an
    // empty group is JSON null.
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
        m_terminal.Say(name.toStdString() + (group.isEmpty() ? "" : "  (" + group.toStdString() + ")"));
    }
    if (m_options.json)
        std::cout << QJsonDocument(entries).toJson(QJsonDocument::Indented).toStdString();
    return true;
}
