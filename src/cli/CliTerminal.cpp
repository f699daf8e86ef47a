/*
 * Prints the command line's messages: errors and warnings on standard error after the program's
 * prefix, progress text through Say only when neither quiet nor JSON. Fail returns false so that a
 * failing step can write return Fail(...). Lines turns messages from the core into lines that
 * continue the prefix.
 */
#include "cli/CliTerminal.hpp"

#include "app/LumoraResult.hpp"
#include "cli/CliOptions.hpp"
#include "cli/TerminalProgress.hpp"

#include <QRegularExpression>
#include <QString>

#include <iostream>

bool CliTerminal::Fail(const std::string& message) const
{
    Warn(message);
    return false;
}

bool CliTerminal::Fail(const LumoraResult& result, const std::string& otherwise) const
{
    // A cancelled result or a pending Ctrl-C reports "cancelled", whatever the result's message
    // says.
    if (result.status == LumoraStatus::Cancelled || TerminalProgress::WasInterrupted())
        return Fail("cancelled");
    const utMessage message = result.Message();
    if (result.status == LumoraStatus::ReadOnly)
        return Fail(Lines(message) + " (--force replaces it)");
    // A result without a message falls back to the caller's text.
    return Fail(message.Empty() ? otherwise : Lines(message));
}

void CliTerminal::Warn(const std::string& message)
{
    std::cerr << "lumora-cli: " << message << "\n";
}

void CliTerminal::Report(const std::string& report)
{
    std::cerr << report << "\n";
}

std::ostream& CliTerminal::Out() const
{
    return m_options.output == CliOptions::kStandardOutput ? std::cerr : std::cout;
}

void CliTerminal::Say(const std::string& text) const
{
    if (!m_options.quiet && !m_options.json)
        Out() << text << "\n";
}

std::string CliTerminal::Lines(const utMessage& message)
{
    return Lines(message.heading.empty() ? message.body : message.heading + "\n" + message.body);
}

std::string CliTerminal::Lines(const std::string& text)
{
    // A line break, any whitespace including further breaks, then more breaks: the run becomes one
    // break, e.g. "a\n\n \nb" gives "a\nb".
    static const QRegularExpression emptyLines(QStringLiteral("\n\\s*\n+"));
    QString lines = QString::fromStdString(text).replace(emptyLines, QStringLiteral("\n")).trimmed();
    // The capital is lowered only before a lowercase letter, so "Cannot" becomes "cannot" while
    // "G-code" or "NC" keep theirs.
    if (lines.size() > 1 && lines[0].isUpper() && lines[1].isLower())
        lines[0] = lines[0].toLower();
    // A single full stop is dropped; an ellipsis stays.
    if (lines.endsWith('.') && !lines.endsWith(QStringLiteral("...")))
        lines.chop(1);
    return lines.toStdString();
}
