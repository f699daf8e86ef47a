#pragma once

#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <string>

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How a run differs from a plain one: its environment, and where its standard output goes.
struct RunSetup {
    std::function<void(QProcessEnvironment&)> environment;
    QString standardOutputFile;
};

// Runs lumora-cli as a user would, with its own empty settings file and per-user folder in a
// temporary folder that also takes the outputs.
class CliFixture : public ::testing::Test {
protected:
    RunResult Run(QStringList arguments, const RunSetup& setup = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", m_folder.filePath("user-data"));
        environment.insert("XDG_CONFIG_HOME", m_folder.filePath("user-config"));
        if (setup.environment)
            setup.environment(environment);
        process.setProcessEnvironment(environment);
        if (!setup.standardOutputFile.isEmpty())
            process.setStandardOutputFile(setup.standardOutputFile);
        if (arguments.size() > 1 && !arguments[0].startsWith('-'))
            arguments << "--settings" << (m_givenSettingsFile.isEmpty() ? SettingsFile() : m_givenSettingsFile);
        process.start(LUMORA_CLI, arguments);
        if (!process.waitForFinished(m_runTimeoutMilliseconds)) {
            // A run that hangs fails the test instead of holding it.
            process.kill();
            process.waitForFinished();
            return {-1, process.readAllStandardOutput().toStdString(),
                    process.readAllStandardError().toStdString() + "\n(the run was stopped: it did not end in time)"};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }

    // Stores a value in the settings file that the program reads, as the desktop program would.
    void Store(const QString& key, const QVariant& value)
    {
        QSettings settings(SettingsFile(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

    QString SettingsFile()
    {
        const QString path = m_folder.filePath("settings.ini");
        if (!QFile::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }

    QString Out(const char* name) const { return m_folder.filePath(name); }
    static QString Picture(const char* name) { return QString(LUMORA_TEST_DATA) + "/" + name; }

    QTemporaryDir m_folder;
    // The settings file that runs are given instead of SettingsFile(), when set.
    QString m_givenSettingsFile;
    // A run that takes longer counts as hung: it is stopped and fails.
    int m_runTimeoutMilliseconds = 300000;
};
