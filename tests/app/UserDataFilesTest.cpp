#include "app/CarvingParameters.hpp"
#include "app/UserDataFiles.hpp"
#include "util/utFileContents.hpp"
#include "util/utMemorySettingsStore.hpp"

#include "FileSizeLimit.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

void WriteRaw(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadRaw(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class UserDataFilesTest : public ::testing::Test {
protected:
    std::filesystem::path Folder() const { return m_folder.path().toStdString(); }
    std::filesystem::path Installed() const { return Folder() / "install"; }
    std::filesystem::path User() const { return Folder() / "user"; }

    QTemporaryDir m_folder;
};

TEST_F(UserDataFilesTest, FirstReadSeedsTheUserCopyFromTheInstalledOneOnlyOnce)
{
    const UserDataFiles files(Installed(), User());
    WriteRaw(Installed() / "ToolDatabase/tools.tool_db", "stock tools");

    const std::filesystem::path path = files.PathForReading(UserDataFiles::kToolDatabase);
    EXPECT_EQ(path, User() / "ToolDatabase/tools.tool_db");
    EXPECT_EQ(ReadRaw(path), "stock tools");

    // The user's own changes survive later reads, and the installed copy is never written.
    WriteRaw(path, "my tools");
    EXPECT_EQ(files.PathForReading(UserDataFiles::kToolDatabase), path);
    EXPECT_EQ(ReadRaw(path), "my tools");
    EXPECT_EQ(ReadRaw(Installed() / "ToolDatabase/tools.tool_db"), "stock tools");
}

TEST_F(UserDataFilesTest, WithoutAnyCopyTheUserPathIsRead)
{
    const UserDataFiles files(Installed(), User());
    EXPECT_EQ(files.PathForReading(UserDataFiles::kDefaults), User() / "Defaults/Lumora.default");
    EXPECT_FALSE(std::filesystem::exists(User() / "Defaults/Lumora.default"));
}

TEST_F(UserDataFilesTest, AnUnusableUserFolderFallsBackToTheInstalledCopy)
{
    // A plain file where the user folder should be: nothing can be made below it.
    WriteRaw(User(), "not a folder");
    const UserDataFiles files(Installed(), User());
    WriteRaw(Installed() / "Defaults/Lumora.default", "stock defaults");
    EXPECT_EQ(files.PathForReading(UserDataFiles::kDefaults), Installed() / "Defaults/Lumora.default");
}

TEST_F(UserDataFilesTest, WritingGoesToTheUserFolderWhichIsCreated)
{
    const UserDataFiles files(Installed(), User());
    const std::filesystem::path path = files.PathForWriting(UserDataFiles::kDefaults);
    EXPECT_EQ(path, User() / "Defaults/Lumora.default");
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
}

TEST_F(UserDataFilesTest, WithoutAUserFolderTheInstalledCopiesAreReadAndNothingIsWritten)
{
    const UserDataFiles files(Installed(), {});
    WriteRaw(Installed() / "Defaults/Lumora.default", "stock defaults");
    EXPECT_EQ(files.PathForReading(UserDataFiles::kDefaults), Installed() / "Defaults/Lumora.default");
    EXPECT_TRUE(files.PathForWriting(UserDataFiles::kDefaults).empty());
    utMemorySettingsStore settings;
    const std::optional<std::string> problem = CarvingParameters(true).SaveDefaults(settings, files);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("HOME is not set"), std::string::npos) << *problem;
}

TEST_F(UserDataFilesTest, StandardUserFolderIsTheApplicationsWhateverTheProgramCallsItself)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Other"));
    QCoreApplication::setApplicationName(QStringLiteral("lumora-cli"));
    const std::filesystem::path folder = UserDataFiles::StandardUserFolder();
    EXPECT_EQ(folder.filename(), "Lumora");
    EXPECT_EQ(folder.parent_path().filename(), "Quillon");
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Other"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("lumora-cli"));
}

TEST_F(UserDataFilesTest, FileContentsReadWholeAndRefuseTooLargeFiles)
{
    const std::filesystem::path path = Folder() / "file.bin";
    EXPECT_EQ(utFileContents::Read(path, 100).status, utFileContents::Status::CannotOpen);

    ASSERT_TRUE(utFileContents::Write(path, Bytes{1, 2, 3}));
    const utFileContents contents = utFileContents::Read(path, 3);
    EXPECT_EQ(contents.status, utFileContents::Status::Read);
    EXPECT_EQ(contents.bytes, (Bytes{1, 2, 3}));

    const utFileContents tooLarge = utFileContents::Read(path, 2);
    EXPECT_EQ(tooLarge.status, utFileContents::Status::Failed);
    EXPECT_TRUE(tooLarge.bytes.empty());
}

TEST_F(UserDataFilesTest, AFailedWriteLeavesThePreviousFileAndNoTemporaryFile)
{
    const std::filesystem::path path = Folder() / "file.bin";
    ASSERT_TRUE(utFileContents::Write(path, Bytes(10, 7)));
    {
        const FileSizeLimit limit(100);
        EXPECT_FALSE(utFileContents::Write(path, Bytes(1000, 9)));
    }
    EXPECT_EQ(utFileContents::Read(path, 100).bytes, Bytes(10, 7));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()), 1);
    // Nor can a file be written where a folder is.
    EXPECT_FALSE(utFileContents::Write(Folder(), Bytes{1}));
}

} // namespace
