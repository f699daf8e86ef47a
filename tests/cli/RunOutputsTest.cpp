// The outputs of one lumora-cli run: each a file of its own, replaced together or not at all.
#include "CliFixture.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The earlier contents are written before a run. Each test reads them back afterwards to show that
// a refused or cancelled run left the file exactly as it was.
constexpr const char* kEarlierGCode = "earlier G-code\n";
constexpr const char* kEarlierProject = "earlier project";

class RunOutputsTest : public CliFixture {
protected:
    // A small job; the outputs follow.
    QStringList Carve(const QStringList& outputs) const
    {
        // The job options come first and the outputs are appended last. RunInFolder then adds
        // --settings after the outputs.
        return QStringList{"carve",  Picture("page.png"), "--units", "mm", "--width", "80", "--thickness", "18",
                           "--vbit", "90:6", "--depth", "0.5", "--no-high-res-preview", "--post", "GRBL (mm)"}
               + outputs;
    }

    // A file that cannot be opened reads as an empty string, so a missing target fails a
    // comparison against earlier text rather than stopping the test.
    static std::string ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // A failed open records a fatal failure and returns from this helper only; the calling test
    // goes on.
    static void WriteAll(const QString& path, const std::string& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    // A run whose relative paths start in the test's folder.
    RunResult RunInFolder(QStringList arguments)
    {
        // The working directory is set to the test folder, so relative outputs such as ./b.nc or
        // sub/../c.nc resolve there. XDG_DATA_HOME is pointed inside that folder, so per-user data
        // stays with the test.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", m_folder.filePath("user-data"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_folder.path());
        // The settings option is appended to the by-value copy of the arguments, after the
        // outputs.
        process.start(LUMORA_CLI, arguments << "--settings" << SettingsFile());
        process.waitForFinished(300000);
        // A crashed or killed run maps to -1, so it can never match an expected exit code of 0, 1
        // or 2.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }
    QStringList FilesInFolder() const
    {
        // Hidden and system entries are included, so a leftover dot-named temporary file still
        // shows up. Directories such as sub and user-data are left out. Sorting by name makes the
        // comparison against a fixed list stable.
        return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

// Each case names one target two ways. The run must exit with 2, print the "give each output a"
// message, write nothing to standard output and create no file.
TEST_F(RunOutputsTest, TwoOutputsSpelledDifferentlyForOneFileOrStreamAreRefused)
{
    // The folder must exist so that sub/../c.nc passes through a real directory.
    ASSERT_TRUE(QDir(m_folder.path()).mkdir("sub"));
    const struct {
        const char* what;
        QStringList outputs;
        // This is null for the standard-output case, which has no file to check.
        const char* created; // what the run would have made
    } cases[] = {
        {"G-code and project, ./ before one", {"-o", "b.nc", "--project", "./b.nc"}, "b.nc"},
        {"preview and project, ./ before one", {"-o", "g.nc", "--preview", "o2.png", "--project", "./o2.png"}, "o2.png"},
        {"a folder entered and left", {"-o", "sub/../c.nc", "--project", "c.nc"}, "c.nc"},
        {"absolute and relative", {"-o", "d.nc", "--project", QDir(m_folder.path()).filePath("d.nc")}, "d.nc"},
        {"standard output twice", {"-o", "-", "--project", "/dev/stdout"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunInFolder(Carve(c.outputs));
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_TRUE(run.err.find("give each output a") != std::string::npos) << run.err;
        // An empty standard output shows that the "-" output was not started before the refusal.
        EXPECT_TRUE(run.out.empty()) << run.out.size() << " bytes on standard output";
        if (c.created) {
            EXPECT_FALSE(QFile::exists(Out(c.created)));
        }
    }
    // The null device takes any number of outputs.
    const RunResult discarded = Run(Carve({"-o", "/dev/null", "--project", "/dev/null"}));
    // The null device is accepted twice, and this run finishes with exit code 0.
    EXPECT_EQ(discarded.exitCode, 0) << discarded.err;
}

TEST_F(RunOutputsTest, AnOutputThatCannotBeWrittenLeavesTheOthersAsTheyWere)
{
    // The G-code and project start with known earlier text. The preview is made read-only, so the
    // run fails only at its last output.
    const QString gcode = Out("job.nc");
    const QString project = Out("job.lmr");
    const QString preview = Out("job.png");
    WriteAll(gcode, kEarlierGCode);
    WriteAll(project, kEarlierProject);
    // The preview comes last; a read-only picture refuses it after the G-code and project are written.
    WriteAll(preview, "earlier picture");
    // Mode 0444 gives read-only permission to owner, group and others.
    ASSERT_EQ(chmod(preview.toLocal8Bit().constData(), 0444), 0);

    const RunResult run = Run(Carve({"-o", gcode, "--project", project, "--preview", preview}));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("is read-only"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(gcode), kEarlierGCode);
    EXPECT_EQ(ReadAll(project), kEarlierProject);
    EXPECT_EQ(ReadAll(preview), "earlier picture");
    // Apart from settings.ini, the folder holds only the three targets, so no temporary or partly
    // written output is left behind.
    EXPECT_EQ(FilesInFolder(), (QStringList{"job.lmr", "job.nc", "job.png", "settings.ini"}));

    // With leave to replace it, all three are replaced.
    const RunResult forced = Run(Carve({"-o", gcode, "--project", project, "--preview", preview, "--force"}));
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(ReadAll(gcode), kEarlierGCode);
    EXPECT_NE(ReadAll(project), kEarlierProject);
    EXPECT_NE(ReadAll(preview), "earlier picture");
}

// Ctrl-C while the preview, the last output, goes into a pipe that the test holds: the G-code and the
// project are written by then, and must not replace the earlier files.
TEST_F(RunOutputsTest, ACancelledRunLeavesEveryTargetAsItWas)
{
    const QString gcode = Out("job.nc");
    const QString project = Out("job.lmr");
    const QString pipe = Out("preview.png");
    WriteAll(gcode, kEarlierGCode);
    WriteAll(project, kEarlierProject);
    // The named pipe blocks the run's preview write until the test reads from it, which holds the
    // run at its last output.
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    // O_NONBLOCK lets this open succeed before any writer exists. It also makes each read return
    // at once, so the loop can keep polling the process.
    const int reader = open(pipe.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", m_folder.filePath("user-data"));
    process.setProcessEnvironment(environment);
    process.start(LUMORA_CLI, Carve({"-o", gcode, "--project", project, "--preview", pipe, "--preview-size", "800x600",
                                     "--settings", SettingsFile()}));
    ASSERT_TRUE(process.waitForStarted());
    std::size_t received = 0;
    bool interrupted = false;
    char buffer[4096];
    // The loop polls in 10 ms steps for up to 300000 ms. It waits on the process only when no
    // bytes arrived, which both paces the loop and notices when the process exits.
    for (int waited = 0; waited < 300000 && process.state() != QProcess::NotRunning; waited += 10) {
        const ssize_t count = read(reader, buffer, sizeof buffer);
        if (count > 0)
            received += static_cast<std::size_t>(count);
        else
            process.waitForFinished(10);
        // The first bytes from the pipe show that the preview is being written, so the G-code and
        // project are already done. SIGINT is sent once at that point.
        if (!interrupted && received > 0) {
            kill(static_cast<pid_t>(process.processId()), SIGINT);
            interrupted = true;
        }
    }
    // Once the read end is closed, a write still pending on the pipe fails (EPIPE or SIGPIPE)
    // instead of blocking through the final wait.
    close(reader);
    process.waitForFinished(60000);
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_NE(process.readAllStandardError().toStdString().find("cancelled"), std::string::npos);
    EXPECT_EQ(ReadAll(gcode), kEarlierGCode);
    EXPECT_EQ(ReadAll(project), kEarlierProject);
    // preview.png is still the fifo the test made, and no other file has appeared beside the
    // targets.
    EXPECT_EQ(FilesInFolder(), (QStringList{"job.lmr", "job.nc", "preview.png", "settings.ini"}));
}

} // namespace
