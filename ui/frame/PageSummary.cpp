/*
 * Turns the processor's current parameters and state properties into one short line per page.
 * pageSummary wraps the processor in a Reader and picks a builder by page index; the builders look
 * values up by ID and mostly join words with a dot. Nothing is cached, so a call reflects the
 * settings of that moment. A numeric parameter that doesn't exist reads as 0, and so as switched
 * off.
 */
#include "ui/frame/PageSummary.h"

#include <array>
#include <cmath>

#include "processor/TeskAudioProcessor.h"
#include "ui/frame/PageId.h"

namespace tesk::ui::frame
{
namespace
{
// The dot is two bytes in UTF-8, so it needs fromUTF8; the plain char constructor of juce::String
// expects ASCII.
const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Holds a reference only and lives for a single pageSummary call.
struct Reader
{
    TeskAudioProcessor& processor;

    float value (const juce::String& id) const
    {
        const auto* raw = processor.parameters.getRawParameterValue (id);
        return raw != nullptr ? raw->load() : 0.0f;
    }

    bool on (const juce::String& id) const { return value (id) > 0.5f; }

    juce::String choice (const juce::String& id) const
    {
        // An ID that is absent or isn't a choice parameter gives an empty string.
        if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id)))
            return c->getCurrentChoiceName();
        return {};
    }

    juce::String property (const char* name, const juce::String& fallback = {}) const
    {
        return processor.parameters.state.getProperty (name, fallback).toString();
    }
};

int roundEvenToInt (float v)
{
    // In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int> (std::nearbyint (v));
}

juce::String voiceSummary (const Reader& r)
{
    juce::StringArray words;
    const auto mode = static_cast<int> (r.value ("voiceMode"));
    // Only mode 0 shows the voice limit, as in "Poly 8"; a mode other than 0 or 1 reads as Legato.
    words.add (mode == 0 ? "Poly " + juce::String (static_cast<int> (r.value ("polyMax"))) : (mode == 1 ? "Mono" : "Legato"));

    // Chord Glide hides the plain Glide word, and a glide time of 0.0005 or less counts as no
    // glide.
    if (r.on ("polyGlide"))
        words.add ("Chord Glide");
    else if (r.value ("glideTime") > 0.0005f)
        words.add ("Glide");

    return words.joinIntoString (kDot);
}

juce::String sourceSummary (const Reader& r)
{
    juce::StringArray words;
    for (int n = 1; n <= 3; ++n)
    {
        const auto osc = "osc" + juce::String (n);
        if (! r.on (osc + "On"))
            continue;

        const auto engine = static_cast<int> (r.value (osc + "Engine"));
        if (engine == 1)
            words.add ("Analog");
        else if (engine == 0)
            words.add (r.property ((osc + "Table").toRawUTF8(), "Init Saw").replace ("Init ", ""));
        else
            words.add ("Sample");
    }

    if (r.on ("subOn"))
        words.add ("Sub");
    if (r.on ("noiseOn"))
        words.add ("Noise");

    return words.isEmpty() ? juce::String ("Off") : words.joinIntoString (kDot);
}

juce::String filterSummary (const Reader& r)
{
    // The first filter that is on wins; the second is described only while the first is off.
    for (int n = 1; n <= 2; ++n)
    {
        const auto flt = "flt" + juce::String (n);
        if (r.on (flt + "On"))
            return r.choice (flt + "Model") + " " + cutoffText (r.value (flt + "Cutoff"));
    }
    return "Off";
}

juce::String driveSummary (const Reader& r)
{
    if (! r.on ("drvOn"))
        return "Off";
    return r.choice ("drvType") + " " + juce::String (roundEvenToInt (r.value ("drvDrive"))) + " dB";
}

juce::String effectsSummary (const Reader& r)
{
    static const std::array<const char*, 9> switches { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn",
                                                       "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" };
    static const std::array<const char*, 9> names { "EQ", "Comp", "Sat", "Chorus", "Phaser", "Flanger", "Delay", "Reverb", "Utility" };

    // Each entry indexes both switches and names, so those two arrays must keep the same order.
    std::array<int, 9> order { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
    juce::StringArray pieces;
    pieces.addTokens (r.property ("fxOrder"), ",", {});

    // A saved order counts only with exactly nine entries; otherwise the default order stays.
    // Entries are clamped to 0..8 to stay inside the arrays. An order starting "2,0,1" lists Sat
    // before EQ and Comp when they are on.
    if (r.property ("fxOrder").isNotEmpty() && pieces.size() == 9)
        for (int i = 0; i < 9; ++i)
            order[(size_t) i] = juce::jlimit (0, 8, pieces[i].getIntValue());

    juce::StringArray words;
    for (const auto e : order)
        if (r.on (switches[(size_t) e]))
            words.add (names[(size_t) e]);

    return words.isEmpty() ? juce::String ("Off") : words.joinIntoString (kDot);
}

juce::String motionSummary (const Reader& r)
{
    int routes = 0;
    // Without a MODROUTES child the tree is invalid and has no children, so the count stays 0. A
    // route counts once both its src and dst are filled in.
    const auto tree = r.processor.parameters.state.getChildWithName ("MODROUTES");
    for (const auto& route : tree)
        if (route.getProperty ("src").toString().isNotEmpty() && route.getProperty ("dst").toString().isNotEmpty())
            ++routes;

    if (routes == 0)
        return "No routes";
    return juce::String (routes) + (routes == 1 ? " route" : " routes");
}
} // namespace

juce::String signedDecibels (float gain)
{
    // The threshold keeps tiny negative gains from showing a signed zero: -0.03 gives "0.0 dB".
    // Positive gains get no plus sign.
    const auto sign = gain < -0.049f ? juce::String::fromUTF8 ("\xe2\x88\x92") : juce::String();
    return sign + juce::String (std::abs (gain), 1) + " dB";
}

juce::String cutoffText (float hz)
{
    // The unit is chosen before rounding: 12400 gives "12 kHz" and 2500 gives "2.5 kHz", while
    // 9999 still takes the one-decimal branch and gives "10.0 kHz".
    if (hz >= 10000.0f)
        return juce::String (roundEvenToInt (hz / 1000.0f)) + " kHz";
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";
    return juce::String (roundEvenToInt (hz)) + " Hz";
}

juce::String pageSummary (int page, TeskAudioProcessor& processor)
{
    const Reader r { processor };

    switch (page)
    {
        case static_cast<int> (PageId::Play): return "Heat" + kDot + "Macros";
        case static_cast<int> (PageId::Voice): return voiceSummary (r);
        case static_cast<int> (PageId::Source): return sourceSummary (r);
        case static_cast<int> (PageId::Filter): return filterSummary (r);
        case static_cast<int> (PageId::Drive): return driveSummary (r);
        case static_cast<int> (PageId::Effects): return effectsSummary (r);
        case static_cast<int> (PageId::Output): return signedDecibels (r.value ("outGain"));
        case static_cast<int> (PageId::Motion): return motionSummary (r);
        default: return {};
    }
}
} // namespace tesk::ui::frame
