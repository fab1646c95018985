#pragma once

#include <functional>

#include <juce_core/juce_core.h>

class TeskAudioProcessor;

namespace tesk::ui::library
{
struct SaveResult
{
    juce::String message;
    bool failed = true;
    juce::File file; // the saved preset on success
};

inline constexpr int kMaxSavedNameLength = 80;

// Saves the processor's patch as a new user preset under the trimmed name and the type at
// typeIndex in soundTypes, and names the patch after it. Never replaces a file, not even one
// that another instance creates while this one writes: the finished file is published by a hard
// link, which fails when the name is taken. beforePublish runs between writing and publishing.
// A name whose file name would pass 255 bytes is cut at a character boundary, and the sound is
// saved and named by what fits; a leading "~" or "." is kept as typed.
SaveResult saveUserPreset (TeskAudioProcessor& processor, const juce::String& typedName, int typeIndex,
                           const std::function<void()>& beforePublish = {});
} // namespace tesk::ui::library
