#include "util/utFileContents.hpp"
#include "util/utReplacingFile.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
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
    // Whether the file can be renamed into the folder: the new file of a save must be.
    static bool OnTheSameDisk(const std::filesystem::path& file, const std::filesystem::path& folder)
    {
        struct stat fileStatus {};
        struct stat folderStatus {};
        return stat(file.c_str(), &fileStatus) == 0 && stat(folder.c_str(), &folderStatus) == 0
               && fileStatus.st_dev == folderStatus.st_dev;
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
        EXPECT_TRUE(OnTheSameDisk(file.WritePath(), target.parent_path()));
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

    // Written again through a new file in the same folder, which takes the target's place once committed.
    utReplacingFile file(target);
    ASSERT_FALSE(file.WritePath().empty());
    EXPECT_TRUE(OnTheSameDisk(file.WritePath(), folder));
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


TEST_F(utReplacingFileTest, NamesUpToTheSystemsLimitAreSaved)
{
    for (const std::size_t length : {248u, 250u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 3, 'n') + ".nc";
        const std::filesystem::path target = PathOf(name.c_str());
        ASSERT_TRUE(utFileContents::Write(target, std::vector<std::uint8_t>{'G', '0'}));
        ASSERT_TRUE(utFileContents::Write(target, std::vector<std::uint8_t>{'G', '1'}));
        EXPECT_EQ(ReadText(target), "G1");
        std::filesystem::remove(target);
        EXPECT_EQ(FilesInFolder(), 0u);
    }
}

TEST_F(utReplacingFileTest, ASaveKilledHalfwayLeavesNothingBehind)
{
    const std::filesystem::path target = PathOf("job.ngc");
    WriteText(target, "previous program");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        utReplacingFile file(target);
        std::ofstream(file.WritePath()) << "half a progr";
        const char written = 1;
        if (write(ready[1], &written, 1) == 1)
            pause();
        _exit(1);
    }
    char written = 0;
    ASSERT_EQ(read(ready[0], &written, 1), 1);
    close(ready[0]);
    close(ready[1]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(ReadText(target), "previous program");
    EXPECT_EQ(FilesInFolder(), 1u);

    // A new file left by a process that is gone (killed between naming it and moving it) goes with the
    // next save into the folder; one of a process still running stays.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    waitpid(gone, &status, 0);
    const std::string stale = ".lumora-" + std::to_string(gone) + "-a1b2c3";
    const std::string live = ".lumora-" + std::to_string(getpid()) + "-a1b2c3";
    WriteText(PathOf(stale.c_str()), "stale");
    WriteText(PathOf(live.c_str()), "being written");
    ASSERT_TRUE(utFileContents::Write(target, std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_FALSE(std::filesystem::exists(PathOf(stale.c_str())));
    EXPECT_TRUE(std::filesystem::exists(PathOf(live.c_str())));
    EXPECT_EQ(ReadText(target), "new");
}

class utOutputSetTest : public utReplacingFileTest {
protected:
    // Writes the text for each target into the set.
    static void Add(utOutputSet& set, const std::filesystem::path& target, const std::string& text)
    {
        utReplacingFile file(target);
        ASSERT_FALSE(file.WritePath().empty());
        WriteText(file.WritePath(), text);
        ASSERT_TRUE(file.Commit(&set));
    }
};

TEST_F(utOutputSetTest, TargetsAreReplacedWhenTheSetIsCommittedAndNotBefore)
{
    const std::filesystem::path gcode = PathOf("job.nc");
    const std::filesystem::path project = PathOf("job.lmr");
    const std::filesystem::path preview = PathOf("job.png");
    WriteText(gcode, "earlier G-code");
    chmod(gcode.c_str(), 0640);
    WriteText(project, "earlier project");
    {
        utOutputSet abandoned;
        Add(abandoned, gcode, "G-code");
        Add(abandoned, project, "project");
        Add(abandoned, preview, "picture");
        EXPECT_EQ(ReadText(gcode), "earlier G-code");
        EXPECT_EQ(ReadText(project), "earlier project");
        EXPECT_FALSE(std::filesystem::exists(preview));
    }
    EXPECT_EQ(ReadText(gcode), "earlier G-code");
    EXPECT_EQ(ReadText(project), "earlier project");
    EXPECT_EQ(FilesInFolder(), 2u);

    utOutputSet set;
    Add(set, gcode, "G-code");
    Add(set, project, "project");
    Add(set, preview, "picture");
    ASSERT_TRUE(set.Commit());
    EXPECT_EQ(ReadText(gcode), "G-code");
    EXPECT_EQ(ReadText(project), "project");
    EXPECT_EQ(ReadText(preview), "picture");
    EXPECT_EQ(FilesInFolder(), 3u);
    struct stat status {};
    ASSERT_EQ(stat(gcode.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(utOutputSetTest, AFileThatCannotTakeItsPlacePutsTheOthersBack)
{
    const std::filesystem::path gcode = PathOf("job.nc");
    const std::filesystem::path preview = PathOf("job.png");
    const std::filesystem::path project = PathOf("job.lmr");
    WriteText(gcode, "earlier G-code");
    utOutputSet set;
    Add(set, gcode, "G-code");
    Add(set, preview, "picture");
    Add(set, project, "project");
    // The project's place is taken by a folder in the meantime.
    std::filesystem::create_directories(project / "inside");
    EXPECT_FALSE(set.Commit());
    EXPECT_EQ(ReadText(gcode), "earlier G-code");
    EXPECT_FALSE(std::filesystem::exists(preview));
    EXPECT_TRUE(std::filesystem::is_directory(project / "inside"));
    EXPECT_EQ(FilesInFolder(), 2u);
}

// Two runs writing the same outputs: the second puts its files in place only when the first has put all
// of its own, so that the targets never hold a mix of both.
TEST_F(utOutputSetTest, ASetWaitsForTheFoldersOfItsTargetsToBeFree)
{
    const std::filesystem::path gcode = PathOf("job.nc");
    const std::filesystem::path project = PathOf("job.lmr");
    WriteText(gcode, "first");
    WriteText(project, "first");
    std::atomic<bool> committed = false;
    std::thread second;
    {
        const utFolderLock first(m_folder.path().toStdString());
        second = std::thread([&] {
            utOutputSet set;
            Add(set, gcode, "second");
            Add(set, project, "second");
            committed = set.Commit();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(ReadText(gcode), "first");
        EXPECT_EQ(ReadText(project), "first");
    }
    second.join();
    EXPECT_TRUE(committed);
    EXPECT_EQ(ReadText(gcode), "second");
    EXPECT_EQ(ReadText(project), "second");
}

} // namespace
