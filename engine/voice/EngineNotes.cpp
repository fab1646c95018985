/*
 * Turns key presses and releases into voice starts and releases. noteOn records the key in
 * heldNotes, then either allocates a voice for Poly or plays voice 0 for Mono and Legato; noteOff
 * removes the key, then releases its voices or sends voice 0 back to the latest key still down.
 * When the polyphony is used up, allocateVoice decides which voice gives way. The release stamps
 * and pitches written here are what the chord glide later collects as the previous chord, so a
 * voice given a new note must have its stamp cleared.
 */
#include "engine/Engine.h"

#include <algorithm>

namespace tesk
{
namespace
{
// A stolen voice fades out over this long instead of clicking off.
constexpr double kStealFadeSeconds = 0.005;
constexpr float kNoCandidate = 1.0e9f;
// Returning to a held key in Mono or Legato plays it at this velocity.
constexpr float kReturnVelocity = 0.8f;
} // namespace

bool Engine::isHeld (int note) const noexcept
{
    for (int i = 0; i < heldCount; ++i)
        if (heldNotes[static_cast<size_t> (i)] == note)
            return true;

    return false;
}

// Removes the oldest matching entry only, so a note recorded twice is still held after one
// release. The rest keep the order they were pressed in, because noteOff returns to the last one.
void Engine::removeHeldNote (int note) noexcept
{
    for (int i = 0; i < heldCount; ++i)
    {
        if (heldNotes[static_cast<size_t> (i)] == note)
        {
            std::copy (heldNotes.begin() + i + 1, heldNotes.begin() + heldCount, heldNotes.begin() + i);
            --heldCount;
            return;
        }
    }
}

// Returns a voice that may be started at once. Without stealFade it looks only below the limit and
// resets the stolen voice on the spot. With stealFade it searches the whole pool, so a stolen
// voice can fade out while the new note starts in a spare one.
int Engine::allocateVoice (const VoiceModeSettings& settings) noexcept
{
    const auto limit = std::clamp (settings.polyMax, 1, kMaxVoices);

    const auto lowestLevel = [this] (auto&& eligible, int scanCount) {
        int chosen = -1;
        float best = kNoCandidate;

        for (int v = 0; v < scanCount; ++v)
        {
            const auto& voice = voices[static_cast<size_t> (v)];
            // The strict comparison leaves the lower index in place when levels are equal.
            if (eligible (voice) && voice.amp().getLevel() < best)
            {
                best = voice.amp().getLevel();
                chosen = v;
            }
        }

        return chosen;
    };

    // The voice with this order is spared at first, so the note just started is not the one cut
    // off, even if its attack is still the quietest.
    const auto newestOrder = [this] (auto&& eligible, int scanCount) {
        std::uint64_t newest = 0;
        for (int v = 0; v < scanCount; ++v)
            if (eligible (voices[static_cast<size_t> (v)]))
                newest = std::max (newest, voices[static_cast<size_t> (v)].startOrder);
        return newest;
    };

    if (! settings.stealFade)
    {
        int busy = 0, free = -1;
        for (int v = 0; v < limit; ++v)
        {
            if (voices[static_cast<size_t> (v)].isBusy())
                ++busy;
            else if (free < 0)
                free = v;
        }

        if (free >= 0 && busy < limit)
            return free;

        const auto isBusy = [] (const Voice& voice) { return voice.isBusy(); };
        // Voices already on their way out go first, as losing them is heard least.
        auto chosen = lowestLevel ([] (const Voice& voice) {
            return voice.isBusy() && (voice.fading || voice.tail || voice.isReleasing());
        }, limit);

        if (chosen < 0)
        {
            const auto newest = newestOrder ([] (const Voice&) { return true; }, limit);
            chosen = lowestLevel ([&isBusy, newest] (const Voice& voice) { return isBusy (voice) && voice.startOrder != newest; }, limit);
        }

        // With a limit of 1 the only voice is also the newest and was spared above, so voice 0 is
        // taken anyway.
        if (chosen < 0)
            chosen = 0;

        voices[static_cast<size_t> (chosen)].hardReset();
        return chosen;
    }

    int live = 0, free = -1;
    for (int v = 0; v < kMaxVoices; ++v)
    {
        const auto& voice = voices[static_cast<size_t> (v)];
        // A fading voice is neither live nor free: it does not count towards the limit, but cannot
        // be given out until it has finished.
        if (voice.isLive())
            ++live;
        else if (! voice.isBusy() && free < 0)
            free = v;
    }

    if (free >= 0 && live < limit)
        return free;

    auto chosen = lowestLevel ([] (const Voice& voice) { return voice.isLive() && voice.isReleasing(); }, kMaxVoices);

    const auto isLive = [] (const Voice& voice) { return voice.isLive(); };

    if (chosen < 0)
    {
        const auto newest = newestOrder (isLive, kMaxVoices);
        chosen = lowestLevel ([&isLive, newest] (const Voice& voice) { return isLive (voice) && voice.startOrder != newest; },
                              kMaxVoices);
    }

    // Only the newest note sounds (a polyphony of 1): it must give way, or the limit would be
    // exceeded for good, since a fading voice no longer counts.
    if (chosen < 0)
        chosen = lowestLevel (isLive, kMaxVoices);

    if (chosen < 0)
        chosen = 0;

    // The caller clears the stamp of the voice it receives, which may be another one. Left here,
    // this stamp would bring the stolen voice back as part of the previous chord.
    releaseStamp[static_cast<size_t> (chosen)] = 0;
    auto& stolen = voices[static_cast<size_t> (chosen)];

    if (free >= 0)
    {
        stolen.fading = true;
        stolen.fadeGain = 1.0f;
        // At 48000 Hz this is 1/240, so 240 steps take the gain from 1 to 0.
        stolen.fadeStep = static_cast<float> (1.0 / (voiceSampleRate * kStealFadeSeconds));
        return free;
    }

    // No spare voice to start in, so the stolen one is cut off and used again.
    stolen.hardReset();
    return chosen;
}

void Engine::noteOnPoly (int note, float velocity, int channel, const VoiceModeSettings& settings,
                         const VoiceParams& voiceParams, double fromPitch, bool mayGlide) noexcept
{
    const auto v = allocateVoice (settings);
    auto& voice = voices[static_cast<size_t> (v)];
    releaseStamp[static_cast<size_t> (v)] = 0;

    // Without a glide the start is the note itself, so no distance is left to cover. In Poly,
    // glideLegato therefore turns the glide off.
    const bool glide = ! settings.glideLegato && mayGlide;
    const auto from = glide ? fromPitch : static_cast<double> (note);

    voice.resetGlide (from);
    ++noteStartCounter;
    voice.startNote (note, velocity, noteStartCounter, v, noteSeed, true, voiceParams, channel, false);

    const double time = glide && settings.glideTime > 0.0f ? settings.glideTimeFor (note, from) : 0.0;
    voice.setGlideTarget (note, time, false);
}

void Engine::noteOn (int note, float velocity, int channel, const VoiceModeSettings& settings,
                     VoiceParams& voiceParams) noexcept
{
    // A key beyond kMaxHeldNotes still plays, but is not remembered as held.
    if (heldCount < kMaxHeldNotes)
        heldNotes[static_cast<size_t> (heldCount++)] = note;

    if (settings.voiceMode == VoiceModeSettings::poly)
    {
        if (settings.polyGlide && settings.glideTime > 0.0f)
            noteOnChordWindow (note, velocity, channel, settings, voiceParams);
        else
            noteOnPoly (note, velocity, channel, settings, voiceParams, lastNote, hasLastNote);

        // Updated last, because the calls above read lastNote as the note before this one.
        lastNote = note;
        hasLastNote = true;
        return;
    }

    auto& voice = voices[0];
    // A voice kept by the sustain pedal counts as held too, as it is not releasing. Legato then
    // moves it on without a new attack, while Mono retriggers either way.
    const bool held = voice.isLive() && ! voice.isReleasing();
    const bool retrigger = settings.voiceMode == VoiceModeSettings::mono || ! held;

    // No glide from silence: an idle voice starts where the note is.
    if (! voice.isBusy() || voice.tail)
        voice.resetGlide (note);

    ++noteStartCounter;
    voice.startNote (note, velocity, noteStartCounter, 0, noteSeed, retrigger, voiceParams, channel, false);

    // With glideLegato only overlapping notes glide; the first note after a release goes to its
    // pitch in no time.
    if (held || ! settings.glideLegato)
        voice.setGlideTarget (note, settings.glideTimeFor (note, voice.currentPitch), false);
    else
        voice.setGlideTarget (note, 0.0, true);

    lastNote = note;
    hasLastNote = true;
}

// With the pedal down the voice is only marked and plays on. Its stamp is written then only for
// chordGlideV2, whose rules also collect pedal-held voices. The added 1 keeps a release at sample
// 0 apart from "no stamp".
void Engine::releaseByKey (int voiceIndex, int note, float releaseVel, bool recordWhileSustained) noexcept
{
    auto& voice = voices[static_cast<size_t> (voiceIndex)];

    if (! sustainDown)
    {
        voice.release (releaseVel);
        releaseStamp[static_cast<size_t> (voiceIndex)] = voiceSampleCounter + 1;
        releasedPitch[static_cast<size_t> (voiceIndex)] = note;
        return;
    }

    voice.sustained = true;

    if (recordWhileSustained)
    {
        releaseStamp[static_cast<size_t> (voiceIndex)] = voiceSampleCounter + 1;
        releasedPitch[static_cast<size_t> (voiceIndex)] = note;
    }
}

// The stamp is left alone, so a chord's age counts from when its keys went up, not the pedal. The
// pedal gives no release velocity, hence the fixed 0.5.
void Engine::releaseByPedal (Voice& voice) noexcept
{
    voice.release (0.5f);
}

void Engine::noteOff (int note, float releaseVel, const VoiceModeSettings& settings, const VoiceParams& voiceParams) noexcept
{
    // Removed before anything else, so that the last entry below is a different press and not the
    // one being released.
    removeHeldNote (note);

    const auto keyReleases = [this, note] (const Voice& voice) {
        return voice.isLive() && voice.note == note && ! voice.isReleasing() && ! voice.sostenuto;
    };

    if (settings.voiceMode == VoiceModeSettings::poly)
    {
        auto& swallow = retriggerCount[static_cast<size_t> (note & 0x7f)];
        // This key's voice was handed on to another note by a held chord glide, so one release is
        // used up here without ending anything.
        if (swallow > 0)
        {
            --swallow;
            return;
        }

        for (int v = 0; v < kMaxVoices; ++v)
            if (keyReleases (voices[static_cast<size_t> (v)]))
                releaseByKey (v, note, releaseVel, settings.chordGlideV2);

        return;
    }

    // Voices left over from Poly before the mode changed still end with their keys.
    for (int v = 1; v < kMaxVoices; ++v)
        if (keyReleases (voices[static_cast<size_t> (v)]))
            releaseByKey (v, note, releaseVel, settings.chordGlideV2);

    auto& voice = voices[0];
    // Letting go of a key that is not the one sounding changes nothing in voice 0.
    if (voice.note != note)
        return;

    if (heldCount > 0)
    {
        // Holding 60, pressing 64 and letting 64 go brings 60 back, gliding from the current
        // pitch. Mono starts a new attack for it, Legato does not.
        const auto previous = heldNotes[static_cast<size_t> (heldCount - 1)];
        ++noteStartCounter;
        voice.startNote (previous, kReturnVelocity, noteStartCounter, 0, noteSeed,
                         settings.voiceMode == VoiceModeSettings::mono, voiceParams, 1, false);
        voice.setGlideTarget (previous, settings.glideTimeFor (previous, voice.currentPitch), false);
        return;
    }

    if (keyReleases (voice))
        releaseByKey (0, note, releaseVel, settings.chordGlideV2);
}
} // namespace tesk
