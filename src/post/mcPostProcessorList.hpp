#pragma once

#include "post/mcConfigPostProcessor.hpp"

#include <filesystem>
#include <string>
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

// The definitions in the data folder's PostP folder that load without error.
class mcPostProcessorList {
public:
    // Loads every "*.pp" file of dataFolder/PostP, in the order of their file names, and keeps those that
    // load; each one that fails is reported through `report` (when given) and kept in Errors. Does nothing
    // once the list holds entries.
    void Build(const std::filesystem::path& dataFolder, const mcPostErrorReporter& report);

    const std::vector<mcPostProcessorEntry>& Entries() const { return m_entries; }
    const std::vector<mcPostDefinitionError>& Errors() const { return m_errors; }

private:
    std::vector<mcPostProcessorEntry> m_entries;
    std::vector<mcPostDefinitionError> m_errors;
};
