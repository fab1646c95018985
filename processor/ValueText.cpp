/*
 * Turns a parameter's value into text with a unit. The unit is worked out from the parameter's id
 * by an ordered list of name rules, and the function handed back formats values with that unit
 * from then on.
 */
#include "processor/ValueText.h"

namespace
{
constexpr float kHertzPerKilohertz = 1000.0f;
constexpr float kMillisecondsPerSecond = 1000.0f;

juce::String formatValue (UnitKind kind, float value)
{
    switch (kind)
    {
        case UnitKind::hertz:
            // The switch to kHz looks at the exact value, so 999.96 still reads "1000.0 Hz".
            if (value >= kHertzPerKilohertz)
                return juce::String (value / kHertzPerKilohertz, 2) + " kHz";
            return juce::String (value, 1) + " Hz";

        case UnitKind::decibels:
            return juce::String (value, 1) + " dB";

        case UnitKind::cents:
            return juce::String (value, 1) + " ct";

        case UnitKind::seconds:
            // Times under one second read in milliseconds: 0.25 gives "250.0 ms" and 1.5 gives
            // "1.50 s". The exact value decides here too, so 0.99996 reads "1000.0 ms".
            if (value < 1.0f)
                return juce::String (value * kMillisecondsPerSecond, 1) + " ms";
            return juce::String (value, 2) + " s";

        case UnitKind::milliseconds:
            // The value is already in milliseconds, so it is neither scaled nor rounded to a fixed
            // number of decimals.
            return juce::String (value) + " ms";

        case UnitKind::plain:
            break;
    }

    return juce::String (value, 2);
}
} // namespace

// The first matching rule wins. Rules using containsIgnoreCase match anywhere in the id in any
// case, while those using == need the exact id. An id that matches nothing is plain and shows two
// decimals without a unit.
UnitKind unitKindOf (const juce::String& id)
{
    // The order matters: "revPreDelay", "cmpAttack" and "cmpRelease" are milliseconds although
    // their names also match the seconds rule.
    if (id.containsIgnoreCase ("Cutoff") || id.containsIgnoreCase ("FiltFreq") || id.containsIgnoreCase ("MidFreq")
        || id == "dlyHp" || id == "dlyLp" || id.containsIgnoreCase ("RateHz"))
        return UnitKind::hertz;

    if (id.containsIgnoreCase ("Gain") || id == "cmpThreshold" || id.containsIgnoreCase ("Drive"))
        return UnitKind::decibels;

    if (id.containsIgnoreCase ("Fine") || id.containsIgnoreCase ("Detune") || id == "masterTune")
        return UnitKind::cents;

    if (id.startsWith ("dlyTime") || id == "revPreDelay" || id == "cmpAttack" || id == "cmpRelease")
        return UnitKind::milliseconds;

    if (id.containsIgnoreCase ("Attack") || id.containsIgnoreCase ("Decay") || id.containsIgnoreCase ("Release")
        || id.containsIgnoreCase ("Hold") || id.containsIgnoreCase ("Delay") || id == "glideTime")
        return UnitKind::seconds;

    return UnitKind::plain;
}

std::function<juce::String (float, int)> makeValueText (const juce::String& parameterId)
{
    // The unit is found once and captured by value, so later calls do no name matching and do not
    // depend on the id string still existing.
    return [kind = unitKindOf (parameterId)] (float value, int) { return formatValue (kind, value); };
}
