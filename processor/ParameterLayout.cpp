/*
 * Declares the plug-in's parameters with their ids, names, ranges, choices and defaults.
 * createLayout hands one LayoutBuilder to a series of add functions, and each call appends to the
 * same layout, so the order of calls is the order of the parameters. bindParameters later looks
 * the same ids up, so an id changed here must change there as well. Parameters that carry the
 * second version hint are added after all the others.
 */
#include "processor/TeskAudioProcessor.h"

#include "processor/ExactRange.h"
#include "processor/KeepsHostValue.h"
#include "processor/ParameterIds.h"
#include "processor/SteppedIntParameter.h"
#include "processor/SyncDivisions.h"
#include "processor/ValueText.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// The engine has its own counts, which bindParameters loops over. The two sets must agree, or the
// binding asks for ids that were never created.
constexpr int kNumOscillators = 3;
constexpr int kNumFilters = 2;
constexpr int kNumLfos = 4;
constexpr int kNumEnvelopes = 4;
constexpr int kNumMacros = 4;
// One depth parameter for each route slot, used or not, because a plug-in's parameter list is
// fixed once it is built.
constexpr int kNumModRoutes = 48;

// JUCE asks that parameters added in a later release carry a higher version hint than those
// that shipped before them.
constexpr int kFirstVersionHint = 1;
// Used for the parameters that createLayout adds after its call to setVersionHint. A later group
// would need a higher number and a place after this one.
constexpr int kSecondVersionHint = 2;

// Appends parameters in call order, which is the order hosts list them in.
class LayoutBuilder
{
public:
    // Keeps a reference only, so the layout must outlive the builder.
    explicit LayoutBuilder (Layout& target) : layout (target) {}

    // Affects only parameters made after the call; those already added keep the hint they were
    // built with.
    void setVersionHint (int hint) { versionHint = hint; }

    // Calls that leave centre out pass 0 to makeExactRange. The centres given in these functions
    // are above 0 and strictly inside their ranges, even where the range itself starts at 0.
    void makeFloatParameter (const juce::String& id, const juce::String& name, float min, float max, float defaultValue,
                             float centre = 0.0f)
    {
        // The layout takes ownership of the parameter. makeValueText is given nothing but the id,
        // so changing an id can also change how the value is shown.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, versionHint }, name, tesk::makeExactRange (min, max, centre), defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (makeValueText (id))));
    }

    // Both limits belong to the range, so -4 to 4 offers nine values. Unlike the float version, no
    // text function is passed.
    void makeIntParameter (const juce::String& id, const juce::String& name, int min, int max, int defaultValue)
    {
        layout.add (std::make_unique<tesk::SteppedIntParameter> (juce::ParameterID { id, versionHint }, name, min, max,
                                                                 defaultValue));
    }

    // The value is the index into choices, so reordering the texts changes what a stored index
    // means. Adding one at the end keeps the indices but moves the normalised values: index 1 is
    // 0.5 among three choices and about 0.33 among four.
    void makeChoiceParameter (const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                              int defaultIndex)
    {
        // The wrapper lets a host read back what it wrote: with three choices, 0.6 still reads as
        // 0.6 while the index is 1.
        layout.add (std::make_unique<tesk::KeepsHostValue<juce::AudioParameterChoice>> (
            juce::ParameterID { id, versionHint }, name, choices, defaultIndex));
    }

    void makeBoolParameter (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, versionHint }, name,
                                                                defaultValue));
    }

private:
    Layout& layout;
    int versionHint = kFirstVersionHint;
};

juce::StringArray syncDivisionChoices()
{
    // The texts keep the table's order, and the defaults passed with this list are positions in
    // it. Reordering kSyncDivisionTexts would therefore change the default of each parameter that
    // uses it.
    juce::StringArray texts;
    for (const auto* text : kSyncDivisionTexts)
        texts.add (text);
    return texts;
}

// ("Osc", 2, "Fine") gives "Osc 2 Fine". This is the displayed name only; ids are built
// separately, so a label can change without breaking the binding.
juce::String familyName (const char* family, int number, const char* label)
{
    return juce::String (family) + " " + juce::String (number) + " " + label;
}

// n counts from 1, as in the ids. The order here need not match oscSuffixes, because the binding
// goes by id: "Phase" follows "Fine" here but stands much later in that table.
void addOscillator (LayoutBuilder& b, int n)
{
    const auto id = [n] (const char* suffix) { return oscParamId (n, suffix); };
    const auto name = [n] (const char* label) { return familyName ("Osc", n, label); };

    // Only oscillator 1 starts switched on; the others have the same defaults apart from this.
    b.makeBoolParameter (id ("On"), name ("On"), n == 1);
    b.makeChoiceParameter (id ("Engine"), name ("Engine"), { "Wavetable", "Analog", "Sample" }, 0);
    b.makeFloatParameter (id ("Level"), name ("Level"), 0.0f, 1.0f, 0.75f);
    b.makeFloatParameter (id ("Pan"), name ("Pan"), -1.0f, 1.0f, 0.0f);
    b.makeIntParameter (id ("Oct"), name ("Octave"), -4, 4, 0);
    b.makeIntParameter (id ("Semi"), name ("Semitone"), -12, 12, 0);
    b.makeFloatParameter (id ("Fine"), name ("Fine"), -100.0f, 100.0f, 0.0f);
    b.makeFloatParameter (id ("Phase"), name ("Phase"), 0.0f, 1.0f, 0.0f);
    b.makeChoiceParameter (id ("Retrig"), name ("Retrigger"), { "Free", "Retrig", "Random" }, 0);
    b.makeIntParameter (id ("UniCount"), name ("Unison"), 1, 16, 1);
    // The centre of 15 lies far below the plain midpoint of 50, and close to the default of 12.
    b.makeFloatParameter (id ("UniDetune"), name ("Unison Detune"), 0.0f, 100.0f, 12.0f, 15.0f);
    b.makeChoiceParameter (id ("UniCurve"), name ("Detune Curve"), { "Linear", "Exponential", "Custom" }, 0);
    b.makeFloatParameter (id ("UniSpread"), name ("Unison Spread"), 0.0f, 1.0f, 0.6f);
    b.makeFloatParameter (id ("UniBlend"), name ("Unison Blend"), 0.0f, 1.0f, 0.7f);
    b.makeChoiceParameter (id ("UniSpreadMode"), name ("Spread Mode"), { "Stereo", "Phase", "Table", "Formant" }, 0);
    b.makeChoiceParameter (id ("UniStack"), name ("Stack"), { "Unison", "Octave", "Fifth" }, 0);
    b.makeFloatParameter (id ("WtPos"), name ("Table Position"), 0.0f, 1.0f, 0.0f);
    // The choices are indexed 0 to 7, with 0 as "Off", so the warp amount below has its own zero
    // besides this switch.
    b.makeChoiceParameter (id ("WtWarpMode"), name ("Warp"),
                           { "Off", "Bend", "Sync", "PWM", "Formant", "Mirror", "Quantize", "FM Sibling" }, 0);
    b.makeFloatParameter (id ("WtWarpAmt"), name ("Warp Amount"), 0.0f, 1.0f, 0.0f);
    b.makeFloatParameter (id ("AnaShape"), name ("Shape"), 0.0f, 1.0f, 0.0f);
    // Stops short of 0 and 1, where a pulse has no edges left and is just a constant level.
    b.makeFloatParameter (id ("AnaPw"), name ("Pulse Width"), 0.01f, 0.99f, 0.5f);
    // Separate from "SyncOn" below: this is a continuous amount and that one a switch, and their
    // ids are bound to different fields.
    b.makeFloatParameter (id ("AnaSync"), name ("Sync"), 0.0f, 48.0f, 0.0f);
    b.makeFloatParameter (id ("SmpStart"), name ("Sample Start"), 0.0f, 1.0f, 0.0f);
    b.makeBoolParameter (id ("SmpReverse"), name ("Reverse"), false);
    b.makeChoiceParameter (id ("SmpLoop"), name ("Loop Mode"), { "Off", "Loop", "Crossfade Loop" }, 0);
    b.makeFloatParameter (id ("SmpXfade"), name ("Loop Crossfade"), 0.0f, 1.0f, 0.1f);
    // Index 0 is "None", so index k means oscillator k. The list is the same for each oscillator
    // and includes the oscillator itself. It is written out by hand and does not follow
    // kNumOscillators.
    b.makeChoiceParameter (id ("FmSource"), name ("FM Source"), { "None", "Osc 1", "Osc 2", "Osc 3" }, 0);
    b.makeFloatParameter (id ("FmAmt"), name ("FM Amount"), 0.0f, 1.0f, 0.0f);
    b.makeBoolParameter (id ("RingOn"), name ("Ring Mod"), false);
    b.makeBoolParameter (id ("SyncOn"), name ("Osc Sync"), false);
    // Names both filters by hand, so a change to kNumFilters has to be carried over here.
    b.makeChoiceParameter (id ("Route"), name ("Routing"), { "Filter 1", "Filter 2", "Both", "Direct" }, 0);
}

void addFilter (LayoutBuilder& b, int n)
{
    const auto id = [n] (const char* suffix) { return fltParamId (n, suffix); };
    const auto name = [n] (const char* label) { return familyName ("Filter", n, label); };

    // As with the oscillators, only the first filter starts on.
    b.makeBoolParameter (id ("On"), name ("On"), n == 1);
    b.makeChoiceParameter (id ("Model"), name ("Model"), { "SVF", "Ladder", "Comb", "Formant", "Glass" }, 0);
    // The default is the top of the range, so the filter starts fully open. The centre of 1000
    // compares with a plain midpoint of 10010.
    b.makeFloatParameter (id ("Cutoff"), name ("Cutoff"), 20.0f, 20000.0f, 20000.0f, 1000.0f);
    b.makeFloatParameter (id ("Reso"), name ("Resonance"), 0.0f, 1.0f, 0.15f);
    b.makeFloatParameter (id ("Drive"), name ("Drive"), 0.0f, 24.0f, 0.0f);
    b.makeFloatParameter (id ("Morph"), name ("Morph"), 0.0f, 1.0f, 0.0f);
    // Default index 1 is "24 dB"; the index is not the slope itself.
    b.makeChoiceParameter (id ("Slope"), name ("Slope"), { "12 dB", "24 dB" }, 1);
    b.makeFloatParameter (id ("Keytrack"), name ("Keytrack"), 0.0f, 1.0f, 0.0f);
    b.makeFloatParameter (id ("Mix"), name ("Mix"), 0.0f, 1.0f, 1.0f);
    // "Sub" has index 4, after the oscillators. Putting another oscillator before it would turn
    // stored "Sub" settings into that oscillator.
    b.makeChoiceParameter (id ("OscFmSource"), name ("Filter FM Source"), { "None", "Osc 1", "Osc 2", "Osc 3", "Sub" },
                           0);
    b.makeFloatParameter (id ("OscFmAmt"), name ("Filter FM"), 0.0f, 1.0f, 0.0f);
    b.makeIntParameter (id ("GlassModes"), name ("Glass Modes"), 4, 64, 24);
    b.makeFloatParameter (id ("GlassMaterial"), name ("Glass Material"), 0.0f, 1.0f, 0.2f);
    b.makeFloatParameter (id ("GlassSize"), name ("Glass Size"), 0.0f, 1.0f, 0.5f);
    b.makeFloatParameter (id ("GlassPos"), name ("Glass Position"), 0.0f, 1.0f, 0.3f);
    b.makeFloatParameter (id ("GlassDamp"), name ("Glass Damping"), 0.0f, 1.0f, 0.4f);
    b.makeFloatParameter (id ("GlassShimmer"), name ("Glass Shimmer"), 0.0f, 1.0f, 0.15f);
    b.makeBoolParameter (id ("GlassKeytrack"), name ("Glass Keytrack"), true);
}

void addRoutingSubAndNoise (LayoutBuilder& b)
{
    // The ids from here on are single ones without a number, so they are written out in full and
    // must match singleIds letter for letter.
    b.makeChoiceParameter ("fltRouting", "Filter Routing", { "Serial", "Parallel", "Split" }, 0);
    b.makeFloatParameter ("fltBalance", "Filter Balance", -1.0f, 1.0f, 0.0f);

    b.makeBoolParameter ("subOn", "Sub On", false);
    b.makeFloatParameter ("subLevel", "Sub Level", 0.0f, 1.0f, 0.6f);
    b.makeChoiceParameter ("subWave", "Sub Wave", { "Sine", "Triangle", "Square" }, 0);
    // The texts look like numbers but the value is still an index: "-1" is 0 and "-2" is 1.
    b.makeChoiceParameter ("subOct", "Sub Octave", { "-1", "-2" }, 0);

    b.makeBoolParameter ("noiseOn", "Noise On", false);
    b.makeFloatParameter ("noiseLevel", "Noise Level", 0.0f, 1.0f, 0.4f);
    b.makeFloatParameter ("noiseColor", "Noise Color", -1.0f, 1.0f, 0.0f);
    // Starts at the top of its range, and the filter type below starts at "Off".
    b.makeFloatParameter ("noiseFiltFreq", "Noise Filter Freq", 20.0f, 20000.0f, 20000.0f, 1000.0f);
    b.makeChoiceParameter ("noiseFiltType", "Noise Filter", { "Off", "LP", "HP", "BP" }, 0);
    b.makeBoolParameter ("noiseKeytrack", "Noise Keytrack", false);
}

void addLfo (LayoutBuilder& b, int n)
{
    const auto id = [n] (const char* suffix) { return lfoParamId (n, suffix); };
    const auto name = [n] (const char* label) { return familyName ("LFO", n, label); };

    // The rate has two forms, a free one here and a tempo division in "RateSync". Both parameters
    // exist at all times, and "Sync" is the switch between them.
    b.makeFloatParameter (id ("RateHz"), name ("Rate"), 0.01f, 200.0f, 2.0f, 3.0f);
    b.makeBoolParameter (id ("Sync"), name ("Sync"), false);
    // Positions count from 0, so 8 selects the ninth text of the shared division table.
    b.makeChoiceParameter (id ("RateSync"), name ("Sync Rate"), syncDivisionChoices(), 8);
    b.makeFloatParameter (id ("Phase"), name ("Phase"), 0.0f, 1.0f, 0.0f);
    b.makeChoiceParameter (id ("Shape"), name ("Shape"), { "Sine", "Triangle", "Saw", "Square", "S&H", "Custom" }, 0);
    b.makeBoolParameter (id ("OneShot"), name ("One-Shot"), false);
    b.makeBoolParameter (id ("PerVoice"), name ("Per Voice"), true);
    b.makeFloatParameter (id ("Smooth"), name ("Smooth"), 0.0f, 1.0f, 0.0f);
    // Ends at 0.5, half of the 0 to 1 range that "Phase" covers.
    b.makeFloatParameter (id ("StereoPhase"), name ("Stereo Phase"), 0.0f, 0.5f, 0.0f);
}

// Kept out of addLfo because it carries the later version hint. Added there, it would follow LFO
// 1's nine parameters and push "lfo2RateHz" and all that comes after it one place along.
void addLfoFade (LayoutBuilder& b, int n)
{
    b.makeFloatParameter (lfoParamId (n, "Fade"), familyName ("LFO", n, "Fade In"), 0.0f, 5.0f, 0.0f, 0.8f);
}

void addEnvelope (LayoutBuilder& b, int n)
{
    const auto id = [n] (const char* suffix) { return envParamId (n, suffix); };
    const auto name = [n] (const char* label) { return familyName ("Env", n, label); };

    // Delay, attack and hold can be 0, while decay and release stop at 0.001 and so never reach a
    // zero length. The centres are low in their ranges, such as 0.2 of 20 for the attack.
    b.makeFloatParameter (id ("Delay"), name ("Delay"), 0.0f, 2.0f, 0.0f, 0.2f);
    b.makeFloatParameter (id ("Attack"), name ("Attack"), 0.0f, 20.0f, 0.005f, 0.2f);
    b.makeFloatParameter (id ("Hold"), name ("Hold"), 0.0f, 2.0f, 0.0f, 0.2f);
    b.makeFloatParameter (id ("Decay"), name ("Decay"), 0.001f, 30.0f, 0.6f, 0.6f);
    b.makeFloatParameter (id ("Sustain"), name ("Sustain"), 0.0f, 1.0f, 0.75f);
    b.makeFloatParameter (id ("Release"), name ("Release"), 0.001f, 30.0f, 0.12f, 0.3f);
    b.makeFloatParameter (id ("AttCurve"), name ("Attack Curve"), -1.0f, 1.0f, 0.0f);
    b.makeFloatParameter (id ("DecCurve"), name ("Decay Curve"), -1.0f, 1.0f, 0.0f);
    b.makeFloatParameter (id ("RelCurve"), name ("Release Curve"), -1.0f, 1.0f, 0.0f);
    b.makeBoolParameter (id ("Loop"), name ("Loop"), false);
    // Only the amplitude envelope follows velocity out of the box.
    b.makeFloatParameter (id ("Vel"), name ("Velocity"), 0.0f, 1.0f, n == 1 ? 0.35f : 0.0f);
}

void addVoiceAndPlaying (LayoutBuilder& b)
{
    // At least one voice is always allowed, so code that reads this limit need not handle 0.
    b.makeIntParameter ("polyMax", "Voices", 1, 64, 16);
    b.makeChoiceParameter ("voiceMode", "Voice Mode", { "Poly", "Mono", "Legato" }, 0);
    b.makeFloatParameter ("glideTime", "Glide Time", 0.0f, 5.0f, 0.0f, 0.3f);
    b.makeChoiceParameter ("glideMode", "Glide Mode", { "Time", "Rate" }, 0);
    b.makeBoolParameter ("glideLegato", "Glide Legato Only", true);
    // A float range, so fractional bend ranges are possible, and 0 is allowed as well.
    b.makeFloatParameter ("bendRange", "Pitch Bend Range", 0.0f, 48.0f, 2.0f);
    b.makeFloatParameter ("masterTune", "Master Tune", -100.0f, 100.0f, 0.0f);
    b.makeChoiceParameter ("mpeEnable", "MPE", { "Auto", "On", "Off" }, 0);
    b.makeFloatParameter ("drift", "Drift", 0.0f, 1.0f, 0.1f);
    b.makeFloatParameter ("driftVariance", "Drift Variance", 0.0f, 1.0f, 0.15f);
}

void addArpeggiator (LayoutBuilder& b)
{
    b.makeBoolParameter ("arpOn", "Arp On", false);
    b.makeChoiceParameter ("arpMode", "Arp Mode", { "Up", "Down", "Up-Down", "As Played", "Random", "Chord" }, 0);
    b.makeIntParameter ("arpOctaves", "Arp Octaves", 1, 4, 1);
    // Position 11 is the twelfth text of the same table the LFOs use.
    b.makeChoiceParameter ("arpRateSync", "Arp Rate", syncDivisionChoices(), 11);
    // The lower limit of 0.05 keeps the gate from closing to nothing.
    b.makeFloatParameter ("arpGate", "Arp Gate", 0.05f, 1.0f, 0.6f);
    b.makeFloatParameter ("arpSwing", "Arp Swing", 0.0f, 0.75f, 0.0f);
    b.makeBoolParameter ("arpLatch", "Arp Latch", false);
    // Starts at 1, the top of its range, unlike most amounts in this function's neighbours that
    // start lower.
    b.makeFloatParameter ("arpProb", "Arp Probability", 0.0f, 1.0f, 1.0f);
}

void addEffectSwitches (LayoutBuilder& b)
{
    struct Switch
    {
        const char* prefix;
        const char* effectName;
    };

    // Each prefix gets "On" added, so "fxEq" becomes "fxEqOn", the spelling namedGlobals holds.
    // The row order sets the parameter order, so a new effect placed in the middle would move the
    // ones after it.
    static constexpr Switch switches[] = { { "fxEq", "EQ" },         { "fxCmp", "Compressor" }, { "fxSat", "Saturation" },
                                           { "fxCho", "Chorus" },    { "fxPhs", "Phaser" },     { "fxFlg", "Flanger" },
                                           { "fxDly", "Delay" },     { "fxRev", "Reverb" },     { "fxUtl", "Utility" } };

    for (const auto& s : switches)
        b.makeBoolParameter (juce::String (s.prefix) + "On", juce::String (s.effectName) + " On", false);

    // Unlike the effect switches above, this one starts on, and its id has no "fx" prefix, so it
    // stays outside the table.
    b.makeBoolParameter ("softClipOn", "Master Soft Clip", true);
}

void addReverb (LayoutBuilder& b)
{
    b.makeFloatParameter ("revSize", "Reverb Size", 0.0f, 1.0f, 0.5f);
    // The decay starts at 0.1 and not 0, so code dividing by it has a non-zero value.
    b.makeFloatParameter ("revDecay", "Reverb Decay", 0.1f, 20.0f, 2.2f, 2.0f);
    b.makeFloatParameter ("revDamp", "Reverb Damping", 0.0f, 1.0f, 0.4f);
    b.makeFloatParameter ("revPreDelay", "Reverb Pre-Delay", 0.0f, 200.0f, 12.0f, 30.0f);
    b.makeFloatParameter ("revShimmer", "Reverb Shimmer", 0.0f, 1.0f, 0.0f);
    b.makeChoiceParameter ("revShimmerInt", "Shimmer Interval", { "Octave", "Fifth", "Detune" }, 0);
    // Goes past 1 up to 1.5; the default of 1 is therefore not the end of the range.
    b.makeFloatParameter ("revWidth", "Reverb Width", 0.0f, 1.5f, 1.0f);
    b.makeFloatParameter ("revMix", "Reverb Mix", 0.0f, 1.0f, 0.25f);
}

void addDelay (LayoutBuilder& b)
{
    // Left and right have different defaults in both forms: 350 and 500 for the times, positions 8
    // and 6 for the divisions.
    b.makeFloatParameter ("dlyTimeL", "Delay Time L", 1.0f, 2000.0f, 350.0f, 300.0f);
    b.makeFloatParameter ("dlyTimeR", "Delay Time R", 1.0f, 2000.0f, 500.0f, 300.0f);
    b.makeBoolParameter ("dlySync", "Delay Sync", true);
    b.makeChoiceParameter ("dlyDivL", "Delay Div L", syncDivisionChoices(), 8);
    b.makeChoiceParameter ("dlyDivR", "Delay Div R", syncDivisionChoices(), 6);
    // Held below 1 because a plain feedback loop with a gain of 1 never dies away. At the default,
    // three repeats leave 0.45 x 0.45 x 0.45, or about 0.09.
    b.makeFloatParameter ("dlyFeedback", "Delay Feedback", 0.0f, 0.98f, 0.45f);
    b.makeFloatParameter ("dlyPingPong", "Delay Ping-Pong", 0.0f, 1.0f, 0.0f);
    b.makeFloatParameter ("dlyWow", "Delay Wow", 0.0f, 1.0f, 0.15f);
    b.makeFloatParameter ("dlyDiffuse", "Delay Diffuse", 0.0f, 1.0f, 0.0f);
    // This range and the low-pass range below overlap from 500 to 2000. The layout does not tie
    // the two together, so the high-pass can be set above the low-pass.
    b.makeFloatParameter ("dlyHp", "Delay High-Pass", 20.0f, 2000.0f, 120.0f, 200.0f);
    b.makeFloatParameter ("dlyLp", "Delay Low-Pass", 500.0f, 20000.0f, 9000.0f, 4000.0f);
    b.makeFloatParameter ("dlyMix", "Delay Mix", 0.0f, 1.0f, 0.25f);
}

void addCompressor (LayoutBuilder& b)
{
    b.makeChoiceParameter ("cmpMode", "Comp Mode", { "Compressor", "OTT" }, 0);
    b.makeFloatParameter ("cmpThreshold", "Comp Threshold", -60.0f, 0.0f, -18.0f);
    // A ratio of 1 means no compression, which makes it the natural lower end.
    b.makeFloatParameter ("cmpRatio", "Comp Ratio", 1.0f, 20.0f, 3.0f, 4.0f);
    b.makeFloatParameter ("cmpAttack", "Comp Attack", 0.1f, 200.0f, 12.0f, 20.0f);
    b.makeFloatParameter ("cmpRelease", "Comp Release", 5.0f, 2000.0f, 140.0f, 200.0f);
    // The upward and downward amounts are always present, whichever mode is chosen, since a
    // parameter cannot come and go with a mode.
    b.makeFloatParameter ("cmpUpAmt", "OTT Upward", 0.0f, 1.0f, 0.5f);
    b.makeFloatParameter ("cmpDownAmt", "OTT Downward", 0.0f, 1.0f, 0.5f);
    b.makeFloatParameter ("cmpMix", "Comp Mix", 0.0f, 1.0f, 1.0f);
}

void addEqAndSaturation (LayoutBuilder& b)
{
    // The gains run the same distance either way, so their default of 0 is also the midpoint.
    b.makeFloatParameter ("eqLowGain", "EQ Low", -15.0f, 15.0f, 0.0f);
    b.makeFloatParameter ("eqMidGain", "EQ Mid", -15.0f, 15.0f, 0.0f);
    b.makeFloatParameter ("eqMidFreq", "EQ Mid Freq", 100.0f, 8000.0f, 900.0f, 1000.0f);
    b.makeFloatParameter ("eqHighGain", "EQ High", -15.0f, 15.0f, 0.0f);
    b.makeFloatParameter ("eqTilt", "EQ Tilt", -1.0f, 1.0f, 0.0f);

    b.makeChoiceParameter ("satType", "Saturation Type", { "Tape", "Tube", "Fold", "Crush" }, 0);
    // The drive starts at 6 and the mix at 1, so the neutral setting comes from "fxSatOn" being
    // off and not from these values.
    b.makeFloatParameter ("satDrive", "Saturation Drive", 0.0f, 36.0f, 6.0f);
    b.makeFloatParameter ("satTone", "Saturation Tone", -1.0f, 1.0f, 0.0f);
    b.makeFloatParameter ("satMix", "Saturation Mix", 0.0f, 1.0f, 1.0f);
}

void addModulationEffectsAndUtility (LayoutBuilder& b)
{
    b.makeFloatParameter ("choRate", "Chorus Rate", 0.01f, 8.0f, 0.4f, 1.0f);
    b.makeFloatParameter ("choDepth", "Chorus Depth", 0.0f, 1.0f, 0.5f);
    // The lowest count is 2, so a single chorus voice cannot be chosen.
    b.makeIntParameter ("choVoices", "Chorus Voices", 2, 4, 3);
    b.makeFloatParameter ("choMix", "Chorus Mix", 0.0f, 1.0f, 0.5f);

    b.makeFloatParameter ("phsRate", "Phaser Rate", 0.01f, 8.0f, 0.3f, 1.0f);
    b.makeFloatParameter ("phsDepth", "Phaser Depth", 0.0f, 1.0f, 0.7f);
    b.makeIntParameter ("phsStages", "Phaser Stages", 2, 8, 6);
    // Capped at 0.9, as the flanger's feedback is, which keeps both below a loop gain of 1.
    b.makeFloatParameter ("phsFeedback", "Phaser Feedback", 0.0f, 0.9f, 0.3f);
    b.makeFloatParameter ("phsMix", "Phaser Mix", 0.0f, 1.0f, 0.5f);

    b.makeFloatParameter ("flgRate", "Flanger Rate", 0.01f, 8.0f, 0.25f, 1.0f);
    b.makeFloatParameter ("flgDepth", "Flanger Depth", 0.0f, 1.0f, 0.6f);
    b.makeFloatParameter ("flgFeedback", "Flanger Feedback", 0.0f, 0.9f, 0.5f);
    b.makeFloatParameter ("flgMix", "Flanger Mix", 0.0f, 1.0f, 0.5f);

    // The default of 1 is the midpoint between 0 and 2.
    b.makeFloatParameter ("utlWidth", "Utility Width", 0.0f, 2.0f, 1.0f);
    b.makeFloatParameter ("utlPan", "Utility Pan", -1.0f, 1.0f, 0.0f);
    b.makeFloatParameter ("utlGain", "Utility Gain", -24.0f, 24.0f, 0.0f);
    b.makeBoolParameter ("utlDc", "Utility DC Block", true);
}

void addMacrosRoutesAndOutput (LayoutBuilder& b)
{
    // Numbers start at 1 here, and globalId adds 1 to its offset to arrive at the same "macro1" to
    // "macro4".
    for (int n = 1; n <= kNumMacros; ++n)
        b.makeFloatParameter ("macro" + juce::String (n), "Macro " + juce::String (n), 0.0f, 1.0f, 0.0f);

    // These numbers run from 1 to 48, while setModRoute takes slots from 0. Only the depth is a
    // parameter, so a host can automate it; source, destination and curve live in the state tree.
    for (int slot = 1; slot <= kNumModRoutes; ++slot)
        b.makeFloatParameter (modDepthParamId (slot), "Mod " + juce::String (slot) + " Depth", -1.0f, 1.0f, 0.0f);

    b.makeFloatParameter ("outGain", "Output", -60.0f, 12.0f, 0.0f);
    b.makeChoiceParameter ("quality", "Quality", { "Eco", "Standard", "Ultra" }, 1);
    b.makeBoolParameter ("governorOn", "Auto Governor", true);
}

// The switches here default to off and the pitch envelope amount to 0. A default that is not
// neutral would change the sound of a state saved without these ids.
void addDriveSweepAndMaster (LayoutBuilder& b)
{
    b.makeBoolParameter ("drvOn", "Voice Drive", false);
    b.makeChoiceParameter ("drvType", "Drive Type", { "Soft", "Tube", "Hard", "Fold", "Fuzz", "Even" }, 0);
    b.makeFloatParameter ("drvDrive", "Drive Amount", 0.0f, 36.0f, 12.0f);
    b.makeFloatParameter ("drvBias", "Drive Bias", 0.0f, 1.0f, 0.0f);
    b.makeFloatParameter ("drvTone", "Drive Tone", -1.0f, 1.0f, 0.0f);
    // The default of 0 is the bottom of the range, although the centre is 90; "bassMonoHz" below
    // is set up the same way.
    b.makeFloatParameter ("drvLowKeep", "Drive Low Keep", 0.0f, 300.0f, 0.0f, 90.0f);
    b.makeFloatParameter ("drvMix", "Drive Mix", 0.0f, 1.0f, 1.0f);
    b.makeFloatParameter ("drvOutGain", "Drive Output", -24.0f, 12.0f, 0.0f);

    b.makeFloatParameter ("pEnvAmt", "Pitch Env Amount", -48.0f, 48.0f, 0.0f);
    // The centre of 0.06 and the default of 0.04 both sit near the short end of a range that
    // reaches 1.
    b.makeFloatParameter ("pEnvDecay", "Pitch Env Decay", 0.001f, 1.0f, 0.04f, 0.06f);
    b.makeFloatParameter ("pEnvCurve", "Pitch Env Curve", 0.0f, 1.0f, 0.6f);
    b.makeBoolParameter ("pEnvLegato", "Pitch Env on Slides", false);

    b.makeChoiceParameter ("glideCurve", "Glide Curve", { "Linear", "Exponential" }, 0);
    b.makeBoolParameter ("monoClean", "Clean Legato", false);
    b.makeFloatParameter ("bassMonoHz", "Bass Mono", 0.0f, 300.0f, 0.0f, 100.0f);
    b.makeBoolParameter ("clipOn", "Clipper", false);
    b.makeFloatParameter ("clipDrive", "Clipper Drive", 0.0f, 24.0f, 0.0f);
    b.makeFloatParameter ("clipSoft", "Clipper Knee", 0.0f, 1.0f, 0.3f);
    // Not part of namedGlobals: bindParameters looks this id up by itself, as it does the LFO
    // fades.
    b.makeBoolParameter ("polyGlide", "Chord Glide", false);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TeskAudioProcessor::createLayout()
{
    Layout layout;
    LayoutBuilder b (layout);

    // Each pass adds one oscillator's 31 parameters, so "osc2On" has index 31 and "flt1On" 93. One
    // more parameter in addOscillator would move the second and third oscillators and everything
    // after them.
    for (int n = 1; n <= kNumOscillators; ++n)
        addOscillator (b, n);
    for (int n = 1; n <= kNumFilters; ++n)
        addFilter (b, n);
    addRoutingSubAndNoise (b);
    for (int n = 1; n <= kNumLfos; ++n)
        addLfo (b, n);
    for (int n = 1; n <= kNumEnvelopes; ++n)
        addEnvelope (b, n);
    addVoiceAndPlaying (b);
    addArpeggiator (b);
    addEffectSwitches (b);
    addReverb (b);
    addDelay (b);
    addCompressor (b);
    addEqAndSaturation (b);
    addModulationEffectsAndUtility (b);
    addMacrosRoutesAndOutput (b);

    // Everything below arrived later; it stays at the end so that hosts' existing parameter
    // indices do not move.
    b.setVersionHint (kSecondVersionHint);
    // Must follow setVersionHint, or these parameters would carry the first hint.
    addDriveSweepAndMaster (b);
    // The fades come last, one per LFO, after "polyGlide". Parameters added in future belong below
    // this loop, so that the indices above stay put.
    for (int n = 1; n <= kNumLfos; ++n)
        addLfoFade (b, n);

    return layout;
}
