/*
 * Chooses how a knob steps, snaps and resets from its parameter's id and range. knobFeelFor takes
 * the result of feelForId, whose tests run in order with the first match winning, and adds the
 * snap tolerance and reset settings shared by all.
 */
#include "ui/obj/KnobFeel.h"

#include <cmath>

#include "ui/obj/ParameterIdTests.h"

namespace tesk::ui::obj
{
namespace
{
using pavra3::ui::Feel;
using pavra3::ui::StepSpec;
using tesk::ui::ids::containsAny;

Feel stepped (int mode, double coarse, double fine, double origin, double dragFine = 0.1)
{
    Feel feel;
    feel.stepSpec = { mode, coarse, fine, origin };
    feel.dragFineFactor = dragFine;
    return feel;
}

Feel levelFeel (double coarse)
{
    auto feel = stepped (StepSpec::kFixedGrid, coarse, 0.1, 0.0);
    feel.snapInterval = 1.0;
    feel.detentValue = 0.0;
    feel.detentWidth = 0.35;
    return feel;
}

// Specific ids must be tested before general ones: drvOutGain also contains Gain and would
// otherwise step by 1 instead of 0.5.
Feel feelForId (const juce::String& id, const juce::NormalisableRange<float>& range)
{
    // Ranges with whole steps have nothing finer to offer, so the fine step and the fine drag
    // factor are both 1.
    if (range.interval >= 1.0f)
        return stepped (StepSpec::kFixedGrid, 1.0, 1.0, 0.0, 1.0);

    // One coarse step up from 440 is about 466.16, a semitone; a fine step is a tenth of that.
    if (containsAny (id, { "Cutoff", "FiltFreq", "MidFreq", "RateHz" }) || id == "dlyHp" || id == "dlyLp")
        return stepped (StepSpec::kRatioGrid, std::pow (2.0, 1.0 / 12.0), std::pow (2.0, 1.0 / 120.0), 440.0);

    if (id == "outGain" || id == "utlGain" || id == "drvOutGain")
        return levelFeel (0.5);

    if (containsAny (id, { "Gain", "Threshold", "Drive" }))
        return levelFeel (1.0);

    if (containsAny (id, { "Fine", "Detune" }) || id == "masterTune")
        return stepped (StepSpec::kFixedGrid, 10.0, 1.0, 0.0);

    if (containsAny (id, { "Ratio" }))
        return stepped (StepSpec::kRatioGrid, 1.12, 1.025, 1.0);

    // Ratio steps need a range that stays above zero.
    const auto timeLike = containsAny (id, { "Attack", "Decay", "Release", "Hold", "Delay" })
                          || id.endsWithIgnoreCase ("Rate") || id.startsWith ("dlyTime") || id == "glideTime";
    // A range starting at 0 falls through to travel steps of 0.05, which is 20 coarse steps from
    // end to end.
    if (range.start > 0.0f && timeLike)
        return stepped (StepSpec::kRatioGrid, 1.1, 1.02, 1.0);

    return stepped (StepSpec::kNormalisedGrid, 0.05, 0.01, 0.0);
}
} // namespace

juce::String valueTextHelp()
{
    return "Click to type a value. Wheel steps, Shift is fine, " + pavra3::ui::modifierName (pavra3::ui::feelModifiers().reset)
           + "-click resets.";
}

Feel knobFeelFor (const juce::RangedAudioParameter& parameter)
{
    auto feel = feelForId (parameter.getParameterID(), parameter.getNormalisableRange());
    feel.snapTolerance = 0.15;
    feel.resetEnabled = true;
    // The default is stored as a 0..1 position, while the feel works in parameter units.
    feel.defaultValue = (double) parameter.convertFrom0to1 (parameter.getDefaultValue());
    return feel;
}
} // namespace tesk::ui::obj
