#pragma once

#include <functional>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "pavra3/GuardedUndo.h"
#include "pavra3/ui/Feel.h"
#include "pavra3/ui/GestureCoalescer.h"
#include "pavra3/ui/WheelAccumulator.h"

namespace pavra3::ui
{
// The exact-value box of one parameter: it shows the value, a click or Return opens an inline
// editor for an exact value, wheel and arrow keys step it (one host gesture and one undo step per
// burst), and a reset-modifier click returns it to the default. A typed value that is no number or
// lies outside the range is refused with a message naming the range.
class ParameterValueEntry : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    using Formatter = std::function<juce::String (float)>;
    using Parser = std::function<std::optional<float> (const juce::String&)>;

    ParameterValueEntry (juce::RangedAudioParameter& parameter, const juce::String& label,
                         const juce::String& helpText, morvane::GuardedUndo* undo);
    ~ParameterValueEntry() override;

    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    // Closes typing and replaces the value-to-text and text-to-value functions (units).
    void setConverters (Formatter newFormatter, Parser newParser);
    // Ends an open step burst, then takes the feel (only its step spec is used here).
    void setFeel (const Feel& newFeel);
    // Pushes the colours to the inline editor; owners call it after changing them.
    void applyColours();

    void beginTyping();
    // True when typing ended (committed, unchanged or not typing); false when refused.
    bool commitTyped();
    void cancelTyping();
    // Runs beforeInteraction, then asks the gate; false when the entry went away meanwhile.
    bool canInteract();
    // Ends an open step burst.
    void endGesture();
    void clearInvalid();
    // Writes the value as one undo step and one complete host gesture, when it differs.
    void setValueWithUndo (float value);

    bool isTyping() const noexcept { return typing; }
    bool isInvalid() const noexcept { return invalid; }
    float getShownValue() const noexcept { return currentValue; }
    const juce::String& getRejectedText() const noexcept { return rejectedText; }
    juce::TextEditor& getTextEditor() noexcept { return textEditor; }
    GestureCoalescer& getCoalescer() noexcept { return coalescer; }
    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }
    juce::String formatValue (float value) const { return formatter ? formatter (value) : juce::String(); }

    std::function<bool()> interactionGate;
    std::function<void()> beforeInteraction;

    float scale = 1.0f;
    bool boxed = true;
    juce::Justification justification { juce::Justification::centredLeft };
    bool showLabel = true;
    Feel feel;
    juce::Colour fillColour { 0xFF14161Au };
    juce::Colour textColour { 0xFFE0E3E8u };
    juce::Colour accentColour { 0xFFFF684Eu };

    static constexpr juce::uint32 kErrorColour = 0xFFFF8677u;

protected:
    bool gateAllows() const;
    bool isFocusedHere() const;

private:
    void textChanged();
    void editorFocusLost();

    juce::RangedAudioParameter& parameter;
    morvane::GuardedUndo* undo;
    juce::String label;
    juce::String shownText;
    juce::String rejectedText;
    float currentValue = 0.0f;
    bool typing = false;
    bool invalid = false;
    Formatter formatter;
    Parser parser;
    juce::TextEditor textEditor;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    GestureCoalescer coalescer;
    WheelAccumulator wheel;
};
} // namespace pavra3::ui
