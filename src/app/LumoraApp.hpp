#pragma once

#include "app/CarvingParameters.hpp"
#include "app/JobRunner.hpp"
#include "app/LumoraDoc.hpp"
#include "app/LumoraDocItems.hpp"
#include "app/LumoraResult.hpp"
#include "app/RecentFileList.hpp"
#include "app/UserDataFiles.hpp"
#include "machining/mcMachiningTime.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcToolpathPosData.hpp"
#include "post/mcPostProcessorList.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dPreviewSettings.hpp"
#include "view3d/v3dScene.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;
class utOutputSet;
class utSettingsStore;
class v3dGraphicsView;

// The application without its windows, shared by the desktop program and the command line: the
// settings, the data folder, the job's shared state (material block, position data, carving
// parameters, preview settings, post-processors, time-estimate settings, recent files, the scene with
// the document's items and the 3-D views' drawing options) and the one open document, with the
// operations both front ends call. A front end reads what these
// answer and shows it; it computes nothing of its own.
class LumoraApp {
public:
    static constexpr const char* kNewFileMaterialSection = "NewFileMaterialBlock";
    static constexpr const char* kDefaultsSection = "Defaults";
    static constexpr const char* kToolpathPositionSection = "Material";
    static constexpr const char* kToolpathsSection = "Toolpaths";
    static constexpr double kDefaultDpi = 200.0;

    static constexpr const char* kNoToolpathsText = "No Toolpaths";
    static constexpr const char* kNoPostSelectedText = "Internal Error - no post selected";
    static constexpr const char* kPostLoadFailedText = "ERROR: failed to initialise post processor";
    static constexpr const char* kThicknessNotPositiveText = "The material thickness must be greater than zero";
    static constexpr const char* kGapNotPositiveText = "The \"Rapid clearance gap\" must be greater than zero";
    static constexpr const char* kPositionOutOfRangeTextMM =
        "The thickness must be at most 1000 mm, the gap at most 1000 mm and the home point within 100000 mm of zero";
    static constexpr const char* kPositionOutOfRangeTextInch =
        "The thickness must be at most 39.37 inches, the gap at most 39.37 inches and the home point within 3937 "
        "inches of zero";
    static constexpr const char* kMaterialOutOfRangeTextMM =
        "The material must be 0.01 to 10000 mm wide and high, 0.01 to 1000 mm thick, and lie within 100000 mm of zero";
    static constexpr const char* kMaterialOutOfRangeTextInch =
        "The material must be 0.0004 to 393.7 inches wide and high, 0.0004 to 39.37 inches thick, and lie within "
        "3937 inches of zero";
    static constexpr const char* kHomeZRaisedText =
        "The Home Z position is below the safe z height\r\nMoving Home Z to same height as Safe Z";

    // Settings are written to the store given; a front end that must leave the user's settings alone (the
    // command line) gives one that keeps its writes to itself, and turns savesUserFiles off so that the
    // user's data files (the carving defaults) are read but never written.
    LumoraApp(utSettingsStore& settings, std::filesystem::path dataFolder, std::filesystem::path userFolder,
              LumoraDocHost& host, bool savesUserFiles = true);
    ~LumoraApp();
    LumoraApp(const LumoraApp&) = delete;
    LumoraApp& operator=(const LumoraApp&) = delete;

    // The folder of the data files: the parent of the folder that holds the executable (a build, or the
    // program unpacked into a folder of its own), or, for a program installed as <prefix>/bin/lumora
    // with no data beside its folder, <prefix>/share/lumora.
    static std::filesystem::path DataFolderOf(const std::filesystem::path& executable);

    // The post-processor definitions, built once; each one that fails to load is reported.
    void BuildPostProcessorList(const mcPostErrorReporter& report);
    // The definition a user asked for: a .pp file by its path, else an entry of the list (built first)
    // by its name, letter case aside; an empty name asks for the selected entry. Definitions with errors
    // are reported through `report`.
    mcPostChoice ChoosePostProcessor(const std::string& nameOrFile, const mcPostErrorReporter& report);
    // The carving defaults of the settings and the defaults file, in the job's units; the message to
    // show when the defaults file cannot be read.
    std::optional<std::string> LoadCarvingDefaults(bool jobInMM);

    utSettingsStore& Settings() const { return m_settings; }
    const std::filesystem::path& DataFolder() const { return m_files.DataFolder(); }
    const UserDataFiles& Files() const { return m_files; }
    mcMaterialBlock& Material() { return m_material; }
    const mcMaterialBlock& Material() const { return m_material; }
    const mcToolpathPosData& Position() const { return m_position; }
    CarvingParameters& Carving() { return m_carving; }
    v3dPreviewSettings& Preview() { return m_preview; }
    mcTimeEstimateSettings& Estimate() { return m_estimate; }
    // What every 3-D view of the program shows and how: the scene, the preview settings and the drawing
    // options, for the views the front ends make.
    v3dScene& Scene() { return m_scene; }
    v3dDrawOptions& DrawOptions() { return m_drawOptions; }
    // The scene's items of the open document. The front end has them follow every change the document
    // tells it of; closing the document drops them.
    LumoraDocItems& DocumentItems() { return m_documentItems; }
    LumoraDoc* Document() const { return m_document.get(); }
    // True while a job of the document runs or waits to be applied; a live preview does not count, as
    // every other job replaces it.
    bool IsBusy() const { return RunnerBusy() || (m_document && m_document->IsBusy()); }
    // The same, but a simulated cut run beside a save on this thread (CalculateBeside) does not count: it
    // only reads what a save reads.
    bool IsBusyForSaving() const { return RunnerBusy() || (m_document && m_document->IsBusyForSaving()); }
    // What the job runner is doing, which tells what a request does meanwhile. Opening or saving:
    // every other job, and every change of the document, is refused (opening, closing, a new job,
    // Calculate, saving). Carving (a calculation or a simulated cut): a new Calculate replaces it; the
    // rest is refused. A live preview gives way to any other job.
    enum class RunningJob { None, Opening, Saving, Carving, LivePreview };
    RunningJob Running() const { return m_runner.IsActive() ? m_running : RunningJob::None; }
    // The kind of the job started last, whether it runs or has ended.
    RunningJob LastJob() const { return m_running; }
    // Runs the document's long jobs off this thread, the live preview's included: its signals drive the
    // progress display, which a live preview leaves alone.
    JobRunner& Runner() { return m_runner; }
    // Cancels the job that runs and waits for it to stop; nothing of it is applied.
    void StopJob();

    // Closes the open document and opens the picture or project; a stored toolpath is previewed unless
    // nobody will look at it. Refused while busy. The recent-file list follows: an opened file goes
    // first, one that fails is dropped.
    LumoraResult Open(const std::filesystem::path& path, bool previewStoredToolpath = true);
    // The same on the job runner: the picture or project is read and decoded on the worker with the
    // progress display's Cancel, and the open job is replaced only once it is there, so that a Cancel
    // or a file that cannot be read leaves it as it was (busy meanwhile). A stored toolpath is not
    // previewed. Done means started; the outcome comes with the runner's Finished.
    LumoraResult StartOpen(const std::filesystem::path& path);
    // Closes the document without asking; the material block's extent is forgotten. Refused while busy
    // (see StopJob).
    LumoraResult Close();
    // Whether the open job holds changes that closing it would lose; the front end asks before it closes.
    bool HasUnsavedChanges() const { return m_document && m_document->IsModified(); }
    // Closes the job and starts a new one on the block remembered for new files; the material setup
    // applied next, without a document, is the job the next picture opens on. Refused while busy.
    LumoraResult StartNewJob();
    const std::vector<std::filesystem::path>& RecentFiles() const { return m_recentFiles.Paths(); }
    // Writes the project to the path, which becomes the document's and the newest recent file.
    // A read-only file is replaced, as every output below, only with replaceReadOnly.
    LumoraResult SaveProject(const std::filesystem::path& path, bool replaceReadOnly = false);
    // The same on the job runner; Done means started. The document counts as saved only when nothing
    // changed it while the file was written; a save that fails or is cancelled leaves the file that
    // was there as it was, and the document modified.
    LumoraResult StartSaveProject(const std::filesystem::path& path, bool replaceReadOnly = false);

    // Whether previews are cut at twice the picture's resolution: the document's choice, or the
    // stored one without a document. Toggling stores it and, with a preview, cuts it again.
    bool HighResPreview() const;
    LumoraResult ToggleHighResPreview();
    // The same with the preview cut again on the job runner; Done means done or started.
    LumoraResult StartToggleHighResPreview();
    // The preview panel's Preview: a fresh preview block cut by the toolpath, on the job runner.
    LumoraResult StartPreviewToolpath();

    // The carving parameters' Calculate: the tool depth, cut-through and spacing checks with their
    // messages, the defaults saved once the first two pass, then the document's pipeline; without
    // simulate the preview block is left uncut.
    LumoraResult Calculate(bool simulate = true);
    // The same, with beside run on this thread once the toolpath is in place while the simulated cut
    // runs on another: beside may save the toolpath and the project meanwhile. Its false cancels the
    // cut. Beside is not run when the calculation fails; the cut is applied after both. Without beside,
    // Calculate.
    LumoraResult CalculateBeside(bool simulate, const std::function<bool()>& beside);
    // The same on the job runner: a refusal comes back at once, the outcome with the runner's Finished.
    // A calculation that runs is replaced: the newest parameters win.
    LumoraResult StartCalculate();
    // Whether documents opened from now on encode their picture for the project ahead, on another
    // thread, unless it keeps the PNG file it was read from; otherwise (the default) it is encoded when
    // the project is first saved.
    void SetEncodesPictureAhead(bool ahead) { m_encodesPictureAhead = ahead; }

    // The live preview of the carving parameters as they stand, replacing the one that runs: refused
    // with the calculation's checks (the text to show, without a message box) or while another job runs,
    // or started quietly on the job runner, the program staying free. Only its newest result is shown.
    // Held, its result is kept, the view going on showing the picture, until a request to show it: so a
    // change made before the carving parameters' step is previewed by the time that step opens.
    // A request for the parameters of the preview shown or being made starts nothing new.
    LumoraResult StartLivePreview(LumoraDoc::LiveView view = LumoraDoc::LiveView::Shown);
    // After a change to the picture or the material, when the live preview is on: its preview held.
    void StartLivePreviewAhead();
    // The parameters changed and no live preview of them follows yet: the one that runs is cancelled
    // and what it makes is not shown.
    void StopLivePreview();
    // Whether the preview shows the live preview of the parameters as they stand, complete.
    bool LivePreviewUpToDate() const { return m_document && m_document->LivePreviewUpToDate(); }
    // The estimated machining time of that preview's toolpath as hours, minutes and seconds, as the
    // summary panel gives the total; a blank without one.
    std::string LiveMachiningTimeText() const;
    // The switch of the live preview, kept in the settings; on unless turned off.
    static constexpr const char* kLivePreviewEntry = "LivePreview";
    bool LivePreviewOn() const;
    void SetLivePreviewOn(bool on);

    // The material setup's Apply: a block without sane sizes is refused with its message; otherwise the
    // block becomes the job's and is remembered for new files; with unitsToggled the carving depth and
    // clearance gap are converted to its units. With a document the picture's resolution is written as
    // "DPI" and the relief takes the job size; without one the block is the new job (see StartNewJob).
    LumoraResult ApplyMaterialSetup(const mcMaterialBlock& block, bool unitsToggled);
    // The picture's resolution in dots per inch over the block: the mean of the two directions.
    static double PictureDpi(int pixelsX, int pixelsY, const mcMaterialBlock& block);
    struct JobSize {
        double width = 0.0;
        double height = 0.0;
    };
    // The job size of a picture from a width (the height follows the aspect), a height, or a resolution;
    // `current` when none is given.
    static JobSize JobSizeOfPicture(int pixelsX, int pixelsY, bool inMM, std::optional<double> width,
                                    std::optional<double> height, std::optional<double> dpi, JobSize current);

    // The home and safe-Z setup's OK. A thickness or gap of 0 or less, or a number out of its sane
    // range, is refused with its message; a home Z below the safe height is raised to it; the
    // toolpath's check against the new material follows.
    struct PositionSetupResult {
        LumoraResult result;
        bool homeZRaised = false;
        utMessage toolpathWarning;
    };
    // The gap becomes the carving parameters' clearance gap and the home point the one every toolpath
    // calculated from now on starts and ends at.
    PositionSetupResult ApplyHomeAndSafeZ(bool zOnSurface, double thickness, double gap, const utVector3D& home);
    // The home point of the next toolpath, in machine coordinates and job units: the one set in the home
    // and safe-Z setup (kept in the settings), raised to the safe height when it lies below; without one,
    // the material's origin point at the safe height.
    utVector3D HomePoint() const;

    // Saving the toolpath.
    const std::vector<mcPostProcessorEntry>& PostProcessors() const { return m_posts.Entries(); }
    // The definitions that failed to load when the list was built.
    const std::vector<mcPostDefinitionError>& PostProcessorErrors() const { return m_posts.Errors(); }
    // The stored choice, or without one the first definition in the job's units (the first of all
    // when none has them).
    int SelectedPostIndex() const;
    void SelectPostProcessor(int index) { m_selectedPost = index; }
    bool OutputVisibleToolpaths() const { return m_outputVisibleToolpaths; }
    // Why the toolpath cannot be saved now, or none.
    std::optional<std::string> CheckToolpathCanBeSaved() const;
    // Remembers the post-processor choice and the time-estimate settings.
    void SaveToolpathSettings();
    // The file "Save Toolpath" proposes: the job's name (its project's or picture's) with the
    // definition's extension, in the folder a toolpath was last saved to, or the job's own folder.
    std::filesystem::path SuggestedToolpathPath(const mcPostProcessorEntry& post) const;
    // Remembers the folder of a toolpath file written, for the next proposal.
    void RememberToolpathFolder(const std::filesystem::path& output);
    // Writes the document's toolpath through the definition; every failure says what went wrong. The
    // job and every move are checked before the first byte is written, so that a refusal leaves
    // nothing behind, also on a pipe or a terminal. With a set, the file replaces its target when the
    // set is committed (a stream is written at once). The definition's path variables describe the
    // output, or describedPath when given (empty for an output that is no file).
    LumoraResult SaveToolpath(const std::filesystem::path& definition, const std::filesystem::path& output,
                              const mcPostErrorReporter& report = {}, bool replaceReadOnly = false,
                              utOutputSet* together = nullptr,
                              const std::optional<std::filesystem::path>& describedPath = std::nullopt);
    // The same on the job runner, with the progress display's Cancel; Done means started.
    LumoraResult StartSaveToolpath(const std::filesystem::path& definition, const std::filesystem::path& output,
                                   bool replaceReadOnly = false);

    // The estimated machining time of the toolpath in seconds (0 without one), its text for the save
    // panel (a blank without a toolpath), and the summary panel's per-toolpath list and total.
    int MachiningTime() const;
    std::string MachiningTimeText() const;
    struct TimeSummary {
        std::string list;
        std::string total;
    };
    TimeSummary MachiningTimeSummary() const;

    // The view's shaded picture at the window's size, or a fresh paint of the whole view.
    LumoraResult SaveShadedImage(const v3dGraphicsView& view, const std::filesystem::path& path,
                                 bool replaceReadOnly = false) const;
    LumoraResult SaveViewPicture(v3dGraphicsView& view, const std::filesystem::path& path,
                                 bool replaceReadOnly = false, utOutputSet* together = nullptr) const;

private:
    bool RunnerBusy() const { return m_runner.IsActive() && m_running != RunningJob::LivePreview; }
    LumoraWorkspace Workspace();
    // Makes the document from what open puts into it; without a document, drops the path from the
    // recent files.
    LumoraResult TakeOpened(const std::filesystem::path& path, bool previewStoredToolpath,
                            const std::function<LumoraResult(LumoraDoc&, const mcMaterialBlock*)>& open);
    // Drops a file that could not be opened from the recent files, unless its opening was cancelled.
    void ForgetUnopenable(const std::filesystem::path& path, const LumoraResult& opened);
    // The file opened or saved goes first in the recent files.
    void RememberRecentFile(const std::filesystem::path& path);
    void CloseDocument();
    // The checks before the toolpath is written, then the job that writes it.
    LumoraResult MakeSaveToolpathJob(const std::filesystem::path& definition, const std::filesystem::path& output,
                                     const mcPostErrorReporter& report, bool replaceReadOnly, utOutputSet* together,
                                     const std::optional<std::filesystem::path>& describedPath,
                                     std::unique_ptr<Job>& job);
    void StartJob(RunningJob kind, std::unique_ptr<Job> job);
    // The carving parameters' checks before a calculation; the defaults are saved once the first pass.
    // Makes the document's job, or answers why not.
    LumoraResult MakeCalculateJob(bool simulate, std::unique_ptr<Job>& job);
    // The carving parameters' checks of tool, depth and material, in the order Calculate makes them.
    std::optional<utMessage> CheckToolAndMaterial() const;

    utSettingsStore& m_settings;
    UserDataFiles m_files;
    LumoraDocHost& m_host;
    bool m_savesUserFiles;
    bool m_encodesPictureAhead = false;
    // What the job on the runner does, while it runs.
    RunningJob m_running = RunningJob::None;

    mcMaterialBlock m_material;
    mcToolpathPosData m_position;
    CarvingParameters m_carving;
    v3dPreviewSettings m_preview;
    mcTimeEstimateSettings m_estimate;
    mcPostProcessorList m_posts;
    int m_selectedPost = 0;
    bool m_outputVisibleToolpaths = false;
    std::optional<mcMaterialBlock> m_newJob;
    RecentFileList m_recentFiles;
    v3dScene m_scene;
    v3dDrawOptions m_drawOptions;
    std::unique_ptr<LumoraDoc> m_document;
    // After the document, so that the items go before it.
    LumoraDocItems m_documentItems{m_scene};
    // Destroyed before the document, whose jobs it may still hold.
    JobRunner m_runner;
    // The note of the defaults file that could not be written, for the calculation's outcome.
    std::optional<std::string> m_defaultsProblem;
};
