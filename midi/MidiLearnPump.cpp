/*
 * Turns captured controller messages into learned mappings and parameter changes on the message
 * thread. A tick first brings the bindings in line with the mappings in the parameter state, then
 * drains the ring, where a message either completes learning or is matched against the bindings.
 * Seven-bit and toggle values are applied while draining; 14-bit values wait on their binding
 * until the drain is over. A message counts only under the generation it was captured in, and
 * gives way if the user touched the parameter later, which the gesture serials show.
 */
#include "midi/MidiLearn.h"

#include <algorithm>

#include "midi/MidiLearnInternal.h"

namespace morvane::midi
{
namespace
{
constexpr int kToggleThreshold = 64;
constexpr float kSevenBitRange = 127.0f;
constexpr float kFourteenBitRange = 16383.0f;
constexpr int kSevenBitSteps = 128;
constexpr std::uint8_t kMsbSeen = 1;
constexpr std::uint8_t kLsbSeen = 2;
constexpr std::uint8_t kBothHalvesSeen = kMsbSeen | kLsbSeen;

const char* const kNothingReceived = "Nothing received";
const char* const kListening = "Listening: move a controller";
const char* const kRefusedController = "RPN/NRPN and channel-mode commands are not supported; send a CC";

bool isRefusedController (int cc) noexcept
{
    return detail::isParameterNumberController (cc) || cc > MidiLearn::kHighestMappableController;
}

// Serials wrap; what matters is which came first.
bool isOlder (std::uint32_t serial, std::uint32_t reference) noexcept
{
    // The signed difference survives the wrap: serial 0xFFFFFFFF against reference 1 gives -2, so
    // it is older. Equal serials are not older, and the order holds only while the two are less
    // than 2^31 apart.
    return static_cast<std::int32_t> (serial - reference) < 0;
}
} // namespace

//==============================================================================
void MidiLearn::rebuildBindings()
{
    const juce::ScopedLock sl (*stateLock);
    const auto current = currentControllerTree();
    const auto restored = stateCounter != seenStateCounter;

    // ValueTree equality means the same underlying node, not equal content, so a replaced tree is
    // noticed even if its mappings read the same.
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
        // The whole mapping must match, so a changed range or channel starts with fresh halves and
        // latches.
        const auto same = std::find_if (previous.begin(), previous.end(), [&m] (const Binding& b) { return b.mapping == m; });

        if (keep && same != previous.end())
        {
            binding = *same;
            binding.pending = false;
        }

        binding.mapping = m;
        binding.target = findParameter (m.parameter);
        const auto found = gestureOf.find (binding.target);
        binding.gesture = found != gestureOf.end() ? found->second : nullptr;
        bindings.push_back (binding);
    }

    advanceGeneration (! bindings.empty() || listeningParameter.isNotEmpty());
}

void MidiLearn::startLearning (const juce::String& parameterId)
{
    const juce::ScopedLock sl (*stateLock);
    applySavedDefault();
    // Absorbs a restore not yet noticed. Left to the next tick, it would clear the
    // listeningParameter set below.
    rebuildBindings();

    auto* p = findParameter (parameterId);

    if (p == nullptr || ! p->isAutomatable())
        return;

    listeningParameter = parameterId;
    status = kListening;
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

    // Captured messages stay in the ring for a later tick.
    if (! stl.isLocked())
        return;

    applySavedDefault();
    rebuildBindings();

    Event event;

    // The cap ends the drain after one ring's worth, even if a producer keeps appending.
    for (std::uint32_t n = 0; n < kRingSize && popController (event); ++n)
        handleEvent (event);

    for (size_t i = 0; i < bindings.size(); ++i)
    {
        auto& binding = bindings[i];

        if (! binding.pending)
            continue;

        // Cleared before applying, because applyValue notifies listeners that may replace the
        // bindings this reference points into.
        binding.pending = false;

        if (binding.target == nullptr || binding.gesture == nullptr)
            continue;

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
        if (listeningParameter.isNotEmpty())
            status = kRefusedController;

        return;
    }

    if (listeningParameter.isNotEmpty())
    {
        const auto learned = listeningParameter;
        // Learning ends here whether or not setMapping succeeds, and the rebuild inside setMapping
        // must already see no listening parameter.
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
        // A high-resolution mapping on CC 7 takes its fine half from CC 39.
        const auto isFineHalf = m.highResolution && event.controller == m.cc + kFineControllerOffset;

        if ((m.channel != 0 && m.channel != event.channel) || (event.controller != m.cc && ! isFineHalf))
            continue;

        if (b.gesture == nullptr || b.target == nullptr)
            continue;

        const auto lastSerial = b.gesture->lastSerial.load (std::memory_order_acquire);

        // After a touch the stored halves are void, so a 14-bit value does not join one from
        // before it with one from after. Toggle latches stay, since they follow the button's
        // position.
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
            // Keeps a held button from flipping the parameter after the touch: once 127 has
            // arrived here, another 127 does nothing until a value below 64 releases the latch.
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

            if (b.halvesSeen[ch] != kBothHalvesSeen)
                continue;

            // Coarse 64 and fine 0 give 8192 / 16383, about 0.5; 127 and 127 give exactly 1. After
            // the first full pair, either half alone updates the value using the other's last.
            fraction = static_cast<float> (b.msb[ch] * kSevenBitSteps + b.lsb[ch]) / kFourteenBitRange;
        }
        else
        {
            fraction = static_cast<float> (event.value) / kSevenBitRange;
        }

        float value = 0.0f;

        if (m.toggle)
        {
            if (event.value < kToggleThreshold)
            {
                b.toggleLatch[ch] = false;
                continue;
            }

            if (b.toggleLatch[ch])
                continue;

            b.toggleLatch[ch] = true;
            // A press flips what the parameter holds now, so min and max play no part. Values 100,
            // 110, 20, 100 flip it twice, at the first and the last.
            value = b.target->getValue() >= 0.5f ? 0.0f : 1.0f;
        }
        else
        {
            // min may exceed max, which reverses the controller: with 1 and 0, a value of 127
            // gives 0.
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

        // False means the generation moved on, so the loop must not continue over bindings that
        // may have been replaced.
        if (! applyValue (*target, *gesture, value, event))
            return;
    }
}

// Returns true both for an applied value and for one that gave way to the user; false means the
// generation changed and the caller must stop.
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

    // Set before the gesture begins, so that Gesture ignores the begin and end reports from this
    // thread. Otherwise the pump's own change would count as a touch and void messages already
    // queued.
    gesture.applyingThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    target.beginChangeGesture();

    // Checked again because listeners called by beginChangeGesture can alter the mappings, and
    // another thread can report a touch.
    if (stillCurrent() && ! givesWay())
    {
        const auto& range = target.getNormalisableRange();
        const auto plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
        target.setValueNotifyingHost (target.convertTo0to1 (plain));
    }

    // Outside the condition, so the gesture begun above is closed even when no value was set.
    target.endChangeGesture();
    gesture.applyingThread.store (nullptr, std::memory_order_release);

    if (! stillCurrent())
        return false;

    status = "Receiving: CC " + juce::String (event.controller);
    return true;
}
} // namespace morvane::midi
