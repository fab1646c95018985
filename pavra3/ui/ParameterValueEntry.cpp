/*
 * Shows one parameter's value as text and lets the user type, step or reset it. Wheel and arrow
 * steps go through the coalescer, while typed values and resets go through setValueWithUndo as one
 * complete gesture each; the attachment brings changes back into currentValue for painting. Typing
 * runs from beginTyping to commitTyped or cancelTyping, with the typing flag deciding whether the
 * text editor's callbacks still count. Hooks, undo and host calls may destroy the component, so
 * code that touches members after them first checks a SafePointer.
 */
#include "pavra3/ui/ParameterValueEntry.h"

#include <cmath>

#include "pavra3/ui/ParseNumber.h"

namespace pavra3::ui
{
namespace
{
juce::Font entryFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}
} // namespace

ParameterValueEntry::ParameterValueEntry (juce::RangedAudioParameter& parameterToUse, const juce::String& labelText,
                                          const juce::String& helpText, morvane::GuardedUndo* undoGuard)
    : parameter (parameterToUse), undo (undoGuard), label (labelText)
{
    setName (label);
    setTitle (label);
    setTooltip (helpText);
    setWantsKeyboardFocus (true);

    // Takes a value in the parameter's own units, snaps it to a legal one and asks the parameter
    // for at most 64 characters of text. It captures the parameter, not the entry.
    formatter = [&p = parameter] (float value)
    {
        const auto& range = p.getNormalisableRange();
        return p.getText (range.convertTo0to1 (range.snapToLegalValue (value)), 64);
    };
    parser = [] (const juce::String& text) { return parseNumber (text, {}); };

    textEditor.setName (label + " exact value");
    textEditor.setFont (entryFont (14.0f * scale));
    textEditor.setJustification (juce::Justification::centredLeft);
    textEditor.setMultiLine (false);
    textEditor.onReturnKey = [this] { commitTyped(); };
    textEditor.onEscapeKey = [this] { cancelTyping(); };
    textEditor.onFocusLost = [this] { editorFocusLost(); };
    textEditor.onTextChange = [this] { textChanged(); };
    addChildComponent (textEditor);

    coalescer.setParameter (&parameter);
    if (undo != nullptr)
        coalescer.setCallback ([guard = undo] { guard->beginNamedTransaction ("Adjust value"); });

    applyColours();

    // Used here for listening alone: edits reach the parameter through the coalescer or
    // setValueWithUndo. The initial update fills currentValue, so the first paint shows the real
    // value.
    attachment = std::make_unique<juce::ParameterAttachment> (
        parameter,
        [this] (float value)
        {
            currentValue = value;
            repaint();
        },
        nullptr);
    attachment->sendInitialUpdate();
}

ParameterValueEntry::~ParameterValueEntry()
{
    // Typing is switched off and the focus callback removed first, so tearing down the editor
    // cannot commit a half-typed text. The flush then sends the host the end of any open burst.
    typing = false;
    textEditor.onFocusLost = nullptr;
    coalescer.flush();
    attachment.reset();
}

bool ParameterValueEntry::gateAllows() const
{
    return ! interactionGate || interactionGate();
}

bool ParameterValueEntry::isFocusedHere() const
{
    return hasKeyboardFocus (false) || textEditor.hasKeyboardFocus (true);
}

// Callers test the gate beforehand, so the hook does not run for a refused interaction. The gate
// is asked again afterwards because the hook may have closed it, and a false result can also mean
// that this entry no longer exists.
bool ParameterValueEntry::canInteract()
{
    const juce::Component::SafePointer<ParameterValueEntry> self (this);
    if (beforeInteraction)
    {
        // The copy keeps the function alive while it runs, even if the hook replaces
        // beforeInteraction or deletes the entry.
        const auto hook = beforeInteraction;
        hook();
    }
    return self != nullptr && gateAllows();
}

void ParameterValueEntry::endGesture()
{
    const juce::Component::SafePointer<ParameterValueEntry> self (this);
    coalescer.flush();
    if (self != nullptr)
        repaint();
}

void ParameterValueEntry::mouseExit (const juce::MouseEvent&)
{
    endGesture();
}

void ParameterValueEntry::focusLost (FocusChangeType)
{
    endGesture();
}

void ParameterValueEntry::enablementChanged()
{
    if (isEnabled())
    {
        repaint();
        return;
    }
    cancelTyping();
    endGesture();
}

void ParameterValueEntry::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || e.mods.isRightButtonDown() || ! gateAllows())
        return;

    // A plain click opens the editor; a click with exactly the reset modifiers restores the
    // default.
    if (! modifiersAreExactly (e.mods.getRawFlags(), feelModifiers().reset))
    {
        beginTyping();
        return;
    }

    const juce::Component::SafePointer<ParameterValueEntry> self (this);
    if (! canInteract())
        return;
    cancelTyping();
    coalescer.flush();
    // setValueWithUndo expects the parameter's own units, so the normalised default is converted
    // first: 0.5 on a linear range of 0 to 200 is passed as 100.
    if (self != nullptr && gateAllows())
        setValueWithUndo (parameter.convertFrom0to1 (parameter.getDefaultValue()));
}

void ParameterValueEntry::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (! isEnabled() || typing || e.mods.isAnyMouseButtonDown() || ! gateAllows())
        return;

    const auto n = wheel.steps (details, e.eventTime.toMilliseconds());
    // Movement too small for a step keeps an open burst alive but does not run beforeInteraction
    // or open a new one.
    if (n == 0)
    {
        coalescer.touch();
        return;
    }
    if (canInteract())
        coalescer.step (n, feel.stepSpec, e.mods.isShiftDown());
}

bool ParameterValueEntry::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        beginTyping();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::escapeKey) && typing)
    {
        cancelTyping();
        return true;
    }

    // Arrows count when plain or with Shift alone, which selects the fine step. Other combinations
    // return false, so a parent can use them as shortcuts.
    const auto keys = key.getModifiers().withoutMouseButtons().getRawFlags();
    if (keys != 0 && keys != juce::ModifierKeys::shiftModifier)
        return false;

    const auto direction = arrowDirection (key);
    if (direction == 0)
        return false;

    if (gateAllows() && canInteract())
        coalescer.step (direction, feel.stepSpec, keys == juce::ModifierKeys::shiftModifier);
    // The arrow is consumed even when the gate refuses the step, so it does not travel on to a
    // parent.
    return true;
}

void ParameterValueEntry::beginTyping()
{
    if (! isEnabled() || typing || ! gateAllows() || ! canInteract())
        return;

    const juce::Component::SafePointer<ParameterValueEntry> self (this);
    // Closes a running wheel or key burst, so that its steps and the typed value stay separate
    // host gestures.
    coalescer.flush();
    if (self == nullptr || ! gateAllows())
        return;

    clearInvalid();
    typing = true;
    // Remembered so that commitTyped can tell an edited text from an untouched one.
    shownText = formatValue (currentValue);
    textEditor.setText (shownText, juce::dontSendNotification);
    textEditor.setVisible (true);
    textEditor.grabKeyboardFocus();
    textEditor.selectAll();
    repaint();
}

void ParameterValueEntry::cancelTyping()
{
    // Must come before the editor is hidden: hiding it can take away its focus, and
    // editorFocusLost would otherwise try to commit the text being dropped.
    typing = false;
    clearInvalid();
    textEditor.setVisible (false);
    repaint();
}

// Returns true when typing is over, and false when the editor stays open because the gate or the
// text was refused.
bool ParameterValueEntry::commitTyped()
{
    if (! typing)
        return true;

    const auto text = textEditor.getText();
    // An untouched text changes nothing, since the display may be rounded. A value of 0.337 shown
    // as 0.34 would otherwise become 0.34 just by pressing Return.
    if (text == shownText)
    {
        cancelTyping();
        return true;
    }

    if (! gateAllows())
        return false;

    const auto& range = parameter.getNormalisableRange();
    const auto value = parser ? parser (text) : std::nullopt;
    // Values outside the range are refused, not clamped: with 0 to 200, typing 200 is accepted and
    // 250 is marked invalid. Without a parser, an edited text is refused.
    if (value.has_value() && std::isfinite (*value) && range.start <= *value && *value <= range.end)
    {
        const auto legal = range.snapToLegalValue (*value);
        typing = false;
        clearInvalid();
        textEditor.setVisible (false);

        const juce::Component::SafePointer<ParameterValueEntry> self (this);
        if (legal != currentValue)
            setValueWithUndo (legal);
        if (self != nullptr)
            repaint();
        return true;
    }

    // Typing goes on with the refused text left in place for correction. The layout is redone
    // because the error mark may need room beside the editor.
    invalid = true;
    rejectedText = text;
    const auto message = "Invalid value. Enter " + formatValue (range.start) + " to " + formatValue (range.end);
    textEditor.setTooltip (message);
    setDescription (message);
    resized();
    repaint();
    return false;
}

void ParameterValueEntry::editorFocusLost()
{
    // With the gate closed, an edited text stays in the open editor; going on would make
    // commitTyped fail and cancelTyping discard it.
    if (typing && textEditor.getText() != shownText && ! gateAllows())
        return;

    if (typing && ! commitTyped())
        cancelTyping(); // a refused text is dropped when the focus leaves
}

void ParameterValueEntry::textChanged()
{
    // A change notice that finds the refused text still there keeps the error; a different text
    // clears it.
    if (! (invalid && textEditor.getText() == rejectedText))
        clearInvalid();
    repaint();
}

void ParameterValueEntry::clearInvalid()
{
    const auto wasInvalid = invalid;
    invalid = false;
    rejectedText.clear();
    setDescription ({});
    textEditor.setTooltip (getTooltip());
    if (wasInvalid)
        resized();
}

void ParameterValueEntry::setValueWithUndo (float value)
{
    // This reference stays usable if the entry is destroyed below, so the parameter must outlive
    // these calls.
    auto& p = parameter;
    const auto& range = p.getNormalisableRange();
    const auto target = range.convertTo0to1 (range.snapToLegalValue (value));
    // Returning before the undo call avoids an empty transaction when the value is already there.
    if (juce::approximatelyEqual (p.getValue(), target))
        return;

    const juce::Component::SafePointer<ParameterValueEntry> self (this);
    if (undo != nullptr)
        undo->beginNewTransaction();
    if (self == nullptr)
        return;

    p.beginChangeGesture();
    if (self != nullptr)
        p.setValueNotifyingHost (target);
    p.endChangeGesture(); // even when the entry went away meanwhile
}

void ParameterValueEntry::setConverters (Formatter newFormatter, Parser newParser)
{
    // A text being typed is dropped, not committed, because it was written for the old formatter
    // and parser.
    typing = false;
    clearInvalid();
    textEditor.setVisible (false);
    repaint();
    formatter = std::move (newFormatter);
    parser = std::move (newParser);
    repaint();
}

void ParameterValueEntry::setFeel (const Feel& newFeel)
{
    const juce::Component::SafePointer<ParameterValueEntry> self (this);
    // Ends the open burst first, so one host gesture does not mix steps from two feels.
    coalescer.flush();
    if (self != nullptr)
        feel = newFeel;
}

void ParameterValueEntry::applyColours()
{
    textEditor.setColour (juce::TextEditor::backgroundColourId, fillColour);
    textEditor.setColour (juce::TextEditor::textColourId, textColour);
    textEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha ((juce::uint8) 0x4C));
}

void ParameterValueEntry::resized()
{
    const auto p = juce::roundToInt (3.0f * scale);
    const auto q = juce::roundToInt (5.0f * scale);
    const auto labelRow = juce::roundToInt (15.0f * scale);
    // Without a label row the error mark shares the value row, so the editor gives up 16 units. At
    // scale 1 and width 100 the editor is 90 wide, or 74 with the mark; at height 40 with a label
    // it starts at 18 and is 19 high.
    const auto mark = (invalid && ! showLabel) ? juce::roundToInt (16.0f * scale) : 0;
    textEditor.setBounds (q, p + (showLabel ? labelRow : 0), juce::jmax (0, getWidth() - 2 * q - mark),
                          juce::jmax (0, getHeight() - 2 * p - (showLabel ? labelRow : 0)));
}

void ParameterValueEntry::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto c = juce::jmax (0.0f, w - 1.0f);
    const auto d = juce::jmax (0.0f, h - 1.0f);
    const auto focused = isFocusedHere();
    const juce::Colour error (kErrorColour);

    if (boxed)
    {
        // The half-pixel inset centres a one-pixel outline on whole pixels and keeps it inside the
        // bounds.
        const juce::Rectangle<float> box (0.5f, 0.5f, c, d);
        g.setColour (fillColour);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x47));
        g.drawLine (4.5f, 1.5f, c + 0.5f - 4.0f, 1.5f);
        g.setColour (textColour.withAlpha ((juce::uint8) 0x0D));
        g.drawLine (4.5f, d - 0.5f, c + 0.5f - 4.0f, d - 0.5f);
        g.setColour (invalid ? error
                     : focused ? accentColour
                               : textColour.withAlpha ((juce::uint8) (isMouseOver (true) ? 0x73 : 0x29)));
        g.drawRoundedRectangle (box, 4.0f, (focused || invalid) ? 1.4f : 1.0f);
    }
    else if (focused || invalid)
    {
        g.setColour (invalid ? error : accentColour.withAlpha ((juce::uint8) 0xCC));
        g.drawRoundedRectangle ({ 2.0f, 2.0f, juce::jmax (0.0f, c - 3.0f), juce::jmax (0.0f, d - 3.0f) }, 3.0f, 1.0f);
    }

    auto area = getLocalBounds().reduced (juce::roundToInt (9.0f * scale), juce::roundToInt (4.0f * scale));
    juce::Rectangle<int> labelRow, valueRow = area;
    if (showLabel)
    {
        labelRow = valueRow.removeFromTop (juce::jmin (area.getHeight(), juce::roundToInt (14.0f * scale)));
        auto labelArea = labelRow;
        if (invalid)
            labelArea.removeFromRight (juce::roundToInt (16.0f * scale));
        g.setColour (textColour.withAlpha ((juce::uint8) (isEnabled() ? 0xA6 : 0x4C)));
        g.setFont (entryFont (10.0f * scale).withExtraKerningFactor (0.06f));
        g.drawText (label.toUpperCase(), labelArea, juce::Justification::centredLeft, true);
    }

    if (invalid)
    {
        // The mark goes where resized() and the text areas leave room: 14 units drawn within the
        // 16 set aside.
        const auto row = showLabel ? labelRow : valueRow;
        const auto markWidth = juce::jmin (row.getWidth(), juce::roundToInt (14.0f * scale));
        g.setColour (textColour);
        g.setFont (entryFont (12.0f * scale));
        g.drawText ("!", row.withLeft (row.getRight() - markWidth), juce::Justification::centred, false);
    }

    // While typing, the text editor shows the value, so drawing it here too would put two texts on
    // top of each other.
    if (! typing)
    {
        auto valueArea = valueRow;
        if (invalid && ! showLabel)
            valueArea.removeFromRight (juce::roundToInt (16.0f * scale));
        g.setColour (textColour.withAlpha ((juce::uint8) (isEnabled() ? 0xFF : 0x66)));
        g.setFont (entryFont (14.0f * scale));
        g.drawText (formatValue (currentValue), valueArea, justification, true);
    }
}
} // namespace pavra3::ui
