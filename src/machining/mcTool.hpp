#pragma once

#include "geometry/utCurveInterpolator.hpp"
#include "geometry/utVector3D.hpp"
#include "geometry/vdPackedPath.hpp"
#include "machining/mcPoint3F.hpp"
#include "machining/mcToolData.hpp"
#include "util/utPersistent.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class rlfHeightField;
class mcSimulationMonitor;

enum class mcToolKind : std::int32_t {
    BallNose = 0,
    EndMill = 1,
    VBit = 3,
    Engraving = 4,
};

// A length in millimetres (fromMM) or inches, expressed in millimetres (toMM) or inches.
double mcConvertLength(double length, bool fromMM, bool toMM);

// The cells within halfWidth columns and rows of a cell, clipped to the grid.
struct mcCellWindow {
    int firstColumn = 0;
    int firstRow = 0;
    int lastColumn = -1;
    int lastRow = -1;

    static mcCellWindow Around(const rlfHeightField& relief, int column, int row, int halfWidth);
    bool IsEmpty() const { return firstColumn > lastColumn || firstRow > lastRow; }
};

// The cutter in the spindle: its kind, its cutting profile (radius against height, tip at the
// origin), its cutting parameters and its name. All lengths are in the tool's own units (Data().inMM);
// a tool is converted as a whole by CopyInUnits. Operations that take a unit flag take and answer
// their lengths in those units.
class mcTool : public utPersistent {
    UT_DECLARE_PERSISTENT(mcTool)
public:
    static constexpr int kOutlineCount = 3;

    ~mcTool() override;
    mcTool(const mcTool&) = delete;
    mcTool& operator=(const mcTool&) = delete;

    mcToolKind Kind() const { return m_kind; }
    bool InMM() const { return m_data.inMM; }
    const mcToolData& Data() const { return m_data; }
    // Half the diameter until the profile is built, then the profile's largest radius.
    float Radius() const { return m_radius; }
    // Height of the profile at its largest radius; for a V-bit the height of its cone.
    float ProfileHeight() const { return m_profileHeight; }
    // Only a tool with its profile and both tables can be copied and cut with.
    bool HasProfile() const;
    const vdPackedPath* Profile() const { return m_profile ? &*m_profile : nullptr; }
    // Lowest profile height against radius, and widest profile radius against height.
    const utCurveInterpolator* HeightTable() const { return m_heightTable.get(); }
    const utCurveInterpolator* RadiusTable() const { return m_radiusTable.get(); }

    // A new tool of the same kind in millimetres (inMM) or inches; null when this one has no profile.
    virtual std::unique_ptr<mcTool> CopyInUnits(bool inMM) const = 0;

    // Height of the profile at a radius; beyond the tool's radius, the profile height.
    virtual double HeightAtRadius(double radius, bool inMM) const;
    // Widest radius of the profile at a height; above the profile height, the tool's radius.
    virtual double RadiusAtHeight(double height, bool inMM) const;
    virtual double TipRadius(bool inMM) const;
    virtual bool HasFlatTip() const;
    // How deep the tool can cut in one go; 0 when it has no such limit.
    virtual double MaxCuttingDepth(bool inMM) const;
    // The included angle in degrees of a pointed tool, else 0.
    virtual double IncludedAngle() const;
    // The clearance stepover, or the stepover when the clearance stepover is not set.
    double AreaStepover(bool inMM) const;
    // Same class, diameter, units and tool number, and the same shape parameters.
    virtual bool IsSameTool(const mcTool& other) const;
    // How many passes `step` apart cover `width`, and the width that `passes` such passes cover.
    virtual int PassesForWidth(double step, double width) const;
    virtual double WidthAfterPasses(int passes, double step) const;

    // The kind and size in words, such as "V-Bit (60 deg 6 mm)".
    virtual std::string Description() const = 0;
    void UpdateDescription() { m_data.name = Description(); }
    const std::string& Name() const { return m_data.name; }
    // An empty name is ignored.
    void SetName(std::string_view name);
    // The largest depth of one pass, in the tool's units; the profile does not depend on it.
    void SetPassDepth(double passDepth) { m_data.passDepth = passDepth; }
    // The machine's values for the tool; the profile does not depend on them.
    void SetRates(double feedRate, double plungeRate, std::int32_t rateUnits)
    {
        m_data.feedRate = feedRate;
        m_data.plungeRate = plungeRate;
        m_data.rateUnits = rateUnits;
    }
    void SetSpindleSpeed(std::int32_t rpm) { m_data.spindleSpeed = rpm; }
    void SetToolNumber(std::int32_t number) { m_data.toolNumber = number; }

    // The tool drawn as a polyline of 3-D points around its axis. Successive calls answer the three
    // outlines in turn, each turned a little from the last, so that the drawn tool seems to spin.
    std::vector<utVector3D> NextOutline(bool inMM);

    // Records the relief that a calculation or preview works on, with its mean cell size and height
    // range, until DetachRelief, which forgets cuts still queued. The relief must not change its
    // range meanwhile.
    void AttachRelief(rlfHeightField& relief, mcSimulationMonitor* listener = nullptr);
    void DetachRelief();
    rlfHeightField* AttachedRelief() const { return m_attachment.relief; }
    mcSimulationMonitor* Listener() const { return m_attachment.listener; }
    float CellSize() const { return m_attachment.cellSize; }
    float FiveCellsSquared() const { return m_attachment.fiveCellsSquared; }
    // The relief's range as it reports it: the lowest height is never above 0.
    float ReliefLowest() const { return m_attachment.lowest; }
    float ReliefHighest() const { return m_attachment.highest; }

    // Cutting the attached relief in the preview simulation (mcToolCutting.cpp), in the tool's units.
    // Lowers each cell of the window whose centre lies within the squared radius of p to p.z plus the
    // profile height at its distance; true when a cell with data was at or above that height. The
    // caller invalidates the relief.
    virtual bool CutCells(const mcPoint3F& p, const mcCellWindow& window, float radiusSquared);
    // Cuts from a to b (and at a when startCut): long level moves as one band, others at about one
    // point per cell. With DeferCuts, the cuts wait in a queue for FlushCuts.
    void CutAlongSegment(const mcPoint3F& a, const mcPoint3F& b, bool startCut, float reliefTop);
    // Until DetachRelief, CutAlongSegment only queues its cuts: made together they share out better
    // between the cores.
    void DeferCuts() { m_attachment.deferred = true; }
    // The cells the queued cuts may touch.
    std::int64_t QueuedCells() const { return m_attachment.queuedCells; }
    // Makes the queued cuts in their order, then tells the listener of each that changed a cell, and
    // invalidates the relief once. The queue is empty afterwards even when this throws
    // std::bad_alloc (a tile's array could not be allocated).
    void FlushCuts();
    // Forgets the queued cuts.
    void DiscardCuts();

    void Serialize(utArchive& archive) override;

protected:
    // A tool without data or profile, to be read from an archive or copied into.
    explicit mcTool(mcToolKind kind);
    // A tool of the given data with a radius of half its diameter. The kind then names it after its
    // description, unless the data names it, and builds its profile.
    mcTool(mcToolKind kind, const mcToolData& data);

    // Takes the profile and builds both tables from it, then the radius, the profile height and the
    // outlines. False, leaving no tables, when a table cannot be built.
    bool BuildFromProfile(vdPackedPath profile);
    // Fills this new tool from source in the given units: everything but the kind's own fields.
    bool CopyCommon(const mcTool& source, bool inMM);
    // True for another tool of this class with the same diameter, units and tool number.
    bool IsSameClassAndSize(const mcTool& other) const;
    // The tool's diameter (twice its radius) as descriptions write it.
    std::string DiameterText() const;
    double ToToolUnits(double length, bool inMM) const { return mcConvertLength(length, inMM, InMM()); }
    double FromToolUnits(double length, bool inMM) const { return mcConvertLength(length, InMM(), inMM); }
    // Reads or writes the block that each kind appends: its version, which must be 1.
    static void SerializeKindVersion(utArchive& archive, const char* className);

private:
    // One cut: the tool's footprint at a (radius and the cells within it), or the band a long level
    // move from a to b sweeps with that radius, its ends excluded.
    struct Cut {
        mcPoint3F a;
        mcPoint3F b;
        float radius;
        mcCellWindow window;
        bool band;
    };

    // The share of the move from a to b (0 at a, 1 at b) that passes within the tool's radius of the
    // relief, or an empty range (first above second) when none does.
    std::pair<double, double> ShareOverRelief(const mcPoint3F& a, const mcPoint3F& b) const;
    // The footprint at p, with an empty window when p lies above the relief.
    Cut FootprintAt(const mcPoint3F& p, float reliefTop) const;
    void Queue(const Cut& cut);
    // Cuts in their order, by rows of tiles, spread over the cores when they touch more than a few
    // thousand cells; then the relief is invalidated and the listener told.
    void MakeCuts(const std::vector<Cut>& cuts, std::int64_t cells);
    // Cuts the band's rows from rowsFrom to rowsTo; true when a cell changed.
    bool CutBand(const Cut& band, int rowsFrom, int rowsTo);

    struct Attachment {
        rlfHeightField* relief = nullptr;
        mcSimulationMonitor* listener = nullptr;
        float cellSize = 0.0f;
        float fiveCellsSquared = 0.0f;
        float lowest = 0.0f;
        float highest = 0.0f;
        bool deferred = false;
        std::vector<Cut> queued;
        std::int64_t queuedCells = 0;
    };
    // Outlines in the tool's units, built when first drawn: they take far more memory than the rest of
    // the tool, and most tools (those of the tool database) are never drawn.
    struct Outlines {
        std::array<std::vector<utVector3D>, kOutlineCount> shapes;
        bool built = false;
        bool inMM = true;
        int next = 0;
    };

    // Called whenever the profile changes.
    void DropOutlines();
    void BuildOutlines();

    mcToolKind m_kind;
    float m_radius = 0.0f;
    float m_profileHeight = 0.0f;
    mcToolData m_data;
    Outlines m_outlines;
    std::unique_ptr<utCurveInterpolator> m_heightTable;
    std::unique_ptr<utCurveInterpolator> m_radiusTable;
    std::optional<vdPackedPath> m_profile;
    Attachment m_attachment;
};

// A cutter with a hemispherical end.
class mcBallNoseTool final : public mcTool {
    UT_DECLARE_PERSISTENT(mcBallNoseTool)
public:
    mcBallNoseTool();
    explicit mcBallNoseTool(const mcToolData& data);

    std::unique_ptr<mcTool> CopyInUnits(bool inMM) const override;
    bool IsSameTool(const mcTool& other) const override;
    std::string Description() const override;
    void Serialize(utArchive& archive) override;

private:
    void BuildProfile();
};

// A flat-ended cutter, straight or with tapered flutes.
class mcEndMillTool final : public mcTool {
    UT_DECLARE_PERSISTENT(mcEndMillTool)
public:
    mcEndMillTool();
    // A flute length of 0 or less means 25 mm (1 inch).
    explicit mcEndMillTool(const mcToolData& data, double fluteLength = 0.0, bool tapered = false);

    std::unique_ptr<mcTool> CopyInUnits(bool inMM) const override;
    bool HasFlatTip() const override { return true; }
    bool IsSameTool(const mcTool& other) const override;
    std::string Description() const override;
    void Serialize(utArchive& archive) override;

private:
    void BuildProfile(double fluteLength, bool tapered);
};

// A pointed cone of the given included angle on a cylindrical shank.
class mcVBitTool final : public mcTool {
    UT_DECLARE_PERSISTENT(mcVBitTool)
public:
    mcVBitTool();
    mcVBitTool(double includedAngle, const mcToolData& data);

    // Height gained per unit of radius: tan(90 degrees - A/2).
    float Slope() const { return m_slope; }

    std::unique_ptr<mcTool> CopyInUnits(bool inMM) const override;
    // The exact cone, without the table.
    double HeightAtRadius(double radius, bool inMM) const override;
    double RadiusAtHeight(double height, bool inMM) const override;
    double MaxCuttingDepth(bool inMM) const override;
    double IncludedAngle() const override { return m_angle; }
    bool IsSameTool(const mcTool& other) const override;
    int PassesForWidth(double step, double width) const override;
    double WidthAfterPasses(int passes, double step) const override;
    // The exact cone.
    bool CutCells(const mcPoint3F& p, const mcCellWindow& window, float radiusSquared) override;
    std::string Description() const override;
    void Serialize(utArchive& archive) override;

private:
    void BuildProfile();

    double m_angle = 0.0;
    float m_slope = 0.0f;
};

// A cone of the given included angle with a flat tip of the given diameter.
class mcEngravingTool final : public mcTool {
    UT_DECLARE_PERSISTENT(mcEngravingTool)
public:
    mcEngravingTool();
    mcEngravingTool(double includedAngle, double tipDiameter, const mcToolData& data);

    float Slope() const { return m_slope; }

    std::unique_ptr<mcTool> CopyInUnits(bool inMM) const override;
    double HeightAtRadius(double radius, bool inMM) const override;
    double RadiusAtHeight(double height, bool inMM) const override;
    double TipRadius(bool inMM) const override { return FromToolUnits(m_tipRadius, inMM); }
    bool HasFlatTip() const override { return m_tipRadius > 0.0f; }
    double MaxCuttingDepth(bool inMM) const override;
    double IncludedAngle() const override { return m_angle; }
    bool IsSameTool(const mcTool& other) const override;
    std::string Description() const override;
    void Serialize(utArchive& archive) override;

private:
    void BuildProfile();

    double m_angle = 0.0;
    float m_tipRadius = 0.0f;
    float m_slope = 0.0f;
};
