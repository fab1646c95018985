#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TeskAudioProcessor;

namespace tesk::ui::glass
{
// The outline of one envelope (delay, attack, hold, decay, sustain, release with their curves) or
// two cycles of one LFO over the live lens, redrawn whenever one of its parameters moves. The
// Motion page owns it and says which envelope or LFO to show. It takes no pointer input.
class GlassShape : public juce::Component
{
public:
    enum Kind : int { Envelope = 0, Lfo = 1 };

    explicit GlassShape (TeskAudioProcessor& processor);
    ~GlassShape() override;

    // Shows envelope or LFO index (1 to 4; outside that, the nearest of them).
    void setShape (Kind kind, int index);
    Kind getKind() const noexcept { return kind; }
    int getIndex() const noexcept { return index; }

    juce::Path envelopePath (juce::Rectangle<float> box) const;
    juce::Path lfoPath (juce::Rectangle<float> box) const;

    void paint (juce::Graphics& g) override;

private:
    float value (const char* suffix) const;

    TeskAudioProcessor& processor;
    Kind kind = Envelope;
    int index = 1;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;
};
} // namespace tesk::ui::glass
