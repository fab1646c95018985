/*
 * Binds MIDI controllers to plug-in parameters and keeps the mappings in a "Controller" child of
 * the parameter state. Captured messages go into a ring; a timer tick drains it, rebuilds the
 * bindings when the tree has changed, and then either learns a mapping or moves parameters. A
 * generation word ties every message to the bindings in force when it was captured, so older ones
 * are dropped after an edit or restore. Gesture serials let the user's own hand win over the
 * controller. The state lock guards the tree and bindings, and a separate mutex guards shutdown.
 */
#include "midi/MidiLearn.h"

#include <algorithm>
#include <cmath>

#include "pavra3/SharedSettingsFile.h"
#include "processor/OutsideXml.h"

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

// A tree carrying another version number is read as having no mappings.
constexpr int kControllerTreeVersion = 1;
// 512 mappings take about 60 KB.
constexpr juce::int64 kMaxDefaultMappingsBytes = 1 << 20;
constexpr int kToggleThreshold = 64;
constexpr float kSevenBitRange = 127.0f;
// The largest pair is 127 x 128 + 127 = 16383, so full scale reaches exactly 1.0.
constexpr float kFourteenBitRange = 16383.0f;
constexpr int kSevenBitSteps = 128;
constexpr std::uint8_t kMsbSeen = 1;
constexpr std::uint8_t kLsbSeen = 2;
constexpr std::uint8_t kBothHalvesSeen = kMsbSeen | kLsbSeen;

const char* const kNothingReceived = "Nothing received";
const char* const kListening = "Listening: move a controller";
const char* const kRefusedController = "RPN/NRPN and channel-mode commands are not supported; send a CC";
const char* const kMappingRemoved = "Mapping removed";

// Data entry (6, 38), data increment and decrement and the parameter-number controllers.
bool isParameterNumberController (int cc) noexcept
{
    return cc == 6 || cc == 38 || (cc >= 96 && cc <= 101);
}

// Mapping::isValid turns down the same numbers, so the two tests must stay in step: otherwise a
// controller could be learned but not stored, or stored but not heard.
bool isRefusedController (int cc) noexcept
{
    return isParameterNumberController (cc) || cc > MidiLearn::kHighestMappableController;
}

// Serials wrap; what matters is which came first.
bool isOlder (std::uint32_t serial, std::uint32_t reference) noexcept
{
    // Serial 0xFFFFFFFF against reference 1 gives a difference of -2 and counts as older, despite
    // being the larger number. Equal serials are not older. The two must lie less than half the
    // 32-bit range apart.
    return static_cast<std::int32_t> (serial - reference) < 0;
}

bool isControlChange (const juce::uint8* data, int numBytes) noexcept
{
    return numBytes == 3 && (data[0] & 0xf0) == 0xb0 && data[1] < 0x80 && data[2] < 0x80;
}
} // namespace

//==============================================================================
bool MidiLearn::Mapping::isValid() const
{
    if (parameter.isEmpty())
        return false;

    // The unsigned cast catches negatives with the same comparison: -1, which readMappings uses
    // for a missing controller, becomes 4294967295 and fails.
    if (static_cast<std::uint32_t> (cc) > static_cast<std::uint32_t> (kHighestMappableController)
        || isParameterNumberController (cc))
        return false;

    // Channel 0 passes on purpose: it stands for any channel when events are matched.
    if (static_cast<std::uint32_t> (channel) > static_cast<std::uint32_t> (kNumChannels))
        return false;

    // min may lie above max, which reverses the control: with min 1 and max 0, a fraction of 0.25
    // becomes 0.75. NaN and infinity are refused.
    const auto inUnitRange = [] (float v) { return std::isfinite (v) && v >= 0.0f && v <= 1.0f; };

    if (! inUnitRange (min) || ! inUnitRange (max))
        return false;

    // The fine half arrives on cc + kFineControllerOffset, so only controllers below that offset
    // have a partner. A toggle has no use for the extra resolution.
    return ! highResolution || (cc < kFineControllerOffset && ! toggle);
}

bool MidiLearn::Mapping::operator== (const Mapping& other) const
{
    // The floats are compared exactly, because rebuildBindings uses this to decide whether a
    // binding is unchanged and may keep its running state.
    return parameter == other.parameter && cc == other.cc && channel == other.channel
           && min == other.min && max == other.max
           && highResolution == other.highResolution && toggle == other.toggle;
}

//==============================================================================
class MidiLearn::Gesture : public juce::AudioProcessorParameter::Listener
{
public:
    Gesture (MidiLearn& ownerToUse, juce::RangedAudioParameter& parameter) : owner (ownerToUse), target (parameter)
    {
        target.addListener (this);
    }

    // The parameter must still be alive at this point, so gestures have to be destroyed before the
    // processor's parameters.
    ~Gesture() override { target.removeListener (this); }

    void parameterValueChanged (int, float) override {}

    // Hosts and editors report gestures on any thread; the pump reads these fields on its own.
    void parameterGestureChanged (int, bool starting) override
    {
        // applyValue opens and closes gestures of its own. Those come back here on the same thread
        // and must not count as the user's touch; a gesture from another thread at that moment
        // still does.
        if (applyingThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId())
            return;

        // On a start active is set before the serial moves, and on an end it is cleared after. A
        // reader that finds active false after a gesture therefore also sees the serial of its
        // end, and drops messages captured before it.
        if (starting)
            active.store (true, std::memory_order_release);

        // fetch_add returns the old count, hence the + 1. If the counter was 7, this gesture gets
        // 8, and a message stamped 7 is older and gives way.
        lastSerial.store (owner.gestureSerial.fetch_add (1, std::memory_order_acq_rel) + 1, std::memory_order_release);

        if (! starting)
            active.store (false, std::memory_order_release);
    }

    MidiLearn& owner;
    juce::RangedAudioParameter& target;
    std::atomic<bool> active { false };
    std::atomic<std::uint32_t> lastSerial { 0 };
    std::atomic<juce::Thread::ThreadID> applyingThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (Gesture)
};

// Runs the learning side on the message thread every 10 ms. It may outlive the model by one
// posted message, so it reaches its owner only under the shared mutex.
class MidiLearn::Pump : private juce::Timer
{
public:
    Pump (MidiLearn& ownerToUse, std::shared_ptr<std::mutex> mutexToUse)
        : owner (&ownerToUse), mutex (std::move (mutexToUse)) {}

    ~Pump() override { stopTimer(); }

    void start() { startTimer (kPumpIntervalMs); }
    void halt() { stopTimer(); }

    // Only with the mutex held.
    void forgetOwner() noexcept { owner = nullptr; }

    void tick()
    {
        // Held for the whole tick, so stop waits for a running tick to finish. The mutex is not
        // recursive: nothing called from a tick may call stop or pumpTick.
        const std::lock_guard<std::mutex> lock (*mutex);

        if (owner != nullptr)
            owner->runTick();
    }

private:
    void timerCallback() override { tick(); }

    MidiLearn* owner;
    // Shared ownership keeps the mutex alive for a pump that is deleted after its owner.
    std::shared_ptr<std::mutex> mutex;
};

class MidiLearn::DeviceInput : public juce::MidiInputCallback
{
public:
    explicit DeviceInput (MidiLearn& ownerToUse) : owner (ownerToUse) {}
    ~DeviceInput() override { close(); }

    bool open (const juce::String& identifier)
    {
        // Closing first also puts the source back to host, so a failed open leaves host input
        // working.
        close();
        device = juce::MidiInput::openDevice (identifier, this);

        if (device == nullptr)
            return false;

        // From here the device is the ring's one producer; the block callback stands aside.
        owner.inputSource.store (static_cast<std::int32_t> (InputSource::device), std::memory_order_release);
        // Started only after the source has switched, since captureFromDevice discards what
        // arrives while the source is still host.
        device->start();
        return true;
    }

    void close()
    {
        if (device != nullptr)
        {
            // The device stops before the source returns to host below, so the ring does not get
            // two producers at once.
            device->stop();
            device.reset();
        }

        owner.inputSource.store (static_cast<std::int32_t> (InputSource::host), std::memory_order_release);
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        owner.captureFromDevice (message);
    }

private:
    MidiLearn& owner;
    std::unique_ptr<juce::MidiInput> device;
};

//==============================================================================
MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& p, juce::CriticalSection* lock, juce::String id)
    : parameters (&p), stateLock (lock), productId (std::move (id)), pumpMutex (std::make_shared<std::mutex>())
{
    deviceInput = std::make_unique<DeviceInput> (*this);
    // A raw pointer, owned here until stop hands it over for deletion, possibly on another thread.
    pump = new Pump (*this, pumpMutex);
}

MidiLearn::~MidiLearn()
{
    stop();
}

void MidiLearn::start()
{
    // Existing gestures mean the object is already set up. After stop this method has no effect:
    // attachGestures refuses to run and the pump is gone.
    if (! gestures.empty())
        return;

    attachGestures();

    // Without a message manager no timer can run, and pumpTick has to be called to move things
    // along.
    if (pump != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pump->start();
}

void MidiLearn::stop()
{
    {
        // Once this lock is taken no tick is running, and after forgetOwner a late one finds no
        // owner and returns.
        const std::lock_guard<std::mutex> lock (*pumpMutex);

        if (pump != nullptr)
            pump->forgetOwner();

        stopped.store (true, std::memory_order_release);
        // Zero has bit 0 clear, so both capture methods ignore input from here on.
        generation.store (0, std::memory_order_release);

        if (deviceInput != nullptr)
            deviceInput->close();

        // The bindings point into gestures, so their pointers are cleared before the gestures are
        // destroyed.
        for (auto& binding : bindings)
            binding.gesture = nullptr;

        gestureOf.clear();
        gestures.clear();
    }

    if (pump == nullptr)
        return;

    auto* detached = pump;
    pump = nullptr;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
    {
        detached->halt();
        delete detached;
    }
    else if (mm->isThisTheMessageThread())
    {
        delete detached;
    }
    else
    {
        // The timer belongs to the message thread, so its deletion is posted there. The lambda
        // captures only the pump, not this object, which may be gone by the time it runs.
        juce::MessageManager::callAsync ([detached] { delete detached; });
    }
}

void MidiLearn::attachGestures()
{
    if (! gestures.empty() || stopped.load (std::memory_order_acquire))
        return;

    for (auto* p : parameters->processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            // Each gesture sits in its own allocation, so the pointers kept in gestureOf stay
            // valid while the vector grows.
            gestures.push_back (std::make_unique<Gesture> (*this, *ranged));
            gestureOf[ranged] = gestures.back().get();
        }
    }
}

void MidiLearn::advanceGeneration (bool inputActive)
{
    // Steps of two leave bit 0 free for the input flag: from 4, an active advance stores 7 and an
    // idle one 6. Zero is skipped at the wrap because stop uses it.
    generationCounter += 2;

    if (generationCounter == 0)
        generationCounter = 2;

    generation.store (generationCounter | (inputActive ? 1u : 0u), std::memory_order_release);
}

void MidiLearn::stateRestored()
{
    const juce::ScopedLock sl (*stateLock);
    // rebuildBindings compares this counter with the one it last saw, and so notices a restore
    // even if the tree looks unchanged.
    ++stateCounter;
    defaultHandled = true;
    // Bit 0 clear: controller input stays ignored until the pump rebuilds from the new state.
    advanceGeneration (false);
}

//==============================================================================
juce::RangedAudioParameter* MidiLearn::findParameter (const juce::String& id) const
{
    return id.isNotEmpty() ? parameters->getParameter (id) : nullptr;
}

juce::ValueTree MidiLearn::currentControllerTree() const
{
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

// Writes no device; replaceControllerTree carries that over when asked. The null undo manager
// keeps these edits out of any undo history.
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

// Bad entries are skipped one by one without rejecting the rest. The first valid entry for a
// parameter wins, and the cap counts accepted entries only.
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
        m.cc = static_cast<int> (child.getProperty (kCc, -1));
        m.channel = static_cast<int> (child.getProperty (kChannel, 0));
        m.min = static_cast<float> (static_cast<double> (child.getProperty (kMin, 0.0)));
        m.max = static_cast<float> (static_cast<double> (child.getProperty (kMax, 1.0)));
        m.highResolution = static_cast<bool> (child.getProperty (kHighResolution, false));
        m.toggle = static_cast<bool> (child.getProperty (kToggle, false));

        if (! m.isValid())
            continue;

        const auto sameParameter = [&m] (const Mapping& other) { return other.parameter == m.parameter; };

        if (std::any_of (result.begin(), result.end(), sameParameter))
            continue;

        result.push_back (m);
    }

    return result;
}

// isValid checks the mapping by itself; this also checks it against the parameters that exist
// here. A toggle needs a boolean parameter.
bool MidiLearn::isUsable (const Mapping& mapping) const
{
    if (! mapping.isValid())
        return false;

    auto* p = findParameter (mapping.parameter);
    return p != nullptr && p->isAutomatable() && (! mapping.toggle || p->isBoolean());
}

// Unusable entries are left out of the list but stay in the tree. The next setMapping or
// removeMapping writes this list back, and they are then lost.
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
    // getMappings and the other helpers take this lock again, which works because
    // juce::CriticalSection is re-entrant on one thread.
    const juce::ScopedLock sl (*stateLock);

    if (! isUsable (mapping))
        return false;

    attachGestures();

    auto mappings = getMappings();
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&mapping] (const Mapping& m) { return m.parameter == mapping.parameter; }),
                    mappings.end());

    // Checked after the parameter's old mapping is taken out, so a full table still allows an
    // existing mapping to be changed.
    if (mappings.size() >= static_cast<size_t> (kMaxMappings))
        return false;

    mappings.push_back (mapping);

    // Replacing the tree notifies the host, which may restore another state before the call
    // returns. The counter is noted first so that this shows.
    const auto restoresBefore = stateCounter;
    const auto tree = writeMappings (mappings);
    replaceControllerTree (tree, true);
    rebuildBindings();

    // ValueTree's == tests for the same underlying node, not equal content, so this is true only
    // while the tree written here is still in place.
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

    // Written even when nothing matched or nothing is left: an empty tree records that the user
    // wants no mappings, and the saved default stays out.
    replaceControllerTree (writeMappings (mappings), true);

    if (listeningParameter == parameterId)
        listeningParameter.clear();

    rebuildBindings();

    // Looks at the rebuilt bindings instead of assuming success, since the host notification may
    // have changed the state meanwhile.
    const auto stillBound = std::any_of (bindings.begin(), bindings.end(),
                                         [&parameterId] (const Binding& b) { return b.mapping.parameter == parameterId; });

    if (listeningParameter.isEmpty() && ! stillBound)
        status = kMappingRemoved;

    return mappings.size() != countBefore;
}

void MidiLearn::replaceControllerTree (juce::ValueTree newTree, bool keepDevice)
{
    const juce::ScopedLock sl (*stateLock);
    auto& state = parameters->state;
    const auto old = currentControllerTree();

    // ValueTree is a handle to shared data, so this property also appears in the caller's tree,
    // and setMapping's identity test still holds.
    if (keepDevice && isControllerTree (old) && old.hasProperty (kDevice))
        newTree.setProperty (kDevice, old.getProperty (kDevice), nullptr);

    // Only the first "Controller" child is ever read; a stray second one must not shadow the new tree.
    for (auto stale = currentControllerTree(); stale.isValid(); stale = currentControllerTree())
        state.removeChild (stale, nullptr);

    state.appendChild (newTree, nullptr);
    defaultHandled = true;

    parameters->processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

//==============================================================================
juce::String MidiLearn::defaultKey() const
{
    return "controller." + productId + ".default";
}

void MidiLearn::applySavedDefault()
{
    const juce::ScopedLock sl (*stateLock);

    if (defaultHandled)
        return;

    // Set before anything can fail, so a missing or unreadable default is not tried again on every
    // tick.
    defaultHandled = true;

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
    const auto xml = tesk::parseOutsideXml (text, { kMaxDefaultMappingsBytes }, refusal);

    if (xml == nullptr)
        return;

    auto mappings = readMappings (juce::ValueTree::fromXml (*xml));
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(), [this] (const Mapping& m) { return ! isUsable (m); }),
                    mappings.end());

    // Nothing is written when no entry is usable, which leaves the state untouched and the host
    // without a change notice.
    if (! mappings.empty())
        replaceControllerTree (writeMappings (mappings), false);
}

bool MidiLearn::hasSavedDefault() const
{
    const auto settings = pavra3::ui::detail::SharedSettingsFile::getShared();
    auto* file = settings->properties();
    return file != nullptr && file->getValue (defaultKey()).isNotEmpty();
}

bool MidiLearn::saveMappingsAsDefault()
{
    // Saves only the mappings usable here, and without the input device.
    const auto text = writeMappings (getMappings()).toXmlString();
    return pavra3::ui::detail::SharedSettingsFile::getShared()->setValue (defaultKey(), text);
}

bool MidiLearn::clearSavedDefault()
{
    return pavra3::ui::detail::SharedSettingsFile::getShared()->setValue (defaultKey(), juce::String());
}

//==============================================================================
void MidiLearn::rebuildBindings()
{
    const juce::ScopedLock sl (*stateLock);
    const auto current = currentControllerTree();
    const auto restored = stateCounter != seenStateCounter;

    // The usual way out on a tick: same tree node and no restore, so the bindings and the
    // generation stay as they are.
    if (current == controllerTree && ! restored)
        return;

    // Half-received 14-bit pairs and toggle latches survive an edit, never a restore.
    const auto keep = current != controllerTree && ! restored && deviceOf (current) == deviceOf (controllerTree);
    controllerTree = current;

    if (restored)
    {
        listeningParameter.clear();
        status = kNothingReceived;
        seenStateCounter = stateCounter;
    }

    auto previous = std::move (bindings);
    bindings.clear();
    attachGestures();

    for (const auto& m : readMappings (current))
    {
        if (! isUsable (m))
            continue;

        Binding binding;
        const auto same = std::find_if (previous.begin(), previous.end(), [&m] (const Binding& b) { return b.mapping == m; });

        if (keep && same != previous.end())
        {
            binding = *same;
            // A value still waiting belongs to the old generation, and applyValue would refuse it
            // anyway.
            binding.pending = false;
        }

        binding.mapping = m;
        binding.target = findParameter (m.parameter);
        const auto found = gestureOf.find (binding.target);
        binding.gesture = found != gestureOf.end() ? found->second : nullptr;
        bindings.push_back (binding);
    }

    // Moves the generation on even if the bindings came out the same, so messages captured before
    // the rebuild are dropped. Input stays on only when something can use it.
    advanceGeneration (! bindings.empty() || listeningParameter.isNotEmpty());
}

void MidiLearn::startLearning (const juce::String& parameterId)
{
    const juce::ScopedLock sl (*stateLock);
    // Brought in before learning, because storing the learned mapping marks the default as handled
    // and it would then never be loaded.
    applySavedDefault();
    rebuildBindings();

    auto* p = findParameter (parameterId);

    if (p == nullptr || ! p->isAutomatable())
        return;

    listeningParameter = parameterId;
    status = kListening;
    // Learning needs input even when no mapping exists yet.
    advanceGeneration (true);
}

void MidiLearn::cancelLearning()
{
    const juce::ScopedLock sl (*stateLock);
    listeningParameter.clear();
    status = kNothingReceived;
    advanceGeneration (! bindings.empty());
}

//==============================================================================
void MidiLearn::pumpTick()
{
    if (pump != nullptr)
        pump->tick();
}

void MidiLearn::runTick()
{
    // The message thread must never wait here for a preset load or a host's state call.
    const juce::ScopedTryLock stl (*stateLock);

    if (! stl.isLocked())
        return;

    applySavedDefault();
    rebuildBindings();

    Event event;

    // Bounded to one ring's worth, so a steady stream of messages cannot keep the message thread
    // here.
    for (std::uint32_t n = 0; n < kRingSize && popController (event); ++n)
        handleEvent (event);

    // Second pass for the 14-bit values that handleEvent left waiting. It goes by index because
    // applying a value can rebuild the vector.
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        auto& binding = bindings[i];

        if (! binding.pending)
            continue;

        // Cleared before applying, since the reference may no longer be valid afterwards.
        binding.pending = false;

        if (binding.target == nullptr || binding.gesture == nullptr)
            continue;

        // False means the generation has moved on, and the remaining waiting values are out of
        // date with it.
        if (! applyValue (*binding.target, *binding.gesture, binding.pendingValue, binding.pendingEvent))
            break;
    }
}

void MidiLearn::handleEvent (const Event& event)
{
    if (event.generation != generation.load (std::memory_order_acquire))
        return;

    if (isRefusedController (event.controller))
    {
        // Learning stays armed after a refused controller, so the user can simply move another
        // one.
        if (listeningParameter.isNotEmpty())
            status = kRefusedController;

        return;
    }

    if (listeningParameter.isNotEmpty())
    {
        const auto learned = listeningParameter;
        // Cleared before setMapping, so the generation that its rebuild publishes reflects the
        // bindings alone. The learned message itself does not move the parameter.
        listeningParameter.clear();

        Mapping m;
        m.parameter = learned;
        m.cc = event.controller;
        m.channel = event.channel;

        if (setMapping (m))
            status = "Bound: CC " + juce::String (event.controller) + ", channel " + juce::String (event.channel);

        return;
    }

    if (event.channel < 1 || event.channel > kNumChannels)
        return;

    const auto ch = static_cast<size_t> (event.channel - 1);

    for (size_t i = 0; i < bindings.size(); ++i)
    {
        auto& b = bindings[i];
        const auto& m = b.mapping;
        // A high-resolution mapping listens to two controllers: its own number for the coarse half
        // and the offset one for the fine half.
        const auto isFineHalf = m.highResolution && event.controller == m.cc + kFineControllerOffset;

        if ((m.channel != 0 && m.channel != event.channel) || (event.controller != m.cc && ! isFineHalf))
            continue;

        if (b.gesture == nullptr || b.target == nullptr)
            continue;

        const auto lastSerial = b.gesture->lastSerial.load (std::memory_order_acquire);

        // The parameter was touched since this binding last looked. Halves received before that
        // must not pair with later ones, so collection starts afresh.
        if (lastSerial != b.serialSeen)
        {
            b.msb.fill (0);
            b.lsb.fill (0);
            b.halvesSeen.fill (0);
            b.pending = false;
            b.serialSeen = lastSerial;
        }

        // The user holds the parameter, or touched it after this message was captured.
        if (b.gesture->active.load (std::memory_order_acquire) || isOlder (event.gestureSerial, lastSerial))
        {
            // The latch follows the button even though nothing is applied. A button still held
            // when the user lets go then does not flip the parameter with its next message.
            if (m.toggle)
                b.toggleLatch[ch] = event.value >= kToggleThreshold;

            continue;
        }

        float fraction = 0.0f;

        if (m.highResolution)
        {
            if (isFineHalf)
            {
                b.lsb[ch] = event.value;
                b.halvesSeen[ch] |= kLsbSeen;
            }
            else
            {
                b.msb[ch] = event.value;
                b.halvesSeen[ch] |= kMsbSeen;
            }

            // Once both halves have arrived they stay marked, so each later half is combined with
            // the last known other half. Coarse 64 with fine 0 gives 8192 / 16383, just over 0.5.
            if (b.halvesSeen[ch] != kBothHalvesSeen)
                continue;

            fraction = static_cast<float> (b.msb[ch] * kSevenBitSteps + b.lsb[ch]) / kFourteenBitRange;
        }
        else
        {
            fraction = static_cast<float> (event.value) / kSevenBitRange;
        }

        float value = 0.0f;

        if (m.toggle)
        {
            // Flips on the press only: the values 0, 100, 127, 0, 100 switch twice, at each 100.
            // The latch is kept per channel, so buttons on different channels do not block one
            // another.
            if (event.value < kToggleThreshold)
            {
                b.toggleLatch[ch] = false;
                continue;
            }

            if (b.toggleLatch[ch])
                continue;

            b.toggleLatch[ch] = true;
            value = b.target->getValue() >= 0.5f ? 0.0f : 1.0f;
        }
        else
        {
            // With min 0.2 and max 0.8, a 7-bit value of 127 gives 0.8 and 0 gives 0.2.
            value = m.min + (m.max - m.min) * fraction;
        }

        // A fast 14-bit controller moves its parameter once per tick, with its latest pair.
        if (m.highResolution)
        {
            b.pending = true;
            b.pendingValue = value;
            b.pendingEvent = event;
            continue;
        }

        // Copies: applying notifies listeners, and the bindings may be rebuilt meanwhile.
        auto* target = b.target;
        auto* gesture = b.gesture;

        // After false the bindings may have been replaced, so neither the loop nor its references
        // can go on.
        if (! applyValue (*target, *gesture, value, event))
            return;
    }
}

// Returns false only when the generation has changed and the caller must stop. Giving way to the
// user returns true, because other bindings may still take the event.
bool MidiLearn::applyValue (juce::RangedAudioParameter& target, Gesture& gesture, float normalisedValue, const Event& event)
{
    const auto givesWay = [&gesture, &event]
    {
        return gesture.active.load (std::memory_order_acquire)
               || isOlder (event.gestureSerial, gesture.lastSerial.load (std::memory_order_acquire));
    };

    if (givesWay())
        return true;

    const auto stillCurrent = [this, &event] { return generation.load (std::memory_order_acquire) == event.generation; };

    if (! stillCurrent())
        return false;

    // Set before the gesture opens and cleared after it closes, so that Gesture ignores both
    // notifications.
    gesture.applyingThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    target.beginChangeGesture();

    // Asked again because beginChangeGesture runs listeners, which may have changed the mappings,
    // and a user may have taken hold meanwhile.
    if (stillCurrent() && ! givesWay())
    {
        const auto& range = target.getNormalisableRange();
        // Snapping is done in plain units: on a linear 0 to 10 range with step 1, 0.37 becomes
        // 3.7, then 4, and is sent as 0.4.
        const auto plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
        target.setValueNotifyingHost (target.convertTo0to1 (plain));
    }

    // Runs even if no value was set, so every opened gesture is closed.
    target.endChangeGesture();
    gesture.applyingThread.store (nullptr, std::memory_order_release);

    if (! stillCurrent())
        return false;

    status = "Receiving: CC " + juce::String (event.controller);
    return true;
}

//==============================================================================
bool MidiLearn::openInputDevice (const juce::String& deviceIdentifier)
{
    return deviceInput != nullptr && deviceInput->open (deviceIdentifier);
}

void MidiLearn::closeInputDevice()
{
    if (deviceInput != nullptr)
        deviceInput->close();
}

bool MidiLearn::pushController (std::uint32_t word, int channel, int controller, int value) noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);

    // Unsigned subtraction survives the wrap: write index 2 and read index 0xFFFFFFFE still give 4
    // waiting. The slot modulo carries on evenly across it only if kRingSize is a power of two.
    if (w - readIndex.load (std::memory_order_acquire) >= kRingSize)
        return false;

    auto& entry = ring[w % kRingSize];
    entry.generation = word;
    entry.channel = static_cast<std::uint8_t> (channel);
    entry.controller = static_cast<std::uint8_t> (controller);
    entry.value = static_cast<std::uint8_t> (value);
    // Records which gestures had happened by capture time, for the later test against the user's
    // touch.
    entry.gestureSerial = gestureSerial.load (std::memory_order_acquire);

    // The release store comes last, so a consumer that sees the new index also sees the finished
    // entry.
    writeIndex.store (w + 1, std::memory_order_release);
    return true;
}

bool MidiLearn::popController (Event& event) noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);

    if (r == writeIndex.load (std::memory_order_acquire))
        return false;

    event = ring[r % kRingSize];
    readIndex.store (r + 1, std::memory_order_release);
    return true;
}

std::uint32_t MidiLearn::getNumPending() const noexcept
{
    return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
}

void MidiLearn::captureFromHost (const juce::MidiBuffer& midi) noexcept
{
    // Read once, so all messages of a block carry the same word. If the bindings change midway,
    // the whole block is stale together.
    const auto word = generation.load (std::memory_order_acquire);

    if ((word & 1u) == 0 || getInputSource() != InputSource::host)
        return;

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;

        // The status holds channels as 0 to 15; adding one gives 1 to 16 and keeps 0 free for any
        // channel.
        if (isControlChange (data, metadata.numBytes))
            pushController (word, (data[0] & 0x0f) + 1, data[1], data[2]);
    }
}

void MidiLearn::captureFromDevice (const juce::MidiMessage& message) noexcept
{
    // Until the device is chosen as the source its messages are dropped, which leaves the ring to
    // the block callback.
    if (getInputSource() != InputSource::device)
        return;

    const auto word = generation.load (std::memory_order_acquire);
    const auto* data = message.getRawData();

    if ((word & 1u) != 0 && isControlChange (data, message.getRawDataSize()))
        pushController (word, (data[0] & 0x0f) + 1, data[1], data[2]);
}
} // namespace morvane::midi
