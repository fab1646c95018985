#pragma once

#include "pavra3/ui/ParameterValueEntry.h"

namespace tesk::ui
{
// The exact-value box with the editor's own texts: the value as parameterText shows it, typed
// values read in the parameter's units ("2k" for a cutoff, "300ms" or "0.3s" for a time, "50" or
// "50%" for a percentage), and typing that first releases notes held by computer keys.
class PlainValueEntry : public pavra3::ui::ParameterValueEntry
{
public:
    PlainValueEntry (juce::RangedAudioParameter& shownParameter, const juce::String& name, morvane::GuardedUndo* undoGuard);

    // Opens the text field, once the editor has let go of musically typed notes.
    void startTyping();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // A typed text in the parameter's own units, or none.
    static std::optional<float> parseValue (const juce::RangedAudioParameter& shownParameter, const juce::String& text);

    float fontHeight = 13.0f;

protected:
    // The refusal of a typed text: the red outline and the "!" at the right end, at that scale.
    void paintRefusal (juce::Graphics& g, float atScale) const;
    // How much of the right end the "!" takes, component px.
    int refusalMarkWidth (float atScale) const;

    juce::RangedAudioParameter& param;
};
} // namespace tesk::ui
