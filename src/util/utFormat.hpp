#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Number and time texts shown in panels and messages, and the parsing of typed numbers.
// Numbers are always written and read with a '.' decimal point, whatever the user's locale:
// the same texts go into settings, data files and machine programs.

// Prints value as "%<width>.<decimals>f" would in the C locale, then trims trailing zeros after the point while
// more than keepDecimals digits remain (and the point itself when no digit is left).
std::string FormatNumber(double value, int width, int decimals, int keepDecimals);

// The number at the start of text, after any white space, as "%lf" reads it in the C locale.
std::optional<double> ParseLeadingDouble(std::string_view text);

// Whether the text holds a control character: a byte below 32 (line breaks, tab, escape, ...) or 127.
bool HoldsControlCharacters(std::string_view text);
// The text with each control character replaced by a blank, for a name that must stay within one line
// of a machine's program.
std::string OneLineText(std::string_view text);

// "hh:mm:ss"; more than 99 hours print with more digits.
std::string FormatDuration(int seconds);

// Text of an integer edit field.
std::string EditTextFromInt(int value);
// Text of a length edit field: `decimals` when >= 0, otherwise 3 for millimetres and 4 for inches.
std::string EditTextFromDouble(double value, bool inMM, int decimals = -1);
// Number typed in an edit field: surrounding white space ignored; empty or non-numeric text reads as 0.
double DoubleFromEditText(std::string_view text);
std::int32_t IntFromEditText(std::string_view text);
