/*
 * Keeps a copy of the voice settings and repaints only when refresh finds a difference. The
 * constructor fills the copy once; later changes show up when refresh is called again.
 */
#include "ui/frame/Sill.h"

#include "processor/TeskAudioProcessor.h"

namespace tesk::ui::frame
{
Sill::Sill (TeskAudioProcessor& owner) : SlotRow<5> (layout().sill), processor (owner)
{
    setTitle ("Voice");
    refresh();
}

bool Sill::refresh()
{
    auto& tree = processor.parameters;
    const auto raw = [&tree] (const char* id)
    {
        const auto* value = tree.getRawParameterValue (id);
        return value != nullptr ? value->load() : 0.0f;
    };

    const auto mode = static_cast<int> (raw ("voiceMode"));
    const auto glide = raw ("polyGlide") > 0.5f;
    const auto clean = raw ("monoClean") > 0.5f;
    auto* glideTime = tree.getParameter ("glideTime");
    const auto text = glideTime != nullptr ? glideTime->getCurrentValueAsText() : juce::String();

    // Glide time is compared as text, so a change too small to alter the displayed value costs no
    // repaint.
    if (mode == voiceMode && glide == chordGlide && clean == cleanLegato && text == glideText)
        return false;

    voiceMode = mode;
    chordGlide = glide;
    cleanLegato = clean;
    glideText = text;
    repaint();
    return true;
}
} // namespace tesk::ui::frame
