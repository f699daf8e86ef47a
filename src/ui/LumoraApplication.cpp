#include "ui/LumoraApplication.hpp"

#include "app/LumoraApp.hpp"
#include "app/UserDataFiles.hpp"
#include "ui/MainWindow.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiMessageBox.hpp"
#include "util/LumoraVersion.hpp"

#include <QCommandLineParser>

#include <string>
#include <vector>

LumoraApplication::LumoraApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_nativeArguments(argv, argv + argc)
{
    setOrganizationName(QStringLiteral("Quillon"));
    setApplicationName(QStringLiteral("Lumora"));
    setApplicationVersion(QString::fromUtf8(kLumoraVersionText));
    setDesktopFileName(QStringLiteral("lumora"));
    uiArtwork::LoadResources();
    setWindowIcon(QIcon(uiArtwork::kAppIcon));
}

LumoraApplication::~LumoraApplication()
{
    m_host.SetWindow(nullptr);
    m_window.reset();
    m_core.reset();
}

void LumoraApplication::StartUp()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Turns a photograph into a V-bit carving program for a CNC router."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A picture or a Lumora project (.lmr) to open."),
                                 QStringLiteral("[file]"));
    parser.process(*this);

    m_core = std::make_unique<LumoraApp>(m_settings, LumoraApp::DataFolderOf(applicationFilePath().toStdString()),
                                         UserDataFiles::StandardUserFolder(), m_host);
    m_window = std::make_unique<MainWindow>(*m_core);
    m_host.SetWindow(m_window.get());
    m_window->showMaximized();

    std::vector<std::string> problems;
    m_core->BuildPostProcessorList([&problems](const std::string& report) { problems.push_back(report); });
    if (std::optional<std::string> problem = m_core->LoadCarvingDefaults(m_core->Material().InMM()))
        problems.push_back(*problem);
    for (const std::string& problem : problems)
        uiShowMessage(m_window.get(), problem);

    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty()) {
        // The named file by its own bytes, found as the argument that Qt decoded to its text.
        std::string file = files.front().toStdString();
        for (auto argument = m_nativeArguments.rbegin(); argument != m_nativeArguments.rend(); ++argument)
            if (QString::fromLocal8Bit(*argument) == files.front()) {
                file = *argument;
                break;
            }
        m_window->OpenPath(file);
    }
    else
        m_window->StartStep(1);
}
