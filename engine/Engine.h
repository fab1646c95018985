/*
 * Holds the state a synthesizer carries from one audio block to the next and declares the steps
 * that turn MIDI and parameters into sound. prepare comes before renderBlock, which works from
 * snapshots of the parameters passed down by reference to the event, note and voice methods. Note
 * handling keeps its bookkeeping in fixed arrays with separate counts, while chord glide adds a
 * queue of pending notes and a record of the previous chord. Oscillator tables and the values
 * exchanged with other threads go through atomics, and the monitor carries voice snapshots out to
 * the display.
 */
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/voice/Arpeggiator.h"
#include "engine/EngineMonitor.h"
#include "engine/EngineParams.h"
#include "engine/LoadClock.h"
#include "engine/effects/MasterEffects.h"
#include "engine/modulation/ModRouteTable.h"
#include "engine/modulation/RandomWalk.h"
#include "engine/samples/SampleBank.h"
#include "engine/tuning/TuningState.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceModeSettings.h"
#include "engine/voice/VoiceParams.h"
#include "engine/oscillators/Wavetable.h"

namespace tesk
{
// Sizes heldNotes, so heldCount may reach 32 while the last usable index is 31. Adding a note has
// to check the count first, since the array cannot grow.
constexpr int kMaxHeldNotes = 32;
// Bounds previousChord, pendingNotes and lateNotes alike, so an entry index from one stays within
// the capacity of the others.
constexpr int kMaxChordNotes = 32;

// The whole synthesizer behind the processor: voices and their allocation, the note and controller
// bookkeeping, the per-block snapshots, the effects block and the monitor the editor reads.
class Engine
{
public:
    Engine();
    ~Engine();

    // sampleBank keeps the addresses of this object's blockEpoch and blockDone, so a copy would
    // need its own bank wired to its own counters.
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    void prepare (double newSampleRate, int blockSize);
    // Being noexcept, this ends the program if an exception escapes it. That holds for the
    // noexcept helpers below too, so work that may throw, such as growing a container, belongs in
    // prepare, restart or setOscillatorTable.
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double bpm, bool offline) noexcept;

    // Silences every voice at once and forgets the held notes, the pedal and the glide origin.
    void resetVoices() noexcept;

    // Back to the state prepare left, phases, controllers and counters included, so that what is
    // rendered next depends on the parameters alone. Not for the audio thread: it allocates.
    void restart();

    // Message thread: gives oscillator 1..3 the named table. Tables are built once and kept for the
    // engine's life, so the audio thread may hold the old pointer safely.
    void setOscillatorTable (int oscillator, const juce::String& name);

    // Renders every sounding voice into a stretch of the block, adding to what is there.
    void renderVoices (float* left, float* right, int numSamples, VoiceParams& voiceParams) noexcept;

    //==============================================================================
    // Read by tests and the editor; the audio thread owns them.
    const Voice& getVoice (int index) const noexcept { return voices[static_cast<size_t> (index)]; }
    int getHeldCount() const noexcept { return heldCount; }
    // The index is unchecked and must lie in 0..getHeldCount() - 1. A negative one turns into a
    // huge size_t, and slots past the count may hold stale notes.
    int getHeldNote (int index) const noexcept { return heldNotes[static_cast<size_t> (index)]; }
    bool isSustainDown() const noexcept { return sustainDown; }
    float getBendSemitones() const noexcept { return bendSemitones; }
    float getPitchWheel() const noexcept { return pitchWheel; }
    float getModWheel() const noexcept { return modWheel; }
    float getChannelPressure() const noexcept { return channelPressure; }
    bool isMpeConfigured() const noexcept { return mpeConfigured; }
    double getLastNote() const noexcept { return lastNote; }
    bool getHasLastNote() const noexcept { return hasLastNote; }
    std::uint64_t getNoteStartCounter() const noexcept { return noteStartCounter; }
    std::uint64_t getVoiceSampleCounter() const noexcept { return voiceSampleCounter; }
    std::uint64_t getBlockSampleCounter() const noexcept { return blockSampleCounter; }
    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    const RandomWalk& getChaosWalk() const noexcept { return chaosWalk; }
    const Wavetable* getOscillatorTable (int oscillator) const noexcept;
    // Counts the tables in tableCache alone; defaultTable, fallbackTable and analogTables are not
    // included.
    int getCachedTableCount() const noexcept { return static_cast<int> (tableCache.size()); }
    const Wavetable& getDefaultTable() const noexcept { return defaultTable; }
    // Points to the first of three adjacent tables, so indexes 0 to 2 are valid. The pointer
    // carries no length and lasts as long as the engine.
    const Wavetable* getAnalogTables() const noexcept { return analogTables.data(); }
    MasterEffects& getEffects() noexcept { return effects; }

private:
    struct PendingNote
    {
        int note = 0;
        float velocity = 0.0f;
        int channel = 1;
        // An index of -1 means no chord entry; 0 cannot serve for that, being the first valid
        // entry.
        int entry = -1;
        double fromPitch = 0.0;
    };

    struct ChordEntry
    {
        double pitch = 0.0;
        // Likewise -1 for no voice, to be tested before indexing voices.
        int voice = -1;
        bool claimed = false;
        bool sustainedEntry = false;
    };

    struct LateNote
    {
        int note = 0;
        double fromPitch = 0.0;
    };

    // Block render.
    void takeVoiceParams (VoiceParams& voiceParams, double bpm) noexcept;
    void takeVoiceModeSettings (VoiceModeSettings& settings) const noexcept;
    ArpSettings takeArpSettings() const noexcept;
    // voiceParams is mutable here and in noteOn, so an event can alter the snapshot used for the
    // rest of the block, whereas the mode settings stay fixed.
    void handleEvent (const juce::MidiMessageMetadata& event, VoiceParams& voiceParams,
                      const VoiceModeSettings& settings) noexcept;
    bool notePasses (int note) const noexcept;
    // The slot from writeSlot is recycled and still holds an older snapshot, so each field must be
    // rewritten before publishSnapshot. After that call the slot belongs to the reader's side and
    // the old reference must not be written.
    void publishMonitor (const VoiceParams& voiceParams, const FxSnapshot& fx, const ArpSettings& arp) noexcept;
    // The time a block may take follows from its length: 512 samples at 48000 Hz last about 10.7
    // ms.
    void governCpu (int numSamples, bool offline, std::int64_t startTicks) noexcept;

    // Notes and voice modes.
    void noteOn (int note, float velocity, int channel, const VoiceModeSettings& settings, VoiceParams& voiceParams) noexcept;
    void noteOff (int note, float releaseVel, const VoiceModeSettings& settings, const VoiceParams& voiceParams) noexcept;
    int allocateVoice (const VoiceModeSettings& settings) noexcept;
    void noteOnPoly (int note, float velocity, int channel, const VoiceModeSettings& settings,
                     const VoiceParams& voiceParams, double fromPitch, bool mayGlide) noexcept;
    void releaseByKey (int voiceIndex, int note, float releaseVel, bool recordWhileSustained) noexcept;
    void releaseByPedal (Voice& voice) noexcept;
    bool isHeld (int note) const noexcept;
    void removeHeldNote (int note) noexcept;

    // Chord glide.
    void noteOnChordWindow (int note, float velocity, int channel, const VoiceModeSettings& settings,
                            const VoiceParams& voiceParams) noexcept;
    bool chordWindowOpen() const noexcept;
    void collectReleasedChord (bool includeSustained) noexcept;
    void collectHeldChord() noexcept;
    void sortPreviousChord() noexcept;
    bool pendingHasNote (int note) const noexcept;
    void revoiceChord (const VoiceParams& voiceParams) noexcept;
    void noteOnChordGlide (int note, float velocity, int channel, const VoiceModeSettings& settings,
                           const VoiceParams& voiceParams) noexcept;
    void orderChordNotes() noexcept;
    int chordEntryVoice (int entry) const noexcept;
    int legacyChordEntryVoice (int entry) const noexcept;
    void restartVoice (int voiceIndex, int note, float velocity, int channel, double fromPitch, bool reuse,
                       double glideSeconds, const VoiceParams& voiceParams) noexcept;
    // Takes the mode settings where restartVoice takes a ready glide time in seconds.
    void restartVoiceGliding (int voiceIndex, int note, float velocity, int channel, double fromPitch, bool reuse,
                              const VoiceModeSettings& settings, const VoiceParams& voiceParams) noexcept;

    //==============================================================================
    Wavetable defaultTable;
    // Each table has its own allocation, so growing the vector moves only the owning pointers and
    // the addresses published in oscTables stay valid.
    std::vector<std::unique_ptr<Wavetable>> tableCache;
    std::unique_ptr<Wavetable> fallbackTable;
    std::array<std::atomic<const Wavetable*>, kNumOscillators> oscTables {};
    std::array<Wavetable, 3> analogTables;

    std::array<Voice, kMaxVoices> voices {};

    std::array<int, kMaxHeldNotes> heldNotes {};
    int heldCount = 0;
    bool sustainDown = false;
    float bendSemitones = 0.0f;
    float pitchWheel = 0.0f;
    float modWheel = 0.0f;
    float channelPressure = 0.0f;
    int rpnMsb = -1;
    int rpnLsb = -1;
    bool mpeConfigured = false;
    std::uint64_t noteStartCounter = 0;
    std::uint64_t noteSeed = 1;
    // Fractional pitches fit because this is a double. The 60 is only a starting value, and
    // hasLastNote tells whether a note has really set it.
    double lastNote = 60.0;
    bool hasLastNote = false;

    // Chord glide: release stamps (voiceSampleCounter + 1 when a key let the voice go; 0 none).
    std::array<std::uint64_t, kMaxVoices> releaseStamp {};
    std::array<double, kMaxVoices> releasedPitch {};
    std::array<ChordEntry, kMaxChordNotes> previousChord {};
    int previousCount = 0;
    bool heldChord = false;
    std::array<PendingNote, kMaxChordNotes> pendingNotes {};
    int pendingCount = 0;
    bool chordPending = false;
    // Held by value, so the settings of a waiting chord outlast the block snapshot they came from.
    VoiceModeSettings pendingSettings;
    std::uint64_t chordWindowStart = 0;
    std::array<LateNote, kMaxChordNotes> lateNotes {};
    int lateCount = 0;
    // One slot for each MIDI note number 0..127; a count wraps to 0 after 255.
    std::array<std::uint8_t, 128> retriggerCount {};
    double savedLastNote = 60.0;
    bool savedHasLastNote = false;

    // releaseStamp stores this plus one, so a key let go at count 0 is stamped 1 and stays
    // distinct from 0, which means none.
    std::uint64_t voiceSampleCounter = 0;
    double voiceSampleRate = 48000.0;
    RandomWalk chaosWalk;

public:
    ModRouteExchange modRoutes;
    std::atomic<std::uint64_t> blockEpoch { 0 };
    std::atomic<std::uint64_t> blockDone { 0 };
    // Receives pointers to the two counters declared just above. Keep that order: members are
    // built top down and destroyed bottom up, so the counters exist for the bank's whole life.
    SampleBank sampleBank { &blockEpoch, &blockDone };
    TuningState tuning;

private:
    Arpeggiator arpeggiator;
    juce::MidiBuffer arpBuffer;
    MasterEffects effects;

public:
    // The rack order word the processor writes with a patch; a non-negative value is the default.
    std::atomic<std::int64_t> fxOrder { 0 };

private:
    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    std::uint64_t blockSampleCounter = 0;
    bool prepared = false;

public:
    std::atomic<bool> parametersBound { false };
    std::atomic<std::int32_t> governorStage { 0 };
    LoadClock loadClock;

private:
    float cpuLoad = 0.0f;
    std::int32_t lowLoadBlocks = 0;

public:
    // Snapshot slots change hands by swapping indexes. At the start the writer has 0, the middle
    // is 1 and the reader has 2; the first publish puts 0 in the middle marked fresh and gives the
    // writer 1, then the next read takes 0 and leaves 2. This works for one writer and one reader
    // only.
    EngineMonitor monitor;
    EngineParams params;
};
} // namespace tesk
