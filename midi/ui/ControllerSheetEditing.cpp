// The controller sheet's actions: learning, removing, selecting and typing a mapping, the default
// for new instances, the window-size choices and the side sections' painting.
#include <algorithm>

#include "midi/ui/ControllerSheet.h"

namespace morvane::midi
{
namespace
{
constexpr int kSizeChoices[] = { 75, 100, 125, 135, 150, 160 };
const juce::String kMappingUpdated { "Mapping updated." };

bool onMessageThread()
{
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// True for an empty string too, because containsOnly finds no offending character; callers rule
// out empty text first.
bool onlyDigits (const juce::String& text)
{
    return text.containsOnly ("0123456789");
}
} // namespace

// Linear search in the sheet's own list; null means the parameter has no mapping. The pointer is
// good only until mappings changes, so copy the value before any call that may refresh the sheet.
const MidiLearn::Mapping* ControllerSheet::lookupMapping (const juce::String& parameterId) const
{
    const auto found = std::find_if (mappings.begin(), mappings.end(),
                                     [&parameterId] (const MidiLearn::Mapping& m) { return m.parameter == parameterId; });
    return found != mappings.end() ? &*found : nullptr;
}

int ControllerSheet::indexOfVisible (const juce::String& parameterId) const
{
    for (size_t i = 0; i < visible.size(); ++i)
        if (visible[i].parameterId == parameterId)
            return static_cast<int> (i);

    return -1;
}

juce::RangedAudioParameter* ControllerSheet::findParameter (const juce::String& parameterId) const
{
    for (auto* p : midiLearn.getProcessor().getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == parameterId)
            return ranged;

    return nullptr;
}

void ControllerSheet::learn (const juce::String& parameterId)
{
    const SafePointer<ControllerSheet> self (this);
    midiLearn.startLearning (parameterId);

    if (self == nullptr)
        return;

    // An old result message would win over learnStatus in statusText and hide what learning
    // reports.
    statusMessage.clear();
    refreshControls (false);

    if (self != nullptr)
        selectControl (parameterId);
}

void ControllerSheet::cancelLearn()
{
    const SafePointer<ControllerSheet> self (this);
    midiLearn.cancelLearning();

    if (self != nullptr)
        refreshControls (false);
}

void ControllerSheet::removeMapping (const Control& control)
{
    const SafePointer<ControllerSheet> self (this);
    // MIDI learn removes it under the processor lock, ends learning for it and says so.
    midiLearn.removeMapping (control.parameterId);

    if (self == nullptr)
        return;

    statusMessage.clear();
    refreshControls (false);
}

// Selects by id and fills the editor from the mapping. The id and the enabled state are set before
// the fields, because enableEditor looks the parameter up through selectedId, and
// updateRangeFields reads both applyWord and the toggle state. With no visible row of that id,
// everything is deselected and the editor is disabled.
void ControllerSheet::selectControl (const juce::String& parameterId)
{
    const SafePointer<ControllerSheet> self (this);
    const auto index = indexOfVisible (parameterId);

    if (index < 0)
    {
        selectedId.clear();
        list.deselectAllRows();
        enableEditor (false);
        editMessage.clear();
        list.updateContent();
        repaint();
        return;
    }

    selectedId = parameterId;
    const auto* m = lookupMapping (parameterId);
    enableEditor (m != nullptr);
    editMessage.clear();

    if (m != nullptr)
    {
        // The false argument keeps setText from sending a change message. The range is stored as a
        // fraction and shown as a percentage with one decimal: 0.125 becomes 12.5 and 1.0 becomes
        // 100.0. applyTypedFields divides by 100 again.
        ccField.setText (juce::String (m->cc), false);
        channelField.setText (juce::String (m->channel), false);
        rangeStartField.setText (juce::String (static_cast<double> (m->min) * 100.0, 1), false);
        rangeEndField.setText (juce::String (static_cast<double> (m->max) * 100.0, 1), false);
        fourteenWord.setToggleState (m->highResolution, juce::dontSendNotification);
        toggleWord.setToggleState (m->toggle, juce::dontSendNotification);

        if (! updateRangeFields())
            return;
    }

    // selectRow leads to selectedRowsChanged, which could call back here; it does not, because
    // selectedId already equals the row's id. The test also avoids a second selection change when
    // the row is already the sole selection.
    if (! list.isRowSelected (index) || list.getNumSelectedRows() != 1)
        list.selectRow (index);

    if (self == nullptr)
        return;

    showRow (index);
    list.updateContent();
    repaint();
}

void ControllerSheet::showRow (int index)
{
    list.scrollToEnsureRowIsOnscreen (index);

    if (wide)
        return;

    // In the narrow layout the body scrolls, so the row's position is taken in body coordinates.
    // With 30-pixel rows, a list at y 100 and a view 300 high at top 0, row 10 spans 400 to 430,
    // so the view moves to 430 - 300 = 130 and the row ends at its lower edge.
    const auto rowH = list.getRowHeight();
    const auto y = rowH * index + list.getY();
    const auto top = viewport.getViewPositionY();
    const auto height = viewport.getViewHeight();

    if (y < top)
        viewport.setViewPosition (viewport.getViewPositionX(), y);
    else if (y + rowH > top + height)
        viewport.setViewPosition (viewport.getViewPositionX(), y + rowH - height);
}

// Switches the editor as a whole. Toggle is offered only for a boolean parameter, found through
// selectedId, so selectedId has to be set first. The range fields are enabled here even for a
// toggle mapping; updateRangeFields then disables them again.
void ControllerSheet::enableEditor (bool on)
{
    for (auto* c : std::initializer_list<juce::Component*> { &ccField, &channelField, &rangeStartField, &rangeEndField, &fourteenWord })
        c->setEnabled (on);

    auto* parameter = on ? findParameter (selectedId) : nullptr;
    toggleWord.setEnabled (on && parameter != nullptr && parameter->isBoolean());
    applyWord.setEnabled (on);
    layOutAgain();
}

// The range fields and 14-bit are usable only while the editor is enabled and toggle is off.
bool ControllerSheet::updateRangeFields()
{
    const SafePointer<ControllerSheet> self (this);
    const auto enabled = applyWord.isEnabled() && ! toggleWord.getToggleState();

    for (auto* c : std::initializer_list<juce::Component*> { &rangeStartField, &rangeEndField, &fourteenWord })
    {
        // Focus moves to the close word before the focused control is disabled, so that keyboard
        // focus stays at a known place in the sheet. Moving focus runs callbacks that can delete
        // the sheet, hence the check.
        if (! enabled && c->hasKeyboardFocus (true))
        {
            closeWord.grabKeyboardFocus();

            if (self == nullptr)
                return false;
        }

        c->setEnabled (enabled);
    }

    layOutAgain();
    return true;
}

// 7-bit and Follow keep no state of their own: each is shown as the opposite of its partner and
// enabled along with it. paintMapping calls this, so a change to fourteenWord or toggleWord is
// carried over at the next paint.
void ControllerSheet::syncModeWords()
{
    sevenWord.setToggleState (! fourteenWord.getToggleState(), juce::dontSendNotification);
    sevenWord.setEnabled (fourteenWord.isEnabled());
    followWord.setToggleState (! toggleWord.getToggleState(), juce::dontSendNotification);
    followWord.setEnabled (toggleWord.isEnabled());
}

void ControllerSheet::onFourteenClicked()
{
    if (! updateRangeFields())
        return;

    // The "fine: CC" note in the body depends on the 14-bit state, so the body is painted again.
    if (getWidth() > 0)
        getBody().repaint();
}

void ControllerSheet::onSevenClicked()
{
    if (! fourteenWord.getToggleState())
        return;

    fourteenWord.setToggleState (false, juce::dontSendNotification);
    onFourteenClicked();
}

// Toggle mappings are 7-bit, so switching toggle on drops 14-bit; switching it off again does not
// bring 14-bit back.
void ControllerSheet::onToggleClicked()
{
    if (toggleWord.getToggleState())
        fourteenWord.setToggleState (false, juce::dontSendNotification);

    editMessage.clear();
    updateRangeFields();
}

void ControllerSheet::onFollowClicked()
{
    if (! toggleWord.getToggleState())
        return;

    toggleWord.setToggleState (false, juce::dontSendNotification);
    onToggleClicked();
}

// Digits with at most one point and no sign. "12.5" and ".5" pass; an empty text, ".", "-1" and
// "1.2.3" fail. Without a point both index searches give -1 and so agree.
bool ControllerSheet::isPlainNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsAnyOf ("0123456789") && text.containsOnly ("0123456789.")
        && text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}

void ControllerSheet::applyTypedFields()
{
    const SafePointer<ControllerSheet> self (this);
    const auto* current = lookupMapping (selectedId);

    if (current == nullptr)
        return;

    // A copy, because setMapping or the refresh after it can replace the contents that current
    // points into.
    const auto m = *current;
    const auto toggleMode = toggleWord.getToggleState();
    const auto cc = ccField.getText();
    const auto channel = channelField.getText();
    const auto from = rangeStartField.getText();
    const auto to = rangeEndField.getText();

    // Toggle mode ignores the range, so its two fields are not checked then.
    if (! isPlainNumber (cc) || ! isPlainNumber (channel) || (! toggleMode && (! isPlainNumber (from) || ! isPlainNumber (to))))
    {
        editMessage = "Enter a number in each field.";
        layOutAgain();
        return;
    }

    // "1.5" passes as a plain number above and is caught here, which gives it the more exact
    // message.
    if (! onlyDigits (cc) || ! onlyDigits (channel))
    {
        editMessage = "CC and channel must be whole numbers.";
        layOutAgain();
        return;
    }

    MidiLearn::Mapping next;
    next.parameter = selectedId;
    next.cc = cc.getIntValue();
    next.channel = channel.getIntValue();
    // In toggle mode the stored range is kept, so it is still there if the mapping later follows
    // the control again. Otherwise a typed 25 becomes 0.25.
    next.min = toggleMode ? m.min : static_cast<float> (from.getDoubleValue() / 100.0);
    next.max = toggleMode ? m.max : static_cast<float> (to.getDoubleValue() / 100.0);
    next.highResolution = fourteenWord.getToggleState();
    next.toggle = toggleMode;

    const auto ok = midiLearn.setMapping (next);

    if (self == nullptr)
        return;

    if (ok)
    {
        // selectControl can clear selectedId, and applyFilter clears it while rebuilding, so a
        // copy is passed instead of the member.
        const auto id = selectedId;
        editMessage = kMappingUpdated;
        statusMessage.clear();
        refreshControls (false);

        if (self == nullptr)
            return;

        selectControl (id);

        if (self == nullptr)
            return;

        // selectControl cleared the message, so it is set again.
        editMessage = kMappingUpdated;
    }
    else
    {
        // The literal is split after each dash because a hex escape takes in all hex digits that
        // follow; in one piece, \x93 and 31 would read as a single escape.
        editMessage = juce::String (juce::CharPointer_UTF8 ("Not a usable CC. 14-bit needs 0\xe2\x80\x93" "31;\n6, 38, 96\xe2\x80\x93" "101 and 120\xe2\x80\x93" "127 are reserved."));
    }

    layOutAgain();
}

juce::String ControllerSheet::editorMessage() const
{
    if (editMessage.isNotEmpty())
        return editMessage;

    // A result or error from the last edit comes first; this standing help appears only when there
    // is none.
    if (applyWord.isEnabled() && toggleWord.getToggleState())
        return "Toggle switches Off/On once per press; range is unused.\n7-bit only. Release does not switch.";

    return {};
}

//==============================================================================
void ControllerSheet::saveDefault()
{
    const SafePointer<ControllerSheet> self (this);
    const auto ok = midiLearn.saveMappingsAsDefault();

    midiLearn.setStatusText (ok ? "Default saved for new instances" : "Could not save default - please try again");
    statusMessage = ok ? "Saved as the default for new instances." : "Could not save default - please try again";

    if (self == nullptr)
        return;

    // Asked again rather than derived from ok: after a failed save an earlier default may still
    // exist.
    savedDefault = midiLearn.hasSavedDefault();
    layOutAgain();
    repaintAll();
}

void ControllerSheet::clearDefault()
{
    const SafePointer<ControllerSheet> self (this);
    const auto ok = midiLearn.clearSavedDefault();

    midiLearn.setStatusText (ok ? "Default cleared" : "Could not clear default - please try again");
    statusMessage = ok ? "New instances start with nothing mapped." : "Could not clear default - please try again";

    if (clearDefaultWord.hasKeyboardFocus (true))
        closeWord.grabKeyboardFocus();

    if (self == nullptr)
        return;

    savedDefault = midiLearn.hasSavedDefault();
    layOutAgain();
    repaintAll();
}

//==============================================================================
std::vector<int> ControllerSheet::offeredPercentages() const
{
    // Keeps a percentage only if its size survives constrain unchanged and, when the display area
    // is known, fits into it. For a base of 800 by 600, 135 % asks for 1080 by 810.
    std::vector<int> offered;
    const auto base = editorSize.baseSize;
    const auto area = editorSize.getDisplayArea();

    for (const auto p : kSizeChoices)
    {
        const pavra3::ui::EditorSize::Size wanted { juce::roundToInt (p * base.width / 100.0), juce::roundToInt (p * base.height / 100.0) };

        if (wanted.width < 1 || wanted.height < 1 || editorSize.constrain (wanted) != wanted)
            continue;

        if (area.has_value() && ! wanted.fitsInto (*area))
            continue;

        offered.push_back (p);
    }

    return offered;
}

void ControllerSheet::updateSizeChoices()
{
    const SafePointer<ControllerSheet> self (this);
    const auto offered = offeredPercentages();

    std::vector<int> present;
    for (const auto& s : sizeWords)
        present.push_back (s.percent);

    // Leaves the words alone when the offer is the same, so an update does not disturb focus or
    // rebuild components.
    if (offered == present)
        return;

    int focusedPercent = 0;

    for (const auto& s : sizeWords)
    {
        if (s.word->hasKeyboardFocus (false))
        {
            // The focused word is about to be destroyed, so its percentage is remembered and focus
            // is parked on the close word.
            focusedPercent = s.percent;
            closeWord.grabKeyboardFocus();

            if (self == nullptr)
                return;
        }
    }

    sizeWords.clear();

    for (const auto p : offered)
    {
        auto word = std::make_unique<ControllerWord> (juce::String (p) + "%",
                                                      juce::CharPointer_UTF8 ("WINDOW SIZE \xe2\x80\x94 resize the editor; this machine remembers the size"));
        word->look = &look;
        // The number alone, as paintInputAndSizes paints one % sign for all the words.
        word->displayText = juce::String (p);
        word->onClick = [this, p] { chooseSize (p); };
        getBody().addAndMakeVisible (*word);
        sizeWords.push_back ({ p, std::move (word) });
    }

    layOutAgain();

    if (focusedPercent == 0)
        return;

    const auto kept = std::find_if (sizeWords.begin(), sizeWords.end(), [focusedPercent] (const SizeWord& s) { return s.percent == focusedPercent; });

    // Focus returns to the word of the same percentage, or to the save word if that size is no
    // longer offered.
    if (kept != sizeWords.end())
        kept->word->grabKeyboardFocus();
    else
        saveDefaultWord.grabKeyboardFocus();
}

void ControllerSheet::chooseSize (int percent)
{
    if (! onMessageThread())
        return;

    const SafePointer<ControllerSheet> self (this);

    // The keeper may be deleted with the editor while the host resizes it.
    if (! editorSize.applyScaleChoice (percent))
        return;

    if (self != nullptr)
        syncSizeChoice();
}

void ControllerSheet::syncSizeChoice()
{
    if (editorSize.notice != sizeNotice)
    {
        sizeNotice = editorSize.notice;
        layOutAgain();
    }

    const auto base = editorSize.baseSize;
    const auto width = editorSize.editor.getWidth();
    const auto height = editorSize.editor.getHeight();
    // The nearest whole percentage counts only if it reproduces both dimensions. With a base of
    // 800 by 600, an editor of 1000 by 750 gives 125 and switches that word on; 1003 by 750 also
    // rounds to 125, but 125 % is 1000 wide, so no word is on. jmax keeps a zero base width from
    // dividing by zero.
    const auto c = juce::roundToInt (width * 100.0 / juce::jmax (1, base.width));
    const auto exact = juce::roundToInt (base.width * c / 100.0) == width && juce::roundToInt (c * base.height / 100.0) == height;

    for (auto& s : sizeWords)
        s.word->setToggleState (exact && s.percent == c, juce::dontSendNotification);
}

//==============================================================================
void ControllerSheet::paintInputAndSizes (juce::Graphics& g)
{
    const auto& t = look.theme;
    paintSectionHead (g, areas.inputHead, "Input");

    if (! areas.hostMidi.isEmpty())
        look.drawText (g, "Host MIDI", areas.hostMidi, Role::text, t.textColour, juce::Justification::centredLeft);

    paintSectionHead (g, areas.sizeHead, "Window size");

    if (! sizeWords.empty())
        look.drawText (g, "%", areas.percent, Role::note, t.dimTextColour, juce::Justification::centredLeft);

    if (! areas.notice.isEmpty())
        look.drawText (g, sizeNotice, areas.notice, Role::note, t.dimTextColour, juce::Justification::centredLeft);
}

void ControllerSheet::paintMapping (juce::Graphics& g)
{
    if (areas.mappingHead.isEmpty())
        return;

    const auto& t = look.theme;
    paintSectionHead (g, areas.mappingHead, "Mapping");

    const auto index = indexOfVisible (selectedId);
    const auto name = index >= 0 ? visible[static_cast<size_t> (index)].name : juce::String();
    look.drawText (g, name, areas.mappingName, Role::text, t.strongTextColour, juce::Justification::centredLeft);

    const auto toggleOn = toggleWord.getToggleState();
    const auto labelH = areas.labels.getHeight() / 3;
    const char* labels[] = { "CC", "Channel", "Range" };

    for (int i = 0; i < 3; ++i)
        look.drawText (g, labels[i], { areas.labels.getX(), areas.labels.getY() + i * labelH, r (76), labelH }, Role::label,
                       i == 2 && toggleOn ? t.faintTextColour : t.dimTextColour, juce::Justification::centredLeft);

    syncModeWords();
    look.drawText (g, "Bits", areas.bitsLabel, Role::label, t.dimTextColour, juce::Justification::centredLeft);

    if (! areas.buttonLabel.isEmpty())
        look.drawText (g, "Button", areas.buttonLabel, Role::label, t.dimTextColour, juce::Justification::centredLeft);

    const auto ccText = ccField.getText();

    // The fine controller is worked out from the text as typed, before it is applied. Empty text
    // needs its own test because onlyDigits accepts it.
    if (fourteenWord.getToggleState() && ccText.isNotEmpty() && onlyDigits (ccText))
    {
        const auto f = ccField.getBounds();
        look.drawText (g, "fine: CC " + juce::String (ccText.getIntValue() + MidiLearn::kFineControllerOffset),
                       { f.getRight() + r (10), f.getY(), r (100), f.getHeight() }, Role::note, t.dimTextColour, juce::Justification::centredLeft);
    }

    const auto ch = channelField.getBounds();
    look.drawText (g, "0 = any", { ch.getRight() + r (10), ch.getY(), r (80), ch.getHeight() }, Role::note, t.dimTextColour,
                   juce::Justification::centredLeft);

    const auto rangeColour = toggleOn ? t.faintTextColour : t.dimTextColour;
    const auto from = rangeStartField.getBounds();
    const auto to = rangeEndField.getBounds();
    look.drawText (g, juce::CharPointer_UTF8 ("\xe2\x80\x93"), { from.getRight(), from.getY(), to.getX() - from.getRight(), from.getHeight() },
                   Role::value, rangeColour, juce::Justification::centred);
    look.drawText (g, "%", { to.getRight() + r (6), to.getY(), r (16), to.getHeight() }, Role::note, rangeColour,
                   juce::Justification::centredLeft);

    if (! areas.message.isEmpty())
    {
        g.setColour (editMessage == kMappingUpdated ? t.dimTextColour : t.textColour);
        g.setFont (look.font (Role::note));
        g.drawFittedText (editorMessage(), areas.message, juce::Justification::centredLeft, 2, 1.0f);
    }
}
} // namespace morvane::midi
