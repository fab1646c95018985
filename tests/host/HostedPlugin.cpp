/*
 * Loads a VST3 bundle through JUCE's hosting, prepares an instance of it for the tests, sorts its
 * parameters and unpacks its saved state. The bundle's path is one value for the whole process and
 * has to be set before the first scan. Creating an instance scans the bundle again and goes on
 * only if it lists exactly one class. Listing the instrument's own parameters and counting the
 * proxies rest on the same name check, so a changed prefix affects both.
 */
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

// JUCE's host wraps the instrument's own state, as the wrapper hands it over, in Base64 under
// "IComponent"; the instrument's state leads that block, so the binary XML reader finds it there.
std::unique_ptr<juce::XmlElement> instrumentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, component;
    instance.getStateInformation (hostState);
    // A block that is not JUCE's binary XML, a missing element and bad Base64 all end in a null
    // result, so callers check one thing.
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr
        || ! component.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), static_cast<int> (component.getSize()));
}

juce::File& bundleUnderTest()
{
    // Built on the first call, so it does not depend on the order in which static objects are set
    // up.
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
    // A wrong path ends here too, with "the bundle lists 0 classes" as the reason.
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
    // This may be null when there is no bypass; the comparison below then excludes nothing.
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
