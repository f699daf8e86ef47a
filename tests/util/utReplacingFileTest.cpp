#include "util/utFileContents.hpp"
#include "util/utReplacingFile.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

class utReplacingFileTest : public ::testing::Test {
protected:
    std::filesystem::path PathOf(const char* name) const { return m_folder.filePath(name).toStdString(); }

    static void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string ReadText(const std::filesystem::path& path)
    {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }
    std::size_t FilesInFolder() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_folder.path().toStdString()),
                                                      std::filesystem::directory_iterator()));
    }

    QTemporaryDir m_folder;
};

// Removes the folder itself: Qt's own removal misses names that are not UTF-8.
class utNativeNameTest : public utReplacingFileTest {
protected:
    ~utNativeNameTest() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder.path().toStdString(), error);
    }
};

TEST_F(utReplacingFileTest, TheTargetChangesOnlyWhenTheNewFileIsCommitted)
{
    const std::filesystem::path target = PathOf("job.ngc");
    WriteText(target, "previous program");
    chmod(target.c_str(), 0640);
    {
        utReplacingFile file(target);
        ASSERT_FALSE(file.WritePath().empty());
        EXPECT_NE(file.WritePath(), target);
        EXPECT_EQ(file.WritePath().parent_path(), target.parent_path());
        WriteText(file.WritePath(), "half a progr");
        EXPECT_EQ(ReadText(target), "previous program");
    } // abandoned: the temporary file goes, the target stays
    EXPECT_EQ(ReadText(target), "previous program");
    EXPECT_EQ(FilesInFolder(), 1u);

    utReplacingFile file(target);
    WriteText(file.WritePath(), "new program");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadText(target), "new program");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(utReplacingFileTest, ALinkKeepsPointingAtTheFileItNames)
{
    const std::filesystem::path real = PathOf("real.ngc");
    const std::filesystem::path link = PathOf("link.ngc");
    WriteText(real, "old");
    std::filesystem::create_symlink(real, link);
    utReplacingFile file(link);
    WriteText(file.WritePath(), "new");
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadText(real), "new");
}

TEST_F(utReplacingFileTest, TargetsThatAreNotRegularFilesAreWrittenDirectlyOrRefused)
{
    // A folder is refused.
    std::filesystem::create_directory(PathOf("folder"));
    EXPECT_TRUE(utReplacingFile(PathOf("folder")).WritePath().empty());
    EXPECT_FALSE(utFileContents::Write(PathOf("folder"), std::vector<std::uint8_t>{1}));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder")));

    // A named pipe is written into, and stays a pipe.
    const std::filesystem::path pipe = PathOf("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadText(pipe); });
    EXPECT_TRUE(utFileContents::Write(pipe, std::vector<std::uint8_t>{'o', 'k'}));
    reader.join();
    EXPECT_EQ(received, "ok");
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    utReplacingFile toPipe(pipe);
    EXPECT_EQ(toPipe.WritePath(), pipe);
    EXPECT_TRUE(toPipe.Commit());
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(utReplacingFileTest, ACharacterDeviceIsNeverReplaced)
{
    // A device node of the test's own, like /dev/null; making one needs root, as CI has.
    const std::filesystem::path device = PathOf("null");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    EXPECT_TRUE(utFileContents::Write(device, std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::is_character_file(device));
    utReplacingFile file(device);
    EXPECT_EQ(file.WritePath(), device);
    WriteText(file.WritePath(), "discarded");
    EXPECT_TRUE(file.Commit());
    EXPECT_TRUE(std::filesystem::is_character_file(device));
}

TEST_F(utNativeNameTest, NamesThatAreNotUtf8AreWrittenAndReadAsTheFileSystemHoldsThem)
{
    // Latin-1 bytes, as old drives and shares hold them, in the folder's name and the file's.
    const std::filesystem::path folder = PathOf("") / "d\xe9j\xe0";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::filesystem::path target = folder / "caf\xe9.ngc";
    WriteText(folder / "caf\xc3\xa9.ngc", "the same name in UTF-8, another file");
    const std::vector<std::uint8_t> bytes = {'G', '0', ' ', 'X', '1'};
    ASSERT_TRUE(utFileContents::Write(target, bytes));
    EXPECT_EQ(ReadText(target), "G0 X1");
    const utFileContents read = utFileContents::Read(target, 100);
    EXPECT_EQ(read.status, utFileContents::Status::Read);
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_EQ(ReadText(folder / "caf\xc3\xa9.ngc"), "the same name in UTF-8, another file");

    // Written again through a temporary file in the same folder, which goes once committed.
    utReplacingFile file(target);
    ASSERT_FALSE(file.WritePath().empty());
    EXPECT_EQ(file.WritePath().parent_path(), folder);
    WriteText(file.WritePath(), "G1 X2");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadText(target), "G1 X2");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
    EXPECT_EQ(utFileContents::Read(folder / "missing\xe9", 100).status, utFileContents::Status::CannotOpen);
}

TEST_F(utReplacingFileTest, AReadOnlyFileIsReplacedOnlyWhenAskedAndStaysReadOnly)
{
    const std::filesystem::path target = PathOf("job.lmr");
    WriteText(target, "earlier");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    EXPECT_TRUE(utIsReadOnlyFile(target));
    EXPECT_FALSE(utIsReadOnlyFile(PathOf("missing")));

    EXPECT_TRUE(utReplacingFile(target).WritePath().empty());
    EXPECT_FALSE(utFileContents::Write(target, std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(ReadText(target), "earlier");
    EXPECT_EQ(FilesInFolder(), 1u);

    EXPECT_TRUE(utFileContents::Write(target, std::vector<std::uint8_t>{'n', 'e', 'w'}, true));
    EXPECT_EQ(ReadText(target), "new");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
}

TEST_F(utReplacingFileTest, OnlyRegularFilesAreReadAndNeverPastTheirLimit)
{
    // A pipe without a writer would block the open; it is refused before.
    const std::filesystem::path pipe = PathOf("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(utFileContents::Read(pipe, 1024).status, utFileContents::Status::Failed);
    EXPECT_EQ(utFileContents::Read(m_folder.path().toStdString(), 1024).status, utFileContents::Status::Failed);
    EXPECT_EQ(utFileContents::Read(PathOf("missing"), 1024).status, utFileContents::Status::CannotOpen);
}

} // namespace
