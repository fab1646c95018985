#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/obj/Format.h"
#include "ui/obj/Interaction.h"
#include "ui/obj/KnobArt.h"
#include "ui/obj/KnobSlider.h"
#include "ui/obj/ValueText.h"

namespace tesk::ui::obj
{
// The knob of every page: a rotary control bound to one parameter, drawn from its art (groove,
// turning body, lens, a lit ring that follows the value), with a caption, optional scale labels
// and the exact-value text under it. A page describes it by value in a Spec; the knob builds its
// slider, value text and attachment from it and takes part in the pointer arbitration as one
// unit. Message thread only.
class KnobA : public juce::Component,
              public InteractionGroup
{
public:
    using Size = KnobSize;

    struct Tick
    {
        double value = 0.0; // parameter units
        juce::String text;
    };

    struct Spec
    {
        juce::String paramId, label, tooltip;
        Size size = Size::Small;
        bool bipolar = false;
        juce::Rectangle<int> grooveRect, knobRect, valueRect, labelRect; // design px
        int valueJustification = juce::Justification::horizontallyCentred;
        int labelJustification = juce::Justification::horizontallyCentred;
        bool bigValue = false;
        float dragPixels = 200.0f;
        std::function<format::Shown (float)> text;
        std::function<std::optional<float> (const juce::String&)> parse;
        std::vector<double> detents;
        double detentDistance = 0.0;
        std::optional<juce::Range<double>> offRange;
        std::function<bool (float)> isOff;
        float labelFontSize = 12.0f;
        juce::uint32 labelColour = 0xFFC4CAD3;
        float valueGlow = 0.0f;
        std::vector<Tick> ticks;
        float tickRadius = 0.0f;
    };

    KnobA (juce::AudioProcessorValueTreeState& tree, Spec spec);
    ~KnobA() override;

    void setActive (bool shouldBeActive);
    void setSounding (bool shouldSound);
    void setLabel (const juce::String& text);

    void cancelInteraction() override;
    // Asked before a drag, a step burst or a reset: ends the value text's interaction and claims.
    bool beginAdjust();
    // The Spec's text for a value as one line, for the typed entry.
    juce::String typedText (float value) const;

    // The groove art placed into the groove rectangle by its contract (design px).
    juce::Rectangle<int> grooveArea() const;
    void composeKnobImage (juce::Graphics& g, float position, float ringLevel, float lensGlow);

    // The drawn state: the forced "p3ForceState" property, else 2 pressed, 1 hovered, 0 idle.
    int drawnState() const;
    float ringLevel();
    float lensGlow();

    void visibilityChanged() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    const Spec& getSpec() const noexcept { return spec; }
    bool isActive() const noexcept { return active; }
    const KnobPicture& getPicture() const noexcept { return picture; }

    // The union of the knob's parts, design px: pages place the knob by it.
    juce::Rectangle<int> designBounds;
    // Where the composed image goes, component px.
    juce::Rectangle<int> knobArea;
    float scale = 1.0f;

    // Set by pages, then repaint: the parameter is not in use (ring unlit, text dimmed), and a lens
    // glow from an outside measure.
    bool inert = false;
    float glowFloor = 0.0f;

private:
    static juce::RangedAudioParameter& parameterFor (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                                     std::unique_ptr<juce::RangedAudioParameter>& placeholder);
    static juce::Rectangle<int> grooveAreaOf (const Spec& spec);
    static juce::Rectangle<int> boundsFor (const Spec& spec, const juce::RangedAudioParameter& parameter);
    static juce::Rectangle<int> tickRect (const Spec& spec, const juce::RangedAudioParameter& parameter, const Tick& tick);
    juce::Rectangle<int> placed (juce::Rectangle<int> design) const;
    void wire();

    juce::AudioProcessorValueTreeState& tree;
    Spec spec;
    std::unique_ptr<juce::RangedAudioParameter> placeholder; // stands in for a missing id
    juce::RangedAudioParameter& parameter;

public:
    KnobSlider slider;
    ValueText valueText;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

private:
    bool active = true, cancelling = false, sounding = false;
    KnobPicture picture;
};
} // namespace tesk::ui::obj
