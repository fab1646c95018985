#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk::host
{
inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 512;

// The bundle the test run was started with.
juce::File& bundleUnderTest();

// The instrument's own saved state inside what the host stores for it (the VST3 component's
// part); null when it cannot be read.
std::unique_ptr<juce::XmlElement> instrumentState (juce::AudioPluginInstance& instance);

// Loads the bundle's descriptions and instances through JUCE's own VST3 hosting, as a DAW would.
class HostedPlugin
{
public:
    HostedPlugin();

    // Every class the bundle's factory lists.
    juce::OwnedArray<juce::PluginDescription> scan();

    // A new instance of the bundle's only class, prepared at 48 kHz / 512 with its default buses;
    // null with the reason in errorMessage.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::String& errorMessage);

    // The instrument's own parameters in host order, without the VST3 wrapper's additions.
    static std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance);

    // The parameters the VST3 wrapper adds so that hosts can send MIDI controllers.
    static int countControllerProxies (juce::AudioPluginInstance& instance);

private:
    juce::AudioPluginFormatManager formats;
};
} // namespace tesk::host
