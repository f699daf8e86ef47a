#pragma once

#include "post/mcConfigPostProcessor.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A post-processor definition offered for saving toolpaths.
struct mcPostProcessorEntry {
    std::string name;
    std::string extension;
    std::filesystem::path path;
    bool canChangeTools = false;
    // Writes millimetres; otherwise inches.
    bool metric = true;
};

// A definition that failed to load, with the report of its error.
struct mcPostDefinitionError {
    std::filesystem::path path;
    std::string report;
};

// What the definition a user asked for comes to.
struct mcPostChoice {
    enum class Status {
        Found,
        FileFailed,    // the definition file has an error, reported when it was loaded
        NoDefinitions, // the list is empty
        NoSuchName,    // no entry of the list has the name
    };
    Status status = Status::NoSuchName;
    // The definition found.
    mcPostProcessorEntry entry;
};

// The definitions in the data folder's PostP folder that load without error.
class mcPostProcessorList {
public:
    // Whether the text is the path of a definition file of its own (it ends in ".pp" and is a file)
    // rather than the name of an entry.
    static bool NamesDefinitionFile(const std::filesystem::path& nameOrFile);
    // The definition file loaded by itself; its error, if any, is reported through `report`.
    static mcPostChoice LoadFile(const std::filesystem::path& path, const mcPostErrorReporter& report);

    // Loads every "*.pp" file of dataFolder/PostP, in the order of their file names, and keeps those that
    // load; each one that fails is reported through `report` (when given) and kept in Errors. Does nothing
    // once the list holds entries.
    void Build(const std::filesystem::path& dataFolder, const mcPostErrorReporter& report);

    const std::vector<mcPostProcessorEntry>& Entries() const { return m_entries; }
    // The entry of that name, letter case aside; for an empty name the one at defaultIndex, or the first
    // when that index lies outside the list.
    mcPostChoice Find(std::string_view name, int defaultIndex) const;
    const std::vector<mcPostDefinitionError>& Errors() const { return m_errors; }

private:
    std::vector<mcPostProcessorEntry> m_entries;
    std::vector<mcPostDefinitionError> m_errors;
};
