#include "machining/mcToolData.hpp"

#include "util/utArchive.hpp"
#include "util/utFormat.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr std::int32_t kVersion = 2;
// Version 1 had no clearance stepover.
constexpr std::int32_t kFirstVersionWithClearance = 2;

// The range as the user reads it, its ends rounded inwards to four decimals so that a value typed as
// shown is accepted.
std::string RangeText(const utRange& range)
{
    constexpr double kShown = 10000.0;
    return FormatNumber(std::ceil(range.low * kShown) / kShown, 1, 4, 1) + " and "
           + FormatNumber(std::floor(range.high * kShown) / kShown, 1, 4, 1);
}

} // namespace

utRange mcToolData::RateRange(int rateUnits)
{
    constexpr double kMinutesPerSecond = 1.0 / 60.0;
    // Widened by a rounding error, so that a bound converted to another unit and back is inside.
    constexpr double kRounding = 1e-9;
    const double perMillimetrePerSecond = 1.0 / RateInMillimetresPerSecond(1.0, rateUnits);
    return {kRateRange.low * kMinutesPerSecond * perMillimetrePerSecond * (1.0 - kRounding),
            kRateRange.high * kMinutesPerSecond * perMillimetrePerSecond * (1.0 + kRounding)};
}

bool mcToolData::HasMachineValues() const
{
    if (rateUnits < 0 || rateUnits >= kRateUnitCount)
        return false;
    const utRange rates = RateRange(rateUnits);
    return rates.Contains(feedRate) && rates.Contains(plungeRate) && kSpindleSpeedRange.Contains(spindleSpeed)
           && kToolNumberRange.Contains(toolNumber);
}

mcToolData mcToolData::InUnits(bool toMM) const
{
    mcToolData copy = *this;
    if (toMM == inMM)
        return copy;
    const double factor = toMM ? kMillimetresPerInch : kInchesPerMillimetre;
    copy.inMM = toMM;
    copy.diameter *= factor;
    copy.passDepth *= factor;
    copy.stepover *= factor;
    copy.clearanceStepover *= factor;
    return copy;
}

void mcToolData::LoadFromSettings(const utSettingsStore& store, std::string_view section)
{
    inMM = GetProfileBool(store, section, "ToolInMM", inMM);
    diameter = GetProfileDouble(store, section, "ToolDia", diameter, kDiameterRange.OfLength(inMM));
    passDepth = GetProfileDouble(store, section, "Stepdown", passDepth, kPassDepthRange.OfLength(inMM));
    stepover = GetProfileDouble(store, section, "Stepover", stepover);
    clearanceStepover = GetProfileDouble(store, section, "ClearStepover", stepover);
    feedRate = GetProfileDouble(store, section, "FeedRate", feedRate);
    plungeRate = GetProfileDouble(store, section, "PlungeRate", plungeRate);
    rateUnits = store.ReadInt(section, "RateUnits", rateUnits);
    spindleSpeed = store.ReadInt(section, "SpindleSpeed", spindleSpeed);
    toolNumber = store.ReadInt(section, "ToolNumber", toolNumber);
}

bool mcToolData::Validate(bool checkStepovers, std::string* reasons) const
{
    std::string found;
    if (diameter <= 0.0)
        found += "Diameter must be greater than 0.0\n";
    else if (!kDiameterRange.OfLength(inMM).Contains(diameter))
        found += "Diameter must be at most " + std::string(inMM ? "1000 mm" : "39.37 inches") + "\n";
    if (passDepth <= 0.0)
        found += "Pass depth must be greater than 0.0\n";
    else if (!kPassDepthRange.OfLength(inMM).Contains(passDepth))
        found += "Pass depth must be at most " + std::string(inMM ? "1000 mm" : "39.37 inches") + "\n";
    if (checkStepovers) {
        const auto badStepover = [this](double value) { return value <= 0.0 || value > diameter / 2.0; };
        constexpr const char* kStepoverReason = "Stepover must be between 0.01% and 50% of the tool diameter\n";
        if (badStepover(stepover))
            found += kStepoverReason;
        if (badStepover(clearanceStepover))
            found += kStepoverReason;
    }
    const bool knownRateUnit = rateUnits >= 0 && rateUnits < kRateUnitCount;
    const utRange rates = RateRange(rateUnits);
    const auto checkRate = [&](const char* what, double rate) {
        if (!(rate > 0.0))
            found += std::string(what) + " must be greater than 0.0\n";
        else if (knownRateUnit && !rates.Contains(rate))
            found += std::string(what) + " must lie between " + RangeText(rates) + " " + RateUnitName(rateUnits) + "\n";
    };
    checkRate("Feed rate", feedRate);
    checkRate("Plunge rate", plungeRate);
    if (!knownRateUnit)
        found += "The rate unit is not one of mm/sec, mm/min, m/min, inches/sec, inches/min and feet/min\n";
    if (spindleSpeed <= 0)
        found += "Spindle speed must be greater than 0\n";
    else if (!kSpindleSpeedRange.Contains(spindleSpeed))
        found += "Spindle speed must be at most " + FormatNumber(kSpindleSpeedRange.high, 1, 0, 0) + "\n";
    if (!kToolNumberRange.Contains(toolNumber))
        found += "Tool number must lie between " + FormatNumber(kToolNumberRange.low, 1, 0, 0) + " and "
                 + FormatNumber(kToolNumberRange.high, 1, 0, 0) + "\n";
    if (reasons)
        *reasons += found;
    return found.empty();
}

void mcToolData::Serialize(utArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteInt32(kVersion);
        archive.WriteBool(inMM);
        archive.WriteDouble(diameter);
        archive.WriteDouble(passDepth);
        archive.WriteDouble(stepover);
        archive.WriteDouble(feedRate);
        archive.WriteDouble(plungeRate);
        archive.WriteInt32(rateUnits);
        archive.WriteInt32(spindleSpeed);
        archive.WriteInt32(toolNumber);
        // The name travels with its terminating zero; no name is a length of 0.
        if (name.empty()) {
            archive.WriteInt32(0);
        } else {
            archive.WriteInt32(static_cast<std::int32_t>(name.size() + 1));
            archive.WriteBytes({reinterpret_cast<const std::uint8_t*>(name.c_str()), name.size() + 1});
        }
        archive.WriteDouble(clearanceStepover);
        return;
    }

    const std::int32_t version = archive.ReadInt32();
    if (version < 0 || version > kVersion)
        throw utWrongVersionError(kClassName);
    inMM = archive.ReadBool();
    diameter = archive.ReadDouble();
    passDepth = archive.ReadDouble();
    stepover = archive.ReadDouble();
    feedRate = archive.ReadDouble();
    plungeRate = archive.ReadDouble();
    rateUnits = archive.ReadInt32();
    spindleSpeed = archive.ReadInt32();
    toolNumber = archive.ReadInt32();
    const std::uint32_t nameLength = archive.ReadCount(1);
    std::vector<std::uint8_t> nameBytes;
    try {
        nameBytes.resize(nameLength);
    } catch (const std::bad_alloc&) {
        throw utArchiveError("mcToolData::Serialize - out of memory");
    }
    if (nameLength > 0)
        archive.ReadBytes(nameBytes);
    // The text ends at its first zero; a line break in it would break a line of a machine's program.
    name = OneLineText(std::string(nameBytes.begin(), std::find(nameBytes.begin(), nameBytes.end(), std::uint8_t{0})));
    clearanceStepover = version >= kFirstVersionWithClearance ? archive.ReadDouble() : stepover;
    for (const double value : {diameter, passDepth, stepover, feedRate, plungeRate, clearanceStepover})
        if (!std::isfinite(value))
            throw utArchiveError("mcToolData::Serialize - not a number");
    if (!kPassDepthRange.OfLength(inMM).Contains(passDepth))
        throw utArchiveError("mcToolData::Serialize - pass depth out of range");
    if (!HasMachineValues())
        throw utArchiveError("mcToolData::Serialize - rate, spindle speed or tool number out of range");
}
