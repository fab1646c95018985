#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/KeepsHostValue.h"

namespace tesk
{
// A whole-number parameter that hosts see in steps. JUCE 7's VST3 wrapper gives a step count only
// to parameters that call themselves discrete, and AudioParameterInt does not, so hosts would draw
// "Voices" or "Osc 1 Octave" as smooth sliders and automation lanes. Values, normalisation and
// texts are AudioParameterInt's own.
class SteppedIntParameter : public KeepsHostValue<juce::AudioParameterInt>
{
public:
    using KeepsHostValue<juce::AudioParameterInt>::KeepsHostValue;

    bool isDiscrete() const override { return true; }
};
} // namespace tesk
