/*
 * Connects the synth engine to the host. For each block it lets MIDI learn see the host's
 * messages, merges in the on-screen keyboard's notes, reads the tempo, renders the engine and then
 * runs the output stage, which applies gain and feeds the meter and the scope. The tempo and the
 * peak level are relaxed atomics, so other threads can read them while audio runs. Saving and
 * restoring state is passed on to the host state functions.
 */
#include "processor/TeskAudioProcessor.h"

#include <cmath>

#include "engine/BlockLevel.h"
#include "engine/effects/TailLength.h"
#include "processor/HostState.h"
#include "processor/ParameterBinding.h"
#include "ui/art/ArtLocator.h"

namespace
{
constexpr double kMinHostBpm = 20.0;
constexpr double kMaxHostBpm = 999.0;
constexpr double kGainRampSeconds = 0.02;
// At or below this level the gain is exactly 0, and the peak meter reads no lower.
constexpr float kSilenceDb = -100.0f;
} // namespace

TeskAudioProcessor::TeskAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      guardedUndo (&undoManager, &stateLock),
      parameters (*this, &undoManager, "PARAMETERS", createLayout()),
      keyboardBridge (keyboardState),
      midiLearn (parameters, &stateLock, "Tesk")
{
    outGainValue = parameters.getRawParameterValue ("outGain");
    bindParameters (engine, parameters);

    // A new instance runs the current reverb; states from before it was revised restore 0.
    engine.params.reverbDspRev.store (1);

    patchSlotA = parameters.copyState().createCopy();
    patchSlotB = parameters.copyState().createCopy();

    // Resolving the art folder here logs where it came from when the instrument is created.
    juce::ignoreUnused (ArtLocator::artDirectory());

    midiLearn.start();
}

TeskAudioProcessor::~TeskAudioProcessor()
{
    midiLearn.stop();
}

bool TeskAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

float TeskAudioProcessor::targetGain() const noexcept
{
    // Without a parameter pointer this falls back to 0 dB, a gain of 1. As an example, -6 dB gives
    // 10^-0.3, about 0.501.
    const auto db = outGainValue != nullptr ? outGainValue->load (std::memory_order_relaxed) : 0.0f;
    return db > kSilenceDb ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

void TeskAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock);
    keyboardBridge.prepare();

    outputGain.reset (sampleRate, kGainRampSeconds);
    // Current and target are set together so that playback starts at the set gain instead of
    // ramping up to it.
    outputGain.setCurrentAndTargetValue (targetGain());
}

void TeskAudioProcessor::readHostTempo() noexcept
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;

    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    const auto bpm = position->getBpm();
    // A missing or out-of-range tempo leaves the last good one in place, which is 120 until a host
    // has supplied one.
    if (bpm.hasValue() && *bpm >= kMinHostBpm && *bpm <= kMaxHostBpm)
        hostBpm.store (*bpm, std::memory_order_relaxed);
}

void TeskAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;

    // This runs before the merge, so it sees the host's messages without the on-screen keyboard's
    // notes.
    midiLearn.captureFromHost (midiMessages);

    // A block too dense to copy without growing the merge buffer plays as the host sent it, and
    // the on-screen keyboard's notes wait in their queue for the next block.
    const auto merging = keyboardBridge.canMerge (midiMessages);
    auto& merged = keyboardBridge.getMergedMidi();
    merged.clear();

    for (const auto metadata : midiMessages)
    {
        if (merging)
            merged.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

        // Shorter messages, such as program changes, were already copied above; only the note
        // display below needs three bytes.
        if (metadata.numBytes < 3)
            continue;

        const auto status = metadata.data[0] & 0xf0;

        if (status == 0x80 || status == 0x90)
        {
            const auto velocity = metadata.data[2];
            // The editor gets channels counted from 1, so status 0x91 is channel 2. A note-on with
            // velocity 0 is a note-off in MIDI and is passed on as one.
            keyboardBridge.pushToEditor ({ static_cast<std::uint8_t> ((metadata.data[0] & 0x0f) + 1),
                                           metadata.data[1],
                                           velocity,
                                           status == 0x90 && velocity > 0 });
        }
    }

    if (merging)
        keyboardBridge.drainToAudio (merged);

    readHostTempo();

    engine.renderBlock (buffer, merging ? merged : midiMessages, hostBpm.load (std::memory_order_relaxed), isNonRealtime());
    applyOutputStage (buffer);
}

double TeskAudioProcessor::getTailLengthSeconds() const
{
    return tesk::patchTailSeconds (engine.params, hostBpm.load (std::memory_order_relaxed));
}

void TeskAudioProcessor::applyOutputStage (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto target = targetGain();
    if (! juce::approximatelyEqual (target, outputGain.getTargetValue()))
        outputGain.setTargetValue (target);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    float peak = 0.0f;
    double sumSquares = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        // The ramp advances once per sample frame, outside the channel loop. Taking a value for
        // each channel would shorten the ramp and give left and right different gains.
        const auto gain = outputGain.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            auto& x = channels[c][i];
            x *= gain;
            peak = std::max (peak, std::abs (x));
            sumSquares += static_cast<double> (x) * static_cast<double> (x);
        }
    }

    // One NaN or infinite sample makes the sum non-finite, so a single test covers the block. The
    // peak cannot show a NaN, because std::max keeps the old peak when compared with one. Squares
    // of finite floats cannot overflow the double sum in a block.
    if (! std::isfinite (sumSquares))
    {
        const auto level = tesk::BlockLevel::measure (channels, numChannels, numSamples);
        peak = level.peak;
        sumSquares = level.sumSquares;
    }

    // Zero is handled apart because its logarithm is minus infinity. A peak of 0.5 reads about
    // -6.02 dB.
    outputPeakDb.store (peak > 0.0f ? std::max (20.0f * std::log10 (peak), kSilenceDb) : kSilenceDb,
                        std::memory_order_relaxed);

    if (numChannels == 0)
        return;

    auto& monitor = engine.monitor;
    const auto* left = channels[0];
    // A mono buffer feeds its one channel to both sides of the scope.
    const auto* right = channels[numChannels > 1 ? 1 : 0];
    monitor.writeScope (left, right, numSamples);
}

void TeskAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    tesk::writeHostState (*this, destData);
}

void TeskAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    tesk::readHostState (*this, data, sizeInBytes);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new TeskAudioProcessor();
    processor->initialisePatchSlots();
    return processor;
}
