/*
 * Turns typed text into numbers. A hand-written scanner decides what counts as a number, and
 * std::from_chars only converts what the scanner has accepted in full. parseNumber peels off
 * spaces and the unit before it hands the rest to parseDecimal, and refusals travel back as an
 * empty optional.
 */
#include "pavra3/ui/ParseNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace pavra3::ui
{
namespace
{
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// Scans sign, mantissa and exponent; the end of the number, or 0 when there is none.
int scanDecimal (const juce::String& text)
{
    const auto n = text.length();
    int i = 0;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;

    int digits = 0;
    const auto readDigits = [&]
    {
        while (i < n && isDigit (text[i]))
        {
            ++i;
            ++digits;
        }
    };
    readDigits();
    if (i < n && text[i] == '.')
    {
        ++i;
        readDigits();
    }
    // A lone sign or point has no digit and is refused, while "5." and ".5" both pass.
    if (digits == 0)
        return 0;

    // An exponent counts only when digits follow it: "2e" is the number 2 and a stray "e".
    if (i < n && (text[i] == 'e' || text[i] == 'E'))
    {
        auto j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < n && isDigit (text[j]))
        {
            while (j < n && isDigit (text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}
} // namespace

int decimalPrefixLength (const juce::String& text)
{
    return scanDecimal (text);
}

std::optional<double> parseDecimal (const juce::String& text)
{
    const auto end = scanDecimal (text);
    if (end == 0 || end != text.length())
        return std::nullopt;

    // from_chars takes no leading '+'.
    auto ascii = text.toStdString();
    // front() needs a non-empty string, which the end == 0 test above ensures.
    if (ascii.front() == '+')
        ascii.erase (0, 1);

    double value = 0.0;
    const auto [ptr, error] = std::from_chars (ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || ptr != ascii.data() + ascii.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<float> parseNumber (const juce::String& text, const juce::String& unit)
{
    auto t = text.trim();
    // With the unit "Hz", "440 hz" becomes "440"; the unit alone leaves an empty text, refused
    // below.
    if (unit.isNotEmpty() && t.length() >= unit.length() && t.endsWithIgnoreCase (unit))
        t = t.dropLastCharacters (unit.length()).trimEnd();

    if (t.isEmpty())
        return std::nullopt;

    const auto value = parseDecimal (t);
    // This must come before the cast, since converting a double beyond the float range is
    // undefined: "1e39" parses but stops here.
    if (! value.has_value() || std::abs (*value) > (double) std::numeric_limits<float>::max())
        return std::nullopt;
    return (float) *value;
}
} // namespace pavra3::ui
