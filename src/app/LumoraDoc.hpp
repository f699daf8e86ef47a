#pragma once

#include "app/CarvingInputs.hpp"
#include "app/CarvingWork.hpp"
#include "app/LiveCarving.hpp"
#include "app/LumoraDocHost.hpp"
#include "app/LumoraResult.hpp"
#include "app/PicturePngEncoder.hpp"
#include "app/ProjectFile.hpp"
#include "relief/Picture.hpp"
#include "relief/PictureAdjustments.hpp"
#include "util/utPoint2D.hpp"
#include "util/utRange.hpp"
#include "util/utVector3D.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CalculateJob;
class Job;
class JobContext;
class SimulateJob;
class mcMaterialBlock;
class mcToolpath;
class mcTool;
class rlfRelief;
class utOutputSet;

// The project: one picture, the relief made from it, the working copy of the carving tool, the
// toolpath and the preview relief that shows the carved result. It runs the carving pipeline
// (picture to depths, raster lines, V-bit projection, toolpath, simulated cut) and says which of
// picture, preview and toolpath the 3-D view shows; it draws nothing itself. A document is made only
// by opening a picture or a project file.
//
// Long work (the calculation, the simulated cut) is made as a job: its work runs on a snapshot of the
// document's inputs, on a worker thread or here, and its result is applied to the document on the
// document's thread. While a job is out the document is busy: every operation that would change it is
// refused and says so in its result. Every operation leaves the document usable, tells the host what
// changed, and never reports success after a failure. Lengths are in the job's units, those of the
// workspace's material block.
class LumoraDoc {
public:
    static constexpr const char* kToolpathName = "Lumora";
    static constexpr const char* kCalculatingText = "Calculating";
    static constexpr const char* kSimulatingText = "Simulate Toolpath";
    static constexpr const char* kOpeningPictureText = "Opening the picture";
    // The picture's resolution in dots per inch ("DPI" of section "Defaults") that gives a new job its
    // size; the setting reads anything else as 200.
    static constexpr utRange kDpiRange{10.0, 100000.0};
    // No picture or project this program can carve comes near this size; a larger file is not read.
    static constexpr std::uintmax_t kLargestInputFile = std::uintmax_t{1} << 30;
    // Where the choice of a high-resolution preview is kept.
    static constexpr const char* kPreviewSection = "Preview";
    static constexpr const char* kHighResEntry = "HighRes{review";

    LumoraDoc(LumoraWorkspace workspace, LumoraDocHost& host);
    ~LumoraDoc();
    LumoraDoc(const LumoraDoc&) = delete;
    LumoraDoc& operator=(const LumoraDoc&) = delete;

    // True when the path, in lower case, contains ".lmr".
    static bool NamesProject(const std::filesystem::path& path);
    // Why the file cannot be opened as a picture or project before anything is read: it is not a
    // regular file, or is too large. None when it may be read, or does not exist.
    static std::optional<std::string> CheckInputFile(const std::filesystem::path& path);
    // Opens a project when the path names one, otherwise a picture; first refuses what CheckInputFile
    // refuses. A picture becomes a job on the material block of a new job set up beforehand, when one
    // is given, or else on the block remembered for new files at the picture's resolution ("DPI").
    LumoraResult Open(const std::filesystem::path& path, const mcMaterialBlock* newJob = nullptr);
    LumoraResult OpenPicture(const std::filesystem::path& path, const mcMaterialBlock* newJob = nullptr);
    // What OpenPicture does once the picture is read, for a picture read elsewhere (on a worker).
    LumoraResult AdoptPicture(const std::filesystem::path& path, OpenedPicture opened,
                              const mcMaterialBlock* newJob = nullptr);
    // The outcome of a picture that was not read: Cancelled, or Failed saying why.
    static LumoraResult PictureNotRead(const std::filesystem::path& path, const OpenedPicture& opened);
    // Reads a project into this document, which must be empty, here to the end.
    LumoraResult ReadProject(const std::filesystem::path& path);
    // Reading a project as a job: the file is read by the job's work and handed to adopt, which a
    // document adopts with AdoptProject; this one is kept busy meanwhile. A refusal leaves job empty.
    using AdoptProjectContent =
        std::function<LumoraResult(const std::filesystem::path& path, LumoraResult read, ProjectFile::Content content)>;
    LumoraResult MakeReadProjectJob(const std::filesystem::path& path, AdoptProjectContent adopt,
                                    std::unique_ptr<Job>& job);
    // Takes what was read from a project; only an empty document does.
    LumoraResult AdoptProject(const std::filesystem::path& path, ProjectFile::Content content);
    // Writes the project here, to the end; on success the document takes the path and is no longer
    // modified. A read-only file is replaced only with replaceReadOnly. With a set, the file replaces
    // its target when the set is committed.
    LumoraResult WriteProject(const std::filesystem::path& path, bool replaceReadOnly = false,
                              utOutputSet* together = nullptr);
    // The same as a job: what the file holds is taken now, and the job's work writes it. Applied after
    // a save, the document takes the path, then saved runs; it counts as saved only when nothing changed
    // it since the job was made. A refusal leaves job empty.
    LumoraResult MakeWriteProjectJob(const std::filesystem::path& path, bool replaceReadOnly, utOutputSet* together,
                                     std::function<void()> saved, std::unique_ptr<Job>& job);
    // After the project was written to path from the document as it was at revision.
    void TakeSavedPath(const std::filesystem::path& path, std::uint64_t revision);
    // Whether a picture opened from now on without a PNG form of its own has it encoded at once on
    // another thread, or (the default) only when the project is first written.
    void SetEncodesPictureAhead(bool ahead) { m_encodesPictureAhead = ahead; }

    // The whole pipeline with the workspace's carving parameters (depth, line spacing and clearance gap
    // in job units, angle in degrees) and this tool, the toolpath starting and ending at home. A Cancel
    // before the toolpath is made leaves the document as it was; one during the simulated cut still
    // gives the toolpath, with the preview cut as far as it went. Without simulate the preview block is
    // left uncut: the toolpath and the project are the same either way. Runs here, to the end.
    LumoraResult Calculate(const mcTool* tool, const utVector3D& home, bool simulate = true);
    // The same as a job to run elsewhere: the values are checked and the inputs copied now; a refusal
    // leaves job empty.
    LumoraResult MakeCalculateJob(const mcTool* tool, const utVector3D& home, bool simulate,
                                  std::unique_ptr<Job>& job);
    // The carving with the workspace's parameters cut into the preview while they are being set (see
    // LivePreviewJob): made by the same checks and from the same inputs as a calculation. The document
    // stays free; from now on it shows only the results of this job, until ForgetLivePreview. Held, its
    // results are kept while the view goes on showing what it shows, until a request to show them.
    // No job is made when the preview of these very inputs is up to date, or still being made
    // (wantedRuns: the job of the inputs asked for last has not ended).
    enum class LiveView { Shown, Held };
    LumoraResult MakeLivePreviewJob(const mcTool* tool, const utVector3D& home, LiveView view, bool wantedRuns,
                                    std::unique_ptr<Job>& job);
    // The parameters changed: no live preview made so far is shown any more.
    void ForgetLivePreview();
    // The preview shows the live preview, at full resolution, of the inputs last asked for.
    bool LivePreviewUpToDate() const;
    // The preview shown is a live preview's coarse one, soon replaced by the full one.
    bool ShowsCoarsePreview() const { return m_previewCoarse && m_shown == Shown::PreviewRelief; }
    // That preview's toolpath; null unless it is up to date.
    mcToolpath* LiveToolpath() const;
    // The toolpath alone from the relief as it is, with the workspace's carving parameters and the tool
    // of the last calculation.
    LumoraResult BuildToolpath(const utVector3D& home, double tolerance);
    bool ConvertPictureToRelief(double depth, bool invert, int contrast, double floorPercent);
    bool CreatePreviewRelief();
    // A fresh preview block in place of the picture relief, cut by the toolpath: here, or as a job.
    LumoraResult PreviewToolpath();
    LumoraResult MakePreviewJob(std::unique_ptr<Job>& job);
    // Runs a job made by this document here, to the end.
    LumoraResult RunHere(std::unique_ptr<Job> job);
    // Runs the job here with beside once it is applied, while the job continuing it runs on another
    // thread (JobRunner::RunHereBeside).
    LumoraResult RunHereBeside(std::unique_ptr<Job> job, const std::function<bool()>& beside);
    // The preview block uncut at the material's surface, or cut as it is with the material outside the
    // carving removed. False, changing nothing, while busy or without a preview.
    bool ResetPreview();
    bool RemovePreviewWaste();
    LumoraResult ToggleHighResPreview();
    // The same, with the preview cut again as a job (left empty when there is nothing to cut).
    LumoraResult ToggleHighResPreview(std::unique_ptr<Job>& job);
    // Width and height in job units; origin is the relief's new lower-left corner, or UNSET to keep it.
    LumoraResult SetJobSize(double width, double height, const utPoint2D& origin);
    // Drops the tool copy, toolpath and preview; the project counts as changed only when there was one.
    LumoraResult DiscardResults();
    // True when a toolpath was discarded: false while busy or without one.
    bool DiscardToolpath();
    void FlattenRelief();

    // What the 3-D view shows of the document: one of its reliefs, its toolpath, or nothing (while a
    // calculation turns the picture into depths). A change is told with kShownChanged.
    enum class Shown { Nothing, PictureRelief, PreviewRelief, Toolpath };
    Shown ShownItem() const { return m_shown; }
    // The picture relief with its picture, or the preview relief; each does nothing without its relief.
    // The host moves the camera where it wants the view to look from.
    void ShowPictureRelief();
    void ShowPreviewRelief();
    // Shows the toolpath in place of the preview relief, or the reverse; false, changing nothing,
    // unless both exist.
    bool TogglePreviewAndToolpath();
    bool PreviewShown() const;

    // Transparent colour. additive keeps cells already transparent; tolerance is the largest colour
    // distance taken (0 exact, 20 with Ctrl). The cell is counted as the picture's pixels are; a cell
    // outside the picture changes nothing.
    LumoraResult PickTransparentColourAtCell(int column, int row, bool additive, int tolerance);
    // The same for the cell under a world point of the picture relief, as a click in the view picks it.
    LumoraResult PickTransparentColourAt(const utVector3D& point, bool additive, int tolerance);
    // The same for a colour given directly: every cell whose pixel lies within the tolerance of it.
    LumoraResult MakeColourTransparent(PictureColour colour, bool additive, int tolerance);
    LumoraResult ClearTransparency();
    bool HasTransparentCells() const;

    // The adjustments of the picture (crop, turn, flips, tones), which the relief is made from. A change of
    // the picture's size or orientation gives a new picture relief whose job size follows at the picture's
    // resolution ("DPI"), as for a picture of that size opened; the size is to be confirmed again. Cells made
    // transparent stay with their pixels where these are still in the picture. Every change drops the
    // tool copy, toolpath and preview. Refused, changing nothing, while busy or for values out of range.
    const PictureAdjustments& Adjustments() const { return m_adjustments; }
    LumoraResult SetAdjustments(const PictureAdjustments& adjustments);
    // Crops to the cells of the picture relief within the rectangle of these two world points, as it is
    // drawn over the picture in the plan view; a rectangle beside the picture changes nothing.
    LumoraResult CropToArea(const utVector3D& corner, const utVector3D& opposite);
    // The picture as adjusted: what the relief shows, is made from and is picked on. The picture itself
    // when there are no adjustments.
    const Picture* AdjustedPicture() const { return SharedAdjustedPicture().get(); }

    // Step availability of the task panel.
    bool CanShowStepThree() const { return m_sizeConfirmed; }
    bool CanShowStepFour() const;

    const Picture* GetPicture() const { return m_picture.get(); }
    rlfRelief* Relief() const { return m_relief.get(); }
    rlfRelief* PreviewRelief() const { return m_previewRelief.get(); }
    const mcTool* Tool() const { return m_tool.get(); }
    mcToolpath* Toolpath() const { return m_toolpath.get(); }
    std::int32_t PictureWidth() const { return m_pictureWidth; }
    std::int32_t PictureHeight() const { return m_pictureHeight; }
    bool SizeConfirmed() const { return m_sizeConfirmed; }
    bool HighResPreview() const { return m_highResPreview; }
    bool IsBusy() const { return m_busyCount > 0; }
    // Busy with work a save has to wait for: any but, while RunHereBeside runs its beside, the job beside
    // it (the simulated cut, which reads the toolpath as a save does and changes only the preview, when
    // applied).
    bool IsBusyForSaving() const { return m_busyCount > m_busyBeside; }
    // Whether the project holds changes that closing it would lose: set by every operation that changes
    // what the project file keeps, cleared by reading or writing the project.
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified);
    // Counts the changes: every change of the project moves it on.
    std::uint64_t Revision() const { return m_revision; }
    const std::filesystem::path& Path() const { return m_path; }

    // Keeps the document busy for its life; the host hears when the document becomes busy and idle.
    // Jobs hold one from when they are made until they are destroyed.
    class BusyGuard {
    public:
        explicit BusyGuard(LumoraDoc& doc);
        ~BusyGuard();
        BusyGuard(const BusyGuard&) = delete;
        BusyGuard& operator=(const BusyGuard&) = delete;

    private:
        LumoraDoc& m_doc;
    };

private:
    friend class CalculateJob;
    friend class LivePreviewJob;
    friend class SimulateJob;

    // Gives the new picture its PNG form for the project: the one it came with, or one encoded as the
    // document was told.
    void KeepOrEncodePicture(std::optional<std::vector<std::uint8_t>> png);
    // The distance within which the projection thins the points of a line.
    double CarvingTolerance() const { return m_workspace.material.InMM() ? 0.02 : 0.001; }
    std::optional<CarvingInputs> SnapshotInputs(const mcTool& tool, const utVector3D& home, double tolerance,
                                                      bool simulate) const;
    // Whether a live preview made from key may be shown now.
    bool WantsLivePreview(const std::vector<std::uint8_t>& key) const;
    // Whether the toolpath and the preview are the live preview of key that a calculation took.
    bool HoldsTakenLivePreview(const std::vector<std::uint8_t>& key) const;
    // The preview changes: what a live preview made is no longer what it shows.
    void ForgetMadeCarvings();
    // Shows a live preview's block in place of the preview; the full one brings what Calculate takes.
    void ShowLivePreview(const std::vector<std::uint8_t>& key, std::unique_ptr<rlfRelief> preview, bool coarse);
    LumoraResult AdoptLivePreview(std::unique_ptr<rlfRelief> preview, LiveCarving carving);
    // A toggle of the preview's resolution waiting for its cut: the resolution and preview it replaced
    // and what the view showed.
    struct ResolutionToggle {
        bool highRes = true;
        std::unique_ptr<rlfRelief> preview;
        Shown shown = Shown::Nothing;
    };
    // Stores the toggled resolution, or puts back what the toggle replaced.
    void SettleResolutionToggle(std::unique_ptr<ResolutionToggle> toggle, bool keep);

    // The work of carving the relief with these lines; previewScale 0 leaves the preview out.
    CarvingWork EstimateWork(double lineSpacing, bool crossHatch, int previewScale) const;
    // The distance between raster lines of this tool at the carving parameters' depth and stepover.
    double LineSpacing(const mcTool& tool) const;
    // What a calculation is made from, checked: a refusal when the values cannot carve.
    LumoraResult CheckCarving(const mcTool* tool, int previewScale) const;
    // A calculation's inputs, copied.
    std::unique_ptr<CalculateJob> SnapshotCalculation(const mcTool& tool, const utVector3D& home, double tolerance,
                                                      bool simulate);
    // Takes what a calculation made: the tool, the toolpath and the picture relief as the toolpath
    // leaves it; makes the preview block and shows it. The simulated cut follows in next. takenLiveKey:
    // the inputs of the live preview the calculation took, whose block is cut already; empty otherwise.
    LumoraResult AdoptCalculation(std::unique_ptr<mcTool> tool, std::unique_ptr<mcToolpath> toolpath,
                                  rlfRelief& relief, bool simulate, std::vector<std::uint8_t> takenLiveKey,
                                  std::unique_ptr<Job>& next);
    LumoraResult AdoptToolpath(std::unique_ptr<mcToolpath> toolpath);
    // The simulated cut of the toolpath into the preview block, which is filled uncut first. A
    // calculation's cut (ofCalculation) says Done however it ends.
    std::unique_ptr<SimulateJob> MakeSimulateJob(bool ofCalculation);
    LumoraResult ShowPreviewForSimulation();
    void RestorePictureRelief();
    // A flat picture relief of width by height cells over a job of jobWidth by jobHeight; null when its
    // cells cannot be had.
    static std::unique_ptr<rlfRelief> NewPictureRelief(int width, int height, double jobWidth, double jobHeight);
    // The job size in the units given of a picture of width by height pixels at the resolution "DPI".
    std::pair<double, double> JobSizeAtDpi(int width, int height, bool inMM) const;
    // The picture relief of the adjustments given, made transparent where the current one is.
    std::unique_ptr<rlfRelief> AdjustedRelief(const PictureAdjustments& adjustments) const;
    void AttachPictureToRelief();
    void DropResults();
    void ReleaseAll();
    void Notify(unsigned changes);
    void Show(Shown shown);

    const std::shared_ptr<const Picture>& SharedAdjustedPicture() const
    {
        return m_adjustedPicture ? m_adjustedPicture : m_picture;
    }

    LumoraWorkspace m_workspace;
    LumoraDocHost& m_host;

    // Never changed once made: a job's snapshot shares them instead of copying the pixels.
    std::shared_ptr<const Picture> m_picture;
    PictureAdjustments m_adjustments;
    // The picture as adjusted; null without adjustments.
    std::shared_ptr<const Picture> m_adjustedPicture;
    // The picture's PNG form for the project file, encoded while the rest of the work goes on.
    PicturePngEncoder m_pictureEncoder;
    bool m_encodesPictureAhead = false;
    std::unique_ptr<rlfRelief> m_relief;
    std::unique_ptr<mcTool> m_tool;
    std::unique_ptr<mcToolpath> m_toolpath;
    std::unique_ptr<rlfRelief> m_previewRelief;
    // The live preview the preview relief shows at full resolution, and the key of the one asked for
    // last (empty for none).
    std::unique_ptr<LiveCarving> m_live;
    std::vector<std::uint8_t> m_liveWanted;
    bool m_liveHeld = false;
    // The inputs of the live preview a calculation took, while the toolpath and the preview are still
    // what it made: back in the carving step with the same parameters, they are that live preview.
    std::vector<std::uint8_t> m_takenLiveKey;
    // Counts changes of the picture relief, which every live preview and calculation is made from.
    std::uint64_t m_pictureRevision = 0;
    bool m_previewCoarse = false;
    Shown m_shown = Shown::Nothing;
    std::int32_t m_pictureWidth = 0;
    std::int32_t m_pictureHeight = 0;
    bool m_sizeConfirmed = false;
    bool m_highResPreview = true;
    int m_busyCount = 0;
    int m_busyBeside = 0; // of m_busyCount: the job running beside RunHereBeside's beside
    bool m_modified = false;
    std::uint64_t m_revision = 0;
    std::filesystem::path m_path;
};
