/*
 * Turns parameter values into the text the editor shows. parameterText is the main path: unitFor
 * picks a unit from the parameter's id, that unit picks one of the formatters, and Shown::joined
 * puts number and unit together. The formatters lean on fixed for rounding and the minus sign, so
 * a new one should go through it or withMinusSign. targetName stands apart and maps an index to a
 * name by fixed ranges.
 */
#include "ui/obj/Format.h"

#include <cmath>

#include "ui/obj/ParameterIdTests.h"

namespace tesk::ui::format
{
namespace
{
using ids::containsAny;
using ids::endsWithAny;
using ids::equalsAny;
using ids::isLfoFade;

// targetName finds entries by division and remainder, so the order and the lengths 12, 9 and 4
// must match its index ranges.
const char* const kOscillatorItems[] = { "Level", "Pan", "Pitch", "Fine", "Table Position", "Warp Amount",
                                         "Unison Detune", "Unison Spread", "FM Amount", "Pulse Width", "Shape",
                                         "Sample Start" };
const char* const kFilterItems[] = { "Cutoff", "Resonance", "Morph", "Drive", "Mix", "Glass Material",
                                     "Glass Position", "Glass Damping", "Glass Shimmer" };
const char* const kEnvelopeItems[] = { "Attack", "Decay", "Sustain", "Release" };
} // namespace

const juce::String& minusSign()
{
    static const juce::String sign (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    return sign;
}

const juce::String& degreeSign()
{
    static const juce::String sign (juce::CharPointer_UTF8 ("\xc2\xb0"));
    return sign;
}

juce::String withPlainMinus (const juce::String& text)
{
    return text.replace (minusSign(), "-");
}

juce::String Shown::joined() const
{
    if (unit.isEmpty())
        return value;
    if (unit == degreeSign() || unit == ":1")
        return value + unit;
    return value + " " + unit;
}

juce::String withMinusSign (const juce::String& text)
{
    return text.replace ("-", minusSign());
}

juce::String fixed (float x, int decimals)
{
    // Anything that would round to zero becomes zero first: -0.004 with two decimals gives "0.00",
    // not "-0.00".
    if (std::abs (x) < 0.5f * std::pow (10.0f, (float) -decimals))
        x = 0.0f;

    if (decimals <= 0)
        return withMinusSign (juce::String (juce::roundToInt (x)));

    return withMinusSign (juce::String ((double) x, decimals));
}

Shown percent (float fraction)
{
    return { withMinusSign (juce::String (juce::roundToInt (fraction * 100.0f))), "%" };
}

Shown hertzOrOff (float x, float threshold)
{
    if (x < threshold)
        return { "Off", {} };
    return { withMinusSign (juce::String (juce::roundToInt (x))), "Hz" };
}

Shown tilt (float x)
{
    const auto n = juce::roundToInt (std::abs (x) * 100.0f);
    if (n == 0)
        return { "Flat", {} };
    return { (x < 0.0f ? "Dark " : "Bright ") + juce::String (n), "%" };
}

Shown frequency (float hertz)
{
    // The limits sit where rounding would add a digit, which keeps three digits up to 99.9 kHz:
    // 9.996 becomes "10.0 Hz" rather than "10.00", 999.6 becomes "1.00 kHz" and 12345 becomes
    // "12.3 kHz".
    const auto a = std::abs (hertz);
    if (a < 9.995f)
        return { fixed (hertz, 2), "Hz" };
    if (a < 99.95f)
        return { fixed (hertz, 1), "Hz" };
    if (a < 999.5f)
        return { fixed (hertz, 0), "Hz" };

    const auto k = hertz / 1000.0f;
    return { fixed (k, std::abs (k) < 9.995f ? 2 : 1), "kHz" };
}

Shown duration (float seconds)
{
    // The input is in seconds, and the limits sit at rounding points again: 0.0123 gives "12 ms"
    // and 0.9996 gives "1.00 s".
    const auto m = seconds * 1000.0f;
    const auto a = std::abs (m);
    if (a < 0.05f)
        return { "0", "ms" };
    if (a < 9.95f)
        return { fixed (m, 1), "ms" };
    if (a < 999.5f)
        return { fixed (m, 0), "ms" };
    return { fixed (seconds, std::abs (seconds) < 9.995f ? 2 : 1), "s" };
}

Shown wholeOrTenth (float x, const juce::String& unit)
{
    // The tolerance hides float noise: 7.004 shows as "7", while 7.02 shows as "7.0".
    const auto whole = std::abs (x - std::round (x)) <= 0.005f;
    return { fixed (x, whole ? 0 : 1), unit };
}

juce::String targetName (int index)
{
    // The ranges are 0 to 35 for three oscillators, 36 to 53 for two filters, 54 to 69 for four
    // envelopes and 70 to 73 for LFO rates. Index 40 is entry 4 of the first filter, "Filter 1
    // Mix".
    if (index < 0 || index > 128)
        return "None";
    if (index <= 35)
        return "Osc " + juce::String (index / 12 + 1) + " " + kOscillatorItems[index % 12];
    if (index <= 53)
        return "Filter " + juce::String ((index - 36) / 9 + 1) + " " + kFilterItems[(index - 36) % 9];
    if (index <= 69)
        return "Env " + juce::String ((index - 54) / 4 + 1) + " " + kEnvelopeItems[(index - 54) % 4];
    if (index <= 73)
        return "LFO " + juce::String (index - 69) + " Rate";

    switch (index)
    {
        case 74: return "Sub Level";
        case 75: return "Noise Level";
        case 76: return "Noise Color";
        case 77: return "Drift";
        case 78: return "Drive Amount";
        case 79: return "Drive Mix";
        case 80: return "Pitch Env Amount";
        // Here the index is 81 to 128, which gives mods 1 to 48.
        default: return "Mod " + juce::String (index - 80) + " Depth";
    }
}

juce::String unitFor (const juce::RangedAudioParameter& parameter)
{
    const auto& id = parameter.getParameterID();

    // The first match wins, so the order of these tests matters: an id holding both "Cutoff" and
    // "Gain" is in Hz.
    if (containsAny (id, { "Cutoff", "FiltFreq", "MidFreq", "RateHz" })
        || equalsAny (id, { "dlyHp", "dlyLp", "choRate", "phsRate", "flgRate", "bassMonoHz", "drvLowKeep" }))
        return "Hz";
    if (containsAny (id, { "Gain", "Drive" }) || id == "cmpThreshold")
        return "dB";
    if (containsAny (id, { "Fine", "Detune" }) || id == "masterTune")
        return "ct";
    if (id.startsWith ("dlyTime") || equalsAny (id, { "revPreDelay", "cmpAttack", "cmpRelease" }))
        return "ms";
    if (id.startsWith ("env") && endsWithAny (id, { "Attack", "Delay", "Hold", "Decay", "Release" }))
        return "s";
    if (equalsAny (id, { "revDecay", "glideTime", "pEnvDecay" }) || isLfoFade (id))
        return "s";
    if (id.endsWith ("Oct"))
        return "oct";
    if (id.endsWith ("Semi") || id == "bendRange" || id.endsWith ("AnaSync") || id == "pEnvAmt")
        return "st";
    if (id.endsWith ("Phase"))
        return degreeSign();
    if (id == "cmpRatio")
        return ":1";
    return {};
}

bool isFraction (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // An interval of 0 means a continuous range in JUCE, so it passes; whole-number steps do not.
    return unitFor (parameter).isEmpty() && range.interval < 1.0f && range.start >= -1.0f && range.end <= 2.0f;
}

juce::String parameterText (const juce::RangedAudioParameter& parameter, float value)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        const auto& range = choice->getNormalisableRange();
        // getText expects a normalised value, so the value is snapped to a legal choice and
        // converted first.
        return static_cast<const juce::AudioProcessorParameter*> (choice)->getText (range.convertTo0to1 (range.snapToLegalValue (value)), 64);
    }

    const auto& id = parameter.getParameterID();
    const auto u = unitFor (parameter);

    if (isLfoFade (id) && value < 0.0005f)
        return "Off";

    const auto& range = parameter.getNormalisableRange();
    Shown shown;
    // Millisecond parameters are divided by 1000 since duration takes seconds, so 1500 gives "1.50
    // s". Phases are stored as turns: 0.25 gives 90 degrees.
    if (u == "Hz")
        shown = (id == "bassMonoHz" || id == "drvLowKeep") ? hertzOrOff (value, 20.0f) : frequency (value);
    else if (u == "dB")
        shown = { fixed (value, 1), u };
    else if (u == "ct" || u == "st" || u == "oct")
        shown = wholeOrTenth (value, u);
    else if (u == "ms")
        shown = duration (value / 1000.0f);
    else if (u == "s")
        shown = duration (value);
    else if (u == ":1")
        shown = { fixed (value, 1), u };
    else if (u == degreeSign())
        shown = { fixed (value * 360.0f, 0), u };
    else if (isFraction (parameter))
        shown = percent (value);
    else
        shown = { fixed (value, range.interval >= 1.0f ? 0 : 2), {} };

    return shown.joined();
}
} // namespace tesk::ui::format
