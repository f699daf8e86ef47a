#pragma once

#include "util/utPersistent.hpp"
#include "util/utRange.hpp"

#include <cstdint>
#include <string>
#include <string_view>

class utSettingsStore;

// The cutting parameters of a tool. The four lengths are in millimetres when inMM is set and in
// inches otherwise; the rates are in the rate unit (utRateUnit codes 0 to 5) and never follow inMM.
class mcToolData : public utPersistent {
    UT_DECLARE_PERSISTENT(mcToolData)
public:
    // The heading shown above the reasons that Validate gives.
    static constexpr const char* kInvalidHeading = "Tool data is invalid ...";

    // Sane sizes in millimetres (see utRange::OfLength): the diameter, a pass depth (0 for none), and
    // the reach of a profile along the tool's axis. A file holding a tool outside them is damaged.
    static constexpr utRange kDiameterRange{0.01, 1000.0};
    static constexpr utRange kPassDepthRange{0.0, 1000.0};
    static constexpr utRange kLongestProfile{0.0, 2000.0};
    // What a machine is sent: feed and plunge rates in millimetres per minute (see RateRange), the
    // spindle speed in revolutions per minute and the place in the tool changer. The slowest rate is a
    // millimetre a minute (slow plunges into hard wood stay possible), which the shipped definitions
    // still write as a speed; the fastest is 100 metres a minute. Values outside them come from
    // mistyped numbers or damaged files.
    static constexpr utRange kRateRange{1.0, 100000.0};
    static constexpr utRange kSpindleSpeedRange{1.0, 100000.0};
    static constexpr utRange kToolNumberRange{0.0, 99999.0};
    // kRateRange in a rate unit (utRateUnit code); the range in mm/sec for a code that names no unit.
    static utRange RateRange(int rateUnits);

    bool inMM = true;
    double diameter = 0.0;
    double passDepth = 0.0;
    double stepover = 0.0;
    // Stepover when clearing areas.
    double clearanceStepover = 0.0;
    double feedRate = 0.0;
    double plungeRate = 0.0;
    std::int32_t rateUnits = 0;
    std::int32_t spindleSpeed = 0;
    // Place in the machine's tool changer.
    std::int32_t toolNumber = 0;
    // Shown to the user; empty while the tool has no name of its own.
    std::string name;

    // Whether the rates, their unit, the spindle speed and the tool number lie in the ranges above.
    bool HasMachineValues() const;

    // A copy with the four lengths in millimetres (toMM) or inches.
    mcToolData InUnits(bool toMM) const;

    // Reads the fields from a settings section; a missing entry keeps the current value, except the
    // clearance stepover, which then takes the stepover just read.
    void LoadFromSettings(const utSettingsStore& store, std::string_view section);

    // True when every value can be used. Otherwise the reasons, one line each, are added to
    // `reasons` when given. The stepovers are examined only with checkStepovers.
    bool Validate(bool checkStepovers, std::string* reasons = nullptr) const;

    void Serialize(utArchive& archive) override;
};
