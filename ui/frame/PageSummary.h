#pragma once

#include <juce_core/juce_core.h>

class TeskAudioProcessor;

namespace tesk::ui::frame
{
// One line about a page's current settings, for its tab's tooltip; empty for an unknown page.
juce::String pageSummary (int page, TeskAudioProcessor& processor);

// The output gain as a signed decibel text with a true minus sign.
juce::String signedDecibels (float gain);

// A cutoff in Hz or kHz as the rail writes it.
juce::String cutoffText (float hz);
} // namespace tesk::ui::frame
