// lumora-cli given numbers, settings, files and surroundings that are out of the ordinary: each must be
// refused with a reason, or used within bounds, and no earlier file may be lost or changed.
#include "CliFixture.hpp"

#include "app/CarvingParameters.hpp"
#include "app/LumoraApp.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcProgress.hpp"
#include "machining/mcTool.hpp"
#include "machining/mcToolpath.hpp"
#include "util/utMemorySettingsStore.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

// The text put into an output before each run; comparing it afterwards shows whether the run
// truncated, changed or replaced that file.
constexpr const char* kEarlier = "earlier G-code, not to be lost\n";

// The program around a document opened only to be changed and saved again.
class QuietHost final : public LumoraDocHost {
public:
    // Returns nothing for progress, view and simulation display, so LumoraApp can open, change and
    // save a project with no window.
    std::unique_ptr<mcProgress> OpenProgress(std::string_view) override { return nullptr; }
    v3dGraphicsView* View() override { return nullptr; }
    mcSimulationDisplay* SimulationDisplay() override { return nullptr; }
};

// Returns the whole file, or an empty string when it cannot be opened, so a missing output never
// compares equal to kEarlier.
std::string ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// ASSERT_TRUE in a void helper ends only this helper when the open fails; the calling test goes on
// with the failure recorded.
void WriteAll(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// The bytes with the tool's profile scaled by the factor where it is stored: the file's own size stays,
// while the profile reaches far past the tool.
std::vector<std::uint8_t> WithProfileScaled(std::vector<std::uint8_t> bytes, const mcTool& tool, double factor)
{
    // Finds the profile's stored bytes as a run inside the file and overwrites them in place with
    // the scaled profile's bytes; the vector is never resized.
    const std::vector<std::uint8_t>& profile = tool.Profile()->Bytes();
    const auto at = std::search(bytes.begin(), bytes.end(), profile.begin(), profile.end());
    EXPECT_NE(at, bytes.end());
    vdPackedPath scaled = *tool.Profile();
    scaled.Scale(factor);
    std::copy(scaled.Bytes().begin(), scaled.Bytes().end(), at);
    return bytes;
}

// Makes the parent folders first, since the user data folders need not exist yet in the test
// folder.
void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    WriteAll(path, std::string(bytes.begin(), bytes.end()));
}

class HostileInputTest : public CliFixture {
protected:
    // Path of a file in the test folder's user-data tree, the same tree later given to the CLI as
    // XDG_DATA_HOME.
    QString UserFile(std::string_view file) const
    {
        return m_folder.filePath("user-data/Quillon/Lumora/") + QString::fromUtf8(file.data(), static_cast<int>(file.size()));
    }

    // A good project of the page carved with a small V-bit, and a copy whose moves were blown up to
    // coordinates up to 3e38, as a damaged file might hold them.
    void MakeProjects()
    {
        // The real CLI makes good.lmr; it is then reopened in this process so the damaged copy
        // comes from the very same carve.
        const RunResult carved = Run({"carve", Picture("page.png"), "-o", Out("good.ngc"), "--project", Out("good.lmr"),
                                      "--units", "mm", "--width", "60", "--thickness", "18", "--vbit", "90:6",
                                      "--depth", "1", "--no-high-res-preview", "--quiet"});
        ASSERT_EQ(carved.exitCode, 0) << carved.err;
        utMemorySettingsStore settings;
        QuietHost host;
        // A memory settings store keeps any settings file on disk out of this in-process copy of
        // the program.
        LumoraApp app(settings, LUMORA_BUILD_DATA_FOLDER, m_folder.filePath("engine-user").toStdString(), host, false);
        ASSERT_TRUE(app.Open(Out("good.lmr").toStdString(), false));
        mcToolpath& toolpath = *app.Document()->Toolpath();
        mcMoveList moves = toolpath.Moves();
        // The job is 60 mm wide, so coordinates of up to 60 become up to 60 × 5e36 = 3e38.
        moves.Scale(5e36);
        toolpath.SetMoves(std::move(moves));
        // Saved under a new name, so good.lmr stays as the CLI wrote it.
        ASSERT_TRUE(app.SaveProject(Out("damaged.lmr").toStdString()));
    }
};

TEST_F(HostileInputTest, HostileInputIsRefusedWithAReasonAndLeavesEarlierFilesAlone)
{
    MakeProjects();
    // Named pipes: a run that opened one to read it would wait for a writer, so the cases expect
    // it to be refused as "not a regular file".
    ASSERT_EQ(mkfifo(Out("pipe.png").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(mkfifo(Out("pipe.lmr").toLocal8Bit().constData(), 0600), 0);
    // Sparse: larger than any project may be, without using the disk.
    ASSERT_TRUE(QFile(Out("padded.lmr")).open(QIODevice::WriteOnly));
    // 1 << 30 is 1073741824 bytes, so the file is 4096 bytes past 1024 MiB, just over the limit
    // the case's message names.
    ASSERT_TRUE(QFile::resize(Out("padded.lmr"), (qint64{1} << 30) + 4096));

    const QString output = Out("out.ngc");
    const QStringList carvePage{"carve", Picture("page.png"), "-o", output, "--units", "mm", "--thickness", "18",
                                "--depth", "1", "--project", Out("out.lmr"), "--preview", Out("out.png"),
                                "--no-high-res-preview"};
    // carvePage gives no tool, so cases that need their own --vbit start from it and all others
    // from carveWithVBit.
    const QStringList carveWithVBit = carvePage + QStringList{"--vbit", "90:6"};
    // Each case has a name for failure messages, the CLI arguments, the exit code it must end with
    // (2 where an argument is refused, 1 where the run fails later) and words that must each
    // appear in standard error; the preview case, for example, asks for 16384 × 16384 = 268435456
    // pixels against a limit of 25 million.
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        std::vector<std::string> words;
    } cases[] = {
        {"clearance far above any machine", carveWithVBit + QStringList{"--clearance", "1e308"}, 2,
         {"--clearance", "between"}},
        {"job 10 km wide", carveWithVBit + QStringList{"--width", "1e7"}, 2, {"--width", "10000"}},
        {"resolution of one dot per 100 inches", carveWithVBit + QStringList{"--dpi", "0.01"}, 2, {"--dpi"}},
        {"lines a hundredth of the groove apart", carveWithVBit + QStringList{"--spacing", "0.01"}, 2,
         {"--spacing"}},
        {"depth of a kilometre", carveWithVBit + QStringList{"--depth", "1e6"}, 2, {"--depth"}},
        {"V-bit a kilometre wide", carvePage + QStringList{"--vbit", "60:1e6"}, 2, {"--vbit diameter"}},
        {"preview of 268 million pixels", carveWithVBit + QStringList{"--preview-size", "16384x16384"}, 2,
         {"--preview-size", "25 million"}},
        {"job of 9 m with lines 54 micrometres apart",
         carvePage + QStringList{"--width", "9000", "--vbit", "30:1", "--spacing", "10"}, 1,
         {"too large to carve", "25000000 points"}},
        {"picture that is a named pipe",
         {"carve", Out("pipe.png"), "-o", output, "--vbit", "90:6", "--post", "GRBL (mm)"}, 1,
         {"not a regular file"}},
        {"project that is a named pipe", {"info", Out("pipe.lmr")}, 1, {"not a regular file"}},
        {"project padded past a gigabyte", {"post", Out("padded.lmr"), "--post", "GRBL (mm)", "-o", output}, 1,
         {"larger than 1024 MiB"}},
        {"project whose moves reach 3e38", {"post", Out("damaged.lmr"), "--post", "GRBL (mm)", "-o", output}, 1,
         {"damaged", "outside the material"}},
        {"render of that project", {"render", Out("damaged.lmr"), "-o", Out("out.png")}, 1, {"damaged"}},
    };
    // Before each case the output holds kEarlier and the other outputs are gone, so any write,
    // truncation or new file left by a failed run shows up in the checks below.
    for (const auto& c : cases) {
        WriteAll(output, kEarlier);
        QFile::remove(Out("out.lmr"));
        QFile::remove(Out("out.png"));
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
        for (const std::string& word : c.words)
            EXPECT_NE(run.err.find(word), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(ReadAll(output), kEarlier) << c.name;
        EXPECT_FALSE(QFile::exists(Out("out.lmr"))) << c.name;
        EXPECT_FALSE(QFile::exists(Out("out.png"))) << c.name;
        // No hidden file matching these patterns may stay in the test folder after any case.
        const QStringList leftovers = QDir(m_folder.path()).entryList({".out.*", ".lumora-*"}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(leftovers.isEmpty()) << c.name << ": " << leftovers.join(' ').toStdString();
    }
}

TEST_F(HostileInputTest, SettingsOutOfRangeFallBackToTheirDefaults)
{
    // Each stored value is out of range or not a number: a negative DPI, a tiny stepover, a
    // clearance of 1e308, a NaN depth, an almost-zero rapid rate and a block 1e300 wide.
    WriteAll(SettingsFile(), "[Defaults]\nDPI=-200\nStepoverPercent=0.05\nSafeZ=1e308\nCarvingDepth=nan\n"
                             "[ToolpathSummaryForm]\nRapidRate=1e-300\n"
                             "[NewFileMaterialBlock]\nInMM=1\nMinX=0\nMinY=0\nMinZ=0\nMaxX=1e300\nMaxY=100\nMaxZ=18\n");
    const RunResult run = Run({"carve", Picture("page.png"), "-o", Out("page.ngc"), "--vbit", "90:6",
                               "--post", "GRBL (mm)", "--no-high-res-preview", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject summary = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    // 200 dots per inch; the stored material is not the user's, so the common board stands in; 0.35 mm
    // deep; the lines one groove apart.
    EXPECT_NEAR(summary["job"]["width"].toDouble(), 384 / 200.0 * 25.4, 1e-3);
    EXPECT_DOUBLE_EQ(summary["job"]["thickness"].toDouble(), 19.0);
    EXPECT_DOUBLE_EQ(summary["depth"].toDouble(), 0.35);
    EXPECT_DOUBLE_EQ(summary["spacing_percent"].toDouble(), 100.0);
    // At 100 % spacing the line distance is the groove width: a 90° V-bit cutting 0.35 mm deep
    // makes a groove 2 × 0.35 × tan 45° = 0.7 mm wide.
    EXPECT_NEAR(summary["line_distance"].toDouble(), 0.7, 1e-3);
    // The rapid rate of 100 mm/sec keeps the estimate to minutes, not 68 years.
    EXPECT_GT(summary["machining_time_seconds"].toInt(), 0);
    EXPECT_LT(summary["machining_time_seconds"].toInt(), 3600);
    // The 5 mm clearance gap is the highest the program goes.
    double highest = -1e300;
    const QString gcode = QString::fromStdString(ReadAll(Out("page.ngc")));
    // Reads every Z word in the G-code, cutting depths below zero included, keeping only the
    // largest; a clearance of 1e308 would show here.
    for (const QRegularExpressionMatch& z : QRegularExpression(QStringLiteral("Z(-?[0-9.]+)")).globalMatch(gcode))
        highest = std::max(highest, z.captured(1).toDouble());
    EXPECT_NEAR(highest, 5.0, 1e-3);
}

TEST_F(HostileInputTest, AStoredMaterialThatIsNotANumberKeepsItsUnitsAndIsSaidToBeAssumed)
{
    // An inch block whose thickness is NaN: the units are to be kept while only the thickness is
    // replaced.
    WriteAll(SettingsFile(), "[NewFileMaterialBlock]\nInMM=0\nMinX=0\nMinY=0\nMinZ=0\nMaxX=4\nMaxY=4\nMaxZ=nan\n");
    const RunResult run = Run({"carve", Picture("page.png"), "-o", Out("page.nc"), "--vbit", "90:0.25", "--depth", "0.02",
                               "--no-high-res-preview", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject summary = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(summary["job"]["units"].toString(), "inch");
    EXPECT_DOUBLE_EQ(summary["job"]["thickness"].toDouble(), 0.75);
    // Exactly one assumption is reported, so the valid width and length of the stored block are
    // kept and not listed as assumed.
    ASSERT_EQ(summary["assumed"].toArray().size(), 1) << run.out;
    EXPECT_TRUE(summary["assumed"][0].toString().startsWith("thickness 0.75 inch")) << run.out;
}

TEST_F(HostileInputTest, ToolProfilesFarWiderThanTheirToolAreRefusedBeforeTheyAreBuilt)
{
    const std::unique_ptr<mcTool> vbit = ToolDatabase::MakeVBit(60.0, 6.0, true);
    // The defaults file and the tool database of the user, each with a tool of 6 mm whose profile
    // reaches 30 km.
    WriteBytes(UserFile(UserDataFiles::kDefaults),
               WithProfileScaled(CarvingParameters::DefaultsFileBytes(vbit.get()), *vbit, 5e6));
    ToolDatabase database;
    // The database written below must hold this very tool, or WithProfileScaled would not find its
    // profile's bytes in it.
    database.Store(vbit->CopyInUnits(true), std::nullopt);
    WriteBytes(UserFile(UserDataFiles::kToolDatabase), WithProfileScaled(database.WriteBytes(), *vbit, 5e6));

    // No --vbit is given, so the run needs a tool from the defaults or the tool database, and both
    // are refused, hence "no tool".
    const RunResult carve = Run({"carve", Picture("page.png"), "-o", Out("x.ngc"), "--units", "mm"});
    EXPECT_EQ(carve.exitCode, 1);
    EXPECT_NE(carve.err.find("error loading default tools"), std::string::npos) << carve.err;
    EXPECT_NE(carve.err.find("no tool"), std::string::npos) << carve.err;
    EXPECT_FALSE(QFile::exists(Out("x.ngc")));

    // Listing the tools reads the same damaged database and must fail as well.
    const RunResult tools = Run({"tools"});
    EXPECT_EQ(tools.exitCode, 1);
    EXPECT_FALSE(tools.err.empty());
}

TEST_F(HostileInputTest, ReadOnlyOutputsAreReplacedOnlyWhenForced)
{
    const QString output = Out("kept.ngc");
    WriteAll(output, kEarlier);
    // Read-only for everyone, so the run must see the mode and ask for --force before it replaces
    // the file.
    ASSERT_EQ(chmod(output.toLocal8Bit().constData(), 0444), 0);
    const QStringList carve{"carve", Picture("page.png"), "-o", output, "--units", "mm", "--thickness", "18",
                            "--vbit", "90:6", "--depth", "1", "--no-high-res-preview", "--post", "GRBL (mm)"};

    const RunResult refused = Run(carve);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("read-only"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadAll(output), kEarlier);

    const RunResult forced = Run(carve + QStringList{"--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(ReadAll(output), kEarlier);
    EXPECT_FALSE(ReadAll(output).empty());
    struct stat status {};
    ASSERT_EQ(stat(output.toLocal8Bit().constData(), &status), 0);
    // The mask 07777 keeps only the permission bits; the replaced file must keep its read-only
    // mode of 0444.
    EXPECT_EQ(status.st_mode & 07777, 0444u);
}

TEST_F(HostileInputTest, WithoutAHomeFolderNothingIsWrittenAtTheRoot)
{
    // /.local/share/Quillon is where an empty home folder would place the user data; recording
    // whether it existed before lets the test pass where it already does.
    const bool existedBefore = QFileInfo::exists("/.local/share/Quillon");
    // The first part of Run's second argument changes the run's environment; here both folders
    // that could locate user data are removed.
    const RunResult run = Run({"tools", "--json"}, {[](QProcessEnvironment& environment) {
                                                        environment.remove("HOME");
                                                        environment.remove("XDG_DATA_HOME");
                                                    },
                                                    {}});
    // The installed tool database is read in place.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A non-empty list shows the tools still came from the installed database.
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array().isEmpty());
    EXPECT_EQ(QFileInfo::exists("/.local/share/Quillon"), existedBefore);
}

TEST_F(HostileInputTest, AClosedStandardOutputFailsTheRun)
{
    // The reader of the pipe is gone long before the program writes.
    QProcess process;
    // bash passes the CLI and the settings file as $0 and $1; true exits without reading, so the
    // CLI writes into a closed pipe, and PIPESTATUS[0] makes bash end with the CLI's code rather
    // than true's, so a CLI killed by SIGPIPE would show as 141, not 1.
    process.start("bash", {"-c", "\"$0\" posts --json --settings \"$1\" | true; exit ${PIPESTATUS[0]}", LUMORA_CLI,
                           SettingsFile()});
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_NE(process.readAllStandardError().toStdString().find("cannot write to standard output"), std::string::npos);
}

// Device nodes of our own, in our own folder: a full disk behind standard output and the preview.
TEST_F(HostileInputTest, WritesToAFullDeviceFail)
{
    // Making a character device node needs the superuser, so other users skip this test.
    if (geteuid() != 0)
        GTEST_SKIP() << "making a device node needs the superuser";
    const QString full = Out("full.png");
    // A device node inside the test folder on which every write fails as if the disk were full.
    ASSERT_EQ(mknod(full.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 7)), 0);

    // The second part of the argument sends standard output to the device, so the JSON listing
    // cannot be written.
    const RunResult listed = Run({"posts", "--json"}, {{}, full});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.err.find("cannot write to standard output"), std::string::npos) << listed.err;

    // The preview goes to the device; the small 64x48 size keeps the run short.
    const RunResult preview = Run({"carve", Picture("page.png"), "-o", Out("p.ngc"), "--units", "mm", "--thickness",
                                   "18", "--vbit", "90:6", "--depth", "1", "--no-high-res-preview", "--preview", full,
                                   "--preview-size", "64x48", "--post", "GRBL (mm)"});
    EXPECT_EQ(preview.exitCode, 1);
    EXPECT_NE(preview.err.find("cannot write"), std::string::npos) << preview.err;
}

// A small file system of our own, filled up: every output fails and the earlier files stay whole.
TEST_F(HostileInputTest, AFullDiskLeavesEarlierOutputsWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs the superuser";
    const QString disk = Out("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    // A 256 KiB tmpfs is filled quickly; where mounting is not allowed the test skips instead of
    // failing.
    if (mount("lumora-test", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString gcode = disk + "/job.ngc";
    const QString project = disk + "/job.lmr";
    // The earlier files are written before the disk is filled, so they exist whole when the runs
    // start.
    WriteAll(gcode, kEarlier);
    WriteAll(project, "earlier project");
    {
        // Whatever space is left, this takes it.
        std::ofstream filler((disk + "/filler").toStdString(), std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            ;
    }
    const QStringList carve{"carve", Picture("page.png"), "-o", gcode, "--units", "mm", "--thickness", "18",
                            "--vbit", "90:6", "--depth", "1", "--no-high-res-preview", "--post", "GRBL (mm)"};
    const RunResult toolpath = Run(carve);
    // Here the G-code goes outside the small disk, so only the project write can fail.
    const RunResult withProject = Run({"carve", Picture("page.png"), "-o", Out("elsewhere.ngc"), "--project", project,
                                       "--units", "mm", "--thickness", "18", "--vbit", "90:6", "--depth", "1",
                                       "--no-high-res-preview", "--post", "GRBL (mm)"});
    // Contents and leftovers are taken before unmounting, since unmounting the tmpfs discards
    // every file on it.
    const std::string gcodeAfter = ReadAll(gcode);
    const std::string projectAfter = ReadAll(project);
    const QStringList leftovers = QDir(disk).entryList({".job.*", ".lumora-*"}, QDir::Files | QDir::Hidden);
    umount(disk.toLocal8Bit().constData());

    EXPECT_EQ(toolpath.exitCode, 1);
    EXPECT_NE(toolpath.err.find("cannot write the toolpath"), std::string::npos) << toolpath.err;
    EXPECT_EQ(withProject.exitCode, 1);
    EXPECT_NE(withProject.err.find("cannot write the project"), std::string::npos) << withProject.err;
    EXPECT_EQ(gcodeAfter, kEarlier);
    EXPECT_EQ(projectAfter, "earlier project");
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
}

// Ctrl-C while the G-code goes into a pipe: the writer is held by the pipe until the test reads on, so
// the interruption is sure to come while it writes.
TEST_F(HostileInputTest, CtrlCWhileWritingStopsTheRunAndWritesNothingMore)
{
    // With a FIFO as output the CLI's writes block once the pipe buffer is full and nobody reads,
    // so the test decides how far the writing gets.
    const QString pipe = Out("gcode.ngc");
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", m_folder.filePath("user-data"));
    process.setProcessEnvironment(environment);
    // QProcess is used directly, so the user data folder and the settings file are given here by
    // hand.
    process.start(LUMORA_CLI, {"carve", Picture("page.png"), "-o", pipe, "--project", Out("after.lmr"), "--units", "mm",
                               "--width", "150", "--thickness", "18", "--vbit", "90:6", "--depth", "0.3",
                               "--no-high-res-preview", "--post", "GRBL (mm)", "--settings", SettingsFile()});
    ASSERT_TRUE(process.waitForStarted());
    // O_NONBLOCK lets the open return without waiting for the writer, and lets read return at once
    // when the pipe is empty, so the loop can keep checking the process.
    const int reader = open(pipe.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string received;
    bool interrupted = false;
    char buffer[4096];
    // Up to 300000 ms, counted in the 10 ms waits below.
    for (int waited = 0; waited < 300000 && process.state() != QProcess::NotRunning; waited += 10) {
        const ssize_t count = read(reader, buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, static_cast<std::size_t>(count));
        else
            process.waitForFinished(10);
        // SIGINT is sent once, after the first 4096 bytes have come, so the CLI is surely in the
        // middle of writing a 150 mm wide job.
        if (!interrupted && received.size() >= sizeof buffer) {
            kill(static_cast<pid_t>(process.processId()), SIGINT);
            interrupted = true;
        }
    }
    // With the reader closed, any further write by the CLI fails on a broken pipe instead of
    // blocking.
    close(reader);
    process.waitForFinished(60000);
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_NE(process.readAllStandardError().toStdString().find("cancelled"), std::string::npos);
    // What went into the pipe cannot be taken back, but the run fails and nothing comes after it.
    EXPECT_FALSE(QFile::exists(Out("after.lmr")));
}

TEST_F(HostileInputTest, ADefinitionWithAnErrorIsReportedOnceBeforeAnyWork)
{
    const QString definition = Out("broken.pp");
    // The quote opened on the first line is never closed.
    WriteAll(definition, "POST_NAME = \"Broken\nFILE_EXTENSION = nc\n");
    // The broken definition is named only by carve; posts lists the shipped definitions, which
    // must all load without that message.
    for (const QStringList& arguments :
         {QStringList{"carve", Picture("page.png"), "-o", Out("b.nc"), "--post", definition, "--units", "mm", "--vbit", "60:6"},
          QStringList{"posts"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const RunResult run = Run(arguments);
        std::size_t reports = 0;
        // Counts each occurrence of the message, searching on from one byte past the last one
        // found.
        for (std::size_t at = run.err.find("No closing quote found on line"); at != std::string::npos;
             at = run.err.find("No closing quote found on line", at + 1))
            ++reports;
        if (arguments.front() == "carve") {
            EXPECT_EQ(run.exitCode, 1);
            // Exactly one report, even if the definition is read more than once before the run
            // stops.
            EXPECT_EQ(reports, 1u) << run.err;
            EXPECT_NE(run.err.find("cannot be used"), std::string::npos) << run.err;
        } else {
            // The shipped definitions all load.
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(reports, 0u) << run.err;
        }
    }
    EXPECT_FALSE(QFile::exists(Out("b.nc")));
}

TEST_F(HostileInputTest, SettingsFilesThatArePipesOrHugeAreRefusedPromptly)
{
    const QString pipe = Out("settings-pipe.ini");
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    // Sparse: far larger than any settings file, without using the disk.
    const QString huge = Out("huge.ini");
    ASSERT_TRUE(QFile(huge).open(QIODevice::WriteOnly));
    // 1536 << 20 bytes is 1.5 GiB, sparse like padded.lmr.
    ASSERT_TRUE(QFile::resize(huge, qint64{1536} << 20));
    const struct {
        QString file;
        const char* reason;
    } cases[] = {{pipe, "is not a regular file"}, {huge, "is larger than any settings file can be"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Named on the command line: the run stops there.
        m_runTimeoutMilliseconds = 60000;
        // The settings file Run passes to the CLI; it is cleared right after, so the next run in
        // the loop uses the fixture's own.
        m_givenSettingsFile = c.file;
        const RunResult refused = Run({"carve", Picture("page.png"), "-o", Out("s.nc"), "--vbit", "60:6"});
        m_givenSettingsFile.clear();
        // A settings file named on the command line is refused like a bad argument, with exit code
        // 2.
        EXPECT_EQ(refused.exitCode, 2) << refused.err;
        EXPECT_NE(refused.err.find(c.reason), std::string::npos) << refused.err;

        // The user's own: the run goes on with the defaults and says so.
        const QString own = m_folder.filePath("user-config/Quillon/Lumora.conf");
        QDir().mkpath(QFileInfo(own).path());
        QFile::remove(own);
        // The user's own settings file becomes a link to the pipe or the huge file; the remove
        // before it lets the second case make its link too.
        ASSERT_TRUE(QFile::link(c.file, own));
        const RunResult listed = Run({"posts"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(listed.err.find(c.reason), std::string::npos) << listed.err;
        EXPECT_NE(listed.err.find("the defaults are used"), std::string::npos) << listed.err;
    }
    // The huge file keeps its size, so no run truncated or rewrote it.
    EXPECT_EQ(QFileInfo(huge).size(), qint64{1536} << 20);
    EXPECT_FALSE(QFile::exists(Out("s.nc")));
}

TEST_F(HostileInputTest, AnOutputPipeThatNobodyReadsEndsTheRunWithAMessage)
{
    const QString pipe = Out("nobody-reads.ngc");
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    // 120 s, well past the 5 s the CLI waits for a reader.
    m_runTimeoutMilliseconds = 120000;
    const RunResult run = Run({"carve", Picture("page.png"), "-o", pipe, "--units", "mm", "--width", "40", "--thickness",
                               "18", "--vbit", "90:6", "--depth", "0.5", "--no-high-res-preview"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("no program read it within 5 seconds"), std::string::npos) << run.err;
}

// What the main thread of a process waits for, as the kernel names it.
std::string WaitChannel(qint64 pid)
{
    // On Linux this holds the name of the kernel function the process sleeps in, or 0 while it
    // runs.
    std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
    std::string channel;
    std::getline(file, channel);
    return channel;
}

// Ctrl-C while the run waits for a program to read its output pipe ends the run and says so.
TEST_F(HostileInputTest, CtrlCEndsARunThatWaitsForItsOutputPipe)
{
    const QString pipe = Out("waiting.ngc");
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", m_folder.filePath("user-data"));
    process.setProcessEnvironment(environment);
    process.start(LUMORA_CLI, {"carve", Picture("page.png"), "-o", pipe, "--units", "mm", "--width", "40", "--thickness",
                               "18", "--vbit", "90:6", "--depth", "0.5", "--no-high-res-preview", "--settings",
                               SettingsFile()});
    ASSERT_TRUE(process.waitForStarted());
    // Blocked in opening the pipe, or sleeping between tries to open it.
    std::string channel;
    for (int waited = 0; waited < 120000 && process.state() == QProcess::Running; waited += 5) {
        channel = WaitChannel(process.processId());
        // wait_for_partner is the kernel's wait while opening a FIFO with no other end,
        // hrtimer_nanosleep a sleep; either means the CLI is waiting for the pipe rather than
        // still carving.
        if (channel == "wait_for_partner" || channel == "hrtimer_nanosleep")
            break;
        QThread::msleep(5);
    }
    // If the CLI has already ended there is nothing to interrupt, and its standard error shows
    // why.
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    kill(static_cast<pid_t>(process.processId()), SIGINT);
    const bool ended = process.waitForFinished(30000);
    // A run that ignores SIGINT is killed, so no process is left behind when the assertion below
    // fails.
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    ASSERT_TRUE(ended) << "Ctrl-C did not end the run waiting in " << channel;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_NE(process.readAllStandardError().toStdString().find("cancelled"), std::string::npos);
}

} // namespace
