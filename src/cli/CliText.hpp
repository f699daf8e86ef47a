#pragma once

#include "util/utFormat.hpp"

#include <QString>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// Small text helpers shared by the pieces of the command line.

inline bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

inline std::string Trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// A number as the user reads it: at most `decimals` decimals, trailing zeros dropped.
inline std::string Number(double value, int decimals)
{
    return FormatNumber(value, 1, decimals, 0);
}
