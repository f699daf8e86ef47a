#pragma once

#include <QApplication>

// The application object the benchmarks' windows, timers and job runners need: one with widgets, so
// that benchmarks of windows and of jobs run in one program. Without a screen it paints offscreen.
// It lives until the process ends: destroyed among the exit handlers, after Qt's own globals, it
// would crash the program on its way out.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "lumora-bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}
