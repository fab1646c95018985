/*
 * Stores controller mappings as a versioned child of the parameter state and converts them to and
 * from Mapping values. An edit reads the usable mappings, changes that list, swaps in a freshly
 * written tree and rebuilds the bindings, all under the state lock. Filtering happens in two
 * stages: readMappings drops malformed or repeated entries, and isUsable drops those that the
 * processor's parameters cannot take. A default from the shared settings passes the same filters
 * and is used only when the state has no such child yet.
 */
#include "midi/MidiLearn.h"

#include <algorithm>
#include <cmath>

#include "midi/MidiLearnInternal.h"
#include "pavra3/OutsideXml.h"
#include "pavra3/SharedSettingsFile.h"

namespace morvane::midi
{
namespace
{
const juce::Identifier kControllerType { "Controller" };
const juce::Identifier kMappingType { "Mapping" };
const juce::Identifier kVersion { "version" };
const juce::Identifier kDevice { "device" };
const juce::Identifier kParameter { "parameter" };
const juce::Identifier kCc { "cc" };
const juce::Identifier kChannel { "channel" };
const juce::Identifier kMin { "min" };
const juce::Identifier kMax { "max" };
const juce::Identifier kHighResolution { "highResolution" };
const juce::Identifier kToggle { "toggle" };

// isControllerTree wants exactly this number, so raising it turns away trees written with the old
// one, saved defaults included.
constexpr int kControllerTreeVersion = 1;
// 512 mappings take about 60 KB.
constexpr juce::int64 kMaxDefaultMappingsBytes = 1 << 20;

const char* const kMappingRemoved = "Mapping removed";
} // namespace

//==============================================================================
bool MidiLearn::Mapping::isValid() const
{
    if (parameter.isEmpty())
        return false;

    // The unsigned cast rejects negatives in the same comparison: the default of -1 becomes
    // 4294967295, far above 119.
    if (static_cast<std::uint32_t> (cc) > static_cast<std::uint32_t> (kHighestMappableController)
        || detail::isParameterNumberController (cc))
        return false;

    if (static_cast<std::uint32_t> (channel) > static_cast<std::uint32_t> (kNumChannels))
        return false;

    // NaN and infinity are refused along with values outside 0 to 1. The order of min and max is
    // not checked, since a larger min reverses the control.
    const auto inUnitRange = [] (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; };

    if (! inUnitRange (min) || ! inUnitRange (max))
        return false;

    // The fine half sits 32 controllers above the coarse one, so the coarse one must lie in 0 to
    // 31: CC 31 pairs with CC 63.
    return ! highResolution || (cc < kFineControllerOffset && ! toggle);
}

// rebuildBindings uses this to find the binding whose halves and latches carry over, hence every
// field counts and floats compare exactly.
bool MidiLearn::Mapping::operator== (const Mapping& other) const
{
    return parameter == other.parameter && cc == other.cc && channel == other.channel
           && min == other.min && max == other.max
           && highResolution == other.highResolution && toggle == other.toggle;
}

//==============================================================================
juce::RangedAudioParameter* MidiLearn::findParameter (const juce::String& id) const
{
    return id.isNotEmpty() ? parameters->getParameter (id) : nullptr;
}

juce::ValueTree MidiLearn::currentControllerTree() const
{
    // Gives an invalid tree when the state has no such child; callers test for that or let
    // isControllerTree refuse it.
    return parameters->state.getChildWithName (kControllerType);
}

bool MidiLearn::isControllerTree (const juce::ValueTree& tree)
{
    return tree.hasType (kControllerType) && static_cast<int> (tree.getProperty (kVersion, 0)) == kControllerTreeVersion;
}

juce::String MidiLearn::deviceOf (const juce::ValueTree& tree)
{
    return isControllerTree (tree) ? tree.getProperty (kDevice).toString() : juce::String();
}

// The device is not written here; replaceControllerTree copies it from the old tree when asked to.
juce::ValueTree MidiLearn::writeMappings (const std::vector<Mapping>& mappings)
{
    juce::ValueTree tree (kControllerType);
    tree.setProperty (kVersion, kControllerTreeVersion, nullptr);

    for (const auto& m : mappings)
    {
        juce::ValueTree child (kMappingType);
        child.setProperty (kParameter, m.parameter, nullptr);
        child.setProperty (kCc, m.cc, nullptr);
        child.setProperty (kChannel, m.channel, nullptr);
        child.setProperty (kMin, static_cast<double> (m.min), nullptr);
        child.setProperty (kMax, static_cast<double> (m.max), nullptr);
        child.setProperty (kHighResolution, m.highResolution, nullptr);
        child.setProperty (kToggle, m.toggle, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

std::vector<MidiLearn::Mapping> MidiLearn::readMappings (const juce::ValueTree& tree)
{
    std::vector<Mapping> result;

    if (! isControllerTree (tree))
        return result;

    for (const auto& child : tree)
    {
        if (! child.hasType (kMappingType) || result.size() >= static_cast<size_t> (kMaxMappings))
            continue;

        Mapping m;
        m.parameter = child.getProperty (kParameter).toString();
        // An entry without a cc gets -1 and fails isValid, while a missing channel means any
        // channel and missing bounds mean the full range.
        m.cc = static_cast<int> (child.getProperty (kCc, -1));
        m.channel = static_cast<int> (child.getProperty (kChannel, 0));
        m.min = static_cast<float> (static_cast<double> (child.getProperty (kMin, 0.0)));
        m.max = static_cast<float> (static_cast<double> (child.getProperty (kMax, 1.0)));
        m.highResolution = static_cast<bool> (child.getProperty (kHighResolution, false));
        m.toggle = static_cast<bool> (child.getProperty (kToggle, false));

        if (! m.isValid())
            continue;

        const auto sameParameter = [&m] (const Mapping& other) { return other.parameter == m.parameter; };

        // The first valid entry for a parameter wins, which leaves at most one binding per
        // parameter.
        if (std::any_of (result.begin(), result.end(), sameParameter))
            continue;

        result.push_back (m);
    }

    return result;
}

bool MidiLearn::isUsable (const Mapping& mapping) const
{
    if (! mapping.isValid())
        return false;

    auto* p = findParameter (mapping.parameter);
    // Toggles need a boolean parameter because handleEvent flips them between 0 and 1.
    return p != nullptr && p->isAutomatable() && (! mapping.toggle || p->isBoolean());
}

std::vector<MidiLearn::Mapping> MidiLearn::getMappings()
{
    const juce::ScopedLock sl (*stateLock);
    auto mappings = readMappings (currentControllerTree());
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(), [this] (const Mapping& m) { return ! isUsable (m); }),
                    mappings.end());
    return mappings;
}

bool MidiLearn::setMapping (const Mapping& mapping)
{
    const juce::ScopedLock sl (*stateLock);

    if (! isUsable (mapping))
        return false;

    attachGestures();

    auto mappings = getMappings();
    // The parameter's old entry goes first, so one of 512 mappings can still be replaced, while a
    // new parameter on top of 512 is refused. Entries that getMappings filtered out are not
    // written back.
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&mapping] (const Mapping& m) { return m.parameter == mapping.parameter; }),
                    mappings.end());

    if (mappings.size() >= static_cast<size_t> (kMaxMappings))
        return false;

    mappings.push_back (mapping);

    const auto restoresBefore = stateCounter;
    const auto tree = writeMappings (mappings);
    replaceControllerTree (tree, true);
    rebuildBindings();

    // Compares nodes, not content. replaceControllerTree notifies the host, and a restore or
    // another edit during that call would put a different tree in place; the mapping then counts
    // as not set.
    return currentControllerTree() == tree && stateCounter == restoresBefore;
}

bool MidiLearn::removeMapping (const juce::String& parameterId)
{
    const juce::ScopedLock sl (*stateLock);

    auto mappings = getMappings();
    const auto countBefore = mappings.size();
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&parameterId] (const Mapping& m) { return m.parameter == parameterId; }),
                    mappings.end());

    replaceControllerTree (writeMappings (mappings), true);

    if (listeningParameter == parameterId)
        listeningParameter.clear();

    rebuildBindings();

    const auto stillBound = std::any_of (bindings.begin(), bindings.end(),
                                         [&parameterId] (const Binding& b) { return b.mapping.parameter == parameterId; });

    // While another parameter is still being learned, its listening status stays on show.
    if (listeningParameter.isEmpty() && ! stillBound)
        status = kMappingRemoved;

    return mappings.size() != countBefore;
}

void MidiLearn::replaceControllerTree (juce::ValueTree newTree, bool keepDevice)
{
    const juce::ScopedLock sl (*stateLock);
    auto& state = parameters->state;
    const auto old = currentControllerTree();

    if (keepDevice && isControllerTree (old) && old.hasProperty (kDevice))
        newTree.setProperty (kDevice, old.getProperty (kDevice), nullptr);

    // Only the first "Controller" child is ever read; a stray second one must not shadow the new tree.
    for (auto stale = currentControllerTree(); stale.isValid(); stale = currentControllerTree())
        state.removeChild (stale, nullptr);

    state.appendChild (newTree, nullptr);
    // An explicit edit settles the matter of the default, so applySavedDefault will not bring
    // mappings back after the last one is removed.
    defaultHandled = true;

    parameters->processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

//==============================================================================
juce::String MidiLearn::defaultKey() const
{
    // A product id of "synth" gives "controller.synth.default", so products sharing the settings
    // file keep separate defaults.
    return "controller." + productId + ".default";
}

void MidiLearn::applySavedDefault()
{
    const juce::ScopedLock sl (*stateLock);

    if (defaultHandled)
        return;

    // Set before trying, so that an absent or unreadable default is not loaded again on the next
    // tick.
    defaultHandled = true;

    // Existence is enough: a child with no mappings, or of another version, still keeps the
    // default out.
    if (currentControllerTree().isValid())
        return;

    const auto settings = pavra3::ui::detail::SharedSettingsFile::getShared();
    settings->reload();

    auto* file = settings->properties();

    if (file == nullptr)
        return;

    const auto text = file->getValue (defaultKey());

    // The settings file is anyone's to edit: it is read like any other XML from outside.
    juce::String refusal;
    const auto xml = morvane::parseOutsideXml (text, { kMaxDefaultMappingsBytes }, refusal);

    if (xml == nullptr)
        return;

    // Text that parses but holds some other tree yields no mappings, and the state is then left
    // untouched.
    auto mappings = readMappings (juce::ValueTree::fromXml (*xml));
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(), [this] (const Mapping& m) { return ! isUsable (m); }),
                    mappings.end());

    if (! mappings.empty())
        replaceControllerTree (writeMappings (mappings), false);
}

bool MidiLearn::hasSavedDefault() const
{
    const auto settings = pavra3::ui::detail::SharedSettingsFile::getShared();
    auto* file = settings->properties();
    // Tells only that text is stored, not that it parses or holds usable mappings.
    return file != nullptr && file->getValue (defaultKey()).isNotEmpty();
}

bool MidiLearn::saveMappingsAsDefault()
{
    // getMappings gives the state lock back on return, so the settings are written without it
    // unless the caller holds it.
    const auto text = writeMappings (getMappings()).toXmlString();
    return pavra3::ui::detail::SharedSettingsFile::getShared()->setValue (defaultKey(), text);
}

bool MidiLearn::clearSavedDefault()
{
    // Stores an empty value, which hasSavedDefault reports as no default. Mappings already in this
    // instance stay.
    return pavra3::ui::detail::SharedSettingsFile::getShared()->setValue (defaultKey(), juce::String());
}
} // namespace morvane::midi
