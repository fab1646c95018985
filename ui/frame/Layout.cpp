/*
 * Holds the editor's fixed design table and turns its rectangles into component pixels. Every
 * rectangle is in whole-editor design coordinates, so a component passes its own design rectangle
 * to scaleRect as origin to get local positions. Scaling rounds both edges and takes the
 * difference, which keeps neighbours joined at fractional scales.
 */
#include "ui/frame/Layout.h"

#include <cmath>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk::ui::frame
{
namespace
{
// Ties go to even, as the frame's own layout rounds.
int roundEven (float v)
{
    // nearbyint follows the current rounding mode, which is ties to even by default: 2.5 gives 2
    // and 3.5 gives 4.
    return static_cast<int> (std::nearbyint (v));
}

Layout makeLayout()
{
    using R = juce::Rectangle<int>;
    Layout l;
    l.header = R (0, 0, 1280, 48);
    l.rail = R (0, 48, 1280, 48);
    l.plate = R (0, 96, 1280, 624);
    l.keyBedArea = R (0, 720, 1280, 140);
    l.wordmark = R (24, 14, 96, 20);
    l.wordmarkDivider = R (132, 14, 1, 20);
    l.productWord = R (144, 17, 48, 14);
    l.presetPlate = R (220, 7, 384, 34);
    l.presetRocker = R (536, 7, 68, 34);
    l.presetName = R (234, 8, 296, 18);
    l.presetPack = R (234, 26, 296, 14);
    l.saveKey = R (868, 7, 80, 34);
    l.tuningTag = R (620, 17, 232, 14);
    l.libraryKey = R (956, 7, 96, 34);
    l.optionsKey = R (1212, 7, 44, 34);
    l.railLastRow = 95;
    l.glassWindow = R (24, 104, 608, 608);
    l.plateBase = R (648, 104, 608, 384);
    l.sillGroove = R (648, 494, 608, 3);
    l.sill = R (640, 488, 616, 76);
    l.macroRow = R (648, 562, 608, 150);
    l.glassWindowLow = R (24, 504, 608, 208);
    l.voiceModeSelector = R (648, 514, 192, 16);
    l.chordGlideKey = R (856, 508, 124, 28);
    l.cleanLegatoKey = R (992, 508, 124, 28);
    l.chordGlideCaption = R (856, 540, 124, 14);
    l.cleanLegatoCaption = R (992, 540, 124, 14);
    l.glideGroove = R (1140, 504, 54, 54);
    l.glideKnob = R (1147, 511, 40, 40);
    l.glideValue = R (1204, 512, 52, 16);
    l.glideCaption = R (1204, 530, 52, 14);
    l.keyBedRail = R (136, 722, 1008, 8);
    l.keyboard = R (136, 732, 1008, 112);
    l.keyBedFoot = R (136, 846, 1008, 12);
    l.octaveCheek = R (0, 720, 136, 140);
    l.octaveCaption = R (24, 740, 104, 14);
    l.outCheek = R (1144, 720, 136, 140);
    l.outKnob = R (1160, 748, 48, 48);
    l.outValue = R (1152, 804, 72, 16);
    l.outCaption = R (1152, 822, 72, 14);
    return l;
}

// The size depends on where the span starts. The wordmark's 14 to 34 at scale 1.25 runs from 17.5,
// rounded to 18, to 42.5, rounded to 42, so it is 24 high and not 25.
int scaledSpan (int start, int length, float scale)
{
    const auto span = roundEven (static_cast<float> (start + length) * scale) - roundEven (static_cast<float> (start) * scale);
    // Keeps hairlines visible: the divider at 132, one wide, rounds to 66 on both edges at scale
    // 0.5 and would vanish without the minimum.
    return length > 0 ? juce::jmax (span, 1) : juce::jmax (span, 0);
}
} // namespace

const Layout& layout()
{
    // A function-local static is initialised once, even with several threads calling, and the
    // returned reference stays valid until the process exits.
    static const Layout table = makeLayout();
    return table;
}

juce::Rectangle<int> scaleRect (juce::Rectangle<int> r, juce::Rectangle<int> origin, float scale)
{
    // The origin is rounded by itself before it is subtracted, so a child's offset agrees with a
    // parent placed at the same rounded edge.
    const auto x = roundEven (static_cast<float> (r.getX()) * scale) - roundEven (static_cast<float> (origin.getX()) * scale);
    const auto y = roundEven (static_cast<float> (r.getY()) * scale) - roundEven (static_cast<float> (origin.getY()) * scale);
    return { x, y, scaledSpan (r.getX(), r.getWidth(), scale), scaledSpan (r.getY(), r.getHeight(), scale) };
}
} // namespace tesk::ui::frame

namespace tesk::ui
{
float parameterValue (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // getValue is normalised, so it is held to 0 to 1 before the conversion to the parameter's own
    // range.
    if (auto* parameter = state.getParameter (parameterId))
        return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));

    return 0.0f;
}
} // namespace tesk::ui
