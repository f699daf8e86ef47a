#include "util/utSettingsStore.hpp"

#include <cmath>

#include "util/utFormat.hpp"

namespace {
constexpr int kAbsentMarker = -123245;
}

bool GetProfileBool(const utSettingsStore& store, std::string_view section, std::string_view entry, bool defaultValue)
{
    return store.ReadInt(section, entry, defaultValue ? 1 : 0) != 0;
}

void WriteProfileBool(utSettingsStore& store, std::string_view section, std::string_view entry, bool value)
{
    store.WriteInt(section, entry, value ? 1 : 0);
}

bool HasProfileInt(const utSettingsStore& store, std::string_view section, std::string_view entry)
{
    return store.ReadInt(section, entry, kAbsentMarker) != kAbsentMarker;
}

double GetProfileDouble(const utSettingsStore& store, std::string_view section, std::string_view entry, double defaultValue)
{
    const std::string text = store.ReadText(section, entry, FormatNumber(defaultValue, 1, 6, 6));
    const std::optional<double> value = ParseLeadingDouble(text);
    // "nan", "inf" or "1e999" in a hand-edited settings file would reach the machine as nonsense.
    return value && std::isfinite(*value) ? *value : defaultValue;
}

double GetProfileDouble(const utSettingsStore& store, std::string_view section, std::string_view entry, double defaultValue,
                        const utRange& range)
{
    const double value = GetProfileDouble(store, section, entry, defaultValue);
    return range.Contains(value) ? value : defaultValue;
}

int GetProfileInt(const utSettingsStore& store, std::string_view section, std::string_view entry, int defaultValue,
                  const utRange& range)
{
    const int value = store.ReadInt(section, entry, defaultValue);
    return range.Contains(value) ? value : defaultValue;
}

void WriteProfileDouble(utSettingsStore& store, std::string_view section, std::string_view entry, double value)
{
    store.WriteText(section, entry, FormatNumber(value, 1, 10, 10));
}
