// What each of the Effects page's nine strips holds: its texts, its selector or mode key, its power
// key and its knobs with their kinds, visibility and tooltips.

#include "processor/TeskAudioProcessor.h"
#include "ui/obj/SlideSelector.h"
#include "ui/pages/EffectsPage.h"

namespace tesk::ui::pages
{
namespace
{
using Kind = EffectsPage::Kind;

// The groove, knob, value and label are all centred on x = 906: the groove spans 858 to 954 and
// the knob 866 to 946, which leaves a ring of 8 around it. Every spec made below starts from these
// same four rectangles, so a change to one should keep that centre.
const juce::Rectangle<int> kGroove { 858, 216, 96, 96 };
const juce::Rectangle<int> kKnob { 866, 224, 80, 80 };
const juce::Rectangle<int> kValue { 846, 314, 120, 16 };
const juce::Rectangle<int> kLabel { 842, 332, 128, 16 };
// All the strips' power keys share this one spot, so two must not be visible together.
const juce::Rectangle<int> kPowerKey { 1160, 103, 96, 30 };
constexpr float kStripDragPixels = 220.0f;

// The texts carry true minus signs.
juce::String tip (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}
} // namespace

obj::KnobA::Spec EffectsPage::spec (const juce::String& paramId, const char* label, Kind kind, bool bipolar, const juce::String& tooltip) const
{
    obj::KnobA::Spec s;
    s.paramId = paramId;
    s.label = label;
    s.tooltip = tooltip;
    s.size = obj::KnobA::Size::Macro;
    s.bipolar = bipolar;
    s.grooveRect = kGroove;
    s.knobRect = kKnob;
    s.valueRect = kValue;
    s.labelRect = kLabel;
    s.dragPixels = kStripDragPixels;

    // An id with no parameter leaves the text and parse functions unset; otherwise both come from
    // the same kind and must be kept as a pair.
    if (auto* parameter = processor.parameters.getParameter (paramId))
    {
        s.text = textFor (kind, *parameter);
        s.parse = parseFor (kind, *parameter);
    }

    // Tested before bipolar, because Tilt, Tone and Pan are also passed as bipolar and would
    // otherwise take the wider detent distance: 0.03 here against 0.3 for the gains in decibels. A
    // knob that is neither gets no detent, and callers may set their own on the returned spec.
    if (kind == Kind::tilt || kind == Kind::pan)
    {
        s.detents = { 0.0 };
        s.detentDistance = 0.03;
    }
    else if (bipolar)
    {
        s.detents = { 0.0 };
        s.detentDistance = 0.3;
    }
    return s;
}

// Without a visibleWhen the stored function is empty and the knob has no condition; calling an
// empty std::function throws, so it must be tested first.
void EffectsPage::addKnob (Effect& strip, obj::KnobA::Spec knobSpec, std::function<bool()> visibleWhen)
{
    auto knob = std::make_unique<obj::KnobA> (processor.parameters, std::move (knobSpec));
    // addChildComponent leaves the knob hidden until something makes it visible.
    addChildComponent (*knob);
    // Copied while knob still owns the object; the push_back below moves it away and leaves the
    // pointer null.
    const auto bounds = knob->designBounds;
    strip.knobs.push_back ({ std::move (knob), bounds, std::move (visibleWhen) });
}

obj::SwitchKey& EffectsPage::addKey (Effect& strip, obj::SwitchKey::Spec keySpec)
{
    auto key = std::make_unique<obj::SwitchKey> (processor.parameters, std::move (keySpec));
    // Moving the unique_ptr hands over ownership but does not move the key itself, so this
    // reference stays good for as long as the strip holds the control.
    auto& k = *key;
    addChildComponent (k);
    const auto area = k.area;
    strip.controls.push_back ({ std::move (key), area });
    return k;
}

void EffectsPage::addModeKey (Effect& strip, const juce::String& paramId, const char* label, int width, const char* tooltip)
{
    auto& key = addKey (strip, { paramId, label, tip (tooltip), { 908, 169, width, 28 }, {} });
    // The key can decide which knobs are shown, as the delay's sync does, so a change refreshes
    // the page.
    key.onChange = [this] { refresh(); };
    // A plain pointer: the strip's controls own the key, so the entry here must not be used after
    // the strip drops it.
    animated.push_back (&key);
}

// width covers the whole selector. The callers give 84 per word: 168 for two, 252 for three and
// 336 for four, so a new word needs a wider value.
void EffectsPage::addStrip (Effect& strip, const juce::String& paramId, const juce::StringArray& words, int width, const char* tooltip)
{
    auto selector = std::make_unique<obj::SlideSelector> (processor.parameters,
                                                          obj::SlideSelector::Spec (paramId, words, { 908, 175, width, 16 }, tip (tooltip)));
    auto& s = *selector;
    addChildComponent (s);
    // refresh brings the controls up to date for the new choice, and repaint covers the page's own
    // drawing.
    s.onChange = [this]
    {
        refresh();
        repaint();
    };
    animated.push_back (&s);
    const auto area = s.area;
    strip.controls.push_back ({ std::move (selector), area });
}

void EffectsPage::build()
{
    // Names and power ids come from the rack by index, while the sections below use fixed indexes
    // 0 to 8, so a change in the rack's order must be matched there. The power key is added before
    // a strip's selector or mode key, so it comes ahead of them in the strip's controls.
    for (int i = 0; i < effectCount; ++i)
    {
        auto& strip = effects[static_cast<size_t> (i)];
        strip.name = rack.names[i];
        const auto& name = strip.name;
        auto& key = addKey (strip, { rack.powerIds[i], "On",
                                     name + "\nTurns " + name + " on or off (the same switch as the power key beside its name in the list).",
                                     kPowerKey, {} });
        key.onChange = [this] { refresh(); };
        animated.push_back (&key);
        // Kept by effect index as well, without ownership, so the key can be reached without
        // searching the strip's controls.
        powerKeys[static_cast<size_t> (i)] = &key;
    }

    // These conditions read the mode each time they are called, not now, and each pair is
    // opposite, so one of the two holds at any moment. They are copied into the knobs and carry
    // this page's pointer.
    const auto clean = [this] { return ! compressorMode(); };
    const auto ott = [this] { return compressorMode(); };
    const auto synced = [this] { return delaySynced(); };
    const auto free = [this] { return ! delaySynced(); };

    auto& eqStrip = effects[0];
    eqStrip.description = "Shapes the tone. Drag the three points in the glass, or turn these.";
    // The split literal stops the hex escape before the digits of 15, which it would otherwise
    // swallow. The ranges in the tooltips are plain text and do not follow the parameter, so a new
    // range must be typed here too.
    addKnob (eqStrip, spec ("eqLowGain", "Low shelf", Kind::signedDecibels, true,
                       tip ("Low shelf\nThe low shelf's gain at 120 Hz, \xe2\x88\x92" "15 to +15 dB. Double-click for 0 dB.")));
    addKnob (eqStrip, spec ("eqMidFreq", "Mid freq", Kind::frequency, false, tip ("Mid freq\nWhere the mid bell sits, 100 Hz to 8 kHz.")));
    addKnob (eqStrip, spec ("eqMidGain", "Mid gain", Kind::signedDecibels, true,
                       tip ("Mid gain\nThe mid bell's boost or cut, \xe2\x88\x92" "15 to +15 dB. Double-click for 0 dB.")));
    addKnob (eqStrip, spec ("eqHighGain", "High shelf", Kind::signedDecibels, true,
                       tip ("High shelf\nThe high shelf's gain at 6 kHz, \xe2\x88\x92" "15 to +15 dB. Double-click for 0 dB.")));
    addKnob (eqStrip, spec ("eqTilt", "Tilt", Kind::tilt, true,
                       tip ("Tilt\nLeans the whole sound by up to 3 dB: darker to the left, brighter to the right. Flat in the centre.")));

    auto& cmp = effects[1];
    cmp.description = "Evens out the level.";
    cmp.caption = "Mode";
    addStrip (cmp, "cmpMode", { "Clean", "OTT" }, 168,
              "Mode\nClean: one compressor on the whole sound. OTT: three bands, each squeezed from above and lifted from below.");
    // Not bipolar, so spec gave it no detents; stops 10 dB apart are set before the spec is moved
    // into the knob.
    auto threshold = spec ("cmpThreshold", "Threshold", Kind::decibels, false,
                           tip ("Threshold\nWhere compression starts, \xe2\x88\x92" "60 to 0 dB. Lower squeezes more."));
    threshold.detents = { -40.0, -30.0, -20.0, -10.0 };
    threshold.detentDistance = 0.35;
    addKnob (cmp, std::move (threshold));
    // Threshold, Attack, Release and Mix have no condition, so Clean has five knobs with Ratio,
    // and OTT six with Upward and Downward.
    addKnob (cmp, spec ("cmpRatio", "Ratio", Kind::ratio, false, tip ("Ratio\nHow hard it squeezes above the threshold, 1:1 to 20:1.")), clean);
    addKnob (cmp, spec ("cmpUpAmt", "Upward", Kind::percent, false, tip ("Upward\nLifts the quiet parts of each band.")), ott);
    addKnob (cmp, spec ("cmpDownAmt", "Downward", Kind::percent, false, tip ("Downward\nSqueezes the loud parts of each band.")), ott);
    addKnob (cmp, spec ("cmpAttack", "Attack", Kind::milliseconds, false,
                        tip ("Attack\nHow fast it grabs, 0.1 to 200 ms. Slower lets the front of each note through.")));
    addKnob (cmp, spec ("cmpRelease", "Release", Kind::milliseconds, false, tip ("Release\nHow fast it lets go, 5 ms to 2 s.")));
    addKnob (cmp, spec ("cmpMix", "Mix", Kind::percent, false, tip ("Mix\nBlend of the dry sound and the compressed one, 0 to 100 %.")));

    auto& sat = effects[2];
    sat.description = "Adds harmonics to the whole sound.";
    // Reads satType at each call, so the sentence follows the current choice: a value of 1 adds
    // the Tube sentence. The sentences stand in the same order as the selector's words.
    sat.liveDescription = [this]
    {
        static const char* const sentences[] { "Tape: console tape warmth.", "Tube: a tube's glow, rounder peaks.",
                                               "Fold: folds the wave over itself.", "Crush: steps the wave, lo-fi bite." };
        // Clamped so that no value can index past the four sentences.
        const auto type = juce::jlimit (0, 3, juce::roundToInt (parameterValue (processor.parameters, "satType")));
        return juce::String ("Adds harmonics to the whole sound. ") + sentences[type];
    };
    sat.caption = "Type";
    addStrip (sat, "satType", { "Tape", "Tube", "Fold", "Crush" }, 336, "Type\nTape, Tube, Fold or Crush.");
    // The notice carries its own condition, asked through satMixLegacy when needed, so it is not
    // settled when the page is built.
    sat.notices.push_back ({ "This sound was saved before Saturation had a Mix, so Mix does nothing here.", [this] { return satMixLegacy(); } });
    auto satDrive = spec ("satDrive", "Drive", Kind::decibels, false, tip ("Drive\nHow hard the sound is pushed into the saturator, 0 to 36 dB."));
    satDrive.detents = { 0.0, 6.0, 12.0, 24.0 };
    satDrive.detentDistance = 0.35;
    addKnob (sat, std::move (satDrive));
    // The tilt kind gives Tone the same narrow centre detent as the equaliser's Tilt.
    addKnob (sat, spec ("satTone", "Tone", Kind::tilt, true,
                        tip ("Tone\nDarker to the left, brighter to the right, after the saturator. Flat in the centre.")));
    addKnob (sat, spec ("satMix", "Mix", Kind::percent, false, tip ("Mix\nBlend of the clean sound and the saturated one, 0 to 100 %.")));

    // No selector here, so no caption is set and no knob has a condition; the next two strips
    // follow the same form.
    auto& cho = effects[3];
    cho.description = "Thickens the sound with drifting copies of itself.";
    addKnob (cho, spec ("choRate", "Rate", Kind::frequency, false, tip ("Rate\nHow fast the copies drift, 0.01 to 8 Hz.")));
    addKnob (cho, spec ("choDepth", "Depth", Kind::percent, false, tip ("Depth\nHow far they drift.")));
    addKnob (cho, spec ("choVoices", "Voices", Kind::whole, false, tip ("Voices\nHow many copies, 2 to 4.")));
    addKnob (cho, spec ("choMix", "Mix", Kind::percent, false, tip ("Mix\nBlend of the dry sound and the chorus.")));

    auto& phs = effects[4];
    phs.description = "Sweeps notches up and down the sound.";
    addKnob (phs, spec ("phsRate", "Rate", Kind::frequency, false, tip ("Rate\nHow fast the sweep moves, 0.01 to 8 Hz.")));
    addKnob (phs, spec ("phsDepth", "Depth", Kind::percent, false, tip ("Depth\nHow wide the sweep is.")));
    addKnob (phs, spec ("phsStages", "Stages", Kind::whole, false, tip ("Stages\n2 to 8: more stages, more notches.")));
    addKnob (phs, spec ("phsFeedback", "Feedback", Kind::percent, false, tip ("Feedback\nSharpens the notches into a resonant whistle.")));
    addKnob (phs, spec ("phsMix", "Mix", Kind::percent, false, tip ("Mix\nBlend of the dry sound and the phaser.")));

    auto& flg = effects[5];
    flg.description = "A short sweeping echo, from jet to metallic.";
    addKnob (flg, spec ("flgRate", "Rate", Kind::frequency, false, tip ("Rate\nHow fast the sweep moves, 0.01 to 8 Hz.")));
    addKnob (flg, spec ("flgDepth", "Depth", Kind::percent, false, tip ("Depth\nHow wide the sweep is.")));
    addKnob (flg, spec ("flgFeedback", "Feedback", Kind::percent, false, tip ("Feedback\nMore feedback, more metal.")));
    addKnob (flg, spec ("flgMix", "Mix", Kind::percent, false, tip ("Mix\nBlend of the dry sound and the flanger.")));

    auto& dly = effects[6];
    dly.description = "Echoes, in time with the song or in milliseconds.";
    dly.caption = "Time";
    addModeKey (dly, "dlySync", "Sync to song", 128,
                "Sync to song\nOn: Left and Right are note values in time with the song. Off: they are milliseconds.");
    // Milliseconds and note values are separate parameters, so switching sync does not overwrite
    // either setting. The free and synced knobs are added in pairs, which keeps Left before Right
    // in both modes; with the seven knobs below, nine apply at a time.
    addKnob (dly, spec ("dlyTimeL", "Left", Kind::milliseconds, false, tip ("Left\nThe left echo's time, 1 ms to 2 s.")), free);
    addKnob (dly, spec ("dlyDivL", "Left", Kind::words, false, tip ("Left\nThe left echo's note value, in time with the song.")), synced);
    addKnob (dly, spec ("dlyTimeR", "Right", Kind::milliseconds, false, tip ("Right\nThe right echo's time, 1 ms to 2 s.")), free);
    addKnob (dly, spec ("dlyDivR", "Right", Kind::words, false, tip ("Right\nThe right echo's note value, in time with the song.")), synced);
    addKnob (dly, spec ("dlyFeedback", "Feedback", Kind::percent, false, tip ("Feedback\nHow many repeats: more feedback, a longer trail.")));
    addKnob (dly, spec ("dlyPingPong", "Ping-pong", Kind::percent, false, tip ("Ping-pong\nBounces the repeats between left and right.")));
    addKnob (dly, spec ("dlyWow", "Wow", Kind::percent, false, tip ("Wow\nA tape-style wander in the repeats' pitch.")));
    addKnob (dly, spec ("dlyDiffuse", "Diffuse", Kind::percent, false, tip ("Diffuse\nSmears each repeat; they stay on the grid.")));
    addKnob (dly, spec ("dlyHp", "Low cut", Kind::frequency, false, tip ("Low cut\nThins the repeats below this frequency, 20 Hz to 2 kHz.")));
    addKnob (dly, spec ("dlyLp", "High cut", Kind::frequency, false,
                        tip ("High cut\nDarkens the repeats above this frequency, 500 Hz to 20 kHz.")));
    addKnob (dly, spec ("dlyMix", "Mix", Kind::percent, false, tip ("Mix\nBlend of the dry sound and the echoes.")));

    auto& rev = effects[7];
    rev.description = "A hall around the sound, with an optional shimmer.";
    rev.caption = "Shimmer";
    // The selector sets the shimmer's interval, while its amount is the separate Shimmer knob
    // below; no knob here depends on the choice.
    addStrip (rev, "revShimmerInt", { "Octave", "Fifth", "Detune" }, 252,
              "Shimmer interval\nWhat the shimmer adds: an octave up, a fifth up, or a slight detune.");
    addKnob (rev, spec ("revSize", "Size", Kind::percent, false, tip ("Size\nHow big the space is.")));
    addKnob (rev, spec ("revDecay", "Decay", Kind::seconds, false, tip ("Decay\nHow long the tail lasts, 0.1 to 20 s.")));
    addKnob (rev, spec ("revPreDelay", "Pre-delay", Kind::milliseconds, false, tip ("Pre-delay\nA gap before the tail starts, 0 to 200 ms.")));
    addKnob (rev, spec ("revDamp", "Damping", Kind::percent, false, tip ("Damping\nHow fast the highs die away in the tail.")));
    addKnob (rev, spec ("revShimmer", "Shimmer", Kind::percent, false, tip ("Shimmer\nFeeds a pitched copy back into the tail.")));
    addKnob (rev, spec ("revWidth", "Width", Kind::percent, false, tip ("Width\nHow wide the tail spreads, 0 to 150 %.")));
    addKnob (rev, spec ("revMix", "Mix", Kind::percent, false, tip ("Mix\nBlend of the dry sound and the reverb.")));

    auto& utl = effects[8];
    utl.description = "Width, pan and level at the end of the rack.";
    utl.caption = "Clean up";
    addModeKey (utl, "utlDc", "DC block", 112, "DC block\nRemoves any DC offset, so the sound stays centred on zero.");
    addKnob (utl, spec ("utlWidth", "Width", Kind::percent, false, tip ("Width\nStereo width: 0 % is mono, 100 % as it is, 200 % wider.")));
    addKnob (utl, spec ("utlPan", "Pan", Kind::pan, true, tip ("Pan\nLeft to right. Double-click for the centre.")));
    auto gain = spec ("utlGain", "Gain", Kind::signedDecibels, true,
                      tip ("Gain\nLevel at the end of the rack, \xe2\x88\x92" "24 to +24 dB. Double-click for 0 dB."));
    // Replaces the single stop at zero that spec gave this bipolar knob, so 0 has to be listed
    // again to keep the centre stop.
    gain.detents = { -12.0, -6.0, 0.0, 6.0, 12.0 };
    gain.detentDistance = 0.3;
    addKnob (utl, std::move (gain));
}
} // namespace tesk::ui::pages
