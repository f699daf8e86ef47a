#include "util/utMemorySettingsStore.hpp"
#include "util/utQSettingsStore.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Every store must behave the same; the tests run over both implementations.
class SettingsStoreTest : public ::testing::TestWithParam<std::function<std::unique_ptr<utSettingsStore>(const QString&)>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_store = GetParam()(m_folder.filePath("settings.ini"));
    }
    QTemporaryDir m_folder;
    std::unique_ptr<utSettingsStore> m_store;
};

TEST_P(SettingsStoreTest, FlagsAreIntegersAndDefaultWhenAbsent)
{
    EXPECT_TRUE(GetProfileBool(*m_store, "Preview", "HighRes", true));
    EXPECT_FALSE(GetProfileBool(*m_store, "Preview", "HighRes", false));
    EXPECT_FALSE(HasProfileInt(*m_store, "Preview", "HighRes"));

    WriteProfileBool(*m_store, "Preview", "HighRes", false);
    EXPECT_TRUE(HasProfileInt(*m_store, "Preview", "HighRes"));
    EXPECT_FALSE(GetProfileBool(*m_store, "Preview", "HighRes", true));
    EXPECT_EQ(m_store->ReadInt("Preview", "HighRes", 7), 0);

    m_store->WriteInt("Preview", "HighRes", 5);
    EXPECT_TRUE(GetProfileBool(*m_store, "Preview", "HighRes", false));
}

TEST_P(SettingsStoreTest, DoublesAreStoredAsTextWithTenDecimals)
{
    WriteProfileDouble(*m_store, "Defaults", "Depth", 1.0 / 3.0);
    EXPECT_EQ(m_store->ReadText("Defaults", "Depth", ""), "0.3333333333");
    EXPECT_DOUBLE_EQ(GetProfileDouble(*m_store, "Defaults", "Depth", 9.0), 0.3333333333);

    EXPECT_DOUBLE_EQ(GetProfileDouble(*m_store, "Defaults", "Missing", 2.75), 2.75);
    m_store->WriteText("Defaults", "Garbage", "not a number");
    EXPECT_DOUBLE_EQ(GetProfileDouble(*m_store, "Defaults", "Garbage", 4.5), 4.5);
    m_store->WriteText("Defaults", "Empty", "");
    EXPECT_DOUBLE_EQ(GetProfileDouble(*m_store, "Defaults", "Empty", -1.5), -1.5);
    for (const char* notFinite : {"nan", "inf", "-inf", "1e999"}) {
        m_store->WriteText("Defaults", "SafeZ", notFinite);
        EXPECT_DOUBLE_EQ(GetProfileDouble(*m_store, "Defaults", "SafeZ", 5.0), 5.0) << notFinite;
    }
}

TEST_P(SettingsStoreTest, NumbersOutsideTheirSaneRangeReadAsTheDefault)
{
    const utRange range{0.001, 1000.0};
    const struct {
        const char* text;
        double expected;
    } cases[] = {{"5.5", 5.5}, {"1000", 1000.0}, {"1e308", 5.0}, {"-200", 5.0}, {"0", 5.0}, {"nan", 5.0}};
    for (const auto& c : cases) {
        m_store->WriteText("Defaults", "SafeZ", c.text);
        EXPECT_DOUBLE_EQ(GetProfileDouble(*m_store, "Defaults", "SafeZ", 5.0, range), c.expected) << c.text;
    }
    m_store->WriteInt("Defaults", "ContrastBoost", 250);
    EXPECT_EQ(GetProfileInt(*m_store, "Defaults", "ContrastBoost", 0, {0.0, 100.0}), 0);
    m_store->WriteInt("Defaults", "ContrastBoost", 40);
    EXPECT_EQ(GetProfileInt(*m_store, "Defaults", "ContrastBoost", 0, {0.0, 100.0}), 40);
    // Lengths stated in millimetres, asked in inches.
    EXPECT_TRUE(range.OfLength(false).Contains(39.0));
    EXPECT_FALSE(range.OfLength(false).Contains(40.0));
}

TEST_P(SettingsStoreTest, SectionsKeepEntriesApart)
{
    m_store->WriteText("Material", "Name", "Oak");
    m_store->WriteText("Toolpaths", "Name", "GRBL (mm)");
    EXPECT_EQ(m_store->ReadText("Material", "Name", ""), "Oak");
    EXPECT_EQ(m_store->ReadText("Toolpaths", "Name", ""), "GRBL (mm)");
    EXPECT_EQ(m_store->ReadText("Shading", "Name", "none"), "none");
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreTest,
    ::testing::Values(
        [](const QString&) -> std::unique_ptr<utSettingsStore> { return std::make_unique<utMemorySettingsStore>(); },
        [](const QString& path) -> std::unique_ptr<utSettingsStore> { return std::make_unique<utQSettingsStore>(path); }),
    [](const auto& info) { return info.index == 0 ? std::string("Memory") : std::string("QSettings"); });

TEST(QSettingsStore, ValuesSurviveReopening)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("settings.ini");
    {
        utQSettingsStore store(path);
        WriteProfileDouble(store, "Preview", "Ambient", 0.25);
        store.WriteInt("Preview", "Quality", 3);
    }
    const utQSettingsStore reopened(path);
    EXPECT_DOUBLE_EQ(GetProfileDouble(reopened, "Preview", "Ambient", 0.0), 0.25);
    EXPECT_EQ(reopened.ReadInt("Preview", "Quality", 0), 3);
}

} // namespace
