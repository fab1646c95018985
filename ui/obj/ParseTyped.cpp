#include "ui/obj/ParseTyped.h"

#include <algorithm>
#include <cmath>

#include "pavra3/ui/ParseNumber.h"
#include "ui/obj/Format.h"

namespace tesk::ui::format
{
namespace
{
// The units a value may be typed with after its number. Anything else (a stray letter, a second
// number, "1e" or "a1b2") is no number with a unit and is refused.
bool isUnitWord (const juce::String& unit)
{
    static const juce::StringArray words {
        "", "%", "k", "khz", "hz", "ms", "s", "sec", "db", "ct", "cent", "cents", "st", "semi", "semis",
        "oct", degreeSign(), "deg", ":1", "x",
    };
    return words.contains (unit);
}
} // namespace

std::optional<float> parseTyped (const juce::String& text, float lo, float hi, bool percent, float offValue)
{
    auto t = withPlainMinus (text.trim().toLowerCase());
    if (t.isEmpty())
        return std::nullopt;

    if ((t == "off" || t == "flat" || t == "0 off") && ! std::isnan (offValue))
        return offValue;

    auto sign = 1.0;
    if (t.startsWith ("dark"))
    {
        t = t.substring (4).trim();
        sign = -1.0;
    }
    else if (t.startsWith ("bright"))
    {
        t = t.substring (6).trim();
    }

    const auto percentFlag = t.endsWith ("%");
    auto multiplier = (t.endsWith ("khz") || t.endsWith ("k")) ? 1000.0 : 1.0;
    if (t.endsWith ("ms"))
        multiplier = 0.001;

    const auto numberLength = pavra3::ui::decimalPrefixLength (t);
    if (numberLength == 0 || ! isUnitWord (t.substring (numberLength).trim()))
        return std::nullopt;

    const auto number = pavra3::ui::parseDecimal (t.substring (0, numberLength));
    if (! number.has_value())
        return std::nullopt;

    auto m = *number * multiplier * sign;
    if (percent && (percentFlag || std::abs (m) > 1.0))
        m /= 100.0;

    constexpr double tolerance = 0.0001;
    if (! std::isfinite (m) || m < (double) lo - tolerance || m > (double) hi + tolerance)
        return std::nullopt;
    return (float) std::clamp (m, (double) lo, (double) hi);
}

std::optional<float> parsePercent (const juce::String& text)
{
    return parseTyped (text, 0.0f, 1.0f, true);
}
} // namespace tesk::ui::format
