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

// The definitions in the data folder's PostP folder that load without error.
class mcPostProcessorList {
public:
    // Loads every "*.pp" file of dataFolder/PostP, in the order of their file names, and keeps those that
    // load; each one that fails is reported through `report`. Does nothing once the list holds entries.
    void Build(const std::filesystem::path& dataFolder, const mcPostErrorReporter& report);

    const std::vector<mcPostProcessorEntry>& Entries() const { return m_entries; }

private:
    std::vector<mcPostProcessorEntry> m_entries;
};
