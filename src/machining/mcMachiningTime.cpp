#include "machining/mcMachiningTime.hpp"

#include "machining/mcToolpathStatistics.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

#include <climits>
#include <cmath>

namespace {

constexpr double kDefaultRapidRate = 100.0;
// Used when the rapid rate is 0 or less: 50 mm/sec.
constexpr double kFallbackRapidRate = 50.0;
constexpr int kFallbackRapidUnits = static_cast<int>(utRateUnit::MillimetresPerSecond);

int ClampToInt(double seconds)
{
    if (!(seconds < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return seconds > 0.0 ? static_cast<int>(seconds) : 0;
}

} // namespace

void mcTimeEstimateSettings::Load(const utSettingsStore& store)
{
    const double storedRate = GetProfileDouble(store, kSection, "RapidRate", rapidRate);
    rapidUnits = store.ReadInt(kSection, "RapidUnits", rapidUnits);
    if (rapidUnits < 0 || rapidUnits >= kRateUnitCount)
        rapidUnits = 0;
    if (storedRate < 0.0)
        rapidRate = kDefaultRapidRate;
    else if (storedRate == 0.0 || kRapidRateRange.Contains(RateInMillimetresPerSecond(storedRate, rapidUnits)))
        rapidRate = storedRate;
    const double storedScale = GetProfileDouble(store, kSection, "ScaleFactor", scaleFactor);
    if (kScaleFactorRange.Contains(storedScale))
        scaleFactor = storedScale;
}

void mcTimeEstimateSettings::Save(utSettingsStore& store) const
{
    WriteProfileDouble(store, kSection, "RapidRate", rapidRate);
    store.WriteInt(kSection, "RapidUnits", rapidUnits);
    WriteProfileDouble(store, kSection, "ScaleFactor", scaleFactor);
}

mcTimeEstimateSettings::Rate mcTimeEstimateSettings::RapidRateInUse() const
{
    if (rapidRate <= 0.0)
        return {kFallbackRapidRate, kFallbackRapidUnits};
    return {rapidRate, rapidUnits};
}

int EstimateMachiningTime(const mcToolpathStatistics& statistics, bool lengthsInMM, const mcCuttingRates& rates,
                          const mcTimeEstimateSettings& settings)
{
    const auto [rapidRate, rapidUnits] = settings.RapidRateInUse();
    const auto time = [lengthsInMM](double length, double rate, int units) {
        return TimeForDistance(length, lengthsInMM, rate, units);
    };
    const double cutting = time(statistics.feedLength, rates.feedRate, rates.rateUnits) +
                           time(statistics.plungeLength, rates.plungeRate, rates.rateUnits) +
                           time(statistics.retractLength, rapidRate, rapidUnits);
    const double seconds =
        time(statistics.rapidLength, rapidRate, rapidUnits) + std::trunc(cutting * settings.scaleFactor);
    return ClampToInt(seconds);
}

mcHoursMinutes RoundUpToMinutes(int seconds)
{
    if (seconds < 0)
        seconds = 0;
    mcHoursMinutes time{seconds / 3600, seconds % 3600 / 60 + (seconds % 60 > 0 ? 1 : 0)};
    if (time.minutes == 60) {
        ++time.hours;
        time.minutes = 0;
    }
    return time;
}

std::string MachiningTimeText(int seconds)
{
    const auto [hours, minutes] = RoundUpToMinutes(seconds);
    std::string text;
    if (hours > 0)
        text += std::to_string(hours) + " " + (hours == 1 ? "Hour" : "Hours") + " ";
    if (minutes > 0)
        text += std::to_string(minutes) + " " + (minutes == 1 ? "Minute" : "minutes");
    return text + ", based on ...";
}
