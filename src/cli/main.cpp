// lumora-cli: the carving pipeline from the command line, driving the same document as the desktop program.
#include "cli/CliCommandLine.hpp"
#include "cli/CliSession.hpp"
#include "cli/TerminalProgress.hpp"

#include <QGuiApplication>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr int kExitJobFailed = 1;

// Qt's notes on what it met (colour profiles in PNG files, missing runtime folders) are not the
// user's business on the command line; its errors still show.
void ShowOnlyQtErrors(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << message.toStdString() << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    CliCommandLine commandLine;
    if (const std::optional<int> exitCode = commandLine.Parse(argc, argv))
        return *exitCode;

    // Pictures are painted without a screen. No text is drawn, so the minimal platform serves: it
    // starts without loading the system's fonts, a fifth of a small job's time.
    qInstallMessageHandler(ShowOnlyQtErrors);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication qtApplication(argc, argv);
    TerminalProgress::InstallInterruptHandler();
    // A reader that goes away makes writes fail, reported as such, instead of ending the program unseen.
    std::signal(SIGPIPE, SIG_IGN);

    // The program's own file, however it was started: argv[0] is a bare name when found on the PATH.
    const std::string programPath = QCoreApplication::applicationFilePath().toStdString();
    CliSession session(commandLine.SettingsFile(), commandLine.Options(), programPath.c_str());
    if (const std::optional<std::string> problem = session.CheckOptions()) {
        std::cerr << "lumora-cli: " << *problem << "\n";
        return CliCommandLine::kExitBadCommandLine;
    }
    const bool succeeded = session.Run(commandLine.Chosen());
    // What was printed must have arrived: a full disk or a closed pipe behind standard output is a
    // failure, not a success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "lumora-cli: cannot write to standard output\n";
        return kExitJobFailed;
    }
    return succeeded ? 0 : kExitJobFailed;
}
