/*
 * Turns a sample file into audio and a record that a bank slot can take, with the slow decoding
 * done on a worker thread. A load runs from start to prepareSample on the worker, then to deliver
 * on the message thread, which passes the result to the caller's callback; installPrepared is the
 * separate step that changes the bank. The embedding budget is tested twice, against a byte count
 * taken before the load and again at installation. A ticket number and the current job decide
 * whether an arriving result still counts.
 */
#include "ui/pages/source/SampleLoader.h"

#include <algorithm>
#include <system_error>

#include "engine/samples/SampleFileLoader.h"

namespace tesk::ui::pages::source
{
namespace
{
bool validSlot (int slot) { return slot >= 0 && slot < kNumSampleSlots; }

juce::String linkedStatus (const juce::String& note)
{
    return note.isEmpty() ? juce::String (kLinkedSentence) : note + " / " + kLinkedSentence;
}
} // namespace

// Early returns leave a state installPrepared can tell apart: an error, nothing at all after a
// cancelled read, or fileAudio alone, which can only be linked.
PreparedSample prepareSample (int slot, const juce::String& path, juce::int64 othersBytes,
                              const std::function<bool()>& cancelled)
{
    const auto stop = [&cancelled] { return cancelled != nullptr && cancelled(); };

    PreparedSample out;
    out.slot = slot;
    out.path = path;

    auto loaded = loadSampleFile (path, stop);
    // Tested before the null check, otherwise a cancelled read would be reported as an unreadable
    // file.
    if (stop())
        return out;

    if (loaded.data == nullptr)
    {
        out.error = loaded.error.isNotEmpty() ? loaded.error : juce::String ("The file could not be read.");
        return out;
    }

    out.note = loaded.note;
    out.fileAudio = std::move (loaded.data);

    auto& r = out.record;
    r.name = juce::File (path).getFileName();
    r.path = path;
    r.rootNote = out.fileAudio->rootNote;
    r.loopStart = out.fileAudio->loopStart;
    r.loopEnd = out.fileAudio->loopEnd;
    r.status = out.note;

    if (stop())
        return out;

    juce::MemoryBlock flac;
    float scale = 1.0f;
    if (! encodeSampleFlac (*out.fileAudio, flac, scale, stop))
        return out;

    const auto bytes = static_cast<juce::int64> (flac.getSize());
    // Meeting the budget exactly still passes. The return keeps fileAudio, so an oversized sample
    // can still be linked.
    if (othersBytes + bytes > kMaxEmbeddedTotalBytes || stop())
        return out;

    auto again = loadEmbeddedSample (flac, stop);
    if (again.data == nullptr || stop())
        return out;

    // Root note and loop points come from the file's record, whatever the FLAC round trip kept.
    // With a scale of 2, a decoded peak of 0.5 becomes 1.0 again.
    again.data->setRootNote (r.rootNote);
    again.data->loopStart = r.loopStart;
    again.data->loopEnd = r.loopEnd;
    if (scale > 1.0f)
        again.data->audio.applyGain (scale);

    // No exit lies between these four, so a non-null embeddedAudio means the Base64 text, size and
    // gain are filled too.
    out.embeddedAudio = std::move (again.data);
    out.base64 = juce::Base64::toBase64 (flac.getData(), flac.getSize());
    out.flacBytes = bytes;
    out.gain = scale;
    return out;
}

juce::int64 otherEmbeddedBytes (const SampleBank& bank, int slot)
{
    // Flags and byte counts are read under one lock. The given slot is skipped because the new
    // sample takes the place of its bytes.
    const juce::ScopedLock sl (bank.bankLock);
    juce::int64 total = 0;
    for (int i = 0; i < kNumSampleSlots; ++i)
        if (i != slot && bank.slots[static_cast<size_t> (i)].embedded)
            total += bank.embeddedBytes[static_cast<size_t> (i)];
    return total;
}

bool installPrepared (SampleBank& bank, PreparedSample prepared)
{
    const auto slot = prepared.slot;
    if (! validSlot (slot))
        return false;

    if (prepared.error.isNotEmpty())
    {
        {
            const juce::ScopedLock sl (bank.bankLock);
            bank.slots[static_cast<size_t> (slot)].status = prepared.error;
        }
        // A refusal changes only the status text and never reaches install, so the counter is
        // raised here.
        bank.changeCount.fetch_add (1);
        return false;
    }

    // No audio and no error is what a cancelled read leaves; the slot stays as it was.
    if (prepared.fileAudio == nullptr)
        return false;

    auto record = std::move (prepared.record);

    // The other slots may have changed while this one was read: the budget is what they hold now.
    if (prepared.embeddedAudio != nullptr && bank.canEmbed (slot, prepared.flacBytes))
    {
        prepared.fileAudio.reset();
        record.embedded = true;
        record.gain = prepared.gain;
        bank.install (slot, std::move (prepared.embeddedAudio), std::move (record), prepared.base64, prepared.flacBytes);
        return true;
    }

    record.embedded = false;
    // The file's own decoding was never scaled, so the encoder's gain must not be recorded for it.
    record.gain = 1.0f;
    record.status = linkedStatus (prepared.note);
    bank.install (slot, std::move (prepared.fileAudio), std::move (record));
    return true;
}

//==============================================================================
SampleLoader::SampleLoader() : alive (std::make_shared<SampleLoader*> (this)) {}

SampleLoader::~SampleLoader()
{
    // Goes first, so a result already posted finds no owner and is dropped.
    alive.reset();
    cancel();
    retiring.clear();
}

void SampleLoader::start (int slot, const juce::String& path, juce::int64 othersBytes, Done onDone)
{
    retireCurrent();
    reap();

    const auto ticket = ++generation;
    currentSlot = slot;
    currentName = juce::File (path).getFileName();
    done = std::move (onDone);
    current = std::make_unique<Job>();

    // The worker keeps this raw pointer. Moving the unique_ptr from current to retiring does not
    // move the Job, so the address holds until the Job is destroyed.
    auto* job = current.get();
    std::weak_ptr<SampleLoader*> owner = alive;

    auto run = [job, owner, ticket, slot, path, othersBytes] (morvane::NamedThread& holder)
    {
        auto result = std::make_shared<PreparedSample> (
            prepareSample (slot, path, othersBytes, [&holder] { return holder.isCancelRequested(); }));

        if (! holder.isCancelRequested())
            juce::MessageManager::callAsync ([owner, ticket, result]
            {
                if (auto self = owner.lock())
                    (*self)->deliver (ticket, result);
            });

        // Must stay the worker's last use of job: once the flag is set, reap may destroy it.
        job->finished.store (true);
    };

    bool started = false;
    try
    {
        started = job->thread.start (std::move (run));
    }
    catch (const std::system_error&)
    {
    }

    if (! started)
    {
        // A refusal calls back before start returns, not through the message queue.
        auto callback = std::move (done);
        current.reset();
        cancel();
        PreparedSample refused;
        refused.slot = slot;
        refused.path = path;
        refused.error = "The sample could not be loaded: no worker thread.";
        if (callback != nullptr)
            callback (std::move (refused));
    }
}

void SampleLoader::cancel()
{
    retireCurrent();
    done = nullptr;
}

void SampleLoader::retireCurrent()
{
    if (current == nullptr)
        return;

    current->thread.requestCancel();
    retiring.push_back (std::move (current));
    currentSlot = -1;
    currentName.clear();
}

void SampleLoader::reap()
{
    // Unfinished jobs stay, because their workers still point into them; a later start or deliver
    // sweeps again.
    retiring.erase (std::remove_if (retiring.begin(), retiring.end(),
                                    [] (const std::unique_ptr<Job>& j) { return j->finished.load(); }),
                    retiring.end());
}

void SampleLoader::deliver (int ticket, std::shared_ptr<PreparedSample> result)
{
    // If load 1 has posted and load 2 has started, ticket 1 no longer equals generation 2. cancel
    // leaves the number alone, so there the empty current drops the result.
    if (ticket != generation || current == nullptr || result == nullptr)
        return;

    // The worker has posted its last word; its thread ends on its own.
    retiring.push_back (std::move (current));
    currentSlot = -1;
    currentName.clear();
    // Taken out before the call, so a callback that starts another load does not have its new done
    // cleared.
    auto callback = std::move (done);
    done = nullptr;
    reap();

    if (callback != nullptr)
        callback (std::move (*result));
}
} // namespace tesk::ui::pages::source
