#pragma once

#include "ui/frame/SlotRow.h"

class TeskAudioProcessor;

namespace tesk::ui::frame
{
// The strip under the page plate with the voice settings every page shares: voice mode, Chord
// Glide, Clean Legato and glide time, in slots 0 to 3 (slot 4 stays free).
class Sill : public SlotRow<5>
{
public:
    explicit Sill (TeskAudioProcessor& processor);

    // Re-reads the four settings; repaints and answers true when one changed.
    bool refresh();

    int getVoiceMode() const noexcept { return voiceMode; }
    bool isChordGlideOn() const noexcept { return chordGlide; }
    bool isCleanLegatoOn() const noexcept { return cleanLegato; }
    const juce::String& getGlideText() const noexcept { return glideText; }

private:
    TeskAudioProcessor& processor;
    int voiceMode = -1;
    bool chordGlide = false, cleanLegato = false;
    juce::String glideText;
};
} // namespace tesk::ui::frame
