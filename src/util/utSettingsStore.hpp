#pragma once

#include "util/utRange.hpp"

#include <string>
#include <string_view>

// The per-user settings store: named sections holding integer and text entries.
class utSettingsStore {
public:
    virtual ~utSettingsStore() = default;

    virtual int ReadInt(std::string_view section, std::string_view entry, int defaultValue) const = 0;
    virtual void WriteInt(std::string_view section, std::string_view entry, int value) = 0;
    virtual std::string ReadText(std::string_view section, std::string_view entry, std::string_view defaultValue) const = 0;
    virtual void WriteText(std::string_view section, std::string_view entry, std::string_view value) = 0;
};

// Flags are integers 1 or 0; any non-zero integer reads as true.
bool GetProfileBool(const utSettingsStore& store, std::string_view section, std::string_view entry, bool defaultValue);
void WriteProfileBool(utSettingsStore& store, std::string_view section, std::string_view entry, bool value);

// True when the entry holds an integer.
bool HasProfileInt(const utSettingsStore& store, std::string_view section, std::string_view entry);

// Doubles are kept as text written with "%1.10f"; text that is empty, not a number or not finite reads as
// the default.
double GetProfileDouble(const utSettingsStore& store, std::string_view section, std::string_view entry, double defaultValue);
// The same, with a value outside the sane range also reading as the default.
double GetProfileDouble(const utSettingsStore& store, std::string_view section, std::string_view entry, double defaultValue,
                        const utRange& range);
// An integer outside the range reads as the default.
int GetProfileInt(const utSettingsStore& store, std::string_view section, std::string_view entry, int defaultValue,
                  const utRange& range);
void WriteProfileDouble(utSettingsStore& store, std::string_view section, std::string_view entry, double value);
