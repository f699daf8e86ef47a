#pragma once

#include "geometry/vdCurveInterpolator.hpp"
#include "geometry/vdPackedPath.hpp"
#include "machining/mcToolData.hpp"
#include "util/utPersistent.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class mcToolKind : std::int32_t {
    BallNose = 0,
    EndMill = 1,
    VBit = 3,
    Engraving = 4,
};

// A length in millimetres (fromMM) or inches, expressed in millimetres (toMM) or inches.
double mcConvertLength(double length, bool fromMM, bool toMM);

// What cutting a relief needs of a tool's shape, in the tool's units. The tables belong to the tool and
// live as long as it does.
struct mcCutProfile {
    const vdCurveInterpolator* heights = nullptr; // lowest profile height against radius
    const vdCurveInterpolator* radii = nullptr;   // widest profile radius against height
    float radius = 0.0f;                          // the tool's largest radius
    bool inMM = true;
    // For a tool that is a plain cone at its tip, the cone's height gained per unit of radius: its
    // footprint is cut with the exact cone instead of the height table.
    std::optional<float> coneSlope;
};

// The cutter in the spindle: its kind, its cutting profile (radius against height, tip at the
// origin), its cutting parameters and its name. All lengths are in the tool's own units (Data().inMM);
// a tool is converted as a whole by CopyInUnits. Operations that take a unit flag take and answer
// their lengths in those units.
class mcTool : public utPersistent {
    UT_DECLARE_PERSISTENT(mcTool)
public:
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
    const vdCurveInterpolator* HeightTable() const { return m_heightTable.get(); }
    const vdCurveInterpolator* RadiusTable() const { return m_radiusTable.get(); }
    // The shape a relief is cut with; only meaningful for a tool with its profile.
    virtual mcCutProfile CutProfile() const;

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

    void Serialize(utArchive& archive) override;

protected:
    // A tool without data or profile, to be read from an archive or copied into.
    explicit mcTool(mcToolKind kind);
    // A tool of the given data with a radius of half its diameter. The kind then names it after its
    // description, unless the data names it, and builds its profile.
    mcTool(mcToolKind kind, const mcToolData& data);

    // Takes the profile and builds both tables from it, then the radius and the profile height. False,
    // leaving no tables, when a table cannot be built.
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
    mcToolKind m_kind;
    float m_radius = 0.0f;
    float m_profileHeight = 0.0f;
    mcToolData m_data;
    std::unique_ptr<vdCurveInterpolator> m_heightTable;
    std::unique_ptr<vdCurveInterpolator> m_radiusTable;
    std::optional<vdPackedPath> m_profile;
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
    // Cuts with the exact cone.
    mcCutProfile CutProfile() const override;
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
