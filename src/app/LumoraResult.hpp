#pragma once

#include <string>
#include <utility>

// What an operation of the document or the application did.
enum class LumoraStatus {
    Done,
    Cancelled,      // the user pressed Cancel
    Busy,           // refused: a calculation or simulation is running
    Invalid,        // refused: the values cannot be used; the message says why
    NothingToCarve, // the picture and parameters give no toolpath
    Failed,         // a file could not be read or written, or memory ran out; the message says which
    ReadOnly,       // refused: the output is a read-only file, left as it was; the user may insist
};

// The outcome of an operation with the text to show the user, empty when there is nothing to say.
// Texts that start with a heading are HTML for the rich-text message box; the others are plain.
struct LumoraResult {
    LumoraStatus status = LumoraStatus::Done;
    std::string message;

    explicit operator bool() const { return status == LumoraStatus::Done; }

    static LumoraResult Done(std::string note = {}) { return {LumoraStatus::Done, std::move(note)}; }
    static LumoraResult Cancelled() { return {LumoraStatus::Cancelled, {}}; }
    static LumoraResult Busy() { return {LumoraStatus::Busy, {}}; }
    static LumoraResult Invalid(std::string message) { return {LumoraStatus::Invalid, std::move(message)}; }
    static LumoraResult NothingToCarve() { return {LumoraStatus::NothingToCarve, {}}; }
    static LumoraResult Failed(std::string message) { return {LumoraStatus::Failed, std::move(message)}; }
    static LumoraResult ReadOnlyFile(const std::string& path)
    {
        return {LumoraStatus::ReadOnly, "\"" + path + "\" is read-only, so it was left as it is."};
    }
};

// The text shown when memory runs out in the middle of an operation.
inline constexpr const char* kOutOfMemoryText = "There is not enough memory for this job.";
