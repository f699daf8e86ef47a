/*
 * Owns the settings, the host, the application core and the main window, and brings them up in
 * order. The constructor sets the application's identity, the folder for Qt's settings and the
 * artwork. StartUp parses the command line, then builds the core around the host and the window
 * around the core, and links the host to the window. Start-up problems are then reported over the
 * shown window before a file or the first step is opened. The destructor unlinks and destroys in
 * the reverse order.
 */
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
    // Qt keeps settings of its own (the file dialogs'); they go beside the program's, never to a folder made
    // at the root of the file system when HOME is unset.
    if (const std::filesystem::path folder = utQSettingsStore::UserConfigFolder(); !folder.empty())
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QString::fromStdU16String(folder.u16string()));
    uiArtwork::LoadResources();
    setWindowIcon(QIcon(uiArtwork::kAppIcon));
}

LumoraApplication::~LumoraApplication()
{
    // The host is unlinked first so that it holds no pointer to a destroyed window. The window is
    // then destroyed before the core it refers to.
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
    // The help and version options end the program here after printing.
    parser.process(*this);

    m_core = std::make_unique<LumoraApp>(m_settings, LumoraApp::DataFolderOf(applicationFilePath().toStdString()),
                                         UserDataFiles::StandardUserFolder(), m_host);
    // The window is made after the core because it keeps a reference to the core.
    m_window = std::make_unique<MainWindow>(*m_core);
    m_host.SetWindow(m_window.get());
    m_window->showMaximized();

    if (m_settings.Refusal())
        uiShowMessage(m_window.get(), *m_settings.Refusal() + "\nThe settings of this session will not be kept.");
    // An empty list is passed to BuildPostProcessorList; any definition errors are then shown over
    // the window.
    m_core->BuildPostProcessorList({});
    uiShowDefinitionErrors(m_window.get(), m_core->PostProcessorErrors());
    if (std::optional<std::string> problem = m_core->LoadCarvingDefaults(m_core->Material().InMM()))
        uiShowMessage(m_window.get(), *problem);

    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty()) {
        // The named file by its own bytes, found as the argument that Qt decoded to its text.
        std::string file = files.front().toStdString();
        // The native arguments are searched from the last one back for one that decodes to the
        // same text. When none matches, Qt's decoded text is opened as the name.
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
