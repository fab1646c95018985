#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"

namespace tesk::test
{
// A real processor at its layout defaults, rendered block by block with MIDI placed by hand.
struct EngineTestRig
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    std::unique_ptr<TeskAudioProcessor> processor = std::make_unique<TeskAudioProcessor>();
    juce::AudioBuffer<float> buffer { 2, kBlock };
    juce::MidiBuffer midi;

    explicit EngineTestRig (bool offline = true, int blockSize = kBlock)
    {
        processor->setNonRealtime (offline);
        processor->prepareToPlay (kRate, blockSize);
        buffer.setSize (2, blockSize);
        // Pitch checks compare against exact formulas, so the slow drift stays out of them.
        set ("drift", 0.0f);
        set ("driftVariance", 0.0f);
        // Voice measurements read the voices' own sound; the master soft clip would bend it.
        set ("softClipOn", 0.0f);
    }

    Engine& engine() { return processor->engine; }
    const Voice& voice (int index) { return processor->engine.getVoice (index); }

    void set (const char* id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void noteOn (int note, int velocity = 100, int channel = 1, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity)), position);
    }

    void noteOff (int note, int velocity = 64, int channel = 1, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::noteOff (channel, note, static_cast<juce::uint8> (velocity)), position);
    }

    void controller (int number, int value, int channel = 1, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), position);
    }

    void pitchWheel (int value, int channel = 1, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::pitchWheel (channel, value), position);
    }

    // Renders one block of the rig's size with the queued MIDI, then forgets the MIDI.
    void render()
    {
        processor->processBlock (buffer, midi);
        midi.clear();
    }

    void renderSamples (int samples)
    {
        const auto blocks = samples / buffer.getNumSamples();
        for (int i = 0; i < blocks; ++i)
            render();
    }

    void renderSeconds (double seconds) { renderSamples (static_cast<int> (seconds * kRate)); }

    const VoiceSnapshot& snapshot() { return processor->engine.monitor.readSnapshot(); }

    int sounding() { return snapshot().activeCount; }

    // The first voice playing note, or -1.
    int voiceOf (int note)
    {
        for (int v = 0; v < kMaxVoices; ++v)
            if (voice (v).isBusy() && voice (v).note == note)
                return v;
        return -1;
    }

    int liveVoices()
    {
        int live = 0;
        for (int v = 0; v < kMaxVoices; ++v)
            live += voice (v).isLive() ? 1 : 0;
        return live;
    }
};
} // namespace tesk::test
