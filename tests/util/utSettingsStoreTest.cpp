#include "util/utMemorySettingsStore.hpp"
#include "util/utQSettingsStore.hpp"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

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

TEST(QSettingsStore, TheConfigFolderIsNeverMadeAtTheRootOrInAMissingHome)
{
    QTemporaryDir home;
    QTemporaryDir account;
    const std::string homePath = home.path().toStdString();
    const std::string accountPath = account.path().toStdString();
    const struct {
        const char* xdgConfigHome;
        std::string home;
        std::string accountHome;
        std::string expected;
    } cases[] = {
        {"/xdg/config", homePath, accountPath, "/xdg/config"},
        {"", homePath, accountPath, homePath + "/.config"},
        {"relative/config", homePath, accountPath, homePath + "/.config"},
        {"", "", accountPath, accountPath + "/.config"},
        {"", "/nonexistent/deep", accountPath, accountPath + "/.config"},
        {"", "relative", accountPath, accountPath + "/.config"},
        {"", "", "/nonexistent", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utQSettingsStore::ConfigFolder(c.xdgConfigHome, c.home, c.accountHome), std::filesystem::path(c.expected))
            << c.xdgConfigHome << " | " << c.home << " | " << c.accountHome;
}

TEST(QSettingsStore, WithoutAUsableHomeTheAccountsHomeKeepsTheSettings)
{
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    const QByteArray home = qgetenv("HOME");
    const QByteArray xdgConfigHome = qgetenv("XDG_CONFIG_HOME");
    const bool hadHome = qEnvironmentVariableIsSet("HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const QString expected = QString::fromLocal8Bit(account->pw_dir) + "/.config/Quillon/Lumora.conf";
    for (const char* bogus : {static_cast<const char*>(nullptr), "", "/nonexistent/deep"}) {
        if (bogus == nullptr)
            qunsetenv("HOME");
        else
            qputenv("HOME", bogus);
        const utQSettingsStore store;
        if (std::filesystem::is_directory(account->pw_dir)) {
            EXPECT_EQ(store.FileName(), expected) << (bogus ? bogus : "unset");
            EXPECT_FALSE(store.Refusal().has_value());
        } else {
            EXPECT_TRUE(store.FileName().isEmpty());
            EXPECT_TRUE(store.Refusal().has_value());
        }
    }
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/deep"));
    hadHome ? qputenv("HOME", home) : qunsetenv("HOME");
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", xdgConfigHome);
}

TEST(QSettingsStore, APipeOrAnOversizedFileIsRefusedBeforeItIsOpened)
{
    QTemporaryDir folder;
    const QString pipe = folder.filePath("pipe.ini");
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    // Sparse: larger than a settings file may be, without using the disk.
    const QString large = folder.filePath("large.ini");
    ASSERT_TRUE(QFile(large).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::resize(large, static_cast<qint64>(utQSettingsStore::kLargestFile) + 1));

    for (const QString& path : {pipe, large}) {
        SCOPED_TRACE(path.toStdString());
        // Were the pipe opened for reading, the opening would wait for a writer: after a while this test
        // plays the writer that goes away at once, so that a failure ends instead of hanging.
        std::atomic<bool> constructed{false};
        std::thread rescue([&] {
            for (int waited = 0; waited < 10000 && !constructed; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!constructed)
                close(open(pipe.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK));
        });
        {
            utQSettingsStore store(path);
            constructed = true;
            rescue.join();
            ASSERT_TRUE(store.Refusal().has_value());
            EXPECT_NE(store.Refusal()->find(path.toStdString()), std::string::npos) << *store.Refusal();
            // The run keeps its settings in memory.
            store.WriteInt("Preview", "Quality", 3);
            EXPECT_EQ(store.ReadInt("Preview", "Quality", 0), 3);
            store.Sync();
        }
    }
    EXPECT_EQ(QFileInfo(large).size(), static_cast<qint64>(utQSettingsStore::kLargestFile) + 1);
    struct stat status {};
    ASSERT_EQ(stat(pipe.toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // A regular file within the bound is used.
    const QString usual = folder.filePath("usual.ini");
    ASSERT_TRUE(QFile(usual).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::resize(usual, 4096));
    EXPECT_FALSE(utQSettingsStore(usual).Refusal().has_value());
}

} // namespace
