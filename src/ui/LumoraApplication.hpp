#pragma once

#include "ui/GuiHost.hpp"
#include "util/utQSettingsStore.hpp"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

class LumoraApp;
class MainWindow;

// The desktop program: the user's settings, the application core and the main window. Start-up
// loads the core's state, shows the window, opens a picture or project named on the command line and
// shows the first step.
class LumoraApplication : public QApplication {
    Q_OBJECT
public:
    LumoraApplication(int& argc, char** argv);
    ~LumoraApplication() override;

    // Everything before the event loop. A command line it cannot use ends the program with a message.
    void StartUp();

    LumoraApp& Core() const { return *m_core; }
    MainWindow& Window() const { return *m_window; }

private:
    utQSettingsStore m_settings;
    GuiHost m_host;
    std::unique_ptr<LumoraApp> m_core;
    std::unique_ptr<MainWindow> m_window;
    // The arguments as the system passed them: Qt's own are Unicode text and lose file names that are not UTF-8.
    std::vector<std::string> m_nativeArguments;
};
