#include "ui/shell/GlideText.h"

#include "pavra3/ui/ParseNumber.h"

namespace tesk::ui
{
std::optional<float> parseGlideTime (const juce::String& typed)
{
    auto text = typed.trim().toLowerCase();
    if (text == "off")
        return 0.0f;

    const auto millis = text.endsWith ("ms");
    const auto seconds = ! millis && text.endsWith ("s");
    if (millis || seconds)
        text = text.dropLastCharacters (millis ? 2 : 1).trimEnd();

    // Digits and one point only: a sign, an exponent or any other letter is not a time.
    if (text.isEmpty() || ! text.containsOnly ("0123456789."))
        return std::nullopt;

    const auto number = pavra3::ui::parseDecimal (text);
    if (! number)
        return std::nullopt;

    auto x = static_cast<float> (*number);
    if (millis || (! seconds && x > 5.0f))
        x *= 0.001f;

    if (x < 0.0f || x > 5.0f)
        return std::nullopt;
    return x;
}
} // namespace tesk::ui
