/*
 * Plays a short fixed phrase into a shared keyboard state, driven by a clock rather than by
 * counting calls. play loads the notes and the start time; each step then moves notes from waiting
 * through sounding to done, and stop lets go of what still sounds. Two records decide who may end
 * a key: owned marks notes this phrase pressed, and pressedByOthers follows presses from elsewhere
 * through the listener callbacks. The sending flag keeps the phrase's own events out of the second
 * record.
 */
#include "ui/library/PhrasePlayer.h"

namespace tesk::ui::library
{
std::vector<PhraseNote> phraseFor (const juce::String& type)
{
    if (type == "Bass")
        return { { 36, 0.0, 0.9, 0.9f }, { 36, 1.0, 0.4, 0.8f }, { 39, 1.5, 1.2, 0.9f }, { 41, 2.5, 1.5, 0.9f } };
    if (type == "808")
        return { { 36, 0.0, 1.5, 1.0f }, { 36, 2.0, 0.5, 0.9f }, { 43, 2.5, 1.5, 1.0f } };
    if (type == "Pad")
        return { { 48, 0.0, 3.5, 0.8f }, { 52, 0.0, 3.5, 0.8f }, { 55, 0.0, 3.5, 0.8f }, { 59, 0.0, 3.5, 0.8f } };
    if (type == "Keys")
        return { { 48, 0.0, 1.6, 0.8f }, { 55, 0.0, 1.6, 0.8f }, { 64, 0.0, 1.6, 0.8f },
                 { 50, 2.0, 1.6, 0.8f }, { 57, 2.0, 1.6, 0.8f }, { 65, 2.0, 1.6, 0.8f } };
    if (type == "Pluck")
        return { { 60, 0.0, 0.4, 0.9f }, { 64, 0.5, 0.4, 0.8f }, { 67, 1.0, 0.4, 0.8f }, { 72, 1.5, 0.4, 0.9f },
                 { 67, 2.0, 0.4, 0.8f }, { 64, 2.5, 0.4, 0.8f }, { 60, 3.0, 0.8, 0.9f } };
    if (type == "FX")
        return { { 60, 0.0, 3.0, 0.9f } };
    return { { 60, 0.0, 0.5, 0.9f }, { 63, 0.5, 0.5, 0.85f }, { 67, 1.0, 0.5, 0.9f }, { 70, 1.5, 1.0, 0.9f },
             { 67, 2.5, 1.5, 0.9f } };
}

double PhrasePlayer::highResolutionMs()
{
    return (double) juce::Time::getHighResolutionTicks() * 1000.0 / (double) juce::Time::getHighResolutionTicksPerSecond();
}

PhrasePlayer::PhrasePlayer (juce::MidiKeyboardState& keyboardState, std::function<double()> nowMs)
    : keyboard (keyboardState), clock (nowMs ? std::move (nowMs) : std::function<double()> (&highResolutionMs))
{
    // The listener hears only later changes, so keys already down are recorded here first.
    for (int note = 0; note < 128; ++note)
        pressedByOthers[(size_t) note] = keyboard.isNoteOn (kPhraseChannel, note);
    keyboard.addListener (this);
}

PhrasePlayer::~PhrasePlayer()
{
    stop();
    keyboard.removeListener (this);
}

void PhrasePlayer::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float)
{
    // The keyboard state calls its listeners from inside noteOn, so sending is still true when the
    // phrase's own press arrives here.
    if (! sending && channel == kPhraseChannel && juce::isPositiveAndBelow (note, 128))
        pressedByOthers[(size_t) note] = true;
}

void PhrasePlayer::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (! sending && channel == kPhraseChannel && juce::isPositiveAndBelow (note, 128))
        pressedByOthers[(size_t) note] = false;
}

void PhrasePlayer::play (const juce::String& type)
{
    // The old phrase must be stopped before phraseNotes is replaced, because release looks up the
    // key to lift by index in it.
    stop();
    phraseNotes = phraseFor (type);
    phraseStates.assign (phraseNotes.size(), waiting);
    owned.assign (phraseNotes.size(), false);
    phraseStartMs = clock();
    playing = true;
}

void PhrasePlayer::release (size_t index)
{
    // A key someone else holds stays down; theirs is the note-off that ends it.
    const auto note = phraseNotes[index].note;
    if (owned[index] && ! pressedByOthers[(size_t) note])
    {
        const juce::ScopedValueSetter<bool> ours (sending, true);
        keyboard.noteOff (kPhraseChannel, note, 0.0f);
    }
    owned[index] = false;
}

bool PhrasePlayer::step()
{
    if (! playing)
        return false;

    // Elapsed time, not the number of steps, sets the position, so a late timer does not slow the
    // phrase: 1500 ms is beat 2.5.
    const double beats = (clock() - phraseStartMs) * 0.001 / kPhraseBeatSeconds;
    bool allDone = true;
    // Notes are visited in start order, so an earlier note on the same key is released before a
    // later one tests it. In the bass line, a step at beat 1.0 can lift the first 36 and press the
    // second in one pass.
    for (size_t i = 0; i < phraseNotes.size(); ++i)
    {
        const auto& n = phraseNotes[i];
        if (phraseStates[i] == waiting && beats >= n.start)
        {
            phraseStates[i] = sounding;
            // A key that is already down is not pressed again and stays unowned, yet its note
            // still runs to done on time.
            if (! keyboard.isNoteOn (kPhraseChannel, n.note))
            {
                const juce::ScopedValueSetter<bool> ours (sending, true);
                pressedByOthers[(size_t) n.note] = false;
                keyboard.noteOn (kPhraseChannel, n.note, n.velocity);
                owned[i] = true;
            }
        }
        // This is not an else branch: a step that comes after both start and end presses and
        // releases the note in the same pass.
        if (phraseStates[i] == sounding && beats >= n.start + n.length)
        {
            release (i);
            phraseStates[i] = done;
        }
        allDone = allDone && phraseStates[i] == done;
    }

    if (allDone)
    {
        stop();
        return false;
    }
    return true;
}

void PhrasePlayer::stop()
{
    for (size_t i = 0; i < phraseStates.size(); ++i)
        if (phraseStates[i] == sounding)
            release (i);
    // phraseNotes is kept, so notes() still gives the last phrase while states() is empty.
    phraseStates.clear();
    owned.clear();
    playing = false;
}
} // namespace tesk::ui::library
