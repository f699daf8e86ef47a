#pragma once

#include <QJsonObject>

#include <optional>
#include <string>
#include <vector>

class CliTerminal;
class LumoraApp;
struct CliOptions;

// The report of a job: what was carved and how, one JSON object, printed as it is with --json or as
// aligned lines.
class CliReport {
public:
    CliReport(const CliOptions& options, const CliTerminal& terminal) : m_options(options), m_terminal(terminal) {}

    // The open document's job; `post` is the name of the definition written with, when there was one, and
    // `assumed` what was taken for options left out.
    static QJsonObject JobSummary(LumoraApp& app, const std::optional<std::string>& post,
                                  const std::vector<std::string>& assumed);
    void Print(const QJsonObject& summary) const;

private:
    const CliOptions& m_options;
    const CliTerminal& m_terminal;
};
