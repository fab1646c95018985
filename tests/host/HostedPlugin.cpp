#include "tests/host/HostedPlugin.h"

namespace tesk::host
{
namespace
{
// JUCE's VST3 wrapper names its controller proxies "MIDI CC <channel>|<controller>".
bool isControllerProxy (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getName (64).startsWith ("MIDI CC ");
}
} // namespace

juce::File& bundleUnderTest()
{
    static juce::File bundle;
    return bundle;
}

HostedPlugin::HostedPlugin()
{
    formats.addFormat (new juce::VST3PluginFormat());
}

juce::OwnedArray<juce::PluginDescription> HostedPlugin::scan()
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, bundleUnderTest().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance (juce::String& errorMessage)
{
    const auto found = scan();
    if (found.size() != 1)
    {
        errorMessage = "the bundle lists " + juce::String (found.size()) + " classes";
        return {};
    }

    auto instance = formats.createPluginInstance (*found.getFirst(), kSampleRate, kBlockSize, errorMessage);
    if (instance == nullptr)
        return {};

    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (kSampleRate, kBlockSize);
    instance->prepareToPlay (kSampleRate, kBlockSize);
    return instance;
}

std::vector<juce::AudioProcessorParameter*> HostedPlugin::ownParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> own;
    const auto* bypass = instance.getBypassParameter();

    for (auto* parameter : instance.getParameters())
        if (parameter != bypass && ! isControllerProxy (*parameter))
            own.push_back (parameter);

    return own;
}

int HostedPlugin::countControllerProxies (juce::AudioPluginInstance& instance)
{
    int count = 0;

    for (const auto* parameter : instance.getParameters())
        if (isControllerProxy (*parameter))
            ++count;

    return count;
}
} // namespace tesk::host
