#pragma once

#include "util/utMessage.hpp"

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
// The text is plain; the checks that refuse values give it a heading too.
struct LumoraResult {
    LumoraStatus status = LumoraStatus::Done;
    std::string message;
    std::string heading;

    explicit operator bool() const { return status == LumoraStatus::Done; }
    // The text as a message to show: the heading over the lines of the message.
    utMessage Message() const { return {heading, message, {}}; }

    static LumoraResult Done(std::string note = {}) { return {LumoraStatus::Done, std::move(note), {}}; }
    static LumoraResult Cancelled() { return {LumoraStatus::Cancelled, {}, {}}; }
    static LumoraResult Busy() { return {LumoraStatus::Busy, {}, {}}; }
    static LumoraResult Invalid(std::string message) { return {LumoraStatus::Invalid, std::move(message), {}}; }
    static LumoraResult Invalid(utMessage message)
    {
        return {LumoraStatus::Invalid, std::move(message.body), std::move(message.heading)};
    }
    static LumoraResult NothingToCarve() { return {LumoraStatus::NothingToCarve, {}, {}}; }
    static LumoraResult Failed(std::string message) { return {LumoraStatus::Failed, std::move(message), {}}; }
    static LumoraResult ReadOnlyFile(const std::string& path)
    {
        return {LumoraStatus::ReadOnly, "\"" + path + "\" is read-only, so it was left as it is.", {}};
    }
};

// The text shown when memory runs out in the middle of an operation.
inline constexpr const char* kOutOfMemoryText = "There is not enough memory for this job.";
