/*
 * Holds the open job: the picture as opened, its adjustments, the flat relief that shows it, and
 * the tool, toolpath and preview block made from them, with which of these the view shows. Each
 * change goes through Notify, which tells the host which parts changed; most edits first refuse
 * with Busy while IsBusy holds. Long work is packed into jobs (opening a picture, calculating,
 * simulating, the live preview) whose inputs are taken from the workspace when the job is made.
 * RunHere runs them on this thread, and their results come back through the Adopt and Show
 * methods, which check that they are still wanted. Live previews are keyed by their inputs' bytes,
 * so a calculation or preview with the same key reuses what was made instead of starting again.
 */
#include "app/LumoraDoc.hpp"

#include "app/CalculateJob.hpp"
#include "app/CarvingParameters.hpp"
#include "app/CarvingWork.hpp"
#include "app/JobRunner.hpp"
#include "app/LivePreviewJob.hpp"
#include "app/OpenPictureJob.hpp"
#include "app/SimulateJob.hpp"
#include "machining/mcMaterialBlock.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "machining/mcToolpathPosData.hpp"
#include "relief/ConvertPictureToRelief.hpp"
#include "relief/rlfRelief.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"
#include "util/utUnset.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <QScopeGuard>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// The same section names as LumoraApp's constants, so the document and the application read and
// write the same settings entries.
constexpr const char* kDefaultsSection = "Defaults";
constexpr const char* kNewFileMaterialSection = "NewFileMaterialBlock";
constexpr const char* kToolpathPositionSection = "Material";

} // namespace

// A path counts as a project when ".lmr" appears anywhere in it, letter case aside: "Job.LMR"
// lowercases to "job.lmr" and matches.
bool LumoraDoc::NamesProject(const std::filesystem::path& path)
{
    std::string text = path.string();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find(".lmr") != std::string::npos;
}

// Guards nest. Only the first guard (count 0 to 1) and the last one released (1 to 0) send
// kBusyChanged, so nested work gives the host one busy and one idle notice.
LumoraDoc::BusyGuard::BusyGuard(LumoraDoc& doc) : m_doc(doc)
{
    if (m_doc.m_busyCount++ == 0)
        m_doc.Notify(kBusyChanged);
}

LumoraDoc::BusyGuard::~BusyGuard()
{
    if (--m_doc.m_busyCount == 0)
        m_doc.Notify(kBusyChanged);
}

namespace {

// The progress of a job run on the document's own thread: the host's display, when it has one, and a
// Cancel that is also the host's interruption (Ctrl-C on the command line), so that work writing a
// file stops at its next check and leaves the target whole.
class HostProgress final : public mcProgress {
public:
    // The display may be null (a host without one); percentages then go nowhere, but the host's
    // interruption still cancels.
    HostProgress(const LumoraDocHost& host, std::unique_ptr<mcProgress> display)
        : m_host(host)
        , m_display(std::move(display))
    {
    }
    void ReportPercent(int percent) override
    {
        if (m_display)
            m_display->ReportPercent(percent);
    }
    // Cancelled when either the display's Cancel was pressed or the host reports an interruption.
    // A job only sees this at its own checks.
    bool IsCancelled() const override { return (m_display && m_display->IsCancelled()) || m_host.Interrupted(); }

private:
    const LumoraDocHost& m_host;
    std::unique_ptr<mcProgress> m_display;
};

// A job run on the document's own thread: progress goes to the host's display, updates are made at once.
class HostJobContext final : public JobContext {
public:
    explicit HostJobContext(LumoraDocHost& host) : m_host(host) {}
    std::unique_ptr<mcProgress> OpenProgress(std::string_view text) override
    {
        return std::make_unique<HostProgress>(m_host, m_host.OpenProgress(text));
    }
    // The job already runs on the owner's thread, so an update meant for the owner is applied at
    // once instead of being queued.
    void PostToOwner(std::function<void()> update) override { update(); }

private:
    LumoraDocHost& m_host;
};

} // namespace

// The high-resolution preview choice starts from the stored setting, which is on when none is
// stored.
LumoraDoc::LumoraDoc(LumoraWorkspace workspace, LumoraDocHost& host)
    : m_workspace(workspace)
    , m_host(host)
    , m_highResPreview(GetProfileBool(workspace.settings, kPreviewSection, kHighResEntry, true))
{
}

LumoraDoc::~LumoraDoc()
{
    ReleaseAll();
}

// The relief shows the picture as its texture, so it goes before the picture.
void LumoraDoc::ReleaseAll()
{
    // Both reliefs go first. The encoder is stopped before the pictures it may still be encoding
    // are released.
    m_relief.reset();
    m_previewRelief.reset();
    m_pictureEncoder.Stop();
    m_adjustedPicture.reset();
    m_adjustments = PictureAdjustments();
    m_picture.reset();
    m_tool.reset();
    m_toolpath.reset();
}

// Raising the picture revision and clearing the wanted key make any live preview already running
// or held count as stale: its key no longer matches, so WantsLivePreview turns its result away.
// The host is told last, after this state is settled.
void LumoraDoc::Notify(unsigned changes)
{
    // A live preview made from the picture relief as it was shows something else now.
    if (changes & kPictureChanged) {
        ++m_pictureRevision;
        m_liveWanted.clear();
        ForgetMadeCarvings();
    }
    m_host.DocumentChanged(changes);
}

void LumoraDoc::Show(Shown shown)
{
    // Setting the same view again sends no notice.
    if (m_shown == shown)
        return;
    m_shown = shown;
    Notify(kShownChanged);
}

void LumoraDoc::SetModified(bool modified)
{
    // The revision grows with every change, even when the flag is already set, so two moments can
    // be told apart while the document stays modified. Only a change of the flag itself is
    // notified.
    if (modified)
        ++m_revision;
    if (m_modified == modified)
        return;
    m_modified = modified;
    Notify(kModifiedChanged);
}

// A missing file passes here and fails later, when it is read. Any other type than a regular file
// is refused, including a status that could not be read.
std::optional<std::string> LumoraDoc::CheckInputFile(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    // Appended rather than "literal" + string, in which GCC 12 sees an overlap that cannot happen (-Wrestrict).
    std::string quoted = "\"";
    quoted += path.string();
    quoted += '"';
    // A device or a pipe may never end, or block until another program writes to it.
    if (status.type() != std::filesystem::file_type::regular)
        return quoted + " is not a regular file.";
    // The limit is shifted right by 20 bits, so the message gives it in whole MiB, rounded down. A
    // size that cannot be read is not refused here.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kLargestInputFile)
        return quoted + " is larger than " + std::to_string(kLargestInputFile >> 20) +
               " MiB, more than any picture or project this program can carve.";
    return std::nullopt;
}

LumoraResult LumoraDoc::Open(const std::filesystem::path& path, const mcMaterialBlock* newJob)
{
    if (std::optional<std::string> problem = CheckInputFile(path))
        return LumoraResult::Failed(std::move(*problem));
    // Projects and pictures are chosen by the path's name only, after the same file checks.
    return NamesProject(path) ? ReadProject(path) : OpenPicture(path, newJob);
}

LumoraResult LumoraDoc::OpenPicture(const std::filesystem::path& path, const mcMaterialBlock* newJob)
{
    if (IsBusy())
        return LumoraResult::Busy();
    // The job reads and decodes the file, then hands the result to AdoptPicture through the
    // callback. Because the context runs updates at once, adoption happens before RunHere returns.
    return RunHere(std::make_unique<OpenPictureJob>(
        path, this, [this, newJob](const std::filesystem::path& read, OpenedPicture opened) {
            return AdoptPicture(read, std::move(opened), newJob);
        }));
}

LumoraResult LumoraDoc::PictureNotRead(const std::filesystem::path& path, const OpenedPicture& opened)
{
    // A cancelled read is reported as cancelled, not as a failure, so no error text is built for
    // it.
    if (opened.problem == PictureProblem::Cancelled)
        return LumoraResult::Cancelled();
    return LumoraResult::Failed("Cannot read the picture \"" + path.string() + "\": " + PictureRefusalText(opened) +
                                ".");
}

// Called with the decoded picture. It is checked for busy again, because the state may have
// changed while the file was being read.
LumoraResult LumoraDoc::AdoptPicture(const std::filesystem::path& path, OpenedPicture opened,
                                     const mcMaterialBlock* newJob)
{
    if (IsBusy())
        return LumoraResult::Busy();
    if (!opened)
        return PictureNotRead(path, opened);
    // The file's own size is kept apart from the decoded picture's width and height, which are
    // read below.
    m_pictureWidth = opened.fileWidth;
    m_pictureHeight = opened.fileHeight;
    m_pictureEncoder.Stop();
    m_adjustedPicture.reset();
    m_adjustments = PictureAdjustments();
    m_picture = std::make_shared<const Picture>(std::move(opened.picture));
    KeepOrEncodePicture(std::move(opened.png));
    const int width = m_picture->Width();
    const int height = m_picture->Height();

    // A new picture starts with no contrast boost, whatever the last job used.
    m_workspace.carving.contrastBoost = 0;

    mcMaterialBlock& material = m_workspace.material;
    const bool wasInMM = material.InMM();
    double jobWidth = 0.0;
    double jobHeight = 0.0;
    utPoint2D origin(0.0, 0.0);
    // Example: a 1000×500 pixel picture on a 300×300 mm board gives scale = min(300/1000, 300/500)
    // = 0.3, so the job is 300×150 mm at the board's origin. A board with an empty box falls back
    // to the stored new-file block sized at the default DPI, with origin (0,0).
    if (newJob && !newJob->Box().IsEmpty()) {
        // The board of the new job: the picture as large as fits on it, undistorted.
        material = *newJob;
        const double scale = std::min(newJob->Width() / width, newJob->Height() / height);
        jobWidth = width * scale;
        jobHeight = height * scale;
        origin = newJob->OriginPoint();
    } else {
        material.LoadSettings(m_workspace.settings, kNewFileMaterialSection);
        std::tie(jobWidth, jobHeight) = JobSizeAtDpi(width, height, material.InMM());
    }
    // Only the size and the origin point change; units, thickness, XY origin and Z origin keep
    // what the chosen block had.
    material.Set(material.InMM(), jobWidth, jobHeight, material.Thickness(), material.XYOrigin(), origin,
                 material.ZOriginOnSurface());
    // The carving parameters are lengths in the job's units.
    if (material.InMM() != wasInMM)
        m_workspace.carving.ConvertLengths(material.InMM());

    // Init failure is treated as lack of memory. The picture set above is then released with
    // everything else, so no half-opened document remains.
    m_relief = NewPictureRelief(width, height, jobWidth, jobHeight);
    if (!m_relief) {
        ReleaseAll();
        return LumoraResult::Failed(kOutOfMemoryText);
    }
    AttachPictureToRelief();
    Show(Shown::PictureRelief);
    m_path = path;
    Notify(kPictureChanged);
    m_host.ShowPlanView();
    m_host.ShowPlanView();
    return LumoraResult::Done();
}

std::pair<double, double> LumoraDoc::JobSizeAtDpi(int width, int height, bool inMM) const
{
    // Example: a 2000 pixel wide picture at 200 DPI is 10 inches, which is 254 mm, or 10 again
    // when the job is in inches. The DPI setting is read with kDpiRange.
    const double dpi = GetProfileDouble(m_workspace.settings, kDefaultsSection, "DPI", 200.0, kDpiRange);
    std::pair<double, double> size(width / dpi * kMillimetresPerInch, height / dpi * kMillimetresPerInch);
    if (!inMM) {
        size.first *= kInchesPerMillimetre;
        size.second *= kInchesPerMillimetre;
    }
    return size;
}

// The relief has one cell per picture pixel over the job size. It starts flat at 0, and null means
// Init could not allocate it.
std::unique_ptr<rlfRelief> LumoraDoc::NewPictureRelief(int width, int height, double jobWidth, double jobHeight)
{
    auto relief = std::make_unique<rlfRelief>();
    if (!relief->Init(width, height, static_cast<float>(jobWidth), static_cast<float>(jobHeight)))
        return nullptr;
    relief->SetTint(0.2);
    relief->SetShaded(false);
    relief->Fill(0.0f, true);
    return relief;
}

void LumoraDoc::AttachPictureToRelief()
{
    // Needs both a relief and a picture. Otherwise nothing is attached, which is what happens
    // while a picture is being released.
    if (m_relief && m_picture)
        m_relief->AttachPicture(AdjustedPicture());
}

// Builds the flat relief for a new crop or rotation of the picture. Transparent cells are carried
// across through the original picture's pixels: each no-data cell of the current relief is mapped
// back through the current adjustments, and each cell of the new relief is mapped forward through
// the new ones. Needs m_relief and m_picture.
std::unique_ptr<rlfRelief> LumoraDoc::AdjustedRelief(const PictureAdjustments& adjustments) const
{
    const int width = m_picture->Width();
    const int height = m_picture->Height();
    const PictureSize size = adjustments.AdjustedSize(width, height);
    const auto [jobWidth, jobHeight] = JobSizeAtDpi(size.width, size.height, m_workspace.material.InMM());
    std::unique_ptr<rlfRelief> relief = NewPictureRelief(size.width, size.height, jobWidth, jobHeight);
    if (!relief || !HasTransparentCells())
        return relief;
    // The transparent pixels of the picture as opened, then the cells that show them now.
    std::vector<bool> transparent(static_cast<std::size_t>(width) * height);
    // Relief rows count from the bottom, while SourcePixel takes picture rows from the top; hence
    // Ny() - 1 - row.
    for (int row = 0; row < m_relief->Ny(); ++row)
        for (int x = 0; x < m_relief->Nx(); ++x)
            if (IsNoData(m_relief->GetCell(x, row))) {
                const PictureAdjustments::Pixel pixel = m_adjustments.SourcePixel(x, m_relief->Ny() - 1 - row, width, height);
                transparent[static_cast<std::size_t>(pixel.y) * width + pixel.x] = true;
            }
    // One row buffer is reused for every row of the new relief.
    std::vector<float> cells(static_cast<std::size_t>(size.width));
    for (int row = 0; row < size.height; ++row) {
        for (int x = 0; x < size.width; ++x) {
            const PictureAdjustments::Pixel pixel = adjustments.SourcePixel(x, size.height - 1 - row, width, height);
            cells[x] = transparent[static_cast<std::size_t>(pixel.y) * width + pixel.x] ? rlfNoData : 0.0f;
        }
        relief->SetRow(row, cells);
    }
    relief->Invalidate();
    return relief;
}

// Applying the same adjustments again is Done without marking the document modified. The new
// picture and relief are all built before anything is changed, so a failure, including bad_alloc,
// leaves the document as it was.
LumoraResult LumoraDoc::SetAdjustments(const PictureAdjustments& adjustments)
{
    if (IsBusy())
        return LumoraResult::Busy();
    if (!m_picture || !m_relief)
        return LumoraResult::Invalid("There is no picture to adjust.");
    if (adjustments == m_adjustments)
        return LumoraResult::Done();
    const int width = m_picture->Width();
    const int height = m_picture->Height();
    if (const std::optional<std::string> problem = adjustments.Problem(width, height))
        return LumoraResult::Invalid(*problem);
    const bool newGeometry = !adjustments.SameGeometry(m_adjustments, width, height);
    std::shared_ptr<const Picture> adjusted;
    std::unique_ptr<rlfRelief> relief;
    try {
        // Identity adjustments leave m_adjustedPicture empty instead of making a copy of the
        // picture.
        if (!adjustments.IsIdentity()) {
            std::optional<Picture> made = adjustments.Apply(*m_picture);
            if (!made)
                return LumoraResult::Failed(kOutOfMemoryText);
            adjusted = std::make_shared<const Picture>(std::move(*made));
        }
        // A new relief is made only when the size or orientation changes; colour-only adjustments
        // keep the current relief and its transparent cells.
        if (newGeometry && !(relief = AdjustedRelief(adjustments)))
            return LumoraResult::Failed(kOutOfMemoryText);
    } catch (const std::bad_alloc&) {
        return LumoraResult::Failed(kOutOfMemoryText);
    }

    // The replaced picture and relief go only once the view has let go of them.
    std::shared_ptr<const Picture> oldPicture = std::exchange(m_adjustedPicture, std::move(adjusted));
    std::unique_ptr<rlfRelief> oldRelief;
    m_adjustments = adjustments;
    unsigned changes = kPictureChanged;
    // A new relief means a new job size at the default DPI. The origin goes back to (0,0), and the
    // size counts as unconfirmed until SetJobSize.
    if (relief) {
        oldRelief = std::exchange(m_relief, std::move(relief));
        mcMaterialBlock& material = m_workspace.material;
        const PictureSize size = adjustments.AdjustedSize(width, height);
        const auto [jobWidth, jobHeight] = JobSizeAtDpi(size.width, size.height, material.InMM());
        material.Set(material.InMM(), jobWidth, jobHeight, material.Thickness(), material.XYOrigin(),
                     utPoint2D(0.0, 0.0), material.ZOriginOnSurface());
        m_sizeConfirmed = false;
        changes |= kSizeConfirmedChanged;
    }
    AttachPictureToRelief();
    // Any tool, toolpath or preview was made from the old picture, so all of them are dropped.
    DropResults();
    Show(Shown::PictureRelief);
    Notify(changes);
    SetModified(true);
    // The plan view is shown again only when the relief itself was replaced.
    if (oldRelief)
        m_host.ShowPlanView();
    return LumoraResult::Done();
}

// Crops to the rectangle dragged between two points in job coordinates. A rectangle wholly outside
// the relief changes nothing and still answers Done.
LumoraResult LumoraDoc::CropToArea(const utVector3D& corner, const utVector3D& opposite)
{
    if (IsBusy())
        return LumoraResult::Busy();
    if (!m_picture || !m_relief)
        return LumoraResult::Invalid("There is no picture to adjust.");
    const int nx = m_relief->Nx();
    const int ny = m_relief->Ny();
    const int left = m_relief->ColumnOf(std::min(corner.x, opposite.x));
    const int right = m_relief->ColumnOf(std::max(corner.x, opposite.x));
    const int bottom = m_relief->RowOf(std::min(corner.y, opposite.y));
    const int top = m_relief->RowOf(std::max(corner.y, opposite.y));
    if (right < 0 || left >= nx || top < 0 || bottom >= ny)
        return LumoraResult::Done();
    // Rows of cells count from the bottom, those of the picture from the top.
    const PictureRect cells{std::max(left, 0), ny - 1 - std::min(top, ny - 1), 0, 0};
    // Example: nx=100, ny=50, columns -5..20 and rows 10..70 clamp to columns 0..20 and rows
    // 10..49, giving x=0, y=0, width 21, height 40 in picture rows counted from the top.
    PictureRect drawn = cells;
    drawn.width = std::min(right, nx - 1) - cells.x + 1;
    drawn.height = ny - 1 - std::max(bottom, 0) - cells.y + 1;
    PictureAdjustments cropped = m_adjustments;
    // The rectangle is in the adjusted picture's pixels; CropOfAdjustedRect turns it into the crop
    // of the picture as opened.
    cropped.crop = m_adjustments.CropOfAdjustedRect(drawn, m_picture->Width(), m_picture->Height());
    return SetAdjustments(cropped);
}

// The picture relief as it is before a calculation: flat, textured and shown.
void LumoraDoc::RestorePictureRelief()
{
    AttachPictureToRelief();
    FlattenRelief();
    Show(Shown::PictureRelief);
}

void LumoraDoc::DropResults()
{
    // The calculated tool, toolpath, preview block and remembered live carvings go together, with
    // one notice for both toolpath and preview.
    ForgetMadeCarvings();
    m_previewCoarse = false;
    m_tool.reset();
    m_toolpath.reset();
    m_previewRelief.reset();
    Notify(kToolpathChanged | kPreviewChanged);
}

LumoraResult LumoraDoc::RunHere(std::unique_ptr<Job> job)
{
    HostJobContext context(m_host);
    return JobRunner::RunHere(std::move(job), context);
}

// While beside runs, m_busyBeside holds the busy count of that moment. The scope guard resets it
// to 0 even if beside throws.
LumoraResult LumoraDoc::RunHereBeside(std::unique_ptr<Job> job, const std::function<bool()>& beside)
{
    HostJobContext context(m_host);
    return JobRunner::RunHereBeside(std::move(job), context, [&] {
        m_busyBeside = m_busyCount;
        const auto over = qScopeGuard([this] { m_busyBeside = 0; });
        return beside();
    });
}

// When no job is made, the answer explains why. It can also be Done, when the live preview of
// these inputs has already been taken.
LumoraResult LumoraDoc::Calculate(const mcTool* tool, const utVector3D& home, bool simulate)
{
    std::unique_ptr<Job> job;
    if (LumoraResult refused = MakeCalculateJob(tool, home, simulate, job); !job)
        return refused;
    return RunHere(std::move(job));
}

double LumoraDoc::LineSpacing(const mcTool& tool) const
{
    const CarvingParameters& carving = m_workspace.carving;
    return CarvingParameters::LineSpacing(&tool, carving.carvingDepth, carving.stepoverPercent,
                                          m_workspace.material.InMM());
}

// The negated comparisons also refuse NaN. previewScale (2 for high resolution, 1 otherwise, 0 for
// a toolpath alone) goes into the work estimate, whose refusal text is passed on.
LumoraResult LumoraDoc::CheckCarving(const mcTool* tool, int previewScale) const
{
    const CarvingParameters& carving = m_workspace.carving;
    if (!m_relief || !m_picture || !(carving.carvingDepth > 0.0) || !tool || !(LineSpacing(*tool) > 0.0)
        || !(carving.safeZ > 0.0))
        return LumoraResult::Invalid("The carving needs a picture, a tool, and a depth, line spacing and clearance "
                                     "gap above 0.");
    if (const std::optional<std::string> refusal =
            EstimateWork(LineSpacing(*tool), carving.crossHatch, previewScale).Refusal())
        return LumoraResult::Invalid(*refusal);
    return LumoraResult::Done();
}

LumoraResult LumoraDoc::MakeCalculateJob(const mcTool* tool, const utVector3D& home, bool simulate,
                                         std::unique_ptr<Job>& job)
{
    job.reset();
    if (IsBusy())
        return LumoraResult::Busy();
    // The document counts as modified from here on, also when the checks below refuse the
    // calculation.
    SetModified(true);
    if (LumoraResult refused = CheckCarving(tool, m_highResPreview ? 2 : 1); !refused)
        return refused;
    try {
        std::unique_ptr<CalculateJob> calculation = SnapshotCalculation(*tool, home, CarvingTolerance(), simulate);
        if (!calculation)
            return LumoraResult::Invalid("The tool \"" + tool->Description() + "\" cannot carve in the job's units.");
        // The live preview of these very inputs has made all of it already, and maybe been taken too.
        if (simulate && HoldsTakenLivePreview(calculation->Key()))
            return LumoraResult::Done();
        // A finished live preview with the same key is handed to the calculation, which takes it
        // instead of computing again; m_live no longer holds it afterwards.
        if (simulate && m_live && m_live->key == calculation->Key()) {
            calculation->UseLivePreview(std::move(*m_live));
            m_live.reset();
        }
        job = std::move(calculation);
        return LumoraResult::Done();
    } catch (const std::bad_alloc&) {
        return LumoraResult::Failed(kOutOfMemoryText);
    }
}

// Everything the calculation reads is copied now: the relief as an encoded block, the tool in the
// job's units, and the carving and position values. Later edits therefore do not change what the
// job was given. The tool is null when it cannot be converted to those units.
std::optional<CalculateJob::Inputs> LumoraDoc::SnapshotInputs(const mcTool& tool, const utVector3D& home,
                                                            double tolerance, bool simulate) const
{
    const CarvingParameters& carving = m_workspace.carving;
    const mcMaterialBlock& material = m_workspace.material;
    CalculateJob::Inputs in;
    in.picture = SharedAdjustedPicture();
    in.tool = tool.CopyInUnits(material.InMM());
    if (!in.tool)
        return std::nullopt;
    // Called first with a null buffer to learn the size, then again to fill it.
    in.relief.resize(m_relief->EncodeBlock(nullptr));
    m_relief->EncodeBlock(in.relief.data());
    in.reliefThickness = m_relief->Thickness();
    in.depth = carving.carvingDepth;
    in.invert = carving.invert;
    in.contrast = carving.contrastBoost;
    in.lineSpacing = LineSpacing(tool);
    in.angle = carving.rasterAngle;
    in.crossHatch = carving.crossHatch;
    in.tolerance = tolerance;
    // The clearance gap serves as the clearance, the safe-Z gap and the start-Z gap. The rest of
    // the position comes from the "Material" section of the settings.
    in.clearance = static_cast<float>(carving.safeZ);
    in.inMM = material.InMM();
    in.material = material;
    in.position.LoadSettings(m_workspace.settings, kToolpathPositionSection, material.InMM());
    in.position.safeZGap = carving.safeZ;
    in.position.startZGap = carving.safeZ;
    in.position.homeX = static_cast<float>(home.x);
    in.position.homeY = static_cast<float>(home.y);
    in.position.homeZ = static_cast<float>(home.z);
    in.simulate = simulate;
    in.previewScale = m_highResPreview ? 2 : 1;
    // The picture revision lets the result be matched against the picture it was made from.
    in.pictureRevision = m_pictureRevision;
    return in;
}

std::unique_ptr<CalculateJob> LumoraDoc::SnapshotCalculation(const mcTool& tool, const utVector3D& home,
                                                            double tolerance, bool simulate)
{
    std::optional<CalculateJob::Inputs> in = SnapshotInputs(tool, home, tolerance, simulate);
    if (!in)
        return nullptr;
    return std::make_unique<CalculateJob>(*this, std::move(*in));
}

// Starts a live preview only when it is not already made or coming. The previous wanted key is
// moved out and cleared first, so a refusal leaves no preview wanted.
LumoraResult LumoraDoc::MakeLivePreviewJob(const mcTool* tool, const utVector3D& home, LiveView view,
                                           bool wantedRuns, std::unique_ptr<Job>& job)
{
    job.reset();
    std::vector<std::uint8_t> wanted = std::move(m_liveWanted);
    m_liveWanted.clear();
    if (IsBusy())
        return LumoraResult::Busy();
    if (LumoraResult refused = CheckCarving(tool, m_highResPreview ? 2 : 1); !refused)
        return refused;
    try {
        std::optional<CalculateJob::Inputs> in = SnapshotInputs(*tool, home, CarvingTolerance(), true);
        if (!in)
            return LumoraResult::Invalid("The tool \"" + tool->Description() + "\" cannot carve in the job's units.");
        auto live = std::make_unique<LivePreviewJob>(*this, std::move(*in));
        // A key equal to the previous one is already covered if its job still runs (wantedRuns),
        // if m_live holds its result, or if a calculation has taken it.
        const bool madeOrComing = (live->Key() == wanted && (wantedRuns || (m_live && m_live->key == wanted)))
                                  || HoldsTakenLivePreview(live->Key());
        m_liveWanted = live->Key();
        if (!madeOrComing)
            job = std::move(live);
        else if (m_liveHeld && view == LiveView::Shown && m_previewRelief)
            Show(Shown::PreviewRelief);
        m_liveHeld = view == LiveView::Held;
        return LumoraResult::Done();
    } catch (const std::bad_alloc&) {
        return LumoraResult::Failed(kOutOfMemoryText);
    }
}

// With no key wanted, a live result that arrives later fails WantsLivePreview and is thrown away.
void LumoraDoc::ForgetLivePreview()
{
    m_liveWanted.clear();
}

bool LumoraDoc::LivePreviewUpToDate() const
{
    return !m_liveWanted.empty()
           && ((m_live && m_live->key == m_liveWanted) || HoldsTakenLivePreview(m_liveWanted));
}

// Returns the toolpath of the up-to-date live preview: the one still in m_live, or, once a
// calculation has taken it, the document's own.
mcToolpath* LumoraDoc::LiveToolpath() const
{
    if (!LivePreviewUpToDate())
        return nullptr;
    return m_live && m_live->key == m_liveWanted ? m_live->toolpath.get() : m_toolpath.get();
}

// A taken key only counts while both the toolpath and the preview block it made are still held.
bool LumoraDoc::HoldsTakenLivePreview(const std::vector<std::uint8_t>& key) const
{
    return !m_takenLiveKey.empty() && key == m_takenLiveKey && m_toolpath && m_previewRelief;
}

void LumoraDoc::ForgetMadeCarvings()
{
    m_live.reset();
    m_takenLiveKey.clear();
}

// Results are turned away while busy, when nothing is wanted, when the key differs, or when there
// is no relief.
bool LumoraDoc::WantsLivePreview(const std::vector<std::uint8_t>& key) const
{
    return !IsBusy() && !m_liveWanted.empty() && key == m_liveWanted && m_relief;
}

// Shows a live result that is still wanted. The result replaces the preview block and the
// remembered carvings, and the view switches to it unless the preview is held.
void LumoraDoc::ShowLivePreview(const std::vector<std::uint8_t>& key, std::unique_ptr<rlfRelief> preview,
                                bool coarse)
{
    if (!preview || !WantsLivePreview(key))
        return;
    ForgetMadeCarvings();
    m_previewCoarse = coarse;
    preview->Invalidate();
    // The new block is made before the old one goes: the view tells them apart by their address.
    m_previewRelief = std::move(preview);
    Notify(kPreviewChanged);
    if (!m_liveHeld)
        Show(Shown::PreviewRelief);
}

// The carving is stored only after ShowLivePreview, because ShowLivePreview itself clears m_live.
LumoraResult LumoraDoc::AdoptLivePreview(std::unique_ptr<rlfRelief> preview, LiveCarving carving)
{
    if (!WantsLivePreview(carving.key))
        return LumoraResult::Cancelled();
    ShowLivePreview(carving.key, std::move(preview), false);
    m_live = std::make_unique<LiveCarving>(std::move(carving));
    return LumoraResult::Done();
}

// Takes a finished calculation. The picture relief is hidden before its cells are swapped with the
// carved relief, and its picture texture is detached. If the swap fails, or memory runs out, the
// results are dropped and the flat, textured picture relief returns. When simulate is set, the
// cutting job is handed back in next.
LumoraResult LumoraDoc::AdoptCalculation(std::unique_ptr<mcTool> tool, std::unique_ptr<mcToolpath> toolpath,
                                         rlfRelief& relief, bool simulate, std::vector<std::uint8_t> takenLiveKey,
                                         std::unique_ptr<Job>& next)
{
    try {
        if (!m_previewRelief && !CreatePreviewRelief())
            return LumoraResult::Failed(kOutOfMemoryText);
        m_tool = std::move(tool);
        Notify(kToolpathChanged);
        if (m_shown == Shown::PictureRelief)
            Show(Shown::Nothing);
        if (!m_relief->SwapCells(relief))
            throw std::bad_alloc();
        m_relief->DetachPicture();
        if (LumoraResult adopted = AdoptToolpath(std::move(toolpath)); !adopted)
            return adopted;
        // Set after AdoptToolpath, which clears the taken key.
        m_takenLiveKey = std::move(takenLiveKey);
        Show(Shown::PreviewRelief);
        if (simulate)
            next = MakeSimulateJob(true);
        return LumoraResult::Done();
    } catch (const std::bad_alloc&) {
        DropResults();
        RestorePictureRelief();
        Notify(kPictureChanged);
        return LumoraResult::Failed(kOutOfMemoryText);
    }
}

// Observers get two notices: one while there is no toolpath, then one for the new toolpath.
LumoraResult LumoraDoc::AdoptToolpath(std::unique_ptr<mcToolpath> toolpath)
{
    m_takenLiveKey.clear();
    m_toolpath.reset();
    Notify(kToolpathChanged);
    m_toolpath = std::move(toolpath);
    Notify(kToolpathChanged);
    return LumoraResult::Done();
}

// Needs m_relief; every caller checks it first.
CarvingWork LumoraDoc::EstimateWork(double lineSpacing, bool crossHatch, int previewScale) const
{
    return CarvingWork::Estimate(m_relief->Nx(), m_relief->Ny(), m_relief->SizeX(), m_relief->SizeY(), lineSpacing,
                                 crossHatch, previewScale);
}

bool LumoraDoc::ConvertPictureToRelief(double depth, bool invert, int contrast, double floorPercent)
{
    // Without a picture, a null picture is passed on.
    return ::ConvertPictureToRelief(m_picture ? AdjustedPicture() : nullptr, m_relief.get(), depth, invert, contrast,
                                    floorPercent);
}

// Rebuilds only the toolpath for the current tool, with the given tolerance and no preview. The
// preview scale 0 is used for the work check.
LumoraResult LumoraDoc::BuildToolpath(const utVector3D& home, double tolerance)
{
    if (IsBusy())
        return LumoraResult::Busy();
    if (!m_relief || !m_tool)
        return LumoraResult::Invalid("The carving needs a picture and a tool.");
    if (LumoraResult refused = CheckCarving(m_tool.get(), 0); !refused)
        return refused;
    try {
        std::unique_ptr<CalculateJob> job = SnapshotCalculation(*m_tool, home, tolerance, false);
        if (!job)
            return LumoraResult::Invalid("The tool \"" + m_tool->Description() + "\" cannot carve in the job's units.");
        job->MakeToolpathOnly();
        return RunHere(std::move(job));
    } catch (const std::bad_alloc&) {
        return LumoraResult::Failed(kOutOfMemoryText);
    }
}

bool LumoraDoc::CreatePreviewRelief()
{
    if (!m_relief)
        return false;
    m_previewRelief.reset();
    ForgetMadeCarvings();
    m_previewCoarse = false;
    // Example: a 400×300 cell relief gives an 800×300... rather an 800×600 preview at high
    // resolution over the same physical size, with the relief's origin and Z offset.
    const int k = m_highResPreview ? 2 : 1;
    auto preview = std::make_unique<rlfRelief>();
    if (!preview->Init(k * m_relief->Nx(), k * m_relief->Ny(), m_relief->SizeX(), m_relief->SizeY()))
        return false;
    preview->SetOrigin(m_relief->OriginX(), m_relief->OriginY());
    preview->SetZOffset(m_relief->ZOffset());
    m_previewRelief = std::move(preview);
    Notify(kPreviewChanged);
    return true;
}

// Needs m_previewRelief. The block is filled uncut first: with the Z origin on the surface, the
// top is at 0 and the thickness is set; otherwise the top is at the thickness. That uncut state is
// then encoded for the job.
std::unique_ptr<SimulateJob> LumoraDoc::MakeSimulateJob(bool ofCalculation)
{
    ForgetMadeCarvings();
    const mcMaterialBlock& material = m_workspace.material;
    const auto thickness = static_cast<float>(material.Thickness());
    if (material.ZOriginOnSurface()) {
        m_previewRelief->Fill(0.0f, false);
        m_previewRelief->SetThickness(thickness);
    } else {
        m_previewRelief->Fill(thickness, false);
    }
    const v3dPreviewSettings& preview = m_workspace.preview;
    SimulateJob::Inputs in;
    in.toolpath = m_toolpath.get();
    in.material = material;
    in.options = {preview.animatePreview, preview.updateEveryRetract, preview.drawTool,
                  preview.displaySimulationTime};
    in.uncut.resize(m_previewRelief->EncodeBlock(nullptr));
    m_previewRelief->EncodeBlock(in.uncut.data());
    in.thickness = m_previewRelief->Thickness();
    // The job keeps the preview block's address to show its progress, so the block must stay in
    // place while it runs.
    in.shown = m_previewRelief.get();
    in.display = m_host.SimulationDisplay();
    in.ofCalculation = ofCalculation;
    return std::make_unique<SimulateJob>(*this, std::move(in));
}

LumoraResult LumoraDoc::PreviewToolpath()
{
    std::unique_ptr<Job> job;
    if (LumoraResult made = MakePreviewJob(job); !job)
        return made;
    return RunHere(std::move(job));
}

LumoraResult LumoraDoc::MakePreviewJob(std::unique_ptr<Job>& job)
{
    job.reset();
    if (IsBusy())
        return LumoraResult::Busy();
    // A fresh preview block must exist and be shown before the simulation job is made from it.
    if (LumoraResult shown = ShowPreviewForSimulation(); !shown)
        return shown;
    try {
        job = MakeSimulateJob(false);
        return LumoraResult::Done();
    } catch (const std::bad_alloc&) {
        return LumoraResult::Failed(kOutOfMemoryText);
    }
}

// Returns false, and changes nothing, while busy or without a preview block.
bool LumoraDoc::ResetPreview()
{
    if (IsBusy() || !m_previewRelief)
        return false;
    ForgetMadeCarvings();
    const mcMaterialBlock& material = m_workspace.material;
    const auto thickness = static_cast<float>(material.Thickness());
    m_previewRelief->Fill(material.ZOriginOnSurface() ? 0.0f : thickness, true);
    m_previewRelief->SetThickness(thickness);
    Notify(kPreviewChanged);
    return true;
}

bool LumoraDoc::RemovePreviewWaste()
{
    if (IsBusy() || !m_previewRelief)
        return false;
    const mcMaterialBlock& material = m_workspace.material;
    const double thickness = material.Thickness();
    const double surface = material.ZOriginOnSurface() ? 0.0 : thickness;
    ForgetMadeCarvings();
    // Example: a 10 mm block with the Z origin on top gives the level 0 - 9.99 = -9.99; with the
    // origin at the bottom, 10 - 9.99 = 0.01. Both lie 0.1% of the thickness above the material's
    // bottom.
    if (!m_previewRelief->RemoveWaste(static_cast<float>(surface - 0.999 * thickness), rlfNoData))
        return false;
    Notify(kPreviewChanged);
    return true;
}

// A fresh preview relief in place of the picture relief, for the toolpath to cut.
LumoraResult LumoraDoc::ShowPreviewForSimulation()
{
    if (!m_relief || !m_tool || !m_toolpath)
        return LumoraResult::NothingToCarve();
    try {
        if (!CreatePreviewRelief())
            return LumoraResult::Failed(kOutOfMemoryText);
        Show(Shown::PreviewRelief);
        // An empty material box gives the preview a thickness of 0.
        const double thickness = m_workspace.material.Box().IsEmpty() ? 0.0 : m_workspace.material.Thickness();
        m_previewRelief->SetThickness(static_cast<float>(thickness));
        return LumoraResult::Done();
    } catch (const std::bad_alloc&) {
        // On failure the picture relief is shown again, with no preview block.
        m_previewRelief.reset();
        Show(Shown::PictureRelief);
        Notify(kPreviewChanged);
        return LumoraResult::Failed(kOutOfMemoryText);
    }
}

LumoraResult LumoraDoc::ToggleHighResPreview()
{
    std::unique_ptr<Job> job;
    if (LumoraResult toggled = ToggleHighResPreview(job); !job)
        return toggled;
    return RunHere(std::move(job));
}

LumoraResult LumoraDoc::ToggleHighResPreview(std::unique_ptr<Job>& job)
{
    job.reset();
    if (IsBusy())
        return LumoraResult::Busy();
    // With nothing to cut again, the choice flips and is stored at once.
    if (!m_previewRelief || !m_toolpath) {
        m_highResPreview = !m_highResPreview;
        WriteProfileBool(m_workspace.settings, kPreviewSection, kHighResEntry, m_highResPreview);
        return LumoraResult::Done();
    }
    // The new resolution counts once the preview is cut in it; until then the earlier preview waits.
    auto toggle = std::make_unique<ResolutionToggle>();
    // The old choice, the view and the preview block are kept in the toggle, so a failed or
    // cancelled cut can put all three back.
    toggle->highRes = m_highResPreview;
    toggle->shown = m_shown;
    toggle->preview = std::move(m_previewRelief);
    m_highResPreview = !m_highResPreview;
    try {
        if (LumoraResult shown = ShowPreviewForSimulation(); !shown) {
            SettleResolutionToggle(std::move(toggle), false);
            return shown;
        }
        std::unique_ptr<SimulateJob> cut = MakeSimulateJob(false);
        // The cut settles the toggle itself: kept, the new choice is stored; otherwise the earlier
        // state returns.
        cut->SettlesToggle(std::move(toggle));
        job = std::move(cut);
        return LumoraResult::Done();
    } catch (const std::bad_alloc&) {
        SettleResolutionToggle(std::move(toggle), false);
        return LumoraResult::Failed(kOutOfMemoryText);
    }
}

// keep stores the current choice. Otherwise the resolution, the preview block and the shown view
// go back to what the toggle saved.
void LumoraDoc::SettleResolutionToggle(std::unique_ptr<ResolutionToggle> toggle, bool keep)
{
    if (keep) {
        WriteProfileBool(m_workspace.settings, kPreviewSection, kHighResEntry, m_highResPreview);
        return;
    }
    m_highResPreview = toggle->highRes;
    m_previewRelief = std::move(toggle->preview);
    Notify(kPreviewChanged);
    Show(toggle->shown);
}

// An unset origin coordinate keeps the relief's origin. Setting the origin also resets the Z
// offset to 0. In both cases the size counts as confirmed.
LumoraResult LumoraDoc::SetJobSize(double width, double height, const utPoint2D& origin)
{
    if (IsBusy())
        return LumoraResult::Busy();
    if (!(width > 0.0) || !(height > 0.0) || !m_relief)
        return LumoraResult::Invalid("The job needs a width and a height above 0.");
    m_relief->SetSize(static_cast<float>(width), static_cast<float>(height));
    AttachPictureToRelief();
    if (!IsUnset(origin.x) && !IsUnset(origin.y)) {
        m_relief->SetOrigin(static_cast<float>(origin.x), static_cast<float>(origin.y));
        m_relief->SetZOffset(0.0f);
    }
    m_sizeConfirmed = true;
    Notify(kPictureChanged | kSizeConfirmedChanged);
    SetModified(true);
    return LumoraResult::Done();
}

LumoraResult LumoraDoc::DiscardResults()
{
    if (IsBusy())
        return LumoraResult::Busy();
    // Only dropping something changes the project: a panel that merely opens changes nothing.
    if (m_tool || m_toolpath || m_previewRelief)
        SetModified(true);
    DropResults();
    if (m_relief) {
        AttachPictureToRelief();
        Show(Shown::PictureRelief);
    }
    return LumoraResult::Done();
}

bool LumoraDoc::DiscardToolpath()
{
    if (IsBusy() || !m_toolpath)
        return false;
    SetModified(true);
    m_takenLiveKey.clear();
    m_toolpath.reset();
    // A view showing the removed toolpath switches to the preview block, or to the picture relief
    // when there is none.
    if (m_shown == Shown::Toolpath)
        Show(m_previewRelief ? Shown::PreviewRelief : Shown::PictureRelief);
    Notify(kToolpathChanged);
    return true;
}

void LumoraDoc::FlattenRelief()
{
    if (m_relief)
        m_relief->Flatten(0.0f);
}

void LumoraDoc::ShowPictureRelief()
{
    if (!m_relief)
        return;
    AttachPictureToRelief();
    Show(Shown::PictureRelief);
}

void LumoraDoc::ShowPreviewRelief()
{
    if (m_previewRelief)
        Show(Shown::PreviewRelief);
}

bool LumoraDoc::TogglePreviewAndToolpath()
{
    if (!m_previewRelief || !m_toolpath)
        return false;
    // Alternates between the preview block and the toolpath. Any other view goes to the preview
    // block.
    Show(m_shown == Shown::PreviewRelief ? Shown::Toolpath : Shown::PreviewRelief);
    return true;
}

bool LumoraDoc::PreviewShown() const
{
    return m_previewRelief && m_shown == Shown::PreviewRelief;
}

LumoraResult LumoraDoc::PickTransparentColourAtCell(int column, int row, bool additive, int tolerance)
{
    if (IsBusy())
        return LumoraResult::Busy();
    // A cell outside the relief or the adjusted picture picks nothing and still answers Done.
    if (!m_relief || !m_picture || !m_relief->ContainsCell(column, row) || column >= AdjustedPicture()->Width()
        || row >= AdjustedPicture()->Height())
        return LumoraResult::Done();
    return MakeColourTransparent(AdjustedPicture()->Pixel(column, row), additive, tolerance);
}

LumoraResult LumoraDoc::PickTransparentColourAt(const utVector3D& point, bool additive, int tolerance)
{
    // A point with no relief maps to -1, which the cell check rejects.
    const int column = m_relief ? m_relief->ColumnOf(point.x) : -1;
    const int row = m_relief ? m_relief->RowOf(point.y) : -1;
    return PickTransparentColourAtCell(column, row, additive, tolerance);
}

LumoraResult LumoraDoc::MakeColourTransparent(PictureColour picked, bool additive, int tolerance)
{
    if (IsBusy())
        return LumoraResult::Busy();
    if (!m_relief || !m_picture)
        return LumoraResult::Done();
    const Picture& picture = *AdjustedPicture();
    // Colours match within a squared RGB distance. Example: tolerance 10 and picked (100,100,100)
    // against (106,108,100) gives 36 + 64 = 100 ≤ 100, so that cell becomes transparent.
    const int toleranceSquared = tolerance * tolerance;
    LumoraResult result = LumoraResult::Done();
    try {
        std::vector<float> row(static_cast<std::size_t>(m_relief->Nx()));
        for (int y = 0; y < m_relief->Ny(); ++y) {
            for (int x = 0; x < m_relief->Nx(); ++x) {
                const PictureColour colour = picture.Pixel(x, y);
                const int db = colour.blue - picked.blue;
                const int dg = colour.green - picked.green;
                const int dr = colour.red - picked.red;
                const float current = m_relief->GetCell(x, y);
                if (db * db + dg * dg + dr * dr <= toleranceSquared)
                    row[x] = rlfNoData;
                else
                    row[x] = additive && IsNoData(current) ? current : 0.0f;
            }
            m_relief->SetRow(y, row);
        }
    } catch (const std::bad_alloc&) {
        result = LumoraResult::Failed(kOutOfMemoryText);
    }
    m_relief->Invalidate();
    Notify(kPictureChanged);
    SetModified(true);
    // Carvings made before the change no longer match the picture's transparency.
    DiscardResults();
    return result;
}

LumoraResult LumoraDoc::ClearTransparency()
{
    if (IsBusy())
        return LumoraResult::Busy();
    if (!m_relief)
        return LumoraResult::Done();
    // Every cell, transparent ones included, becomes 0. The results are dropped afterwards, and
    // that answer is returned.
    m_relief->Fill(0.0f, false);
    Notify(kPictureChanged);
    SetModified(true);
    return DiscardResults();
}

bool LumoraDoc::HasTransparentCells() const
{
    if (!m_relief)
        return false;
    // Stops at the first transparent cell found. A relief without one is scanned in full.
    for (int y = 0; y < m_relief->Ny(); ++y)
        for (int x = 0; x < m_relief->Nx(); ++x)
            if (IsNoData(m_relief->GetCell(x, y)))
                return true;
    return false;
}

bool LumoraDoc::CanShowStepFour() const
{
    return m_tool && m_toolpath && m_previewRelief && !IsBusy();
}
