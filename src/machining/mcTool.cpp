/*
 * Describes cutting tools by a profile, a path in the tool's units with x across from the axis and
 * y up from the tip, and by two tables sampled from that profile: height at a radius and radius at
 * a height. Each tool kind builds its own profile in its constructor and hands it to
 * BuildFromProfile, which samples the tables and sets the radius and profile height from their
 * ranges. CopyInUnits makes a default tool of the same kind and scales the shared state through
 * CopyCommon, then copies the kind's own fields. Serialize stores the base values and the profile;
 * reading checks that sizes are bounded and rebuilds the tables from the profile, and each kind
 * then reads its own values.
 */
#include "machining/mcTool.hpp"

#include "geometry/vdContour.hpp"
#include "util/utArchive.hpp"
#include "util/utFormat.hpp"
#include "util/utUnits.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>

namespace {

constexpr std::int32_t kVersion = 1;
constexpr std::int32_t kKindVersion = 1;

constexpr double kRadiansPerDegree = 0.017453292519943295;
// The bulge of a quarter circle.
constexpr double kQuarterCircleBulge = 0.41421356237309515;

// Sampling step of the height and radius tables.
constexpr double kTableStepMM = 0.01;
constexpr double kTableStepInch = 0.0004;
// Join tolerance of the profiles built as contours.
constexpr double kProfileToleranceMM = 0.01;
constexpr double kProfileToleranceInch = 0.0003937007874;
// Flute length of an end mill when none is given, and the taper angle of tapered flutes.
constexpr double kFluteLengthMM = 25.0;
constexpr double kFluteLengthInch = 1.0;
constexpr double kTaperDegrees = 2.0;

// Shank diameter of a V-bit, at most the tool's diameter.
constexpr double kShankMM = 6.0;
constexpr double kShankInch = 0.25;

// The most passes PassesForWidth counts before it gives up.
constexpr int kMostPasses = 100;

// tan(90 degrees - A/2): height gained per unit of radius on a cone of included angle A.
double ConeSlope(double includedAngle)
{
    return std::tan((90.0 - includedAngle / 2.0) * kRadiansPerDegree);
}

double HalfAngleTangent(double includedAngle)
{
    // tan(A/2) gives the radius gained per unit of height on a cone of included angle A, the
    // reciprocal of ConeSlope: 1 for 90 degrees.
    return std::tan(includedAngle / 2.0 * kRadiansPerDegree);
}

// The farthest a profile can reach from the tool's tip across (x) and up (y): its points, Bezier
// control points and arcs bounded by their bulges, so that nothing is flattened to find it.
utPoint2D ProfileReach(const vdPackedPath& profile)
{
    // Starts at the tip, so the reach is never negative.
    utPoint2D reach{0.0, 0.0};
    const auto include = [&reach](const utPoint2D& p, double margin) {
        reach.x = std::max(reach.x, std::abs(p.x) + margin);
        reach.y = std::max(reach.y, std::abs(p.y) + margin);
    };
    // The loop runs one past the last segment so that the profile's final point is included too.
    const std::size_t last = profile.SegmentCount();
    for (std::size_t element = 0; element <= last; ++element) {
        const utPoint2D p = profile.PointAt(element);
        include(p, 0.0);
        if (element == last)
            break;
        switch (profile.KindAt(element)) {
        case vdPackedPath::ElementKind::Arc: {
            // An arc stays within its chord's length times (1 + |bulge|) of its start.
            const utPoint2D next = profile.PointAt(element + 1);
            include(p, std::hypot(next.x - p.x, next.y - p.y) * (1.0 + std::abs(profile.BulgeAt(element))));
            break;
        }
        case vdPackedPath::ElementKind::Bezier:
            // A Bezier segment stays within the hull of its end and control points, so these bound
            // it without flattening it.
            include(profile.ControlPointAt(element, 0), 0.0);
            include(profile.ControlPointAt(element, 1), 0.0);
            break;
        default: break;
        }
    }
    return reach;
}

double ScaleFactor(bool fromMM, bool toMM)
{
    if (fromMM == toMM)
        return 1.0;
    // 1 when the units agree; otherwise the factor into the target units.
    return toMM ? kMillimetresPerInch : kInchesPerMillimetre;
}

// The table's value at a; no data without a table or beyond its range.
double LookUp(const vdCurveInterpolator* table, double a)
{
    // A radius or height past the table's end has no data; the callers fall back to the tool's
    // size.
    if (!table || table->IsEmpty() || a > table->Extent())
        return vdCurveInterpolator::kNoData;
    return table->ValueAt(a);
}

// The profile of a contour built through the given points, joined at the profile tolerance.
std::optional<vdPackedPath> ProfileFromContour(vdContour& contour, bool inMM)
{
    // The join tolerance follows the units of the tool.
    contour.SetJoinTolerance(inMM ? kProfileToleranceMM : kProfileToleranceInch);
    return vdPackedPath::FromContour(contour);
}

} // namespace

double mcConvertLength(double length, bool fromMM, bool toMM)
{
    return length * ScaleFactor(fromMM, toMM);
}

mcTool::mcTool(mcToolKind kind)
    : m_kind(kind)
{
}

mcTool::mcTool(mcToolKind kind, const mcToolData& data)
    : m_kind(kind)
    , m_radius(static_cast<float>(data.diameter / 2.0))
    , m_data(data)
{
}

mcTool::~mcTool() = default;

bool mcTool::HasProfile() const
{
    // A tool counts as built only with a profile and both tables non-empty; CopyCommon and the
    // kinds' Serialize depend on this test.
    return m_profile && m_heightTable && !m_heightTable->IsEmpty() && m_radiusTable && !m_radiusTable->IsEmpty();
}

mcCutProfile mcTool::CutProfile() const
{
    // The base tools give no cone slope; mcVBitTool adds one.
    return {m_heightTable.get(), m_radiusTable.get(), m_radius, InMM(), std::nullopt};
}

double mcTool::HeightAtRadius(double radius, bool inMM) const
{
    // Works in the tool's units and converts back, so a caller in either unit gets an answer in
    // its own.
    const double r = ToToolUnits(radius, inMM);
    double height = LookUp(m_heightTable.get(), r);
    // Past the tool's radius, or where the table has no data, the answer is the top of the
    // profile.
    if (height == vdCurveInterpolator::kNoData || r > m_radius)
        height = m_profileHeight;
    return FromToolUnits(height, inMM);
}

double mcTool::RadiusAtHeight(double height, bool inMM) const
{
    const double h = ToToolUnits(height, inMM);
    // Above the profile's top, or where the table has no data, the answer is the tool's full
    // radius.
    double radius = h > m_profileHeight ? vdCurveInterpolator::kNoData : LookUp(m_radiusTable.get(), h);
    if (radius == vdCurveInterpolator::kNoData)
        radius = m_radius;
    return FromToolUnits(radius, inMM);
}

double mcTool::TipRadius(bool) const
{
    // Base defaults; tools with a tip, a cone or a depth limit override them.
    return 0.0;
}

bool mcTool::HasFlatTip() const
{
    return false;
}

double mcTool::MaxCuttingDepth(bool) const
{
    return 0.0;
}

double mcTool::IncludedAngle() const
{
    return 0.0;
}

double mcTool::AreaStepover(bool inMM) const
{
    // A positive clearance stepover is preferred for area clearing; otherwise the ordinary
    // stepover.
    const double stepover = m_data.clearanceStepover > 0.0 ? m_data.clearanceStepover : m_data.stepover;
    return FromToolUnits(stepover, inMM);
}

bool mcTool::IsSameTool(const mcTool&) const
{
    return false;
}

int mcTool::PassesForWidth(double step, double width) const
{
    // Truncates: width 10 with step 3 gives 3 passes. A step of zero or less gives 1.
    if (step <= 0.0)
        return 1;
    return static_cast<int>(width / step);
}

double mcTool::WidthAfterPasses(int passes, double step) const
{
    // The inverse of the count above: 3 passes of step 3 span 12.
    return (passes + 1) * step;
}

void mcTool::SetName(std::string_view name)
{
    // An empty name leaves the current one.
    if (!name.empty())
        m_data.name = name;
}

bool mcTool::BuildFromProfile(vdPackedPath profile)
{
    // The profile is kept even if the tables fail.
    m_profile = std::move(profile);
    const double step = InMM() ? kTableStepMM : kTableStepInch;
    auto heights = std::make_unique<vdCurveInterpolator>();
    auto radii = std::make_unique<vdCurveInterpolator>();
    // On failure both tables are cleared, so HasProfile reports the tool as not built.
    if (!heights->BuildFromPackedPath(*m_profile, false, step, true) ||
        !radii->BuildFromPackedPath(*m_profile, true, step, false)) {
        m_heightTable.reset();
        m_radiusTable.reset();
        return false;
    }
    // The tool's radius and profile height come from the upper ends of the sampled ranges, not
    // from the given diameter.
    m_radius = radii->SampleRange()->second;
    m_profileHeight = heights->SampleRange()->second;
    m_heightTable = std::move(heights);
    m_radiusTable = std::move(radii);
    return true;
}

bool mcTool::CopyCommon(const mcTool& source, bool inMM)
{
    if (!source.HasProfile())
        return false;
    // 1 when the units already match, which skips the scaling below.
    const double factor = ScaleFactor(source.InMM(), inMM);
    m_radius = static_cast<float>(source.m_radius * factor);
    m_profileHeight = static_cast<float>(source.m_profileHeight * factor);
    m_data = source.m_data.InUnits(inMM);
    // Clones, so the copy and the source never share a table.
    m_heightTable = source.m_heightTable->Clone();
    m_radiusTable = source.m_radiusTable->Clone();
    m_profile = source.m_profile;
    if (factor != 1.0) {
        m_heightTable->ScaleBy(factor);
        m_radiusTable->ScaleBy(factor);
        m_profile->Scale(factor);
    }
    return true;
}

bool mcTool::IsSameClassAndSize(const mcTool& other) const
{
    // typeid compares the most derived classes, so a ball nose never matches an end mill of the
    // same size.
    return typeid(*this) == typeid(other) && m_data.diameter == other.m_data.diameter &&
           m_data.inMM == other.m_data.inMM && m_data.toolNumber == other.m_data.toolNumber;
}

std::string mcTool::DiameterText() const
{
    return FormatNumber(2.0 * m_radius, 1, InMM() ? 3 : 4, 0);
}

void mcTool::SerializeKindVersion(utArchive& archive, const char* className)
{
    // Written after the base's data; each kind reads it back at the same point.
    if (archive.IsStoring())
        archive.WriteInt32(kKindVersion);
    else if (archive.ReadInt32() != kKindVersion)
        throw utWrongVersionError(className);
}

void mcTool::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        // The kind is written but ignored when read: the class being read already fixes it.
        archive.WriteInt32(static_cast<std::int32_t>(m_kind));
        archive.WriteFloat(m_radius);
        archive.WriteFloat(m_profileHeight);
        m_data.Serialize(archive);
        // The tables are rebuilt from the profile when the tool is read.
        archive.WriteObject(nullptr);
        archive.WriteObject(nullptr);
        vdPackedPath::Write(archive, Profile());
        return;
    }

    if (archive.ReadInt32() != kVersion)
        throw utWrongVersionError(kClassName);
    archive.ReadInt32(); // the kind, which the class already decides
    m_radius = archive.ReadFloat();
    m_profileHeight = archive.ReadFloat();
    {
        const utArchive::Record record(archive, "cutting values");
        m_data.Serialize(archive);
    }
    const utArchive::Record profileRecord(archive, "profile");
    std::unique_ptr<vdCurveInterpolator> heights = archive.ReadObject<vdCurveInterpolator>();
    std::unique_ptr<vdCurveInterpolator> radii = archive.ReadObject<vdCurveInterpolator>();
    std::optional<vdPackedPath> profile;
    try {
        profile = vdPackedPath::Read(archive);
    } catch (const std::bad_alloc&) {
        // An archive asking for a huge profile turns into an archive error rather than an
        // allocation failure.
        throw utArchiveError("mcTool::Serialize - out of memory");
    }

    // Every profile and table is sampled along its length when the tool is built or drawn: one far
    // larger than the tool would take memory and time without bound.
    const utRange diameters = mcToolData::kDiameterRange.OfLength(m_data.inMM);
    // The diameter is checked first, since the bounds below are measured against it.
    if (!diameters.Contains(m_data.diameter))
        throw utArchiveError("mcTool::Serialize - tool size out of range");
    const auto fitsTheTool = [&](double across, double up) {
        // Twice the diameter leaves room for the bound of arcs, which is loose.
        return across <= 2.0 * m_data.diameter && up <= mcToolData::kLongestProfile.OfLength(m_data.inMM).high;
    };
    const auto tableFits = [&](const std::unique_ptr<vdCurveInterpolator>& table) {
        const auto range = table ? table->SampleRange() : std::nullopt;
        const double longest = mcToolData::kLongestProfile.OfLength(m_data.inMM).high;
        // A missing table or one with no samples passes; only a sampled range beyond the longest
        // profile fails.
        return !range || (std::abs(range->first) <= longest && std::abs(range->second) <= longest);
    };
    if (profile) {
        const utPoint2D reach = ProfileReach(*profile);
        if (!fitsTheTool(reach.x, reach.y))
            throw utArchiveError("mcTool::Serialize - profile far wider than the tool");
    }
    if (!tableFits(heights) || !tableFits(radii))
        throw utArchiveError("mcTool::Serialize - profile far wider than the tool");

    // The old tables and profile go only after every check has passed, so a failed read throws
    // before changing them.
    m_heightTable.reset();
    m_radiusTable.reset();
    m_profile.reset();
    // An archive without a profile leaves the tool unbuilt; the V-bit and engraving readers then
    // build their own.
    if (!profile)
        return;
    // Tables written by this Serialize are always empty, so a file it stored takes this path.
    if (!heights || heights->IsEmpty() || !radii || radii->IsEmpty()) {
        BuildFromProfile(std::move(*profile));
        return;
    }
    m_heightTable = std::move(heights);
    m_radiusTable = std::move(radii);
    m_profile = std::move(profile);
}

// Ball nose ------------------------------------------------------------------------------------

mcBallNoseTool::mcBallNoseTool()
    : mcTool(mcToolKind::BallNose)
{
}

mcBallNoseTool::mcBallNoseTool(const mcToolData& data)
    : mcTool(mcToolKind::BallNose, data)
{
    // A tool without a name takes its description as one.
    if (Name().empty())
        UpdateDescription();
    BuildProfile();
}

void mcBallNoseTool::BuildProfile()
{
    // A quarter circle round (0, r) up to the side, up the side to 10 r, and in to the axis.
    const double r = Radius();
    vdContour contour;
    // The arc from the tip to (r, r) is the ball; the profile then rises to ten radii.
    contour.AddArc({0.0, 0.0, 0.0}, {r, r, 0.0}, kQuarterCircleBulge);
    contour.LineTo({r, 10.0 * r, 0.0});
    contour.LineTo({0.0, 10.0 * r, 0.0});
    if (std::optional<vdPackedPath> profile = ProfileFromContour(contour, InMM()))
        BuildFromProfile(std::move(*profile));
}

std::unique_ptr<mcTool> mcBallNoseTool::CopyInUnits(bool inMM) const
{
    // Built empty so that CopyCommon sets every shared field; null when the source has no profile.
    auto copy = std::make_unique<mcBallNoseTool>();
    if (!copy->CopyCommon(*this, inMM))
        return nullptr;
    return copy;
}

bool mcBallNoseTool::IsSameTool(const mcTool& other) const
{
    return IsSameClassAndSize(other);
}

std::string mcBallNoseTool::Description() const
{
    return "Ball Nose " + DiameterText() + UnitName(InMM()) + " Dia";
}

void mcBallNoseTool::Serialize(utArchive& archive)
{
    mcTool::Serialize(archive);
    SerializeKindVersion(archive, kClassName);
}

// End mill -------------------------------------------------------------------------------------

mcEndMillTool::mcEndMillTool()
    : mcTool(mcToolKind::EndMill)
{
}

mcEndMillTool::mcEndMillTool(const mcToolData& data, double fluteLength, bool tapered)
    : mcTool(mcToolKind::EndMill, data)
{
    if (Name().empty())
        UpdateDescription();
    BuildProfile(fluteLength, tapered);
}

void mcEndMillTool::BuildProfile(double fluteLength, bool tapered)
{
    const double r = Radius();
    const double diameter = Data().diameter;
    // A flute length of zero or less takes the default for the units.
    const double flutes = fluteLength > 0.0 ? fluteLength : (InMM() ? kFluteLengthMM : kFluteLengthInch);
    // The taper narrows the tip, capped at an eighth of the diameter: flutes 25 at 2 degrees give
    // about 0.87, but a diameter of 6 caps it at 0.75, so the tip's radius is 2.25.
    const double taper = tapered ? std::min(flutes * std::tan(kTaperDegrees * kRadiansPerDegree), diameter / 8.0) : 0.0;
    // The profile widens from the tip to the full radius at the flute length, then rises to eight
    // diameters.
    const utPoint2D points[] = {{0.0, 0.0}, {r - taper, 0.0}, {r, flutes}, {r, 8.0 * diameter}, {0.0, 8.0 * diameter}};
    if (std::optional<vdPackedPath> profile = vdPackedPath::FromPoints(points))
        BuildFromProfile(std::move(*profile));
}

std::unique_ptr<mcTool> mcEndMillTool::CopyInUnits(bool inMM) const
{
    auto copy = std::make_unique<mcEndMillTool>();
    if (!copy->CopyCommon(*this, inMM))
        return nullptr;
    return copy;
}

bool mcEndMillTool::IsSameTool(const mcTool& other) const
{
    return IsSameClassAndSize(other);
}

std::string mcEndMillTool::Description() const
{
    return "End Mill (" + DiameterText() + " " + UnitName(InMM()) + ")";
}

void mcEndMillTool::Serialize(utArchive& archive)
{
    mcTool::Serialize(archive);
    SerializeKindVersion(archive, kClassName);
}

// V-bit ----------------------------------------------------------------------------------------

mcVBitTool::mcVBitTool()
    : mcTool(mcToolKind::VBit)
{
}

mcVBitTool::mcVBitTool(double includedAngle, const mcToolData& data)
    : mcTool(mcToolKind::VBit, data)
    , m_angle(includedAngle)
    , m_slope(static_cast<float>(ConeSlope(includedAngle)))
{
    if (Name().empty())
        UpdateDescription();
    BuildProfile();
}

void mcVBitTool::BuildProfile()
{
    // The cone up to the tool's radius, a collar up to half the shank diameter, then the shank.
    const double r = Radius();
    // A 90-degree bit of radius 3 has a slope of 1 and a cone 3 high.
    const double coneHeight = r * ConeSlope(m_angle);
    // The shank is never wider than the tool.
    const double shank = std::min(InMM() ? kShankMM : kShankInch, Data().diameter);
    const double collarTop = coneHeight + shank / 2.0;
    const double top = collarTop + 3.0 * shank;
    const utPoint2D points[] = {{0.0, 0.0},           {r, coneHeight},   {r, collarTop},
                                {shank / 2.0, collarTop}, {shank / 2.0, top}, {0.0, top}};
    if (std::optional<vdPackedPath> profile = vdPackedPath::FromPoints(points))
        BuildFromProfile(std::move(*profile));
}

std::unique_ptr<mcTool> mcVBitTool::CopyInUnits(bool inMM) const
{
    auto copy = std::make_unique<mcVBitTool>();
    if (!copy->CopyCommon(*this, inMM))
        return nullptr;
    // CopyCommon handles only the base's fields; the angle and slope have no units, so they are
    // copied as they are.
    copy->m_angle = m_angle;
    copy->m_slope = m_slope;
    return copy;
}

mcCutProfile mcVBitTool::CutProfile() const
{
    mcCutProfile profile = mcTool::CutProfile();
    profile.coneSlope = m_slope;
    return profile;
}

double mcVBitTool::HeightAtRadius(double radius, bool) const
{
    // A straight line from the tip with no cap at the tool's radius; being a ratio, it holds in
    // any units, so the unit flag is not needed.
    return radius * m_slope;
}

double mcVBitTool::RadiusAtHeight(double height, bool) const
{
    return HalfAngleTangent(m_angle) * height;
}

double mcVBitTool::MaxCuttingDepth(bool inMM) const
{
    return FromToolUnits(ConeSlope(m_angle) * Radius(), inMM);
}

bool mcVBitTool::IsSameTool(const mcTool& other) const
{
    // The static_cast relies on IsSameClassAndSize having matched the exact class.
    return IsSameClassAndSize(other) && m_angle == static_cast<const mcVBitTool&>(other).m_angle;
}

int mcVBitTool::PassesForWidth(double step, double width) const
{
    // The fewest passes whose width reaches the target, or kMostPasses when none do.
    for (int passes = 0; passes < kMostPasses; ++passes) {
        if (WidthAfterPasses(passes, step) >= width)
            return passes;
    }
    return kMostPasses;
}

double mcVBitTool::WidthAfterPasses(int passes, double step) const
{
    // With no extra passes the width is the step itself.
    if (passes <= 0)
        return step;
    const double tangent = HalfAngleTangent(m_angle);
    const double first = step * step * tangent;
    double width = first;
    for (int pass = 0; pass < passes; ++pass)
        width = (first + width) / tangent;
    return std::sqrt(width);
}

std::string mcVBitTool::Description() const
{
    return "V-Bit (" + FormatNumber(m_angle, 1, 1, 0) + " deg " + DiameterText() + " " + UnitName(InMM()) + ")";
}

void mcVBitTool::Serialize(utArchive& archive)
{
    mcTool::Serialize(archive);
    SerializeKindVersion(archive, kClassName);
    // The angle follows the base data and the kind version, in the same order for storing and
    // reading.
    if (archive.IsStoring()) {
        archive.WriteDouble(m_angle);
        return;
    }
    m_angle = archive.ReadDouble();
    // The slope is derived, so it is recomputed rather than stored.
    m_slope = static_cast<float>(ConeSlope(m_angle));
    // A profile read from the archive is kept; only when none was read is the cone built from the
    // angle.
    if (!HasProfile())
        BuildProfile();
}

// Engraving tool -------------------------------------------------------------------------------

mcEngravingTool::mcEngravingTool()
    : mcTool(mcToolKind::Engraving)
{
}

mcEngravingTool::mcEngravingTool(double includedAngle, double tipDiameter, const mcToolData& data)
    : mcTool(mcToolKind::Engraving, data)
    , m_angle(includedAngle)
    , m_tipRadius(static_cast<float>(tipDiameter / 2.0))
    , m_slope(static_cast<float>(ConeSlope(includedAngle)))
{
    if (Name().empty())
        UpdateDescription();
    BuildProfile();
}

void mcEngravingTool::BuildProfile()
{
    // Across the flat tip, up the cone to the tool's radius, up the side by 6 radii, in to the axis.
    const double r = Radius();
    const double tip = m_tipRadius;
    // The cone rises only over the part of the radius beyond the flat tip: 90 degrees, radius 3
    // and tip 0.5 give 2.5.
    const double coneTop = ConeSlope(m_angle) * (r - tip);
    vdContour contour;
    contour.StartAt({0.0, 0.0, 0.0});
    // A pointed tool has no flat part, which avoids a zero-length line.
    if (tip > 0.0)
        contour.LineTo({tip, 0.0, 0.0});
    contour.LineTo({r, coneTop, 0.0});
    contour.LineTo({r, coneTop + 6.0 * r, 0.0});
    contour.LineTo({0.0, coneTop + 6.0 * r, 0.0});
    if (std::optional<vdPackedPath> profile = ProfileFromContour(contour, InMM()))
        BuildFromProfile(std::move(*profile));
}

std::unique_ptr<mcTool> mcEngravingTool::CopyInUnits(bool inMM) const
{
    auto copy = std::make_unique<mcEngravingTool>();
    if (!copy->CopyCommon(*this, inMM))
        return nullptr;
    copy->m_angle = m_angle;
    // The tip radius is a length and is converted; the angle and slope have no units.
    copy->m_tipRadius = static_cast<float>(mcConvertLength(m_tipRadius, InMM(), inMM));
    copy->m_slope = m_slope;
    return copy;
}

double mcEngravingTool::HeightAtRadius(double radius, bool inMM) const
{
    const double r = ToToolUnits(radius, inMM);
    // Within the flat tip the tool is at its lowest.
    if (r <= m_tipRadius)
        return 0.0;
    return FromToolUnits((r - m_tipRadius) * m_slope, inMM);
}

double mcEngravingTool::RadiusAtHeight(double height, bool inMM) const
{
    // At or below the tip the radius is that of the flat tip.
    if (height <= 0.0)
        return TipRadius(inMM);
    return FromToolUnits(ToToolUnits(height, inMM) * HalfAngleTangent(m_angle) + m_tipRadius, inMM);
}

double mcEngravingTool::MaxCuttingDepth(bool inMM) const
{
    return FromToolUnits(ConeSlope(m_angle) * (Radius() - m_tipRadius), inMM);
}

bool mcEngravingTool::IsSameTool(const mcTool& other) const
{
    if (!IsSameClassAndSize(other))
        return false;
    const auto& engraving = static_cast<const mcEngravingTool&>(other);
    return m_angle == engraving.m_angle && m_tipRadius == engraving.m_tipRadius;
}

std::string mcEngravingTool::Description() const
{
    return "Engraving - " + FormatNumber(m_angle, 1, 1, 0) + " Deg Tip " + FormatNumber(2.0 * m_tipRadius, 1, 3, 1) +
           " - " + DiameterText() + " " + UnitName(InMM());
}

void mcEngravingTool::Serialize(utArchive& archive)
{
    mcTool::Serialize(archive);
    SerializeKindVersion(archive, kClassName);
    if (archive.IsStoring()) {
        archive.WriteDouble(m_angle);
        // Read back in the same order, after the angle.
        archive.WriteFloat(m_tipRadius);
        return;
    }
    m_angle = archive.ReadDouble();
    m_tipRadius = archive.ReadFloat();
    m_slope = static_cast<float>(ConeSlope(m_angle));
    if (!HasProfile())
        BuildProfile();
}
