/*
 * Drives the application around at most one open LumoraDoc. It holds the settings-backed workspace
 * (material, carving, preview, toolpath position), the recent files, the post-processor list and a
 * JobRunner for background jobs. Operations either run synchronously or have the document build a
 * Job, which StartJob launches while recording its kind in m_running; most operations refuse with
 * Busy while a job runs. Opening always builds a fresh document through TakeOpened, which discards
 * it and drops the recent-file entry on failure. A running live preview is cancelled before the
 * document is closed or a calculation is made, because the preview applies itself to the document.
 */
#include "app/LumoraApp.hpp"

#include "app/OpenPictureJob.hpp"
#include "app/ReadProjectJob.hpp"
#include "app/SaveToolpathJob.hpp"

#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "machining/mcToolpathMaterialCheck.hpp"
#include "util/utFormat.hpp"
#include "util/utReplacingFile.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"
#include "view3d/v3dGraphicsView.hpp"
#include "view3d/v3dShadedImage.hpp"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Entry names in the toolpaths settings section: the chosen post-processor, whether visible
// toolpaths are output, and the last toolpath folder.
constexpr const char* kDefaultPostEntry = "DefaultPP_Index";
constexpr const char* kOutputVisibleEntry = "OutputVisibleToolpaths";
constexpr const char* kLastToolpathFolderEntry = "LastFolder";
// The post-processor index before the user has chosen one.
constexpr int kNoPostChosen = -1;
// Differences below this are not changes of the home and safe-Z setup.
constexpr double kPositionTolerance = 0.0001;

// Any outcome not handled above, including WriteFailed, falls through to the failure message that
// names the path.
LumoraResult ImageSaveResult(v3dSaveImageResult saved, const std::filesystem::path& path)
{
    switch (saved) {
    case v3dSaveImageResult::Saved: return LumoraResult::Done();
    case v3dSaveImageResult::NoPicture: return LumoraResult::Invalid("The 3-D view has no picture to save yet.");
    case v3dSaveImageResult::UnknownType: return LumoraResult::Invalid(kUnknownImageTypeText);
    case v3dSaveImageResult::WriteFailed: break;
    }
    return LumoraResult::Failed("Cannot write the picture \"" + path.string() + "\".");
}

} // namespace

LumoraApp::LumoraApp(utSettingsStore& settings, std::filesystem::path dataFolder, std::filesystem::path userFolder,
                     LumoraDocHost& host, bool savesUserFiles)
    : m_settings(settings)
    , m_files(std::move(dataFolder), std::move(userFolder))
    , m_host(host)
    , m_savesUserFiles(savesUserFiles)
{
    // The material is loaded before the position, because the position reads its lengths in the
    // material's units.
    m_recentFiles.Load(m_settings);
    m_preview.LoadPreviewSettings(DataFolder(), m_settings);
    m_material.LoadSettings(m_settings, kNewFileMaterialSection);
    m_material.ClearBox();
    m_position.LoadSettings(m_settings, kToolpathPositionSection, m_material.InMM());
    m_estimate.Load(m_settings);
    // This may read kNoPostChosen; SelectedPostIndex resolves that value when the index is needed.
    m_selectedPost = m_settings.ReadInt(kToolpathsSection, kDefaultPostEntry, kNoPostChosen);
    m_outputVisibleToolpaths = GetProfileBool(m_settings, kToolpathsSection, kOutputVisibleEntry, false);
}

LumoraApp::~LumoraApp()
{
    // Waiting here keeps a job from running while the members it uses are destroyed.
    m_runner.CancelAndWait();
}

std::filesystem::path LumoraApp::DataFolderOf(const std::filesystem::path& executable)
{
    // This is the grandparent folder of the executable. For example, /usr/bin/lumora gives /usr.
    // Without /usr/PostP, an existing /usr/share/lumora is used; otherwise /usr itself. The
    // error_code overloads make missing paths test false instead of throwing.
    const std::filesystem::path prefix =
        std::filesystem::weakly_canonical(std::filesystem::absolute(executable)).parent_path().parent_path();
    const std::filesystem::path installed = prefix / "share" / "lumora";
    std::error_code error;
    if (!std::filesystem::exists(prefix / "PostP", error) && std::filesystem::is_directory(installed, error))
        return installed;
    return prefix;
}

void LumoraApp::BuildPostProcessorList(const mcPostErrorReporter& report)
{
    m_posts.Build(DataFolder(), report);
}

mcPostChoice LumoraApp::ChoosePostProcessor(const std::string& nameOrFile, const mcPostErrorReporter& report)
{
    // A definition file is loaded directly; a name is looked up in the list, rebuilt first,
    // against the selected index.
    if (mcPostProcessorList::NamesDefinitionFile(nameOrFile))
        return mcPostProcessorList::LoadFile(nameOrFile, report);
    BuildPostProcessorList(report);
    return m_posts.Find(nameOrFile, SelectedPostIndex());
}

std::optional<std::string> LumoraApp::LoadCarvingDefaults(bool jobInMM)
{
    return m_carving.LoadDefaults(m_settings, m_files, jobInMM);
}

LumoraWorkspace LumoraApp::Workspace()
{
    return LumoraWorkspace{m_settings, m_material, m_carving, m_preview};
}

LumoraResult LumoraApp::Open(const std::filesystem::path& path, bool previewStoredToolpath)
{
    if (IsBusy())
        return LumoraResult::Busy();
    // The synchronous open closes the current document first, so a failed open leaves no document
    // at all.
    CloseDocument();
    return TakeOpened(path, previewStoredToolpath,
                      [&](LumoraDoc& document, const mcMaterialBlock* newJob) { return document.Open(path, newJob); });
}

LumoraResult LumoraApp::StartOpen(const std::filesystem::path& path)
{
    if (IsBusy())
        return LumoraResult::Busy();
    // A file refused before any job starts is dropped from the recent files.
    if (std::optional<std::string> problem = LumoraDoc::CheckInputFile(path)) {
        LumoraResult refused = LumoraResult::Failed(std::move(*problem));
        ForgetUnopenable(path, refused);
        return refused;
    }
    // Pictures are read by OpenPictureJob and projects by ReadProjectJob. Each callback closes the
    // current document only after a successful read.
    if (!LumoraDoc::NamesProject(path)) {
        StartJob(RunningJob::Opening,
                 std::make_unique<OpenPictureJob>(
                     path, m_document.get(), [this](const std::filesystem::path& read, OpenedPicture opened) {
                         if (!opened) {
                             // The job open meanwhile stays as it was.
                             const LumoraResult notRead = LumoraDoc::PictureNotRead(read, opened);
                             ForgetUnopenable(read, notRead);
                             return notRead;
                         }
                         CloseDocument();
                         return TakeOpened(read, false, [&](LumoraDoc& document, const mcMaterialBlock* newJob) {
                             return document.AdoptPicture(read, std::move(opened), newJob);
                         });
                     }));
        return LumoraResult::Done();
    }
    StartJob(RunningJob::Opening,
             std::make_unique<ReadProjectJob>(
                 path, m_preview, m_document.get(),
                 [this](const std::filesystem::path& read, LumoraResult outcome, ProjectFile::Content content) {
                     if (!outcome) {
                         // The job open meanwhile stays as it was.
                         ForgetUnopenable(read, outcome);
                         return outcome;
                     }
                     CloseDocument();
                     return TakeOpened(read, false, [&](LumoraDoc& document, const mcMaterialBlock*) {
                         return document.AdoptProject(read, std::move(content));
                     });
                 }));
    return LumoraResult::Done();
}

void LumoraApp::StartJob(RunningJob kind, std::unique_ptr<Job> job)
{
    // The kind is recorded so that later calls can decide whether the running job may be
    // cancelled. Live previews run without a progress display.
    m_running = kind;
    m_runner.Start(std::move(job),
                   kind == RunningJob::LivePreview ? JobRunner::Display::Quiet : JobRunner::Display::Progress);
}

LumoraResult LumoraApp::TakeOpened(const std::filesystem::path& path, bool previewStoredToolpath,
                                   const std::function<LumoraResult(LumoraDoc&, const mcMaterialBlock*)>& open)
{
    // Each document is new and shares the workspace. The block set up while no document was open
    // goes to the opener and is cleared only on success.
    m_document = std::make_unique<LumoraDoc>(Workspace(), m_host);
    m_document->SetEncodesPictureAhead(m_encodesPictureAhead);
    const LumoraResult opened = open(*m_document, m_newJob ? &*m_newJob : nullptr);
    // On failure the new document is unhooked from the item list and discarded, and the material
    // box is cleared.
    if (!opened) {
        m_documentItems.Follow(nullptr);
        m_document.reset();
        m_material.ClearBox();
        ForgetUnopenable(path, opened);
        return opened;
    }
    m_newJob.reset();
    RememberRecentFile(path);
    // The stored toolpath is previewed only when asked and only when the file had one.
    if (previewStoredToolpath && m_document->Toolpath())
        m_document->PreviewToolpath();
    return LumoraResult::Done();
}

void LumoraApp::ForgetUnopenable(const std::filesystem::path& path, const LumoraResult& opened)
{
    // A file whose opening was cancelled is still worth offering again.
    if (opened.status != LumoraStatus::Cancelled)
        m_recentFiles.Remove(path);
    // The list is saved in both cases so it persists; only a cancelled open keeps the entry.
    m_recentFiles.Save(m_settings);
}

void LumoraApp::StopJob()
{
    m_runner.CancelAndWait();
}

LumoraResult LumoraApp::Close()
{
    if (IsBusy())
        return LumoraResult::Busy();
    CloseDocument();
    return LumoraResult::Done();
}

void LumoraApp::CloseDocument()
{
    // A live preview applies itself to the document: it goes first.
    if (Running() == RunningJob::LivePreview)
        m_runner.CancelAndWait();
    if (m_document) {
        m_document->SetModified(false);
        m_documentItems.Follow(nullptr);
        m_document.reset();
    }
    // The material box is cleared even when no document was open.
    m_material.ClearBox();
}

LumoraResult LumoraApp::StartNewJob()
{
    // Close refuses while busy. On success, any pending new-job block is dropped and the material
    // reloads from the new-file settings.
    if (const LumoraResult closed = Close(); !closed)
        return closed;
    m_newJob.reset();
    m_material.LoadSettings(m_settings, kNewFileMaterialSection);
    return LumoraResult::Done();
}

LumoraResult LumoraApp::SaveProject(const std::filesystem::path& path, bool replaceReadOnly)
{
    if (!m_document)
        return LumoraResult::Invalid("There is no project to save.");
    LumoraResult saved = m_document->WriteProject(path, replaceReadOnly);
    if (saved)
        RememberRecentFile(path);
    return saved;
}

LumoraResult LumoraApp::StartSaveProject(const std::filesystem::path& path, bool replaceReadOnly)
{
    if (!m_document)
        return LumoraResult::Invalid("There is no project to save.");
    if (IsBusy())
        return LumoraResult::Busy();
    std::unique_ptr<Job> job;
    // The callback adds the path to the recent files. A result can come back without a job, so the
    // result is returned whether or not a job started.
    const LumoraResult made =
        m_document->MakeWriteProjectJob(path, replaceReadOnly, nullptr, [this, path] { RememberRecentFile(path); }, job);
    if (job)
        StartJob(RunningJob::Saving, std::move(job));
    return made;
}

void LumoraApp::RememberRecentFile(const std::filesystem::path& path)
{
    m_recentFiles.Add(path);
    m_recentFiles.Save(m_settings);
}

bool LumoraApp::HighResPreview() const
{
    // Without a document the value comes from the preview settings, and it is true when the entry
    // is missing.
    return m_document ? m_document->HighResPreview()
                      : GetProfileBool(m_settings, LumoraDoc::kPreviewSection, LumoraDoc::kHighResEntry, true);
}

LumoraResult LumoraApp::ToggleHighResPreview()
{
    if (m_document)
        return m_document->ToggleHighResPreview();
    WriteProfileBool(m_settings, LumoraDoc::kPreviewSection, LumoraDoc::kHighResEntry, !HighResPreview());
    return LumoraResult::Done();
}

LumoraResult LumoraApp::StartToggleHighResPreview()
{
    if (!m_document)
        return ToggleHighResPreview();
    if (IsBusy())
        return LumoraResult::Busy();
    std::unique_ptr<Job> job;
    // The document may hand back a job to redo its preview. It runs as Carving, so StartCalculate
    // may replace it.
    const LumoraResult toggled = m_document->ToggleHighResPreview(job);
    if (job)
        StartJob(RunningJob::Carving, std::move(job));
    return toggled;
}

LumoraResult LumoraApp::MakeCalculateJob(bool simulate, std::unique_ptr<Job>& job)
{
    job.reset();
    // The reset keeps a problem from an earlier call from reaching this result.
    m_defaultsProblem.reset();
    if (!m_document)
        return LumoraResult::Invalid("Open a picture to carve first.");
    if (m_document->IsBusy())
        return LumoraResult::Busy();
    if (!m_carving.currentTool)
        return LumoraResult::Invalid("No tool selected");
    if (std::optional<utMessage> problem = CheckToolAndMaterial())
        return LumoraResult::Invalid(std::move(*problem));
    // Defaults are saved after the tool and material checks but before the stepover check, so a
    // stepover refusal still leaves them saved.
    if (m_savesUserFiles)
        m_defaultsProblem = m_carving.SaveDefaults(m_settings, m_files);
    if (std::optional<utMessage> problem = m_carving.CheckStepover(m_material.InMM()))
        return LumoraResult::Invalid(std::move(*problem));
    // The live preview is cancelled and waited for before the document builds the calculation,
    // because the preview applies itself to the document.
    if (Running() == RunningJob::LivePreview)
        m_runner.CancelAndWait();
    return m_document->MakeCalculateJob(m_carving.currentTool.get(), HomePoint(), simulate, job);
}

std::optional<utMessage> LumoraApp::CheckToolAndMaterial() const
{
    const bool jobInMM = m_material.InMM();
    // The checks run in order, and the first problem found is returned.
    if (std::optional<utMessage> problem = m_carving.CheckRanges(jobInMM))
        return problem;
    if (std::optional<utMessage> problem = m_carving.CheckToolDepth(jobInMM))
        return problem;
    return m_carving.CheckMaterialThickness(m_material);
}

LumoraResult LumoraApp::StartLivePreview(LumoraDoc::LiveView view)
{
    // The first failed check replaces Done. Any refusal also forgets the document's live preview
    // and cancels a running one.
    LumoraResult refused = LumoraResult::Done();
    if (!m_document)
        refused = LumoraResult::Invalid("Open a picture to carve first.");
    else if (IsBusy())
        refused = LumoraResult::Busy();
    else if (!m_carving.currentTool)
        refused = LumoraResult::Invalid("No tool selected");
    else if (std::optional<utMessage> problem = CheckToolAndMaterial())
        refused = LumoraResult::Invalid(std::move(*problem));
    else if (std::optional<utMessage> problem = m_carving.CheckStepover(m_material.InMM()))
        refused = LumoraResult::Invalid(std::move(*problem));
    if (!refused) {
        StopLivePreview();
        return refused;
    }
    const bool previewRuns = Running() == RunningJob::LivePreview;
    std::unique_ptr<Job> job;
    const LumoraResult made =
        m_document->MakeLivePreviewJob(m_carving.currentTool.get(), HomePoint(), view, previewRuns, job);
    // When no job is made but the result is Done, a preview that is already running keeps going.
    if (job)
        StartJob(RunningJob::LivePreview, std::move(job));
    else if (!made)
        StopLivePreview();
    return made;
}

void LumoraApp::StartLivePreviewAhead()
{
    if (LivePreviewOn())
        StartLivePreview(LumoraDoc::LiveView::Held);
}

void LumoraApp::StopLivePreview()
{
    if (m_document)
        m_document->ForgetLivePreview();
    // Unlike CloseDocument, this cancels without waiting for the job to end.
    if (Running() == RunningJob::LivePreview)
        m_runner.Cancel();
}

std::string LumoraApp::LiveMachiningTimeText() const
{
    mcToolpath* toolpath = m_document ? m_document->LiveToolpath() : nullptr;
    // A single space stands for "no time", as in MachiningTimeText.
    return toolpath ? FormatDuration(toolpath->EstimateTime(m_estimate)) : " ";
}

bool LumoraApp::LivePreviewOn() const
{
    return GetProfileBool(m_settings, LumoraDoc::kPreviewSection, kLivePreviewEntry, true);
}

void LumoraApp::SetLivePreviewOn(bool on)
{
    WriteProfileBool(m_settings, LumoraDoc::kPreviewSection, kLivePreviewEntry, on);
    // Turning the preview off also forgets the current one and cancels a running one.
    if (!on)
        StopLivePreview();
}

LumoraResult LumoraApp::Calculate(bool simulate)
{
    return CalculateBeside(simulate, {});
}

LumoraResult LumoraApp::CalculateBeside(bool simulate, const std::function<bool()>& beside)
{
    std::unique_ptr<Job> job;
    LumoraResult result = MakeCalculateJob(simulate, job);
    if (job)
        result = beside ? m_document->RunHereBeside(std::move(job), beside) : m_document->RunHere(std::move(job));
    // A problem saving the defaults is reported only when the result carries no message of its
    // own.
    if (m_defaultsProblem && result.message.empty())
        result.message = *m_defaultsProblem;
    return result;
}

LumoraResult LumoraApp::StartCalculate()
{
    // A newer calculation replaces the carving or live preview that runs; nothing of that one is
    // applied. A file being opened or saved is not replaced.
    if (m_runner.IsActive()) {
        // For example, a running save or open gives Busy, while a running carving or live preview
        // is cancelled, waited for and replaced.
        if (Running() != RunningJob::Carving && Running() != RunningJob::LivePreview)
            return LumoraResult::Busy();
        m_runner.CancelAndWait();
    }
    std::unique_ptr<Job> job;
    LumoraResult result = MakeCalculateJob(true, job);
    if (job)
        StartJob(RunningJob::Carving, std::move(job));
    if (m_defaultsProblem && result.message.empty())
        result.message = *m_defaultsProblem;
    return result;
}

LumoraResult LumoraApp::StartPreviewToolpath()
{
    if (!m_document)
        return LumoraResult::NothingToCarve();
    if (IsBusy())
        return LumoraResult::Busy();
    std::unique_ptr<Job> job;
    const LumoraResult made = m_document->MakePreviewJob(job);
    if (job)
        StartJob(RunningJob::Carving, std::move(job));
    return made;
}

LumoraResult LumoraApp::ApplyMaterialSetup(const mcMaterialBlock& block, bool unitsToggled)
{
    if (IsBusy())
        return LumoraResult::Busy();
    // The out-of-range message is given in the block's own units.
    if (!block.IsSane())
        return LumoraResult::Invalid(block.InMM() ? kMaterialOutOfRangeTextMM : kMaterialOutOfRangeTextInch);
    // Carving lengths are converted before the material is replaced, while the old units are still
    // known.
    if (unitsToggled)
        m_carving.ConvertLengths(block.InMM());
    m_material = block;
    m_material.SaveSettings(m_settings, kNewFileMaterialSection);
    if (!m_document) {
        // With no document, the block is kept for the next open, which TakeOpened passes to the
        // document.
        m_newJob = block;
        return LumoraResult::Done();
    }

    // The DPI implied by the picture's pixels and the new block size is stored with the defaults.
    WriteProfileDouble(m_settings, kDefaultsSection, "DPI",
                       PictureDpi(m_document->PictureWidth(), m_document->PictureHeight(), m_material));
    const utBox3D& box = m_material.Box();
    return m_document->SetJobSize(m_material.Width(), m_material.Height(), utPoint2D(box.minX, box.minY));
}

double LumoraApp::PictureDpi(int pixelsX, int pixelsY, const mcMaterialBlock& block)
{
    // For example, 1000 x 500 pixels on a 10 x 5 inch block gives 100, then (100 + 100) / 2 = 100;
    // a 254 x 127 mm block gives the same. A non-positive or NaN size returns the default. With
    // pixelsX not above 0, the default is averaged with the Y value.
    double dpi = kDefaultDpi;
    const double width = block.Width();
    const double height = block.Height();
    if (!(width > 0.0) || !(height > 0.0))
        return dpi;
    const double toInches = block.InMM() ? kInchesPerMillimetre : 1.0;
    if (pixelsX > 0)
        dpi = pixelsX / (width * toInches);
    if (pixelsY > 0)
        dpi = (dpi + pixelsY / (height * toInches)) / 2.0;
    return dpi;
}

LumoraApp::JobSize LumoraApp::JobSizeOfPicture(int pixelsX, int pixelsY, bool inMM, std::optional<double> width,
                                               std::optional<double> height, std::optional<double> dpi,
                                               JobSize current)
{
    // The width wins over the height, the height over the DPI, and otherwise the current size is
    // returned. For example, 1000 x 500 pixels with width 10 gives 10 x 5. With dpi 100 in mm, the
    // width is 1000 / 100 * 25.4 = 254.
    const double aspect = static_cast<double>(pixelsY) / pixelsX;
    if (width)
        return {*width, *width * aspect};
    if (height)
        return {*height / aspect, *height};
    if (dpi) {
        const double unitsPerInch = inMM ? kMillimetresPerInch : 1.0;
        return {pixelsX / *dpi * unitsPerInch, pixelsY / *dpi * unitsPerInch};
    }
    return current;
}

LumoraApp::PositionSetupResult LumoraApp::ApplyHomeAndSafeZ(bool zOnSurface, double thickness, double gap,
                                                            const utVector3D& home)
{
    PositionSetupResult outcome;
    if (IsBusy()) {
        outcome.result = LumoraResult::Busy();
        return outcome;
    }
    // The negated comparisons also reject NaN.
    if (!(thickness > 0.0)) {
        outcome.result = LumoraResult::Invalid(kThicknessNotPositiveText);
        return outcome;
    }
    if (!(gap > 0.0)) {
        outcome.result = LumoraResult::Invalid(kGapNotPositiveText);
        return outcome;
    }
    const bool inMM = m_material.InMM();
    // The ranges are converted to the job's units before any value is checked.
    const utRange homeRange = mcToolpathPosData::kHomeRange.OfLength(inMM);
    if (!mcMaterialBlock::kThicknessRange.OfLength(inMM).Contains(thickness)
        || !mcToolpathPosData::kGapRange.OfLength(inMM).Contains(gap) || !homeRange.Contains(home.x)
        || !homeRange.Contains(home.y) || !homeRange.Contains(home.z)) {
        outcome.result = LumoraResult::Invalid(inMM ? kPositionOutOfRangeTextMM : kPositionOutOfRangeTextInch);
        return outcome;
    }

    mcToolpathPosData position = m_position;
    position.inMM = m_material.InMM();
    position.safeZGap = gap;
    position.startZGap = gap;
    position.homeX = static_cast<float>(home.x);
    position.homeY = static_cast<float>(home.y);
    position.homeZ = static_cast<float>(home.z);
    // With the origin at the bottom, the safe height sits above the top. For example, thickness 20
    // and gap 5 give 25, so a home Z of 10 is raised to 25 and flagged.
    const double safe = zOnSurface ? gap : gap + thickness;
    if (position.homeZ < safe) {
        position.homeZ = static_cast<float>(safe);
        outcome.homeZRaised = true;
    }

    // Changed against what the toolpath was calculated with: the carving's gap and home point.
    const auto differs = [](double a, double b) { return std::abs(a - b) > kPositionTolerance; };
    const utVector3D oldHome = HomePoint();
    // The comparisons run against the old material and carving values, so they must come before
    // the assignments below.
    bool materialChanged = differs(position.AbsoluteSafeZ(m_material), m_carving.AbsoluteSafeZ(m_material))
                           || differs(position.homeX, oldHome.x) || differs(position.homeY, oldHome.y)
                           || differs(position.homeZ, oldHome.z);
    // With the origin at the bottom, switching the origin mode or changing the thickness also
    // counts as a material change.
    if (!zOnSurface)
        materialChanged = materialChanged || zOnSurface != m_material.ZOriginOnSurface()
                          || differs(thickness, m_material.Thickness());
    // The job counts as changed for a new gap or thickness even when the toolpath's heights do not
    // move.
    const bool jobChanged = materialChanged || differs(gap, m_carving.safeZ)
                            || differs(thickness, m_material.Thickness()) || zOnSurface != m_material.ZOriginOnSurface();

    m_position = position;
    m_position.SaveSettings(m_settings, kToolpathPositionSection);
    m_carving.safeZ = gap;
    m_material.SetThickness(thickness);
    m_material.SetZOriginOnSurface(zOnSurface);
    if (m_document && jobChanged)
        m_document->SetModified(true);

    std::vector<const mcToolpath*> toolpaths;
    if (m_document && m_document->Toolpath())
        toolpaths.push_back(m_document->Toolpath());
    // Only the document's single toolpath is checked, and the list is empty when there is none.
    outcome.toolpathWarning = CheckToolpathsAgainstMaterial(toolpaths, m_material, materialChanged);
    outcome.result = LumoraResult::Done(outcome.homeZRaised ? kHomeZRaisedText : "");
    return outcome;
}

utVector3D LumoraApp::HomePoint() const
{
    // Without a HomeZ entry, the carving's home at safe height is used. Otherwise the stored
    // position is reloaded, and its Z is kept at least at the safe height.
    const utVector3D atSafeHeight = m_carving.HomePoint(m_material);
    // The home and safe-Z setup writes the whole record; before it has, the home follows the origin.
    if (m_settings.ReadText(kToolpathPositionSection, "HomeZ", "").empty())
        return atSafeHeight;
    mcToolpathPosData position = m_position;
    position.LoadSettings(m_settings, kToolpathPositionSection, m_material.InMM());
    return {position.homeX, position.homeY, std::max(static_cast<double>(position.homeZ), atSafeHeight.z)};
}

int LumoraApp::SelectedPostIndex() const
{
    // With no choice stored, the first post whose units match the job is taken, and 0 when none
    // matches.
    if (m_selectedPost != kNoPostChosen)
        return m_selectedPost;
    const std::vector<mcPostProcessorEntry>& posts = PostProcessors();
    const auto inJobUnits = std::find_if(posts.begin(), posts.end(), [&](const mcPostProcessorEntry& post) {
        return post.metric == m_material.InMM();
    });
    return inJobUnits == posts.end() ? 0 : static_cast<int>(inJobUnits - posts.begin());
}

std::optional<std::string> LumoraApp::CheckToolpathCanBeSaved() const
{
    if (!m_document || !m_document->Toolpath())
        return kNoToolpathsText;
    // Without output of visible toolpaths, no post-processor has to be selected.
    if (!m_outputVisibleToolpaths)
        return std::nullopt;
    const int selected = SelectedPostIndex();
    if (selected < 0 || selected >= static_cast<int>(PostProcessors().size()))
        return kNoPostSelectedText;
    // The job has one toolpath, so no two toolpaths can share a tool number with different tools.
    return std::nullopt;
}

void LumoraApp::SaveToolpathSettings()
{
    m_settings.WriteInt(kToolpathsSection, kDefaultPostEntry, SelectedPostIndex());
    WriteProfileBool(m_settings, kToolpathsSection, kOutputVisibleEntry, m_outputVisibleToolpaths);
    m_estimate.Save(m_settings);
}

std::filesystem::path LumoraApp::SuggestedToolpathPath(const mcPostProcessorEntry& post) const
{
    const std::filesystem::path jobPath = m_document ? m_document->Path() : std::filesystem::path();
    // The last folder is used if it still exists, and otherwise the job's folder. For example, a
    // job at /a/b/sign.lum with post extension nc and no stored folder gives /a/b/sign.nc.
    std::filesystem::path folder = m_settings.ReadText(kToolpathsSection, kLastToolpathFolderEntry, "");
    std::error_code ignored;
    if (folder.empty() || !std::filesystem::is_directory(folder, ignored))
        folder = jobPath.parent_path();
    std::string name = jobPath.stem().string();
    if (name.empty())
        name = LumoraDoc::kToolpathName;
    return folder / (name + "." + post.extension);
}

void LumoraApp::RememberToolpathFolder(const std::filesystem::path& output)
{
    m_settings.WriteText(kToolpathsSection, kLastToolpathFolderEntry, output.parent_path().string());
}

LumoraResult LumoraApp::SaveToolpath(const std::filesystem::path& definition, const std::filesystem::path& output,
                                     const mcPostErrorReporter& report, bool replaceReadOnly,
                                     utOutputSet* together, const std::optional<std::filesystem::path>& describedPath)
{
    std::unique_ptr<Job> job;
    // An empty job means the call was refused, and its result is returned as it stands.
    if (LumoraResult refused =
            MakeSaveToolpathJob(definition, output, report, replaceReadOnly, together, describedPath, job);
        !job)
        return refused;
    return m_document->RunHere(std::move(job));
}

LumoraResult LumoraApp::StartSaveToolpath(const std::filesystem::path& definition,
                                          const std::filesystem::path& output, bool replaceReadOnly)
{
    std::unique_ptr<Job> job;
    const LumoraResult made = MakeSaveToolpathJob(definition, output, {}, replaceReadOnly, nullptr, std::nullopt, job);
    if (job)
        StartJob(RunningJob::Saving, std::move(job));
    return made;
}

LumoraResult LumoraApp::MakeSaveToolpathJob(const std::filesystem::path& definition,
                                            const std::filesystem::path& output, const mcPostErrorReporter& report,
                                            bool replaceReadOnly, utOutputSet* together,
                                            const std::optional<std::filesystem::path>& describedPath,
                                            std::unique_ptr<Job>& job)
{
    job.reset();
    // The checks run in order: busy, then the read-only output unless it is to be replaced, then
    // the toolpath.
    if (IsBusyForSaving())
        return LumoraResult::Busy();
    if (!replaceReadOnly && utIsReadOnlyFile(output))
        return LumoraResult::ReadOnlyFile(output.string());
    if (!m_document || !m_document->Toolpath())
        return LumoraResult::Invalid(kNoToolpathsText);
    job = std::make_unique<SaveToolpathJob>(
        *m_document, SaveToolpathJob::Inputs{definition, output, describedPath.value_or(output), m_material, report,
                                             replaceReadOnly, together});
    return LumoraResult::Done();
}

int LumoraApp::MachiningTime() const
{
    mcToolpath* toolpath = m_document ? m_document->Toolpath() : nullptr;
    return toolpath ? toolpath->EstimateTime(m_estimate) : 0;
}

std::string LumoraApp::MachiningTimeText() const
{
    if (!m_document || !m_document->Toolpath())
        return " ";
    return ::MachiningTimeText(MachiningTime());
}

LumoraApp::TimeSummary LumoraApp::MachiningTimeSummary() const
{
    const mcToolpath* toolpath = m_document ? m_document->Toolpath() : nullptr;
    if (!toolpath)
        return {" ", " "};
    const int seconds = MachiningTime();
    // The first text puts the toolpath's name and the duration on separate CRLF lines; the second
    // holds the duration alone.
    return {toolpath->Name() + "\r\n      " + FormatDuration(seconds) + "\r\n", FormatDuration(seconds)};
}

LumoraResult LumoraApp::SaveShadedImage(const v3dGraphicsView& view, const std::filesystem::path& path,
                                        bool replaceReadOnly) const
{
    // A read-only file is refused before anything is rendered.
    if (!replaceReadOnly && utIsReadOnlyFile(path))
        return LumoraResult::ReadOnlyFile(path.string());
    return ImageSaveResult(::SaveShadedImage(view, path, replaceReadOnly), path);
}

LumoraResult LumoraApp::SaveViewPicture(v3dGraphicsView& view, const std::filesystem::path& path,
                                        bool replaceReadOnly, utOutputSet* together) const
{
    if (!replaceReadOnly && utIsReadOnlyFile(path))
        return LumoraResult::ReadOnlyFile(path.string());
    const QImage image = view.PaintImage();
    // An interruption while painting discards the image as cancelled.
    if (m_host.Interrupted())
        return LumoraResult::Cancelled();
    return ImageSaveResult(SaveImage(image, path, replaceReadOnly, together), path);
}
