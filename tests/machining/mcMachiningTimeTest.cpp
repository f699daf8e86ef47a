#include "machining/mcMachiningTime.hpp"
#include "machining/mcToolpathStatistics.hpp"
#include "util/utMemorySettingsStore.hpp"

#include <gtest/gtest.h>

namespace {

TEST(mcMachiningTimeTest, TextCountsAStartedMinuteAsAWholeOne)
{
    struct Case {
        int seconds;
        const char* text;
    };
    const Case cases[] = {
        {3725, "1 Hour 3 minutes, based on ..."},
        {3599, "1 Hour , based on ..."},
        {60, "1 Minute, based on ..."},
        {61, "2 minutes, based on ..."},
        {0, ", based on ..."},
        {7200, "2 Hours , based on ..."},
        {7201, "2 Hours 1 Minute, based on ..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MachiningTimeText(c.seconds), c.text) << c.seconds;
}

TEST(mcMachiningTimeTest, RapidsUnscaledTheRestScaledToWholeSeconds)
{
    mcToolpathStatistics statistics;
    statistics.rapidLength = 500.0;   // at 100 mm/sec: 5 s
    statistics.feedLength = 1000.0;   // at 600 mm/min: 100 s
    statistics.plungeLength = 10.5;   // at 60 mm/min: 10.5 s
    statistics.retractLength = 50.0;  // at the rapid rate: 0.5 s
    const mcCuttingRates rates{600.0, 60.0, 1};
    mcTimeEstimateSettings settings;
    settings.rapidRate = 100.0;
    settings.rapidUnits = 0;
    settings.scaleFactor = 1.5;
    // 5 + trunc(111 * 1.5)
    EXPECT_EQ(EstimateMachiningTime(statistics, true, rates, settings), 5 + 166);

    // Lengths in inches against rates in inches per second.
    mcToolpathStatistics inches;
    inches.feedLength = 10.5;
    settings.scaleFactor = 1.0;
    const mcCuttingRates inchRates{1.0, 1.0, 3};
    EXPECT_EQ(EstimateMachiningTime(inches, false, inchRates, settings), 10);
    EXPECT_EQ(EstimateMachiningTime(inches, true, inchRates, settings), 0);
}

TEST(mcMachiningTimeTest, ZeroRapidRateMeansFiftyMillimetresPerSecond)
{
    mcToolpathStatistics statistics;
    statistics.rapidLength = 500.0;
    statistics.retractLength = 100.0;
    mcTimeEstimateSettings settings;
    settings.rapidRate = 0.0;
    settings.rapidUnits = 4; // ignored with the fallback rate
    settings.scaleFactor = 1.0;
    EXPECT_EQ(EstimateMachiningTime(statistics, true, mcCuttingRates{100.0, 100.0, 0}, settings), 10 + 2);
}

TEST(mcMachiningTimeTest, SettingsAreCheckedWhenLoaded)
{
    struct Case {
        double rapidRate;
        int rapidUnits;
        double scaleFactor;
        mcTimeEstimateSettings expected;
    };
    const Case cases[] = {
        {250.0, 4, 3.0, {250.0, 4, 3.0}},
        {-1.0, 6, 0.5, {100.0, 0, 2.0}},
        {250.0, 4, 0.999, {250.0, 4, 2.0}},
        {0.0, -1, 1.0, {0.0, 0, 1.0}},
        // A rate so slow or fast, or a factor so large, that the estimate would be nonsense.
        {0.001, 4, 1e9, {100.0, 4, 2.0}},
        {1e308, 5, 100.0, {100.0, 5, 100.0}},
    };
    for (const Case& c : cases) {
        utMemorySettingsStore store;
        WriteProfileDouble(store, "ToolpathSummaryForm", "RapidRate", c.rapidRate);
        store.WriteInt("ToolpathSummaryForm", "RapidUnits", c.rapidUnits);
        WriteProfileDouble(store, "ToolpathSummaryForm", "ScaleFactor", c.scaleFactor);
        mcTimeEstimateSettings settings;
        settings.Load(store);
        EXPECT_DOUBLE_EQ(settings.rapidRate, c.expected.rapidRate);
        EXPECT_EQ(settings.rapidUnits, c.expected.rapidUnits);
        EXPECT_DOUBLE_EQ(settings.scaleFactor, c.expected.scaleFactor);
    }

    mcTimeEstimateSettings defaults;
    defaults.Load(utMemorySettingsStore());
    EXPECT_DOUBLE_EQ(defaults.rapidRate, 100.0);
    EXPECT_EQ(defaults.rapidUnits, 0);
    EXPECT_DOUBLE_EQ(defaults.scaleFactor, 2.0);

    utMemorySettingsStore store;
    const mcTimeEstimateSettings saved{75.5, 2, 1.25};
    saved.Save(store);
    mcTimeEstimateSettings loaded;
    loaded.Load(store);
    EXPECT_DOUBLE_EQ(loaded.rapidRate, 75.5);
    EXPECT_EQ(loaded.rapidUnits, 2);
    EXPECT_DOUBLE_EQ(loaded.scaleFactor, 1.25);
}

} // namespace
