#pragma once

#include <iosfwd>
#include <string>

struct CliOptions;
struct LumoraResult;
struct utMessage;

// Where the command line's texts go: errors on standard error after "lumora-cli: ", what the run did
// on standard output unless the G-code goes there, and nothing but errors when quiet or printing JSON.
class CliTerminal {
public:
    explicit CliTerminal(const CliOptions& options) : m_options(options) {}

    // Prints the error; false, so that a failing step can return it.
    bool Fail(const std::string& message) const;
    // The failure of an operation: "cancelled", its message, or `otherwise` when it has none.
    bool Fail(const LumoraResult& result, const std::string& otherwise) const;
    // A problem that leaves the run going, printed as an error is.
    static void Warn(const std::string& message);
    // The report of a post-processor definition's error, printed as it comes.
    static void Report(const std::string& report);

    std::ostream& Out() const;
    void Say(const std::string& text) const;

    // A message as plain lines that continue "lumora-cli: ": the heading, then the body's lines without
    // empty ones, a sentence's capital and full stop left off.
    static std::string Lines(const utMessage& message);
    static std::string Lines(const std::string& text);

private:
    const CliOptions& m_options;
};
