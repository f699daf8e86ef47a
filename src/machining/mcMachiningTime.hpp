#pragma once

#include "util/utRange.hpp"

#include <string>

class utSettingsStore;
struct mcToolpathStatistics;

// The rapid rate and the scale factor of the machining-time estimate, shared by the toolpath save and
// summary panels and kept in the settings section "ToolpathSummaryForm".
struct mcTimeEstimateSettings {
    static constexpr const char* kSection = "ToolpathSummaryForm";

    // Sane values: a rapid rate of 0.01 to 100000 mm/sec in its unit, and a scale factor of 1 to 100.
    static constexpr utRange kRapidRateRange{0.01, 100000.0};
    static constexpr utRange kScaleFactorRange{1.0, 100.0};

    double rapidRate = 100.0;
    int rapidUnits = 0; // a rate-unit code 0 to 5
    double scaleFactor = 2.0;

    // Each value defaults to its current one; a negative rapid rate becomes 100 and units outside 0 to 5
    // become 0. A rapid rate other than 0 or a scale factor out of its range (below 1 included: cutting
    // never takes less time than its moves' lengths allow) keeps the current value.
    void Load(const utSettingsStore& store);
    void Save(utSettingsStore& store) const;

    struct Rate {
        double rate = 0.0;
        int units = 0;
    };
    // The rapid rate the estimate uses: 50 mm/sec in place of a rate of 0 or less.
    Rate RapidRateInUse() const;
};

// The cutting rates of the toolpath's tool, in the rate unit `rateUnits`.
struct mcCuttingRates {
    double feedRate = 0.0;
    double plungeRate = 0.0;
    int rateUnits = 0;
};

// Seconds to run the moves: rapids at the rapid rate, unscaled, plus the whole seconds of the feeds,
// plunges and retracts (those at the rapid rate) times the scale factor. A rapid rate of 0 or less is
// taken as 50 mm/sec. Lengths are in millimetres when lengthsInMM, else in inches.
int EstimateMachiningTime(const mcToolpathStatistics& statistics, bool lengthsInMM, const mcCuttingRates& rates,
                          const mcTimeEstimateSettings& settings);

// Whole hours and minutes of a time, a started minute counting as a whole one (3599 s is 1 h 0 min).
struct mcHoursMinutes {
    int hours = 0;
    int minutes = 0;
};
mcHoursMinutes RoundUpToMinutes(int seconds);

// The time as the user reads it, a started minute counting as a whole one: "1 Hour 3 minutes, based on ...".
std::string MachiningTimeText(int seconds);
