/*
 * Builds the description of an oscillator knob: its place, its value text and the reading of typed
 * values. oscKnobSpec sets the geometry, looks up the parameter and asks valueTextFor and
 * typedEntryFor for the two functions that match the kind. Those functions work on the parameter's
 * real value, not its normalised position, and hold copies of the range limits and choice texts
 * they need, so they do not refer back to the parameter.
 */
#include "ui/pages/source/SourceKnobs.h"

#include <cmath>

#include "ui/obj/ParseTyped.h"

namespace tesk::ui::pages::source
{
namespace
{
juce::StringArray choiceTexts (const juce::RangedAudioParameter& parameter)
{
    // A choice parameter hands over its own list; another type is asked for the texts of its
    // steps, and JUCE gives an empty list for a continuous one.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices;
    return parameter.getAllValueStrings();
}

bool startsBelowZero (const juce::RangedAudioParameter& parameter)
{
    return parameter.getNormalisableRange().start < 0.0f;
}

juce::String keepOnly (const juce::String& text, const char* allowed)
{
    // The minus is made plain before filtering, because the filter drops each character not in
    // allowed. With digits and a point allowed, "90 deg" becomes "90".
    return format::withPlainMinus (text).retainCharacters (allowed);
}

format::Shown signedText (format::Shown shown, bool signedRange, bool positive)
{
    if (signedRange && positive)
        shown.value = "+" + shown.value;
    return shown;
}
} // namespace

std::function<format::Shown (float)> valueTextFor (Kind kind, const juce::RangedAudioParameter& parameter)
{
    const bool signedRange = startsBelowZero (parameter);

    switch (kind)
    {
        case Kind::Whole:
            return [signedRange] (float r)
            {
                const auto n = juce::roundToInt (r);
                // The sign is judged on the rounded number, so 0.4 reads "0" and not "+0".
                return signedText ({ format::withMinusSign (juce::String (n)), {} }, signedRange, n > 0);
            };
        case Kind::Choice:
        {
            const auto texts = choiceTexts (parameter);
            return [texts] (float r) -> format::Shown
            {
                // An empty list has no valid index to clamp to, so it must be caught first.
                // Otherwise the value is the index, held inside the list: with 4 texts, 5 shows
                // the last one.
                if (texts.isEmpty())
                    return {};
                return { texts[juce::jlimit (0, texts.size() - 1, juce::roundToInt (r))], {} };
            };
        }
        case Kind::Semitones:
        case Kind::Cents:
        {
            const juce::String unit = kind == Kind::Semitones ? "st" : "ct";
            // The 0.005 limit keeps a tiny remainder just above zero from gaining a plus.
            return [signedRange, unit] (float r)
            { return signedText (format::wholeOrTenth (r, unit), signedRange, r > 0.005f); };
        }
        case Kind::Pan:
            return [] (float r) -> format::Shown
            {
                // -0.25 gives 25 and reads "Left 25" with "%". The zero test uses the rounded
                // number, so 0.004 reads "Centre" instead of "Right 0".
                const auto n = juce::roundToInt (std::abs (r) * 100.0f);
                if (n == 0)
                    return { "Centre", {} };
                return { (r < 0.0f ? "Left " : "Right ") + juce::String (n), "%" };
            };
        case Kind::Degrees:
            // The value is a fraction of a turn: 0.25 shows 90.
            return [] (float r) { return format::Shown { format::fixed (r * 360.0f, 0), format::degreeSign() }; };
        case Kind::Percent:
            // Leaves for the shared return below, which also gives a value outside the enum a
            // working function.
            break;
    }

    return [] (float r) { return format::percent (r); };
}

std::function<std::optional<float> (const juce::String&)> typedEntryFor (Kind kind,
                                                                         const juce::RangedAudioParameter& parameter)
{
    const auto range = parameter.getNormalisableRange();
    const auto lo = range.start, hi = range.end;

    switch (kind)
    {
        case Kind::Percent:
            return [lo, hi] (const juce::String& t) { return format::parseTyped (t, lo, hi, true); };
        case Kind::Whole:
        case Kind::Semitones:
        case Kind::Cents:
            return [lo, hi] (const juce::String& t) { return format::parseTyped (t, lo, hi, false); };
        case Kind::Choice:
        {
            const auto texts = choiceTexts (parameter);
            return [texts] (const juce::String& t) -> std::optional<float>
            {
                // The whole text must match, apart from case and outer spaces: " SAW " finds
                // "Saw", "Sa" finds nothing. The result is the index that valueTextFor turns back
                // into text; of two equal texts the first wins.
                const auto typed = t.trim().toLowerCase();
                for (int i = 0; i < texts.size(); ++i)
                    if (texts[i].toLowerCase() == typed)
                        return static_cast<float> (i);
                return std::nullopt;
            };
        }
        case Kind::Pan:
            // Only the number counts, so "Left 25" and "-25" both type a left position.
            return [] (const juce::String& t)
            { return format::parseTyped (keepOnly (t, "0123456789.-"), -1.0f, 1.0f, true, 0.0f); };
        case Kind::Degrees:
            return [] (const juce::String& t) -> std::optional<float>
            {
                const auto digits = keepOnly (t, "0123456789.");
                // getFloatValue reads an empty string as 0, so without this test a text with no
                // digits would set the knob to 0.
                if (digits.isEmpty())
                    return std::nullopt;
                const auto degrees = digits.getFloatValue();
                // More than one turn is refused, not wrapped: 90 gives 0.25, 360 gives 1 and 450
                // gives nothing.
                if (degrees < 0.0f || degrees > 360.0f)
                    return std::nullopt;
                return degrees / 360.0f;
            };
    }

    return [] (const juce::String&) -> std::optional<float> { return std::nullopt; };
}

obj::KnobA::Spec oscKnobSpec (const juce::AudioProcessorValueTreeState& tree, const juce::String& paramId,
                              const juce::String& label, obj::KnobA::Size size, int x, int y, Kind kind,
                              const juce::String& tooltip)
{
    obj::KnobA::Spec s;
    s.paramId = paramId;
    s.label = label;
    s.tooltip = tooltip;
    s.size = size;

    if (size == obj::KnobA::Size::Hero)
    {
        // The hero rectangles share the centre line x = 744: 672 + 72, 688 + 56 and 648 + 96.
        // Moving one means moving the others.
        s.grooveRect = { 672, 200, 144, 144 };
        s.knobRect = { 688, 216, 112, 112 };
        s.valueRect = { 648, 352, 192, 32 };
        s.labelRect = { 648, 386, 192, 14 };
        s.bigValue = true;
        s.dragPixels = 300.0f;
        s.tickRadius = 86.0f;
    }
    else
    {
        // x is the centre line and y the top of the groove. For x = 100 the groove spans 64 to 136
        // and the knob, 8 further in, 72 to 128.
        s.grooveRect = { x - 36, y, 72, 72 };
        s.knobRect = { x - 28, y + 8, 56, 56 };
        s.valueRect = { x - 48, y + 74, 96, 16 };
        s.labelRect = { x - 48, y + 92, 96, 14 };
        s.dragPixels = 200.0f;
    }

    auto* parameter = tree.getParameter (paramId);
    // An unknown id still yields labels and geometry, but no text or parse function and no detent.
    if (parameter == nullptr)
        return s;

    s.text = valueTextFor (kind, *parameter);
    s.parse = typedEntryFor (kind, *parameter);

    // Pan is two-sided whatever its range says, the counted kinds only when theirs starts below 0:
    // a range of 0 to 12 gets no detent.
    const bool signedKind = kind == Kind::Whole || kind == Kind::Semitones || kind == Kind::Cents;
    if (kind == Kind::Pan || (signedKind && startsBelowZero (*parameter)))
    {
        s.bipolar = true;
        s.detents = { 0.0 };
        s.detentDistance = kind == Kind::Pan ? 0.03 : 0.3;
    }

    return s;
}
} // namespace tesk::ui::pages::source
