#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "engine/samples/SampleBank.h"
#include "pavra3/BackgroundJobs.h"

namespace tesk::ui::pages::source
{
inline constexpr const char* kLinkedSentence = "linked, not embedded (patch sample budget is 16 MB)";

// A sample file read and readied for one slot away from the message thread: the audio to play and
// the record, and when it may embed, its FLAC as Base64 with the audio decoded back from it.
struct PreparedSample
{
    int slot = 0;
    juce::String path;
    // Why the file was refused; then nothing else is set.
    juce::String error;
    // The loader's remarks on the file.
    juce::String note;
    SampleSlot record;
    // What plays when the sample stays linked: the file's own decoding.
    SampleDataPtr fileAudio;
    // What plays when it embeds: the FLAC decoded again and brought back to level, so the
    // oscillator plays what a saved patch restores. Null when it cannot embed.
    SampleDataPtr embeddedAudio;
    juce::String base64;
    juce::int64 flacBytes = 0;
    float gain = 1.0f;
};

// Decodes, encodes and re-decodes one file. othersBytes is what the other slots embedded when the
// load began: a sample that could not fit next to it is not decoded a second time. Stops early,
// with an empty error, when cancelled says so.
PreparedSample prepareSample (int slot, const juce::String& path, juce::int64 othersBytes,
                              const std::function<bool()>& cancelled = {});

// Puts a prepared sample into the bank, checking the embedding budget again against what the bank
// holds now. A refused file only leaves its sentence in the slot's status. True when audio was
// installed.
bool installPrepared (SampleBank& bank, PreparedSample prepared);

// The FLAC bytes the other slots embed, as the budget counts them.
juce::int64 otherEmbeddedBytes (const SampleBank& bank, int slot);

// One sample load at a time on a worker of its own; a new load replaces the one running, whose
// result is dropped. Results arrive on the message thread. Message thread only.
class SampleLoader
{
public:
    SampleLoader();
    ~SampleLoader();

    using Done = std::function<void (PreparedSample)>;

    void start (int slot, const juce::String& path, juce::int64 othersBytes, Done onDone);
    // Drops the running load, if any; its result never arrives.
    void cancel();

    bool isLoading() const noexcept { return current != nullptr; }
    int loadingSlot() const noexcept { return current != nullptr ? currentSlot : -1; }
    const juce::String& loadingName() const noexcept { return currentName; }

private:
    struct Job
    {
        morvane::NamedThread thread { "Tesk sample load" };
        std::atomic<bool> finished { false };
    };

    void deliver (int generation, std::shared_ptr<PreparedSample> result);
    void retireCurrent();
    void reap();

    std::unique_ptr<Job> current;
    std::vector<std::unique_ptr<Job>> retiring;
    int generation = 0, currentSlot = -1;
    juce::String currentName;
    Done done;
    std::shared_ptr<SampleLoader*> alive;
};
} // namespace tesk::ui::pages::source
