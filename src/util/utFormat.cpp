#include "util/utFormat.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

bool IsControlCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

// Fixed-point text of value with the given decimals, padded with spaces to width
// (on the left, or on the right for a negative width).
std::string FixedText(double value, int width, int decimals)
{
    decimals = std::clamp(decimals, 0, 340);
    std::string text(320 + static_cast<std::size_t>(decimals), '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    const std::size_t fieldWidth = static_cast<std::size_t>(std::min(std::abs(width), 1000));
    if (text.size() < fieldWidth) {
        if (width < 0)
            text.append(fieldWidth - text.size(), ' ');
        else
            text.insert(0, fieldWidth - text.size(), ' ');
    }
    return text;
}

} // namespace

std::string FormatNumber(double value, int width, int decimals, int keepDecimals)
{
    std::string text = FixedText(value, width, decimals);

    const std::size_t point = text.find('.');
    if (keepDecimals >= decimals || point == std::string::npos)
        return text;

    const std::size_t minimumEnd = point + 1 + static_cast<std::size_t>(std::max(keepDecimals, 0));
    std::size_t end = text.size();
    while (end > minimumEnd && text[end - 1] == '0')
        --end;
    if (end == point + 1)
        end = point;
    text.resize(end);
    return text;
}

bool HoldsControlCharacters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), IsControlCharacter);
}

std::string OneLineText(std::string_view text)
{
    std::string line(text);
    std::replace_if(line.begin(), line.end(), IsControlCharacter, ' ');
    return line;
}

std::optional<double> ParseLeadingDouble(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && IsSpace(text[start]))
        ++start;
    if (start < text.size() && text[start] == '+' && (start + 1 == text.size() || text[start + 1] != '-'))
        ++start;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (result.ec != std::errc{})
        return std::nullopt;
    return value;
}

std::string FormatDuration(int seconds)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 3600 % 60);
    return text;
}

std::string EditTextFromInt(int value)
{
    return std::to_string(value);
}

std::string EditTextFromDouble(double value, bool inMM, int decimals)
{
    if (decimals < 0)
        decimals = inMM ? 3 : 4;
    return FormatNumber(value, 1, decimals, 1);
}

double DoubleFromEditText(std::string_view text)
{
    return ParseLeadingDouble(Trimmed(text)).value_or(0.0);
}

std::int32_t IntFromEditText(std::string_view text)
{
    const std::string_view trimmed = Trimmed(text);
    const std::size_t start = trimmed.starts_with('+') ? 1 : 0;
    std::int32_t value = 0;
    const auto result = std::from_chars(trimmed.data() + start, trimmed.data() + trimmed.size(), value);
    return result.ec == std::errc{} ? value : 0;
}
