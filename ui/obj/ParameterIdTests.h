#pragma once

#include <initializer_list>

#include <juce_core/juce_core.h>

// The tests on parameter ids that decide a control's unit and feel.
namespace tesk::ui::ids
{
inline bool containsAny (const juce::String& id, std::initializer_list<const char*> words)
{
    for (const auto* word : words)
        if (id.containsIgnoreCase (word))
            return true;
    return false;
}

inline bool equalsAny (const juce::String& id, std::initializer_list<const char*> words)
{
    for (const auto* word : words)
        if (id == word)
            return true;
    return false;
}

inline bool endsWithAny (const juce::String& id, std::initializer_list<const char*> words)
{
    for (const auto* word : words)
        if (id.endsWith (word))
            return true;
    return false;
}

// An LFO's fade-in time, whose 0 reads "Off".
inline bool isLfoFade (const juce::String& id)
{
    return id.startsWith ("lfo") && id.endsWith ("Fade");
}
} // namespace tesk::ui::ids
