/*
 * Gathers note-ons that arrive close together into one chord, pairs them with the pitches of the
 * chord before and starts their voices gliding from there. The first note opens a window and waits
 * with those that follow it until revoiceChord places them together; a note that comes after that,
 * while the window is still open, is fitted in singly. The previous chord comes from the release
 * stamps and pitches left by key releases, or from keys still down. Its entries and their claimed
 * flags outlive revoiceChord, because late notes choose from what is left. Settings with
 * chordGlideV2 use restartVoice and one common glide time; the older rules use restartVoiceGliding
 * and a time for each note.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Random.h"

namespace tesk
{
namespace
{
// Notes that arrive within this long of the first one belong to the same chord.
constexpr double kChordWindowSeconds = 0.03;
// A chord released longer ago than this is forgotten.
constexpr double kPreviousChordSeconds = 1.5;
// Voices released within this long of the last one made up the previous chord.
constexpr double kChordSpreadSeconds = 0.08;
// Floor for the time handed to restartVoice. A chord whose widest interval is 0 would get a time
// of 0 by rate, and its voices would jump instead of gliding.
constexpr double kMinChordGlideSeconds = 0.005;
// Last limit on a voice's own duration, after the spread. From the 0.005 floor the spread goes
// down to 0.005 * 0.88 = 0.0044, so this acts only on a shorter time passed in.
constexpr double kMinCurveSeconds = 0.001;
// Each voice's glide time differs from the chord's by up to this fraction.
constexpr double kGlideTimeSpread = 0.12;
constexpr std::uint64_t kGlideTimeSalt = 119;
// In semitones, like the pitches it compares. Distances closer than this count as a tie.
constexpr double kPitchTolerance = 1.0e-9;

// Rounds down to whole samples: the 0.03 s window is 1440 samples at 48000 Hz.
std::uint64_t samplesOf (double seconds, double sampleRate) noexcept
{
    return static_cast<std::uint64_t> (std::floor (seconds * sampleRate));
}

// A stable sort of at most 32 items that needs no buffer (std::stable_sort may allocate one).
template <typename Item, typename Less>
void insertionSort (Item* first, Item* last, Less less) noexcept
{
    for (auto* i = first + 1; i < last; ++i)
    {
        auto item = *i;
        auto* j = i;

        // Only a strictly smaller item moves forward, so equal items keep their order. With none
        // or one item the outer loop does not run.
        for (; j > first && less (item, *(j - 1)); --j)
            *j = *(j - 1);

        *j = item;
    }
}
} // namespace

// Stamps are the sample counter plus 1, which leaves 0 free to mean "no window", even for a note
// at sample 0. The length is measured from the first note and later notes do not extend it: opened
// at counter 1000 with 1440 samples, it is still open at 2439 and closed at 2440.
bool Engine::chordWindowOpen() const noexcept
{
    return chordWindowStart != 0
           && voiceSampleCounter + 1 - chordWindowStart < samplesOf (kChordWindowSeconds, voiceSampleRate);
}

// revoiceChord leaves pendingCount as it is, so this also finds notes that have already been
// placed. Only chordPending tells whether they are still waiting.
bool Engine::pendingHasNote (int note) const noexcept
{
    for (int i = 0; i < pendingCount; ++i)
        if (pendingNotes[static_cast<size_t> (i)].note == note)
            return true;

    return false;
}

void Engine::noteOnChordWindow (int note, float velocity, int channel, const VoiceModeSettings& settings,
                                const VoiceParams& voiceParams) noexcept
{
    if (chordPending)
    {
        // The note waits with entry -1 (not paired yet) and its own pitch as the start. Once
        // kMaxChordNotes are waiting, a further one is not stored.
        if (pendingCount < kMaxChordNotes)
            pendingNotes[static_cast<size_t> (pendingCount++)] = { note, velocity, channel, -1, static_cast<double> (note) };
        return;
    }

    // The chord has been placed but its window is still open, so this note starts at once: from
    // what the previous chord has left, or, if there was none, like an ordinary note from the last
    // one played.
    if (chordWindowOpen())
    {
        if (previousCount > 0)
            noteOnChordGlide (note, velocity, channel, settings, voiceParams);
        else
            noteOnPoly (note, velocity, channel, settings, voiceParams, lastNote, hasLastNote);
        return;
    }

    previousCount = 0;
    heldChord = false;

    // The older rules know the previous chord when the window opens, and open none without one.
    if (! settings.chordGlideV2)
    {
        collectReleasedChord (false);

        if (previousCount == 0)
        {
            noteOnPoly (note, velocity, channel, settings, voiceParams, lastNote, hasLastNote);
            return;
        }
    }

    chordWindowStart = voiceSampleCounter + 1;
    // noteOn overwrites lastNote as soon as this returns, and revoiceChord runs later, so the
    // pitch to come from must be copied now.
    savedLastNote = lastNote;
    savedHasLastNote = hasLastNote;
    // revoiceChord is given no mode settings; those of the first note hold for the whole waiting
    // chord.
    pendingSettings = settings;
    pendingNotes[0] = { note, velocity, channel, -1, static_cast<double> (note) };
    pendingCount = 1;
    lateCount = 0;
    chordPending = true;
}

// Finds the latest release, then takes the voices released within the spread before it, up to
// kMaxChordNotes. With stamps 5000, 10000 and 12000 and a spread of 3840, the last two are taken
// (10000 + 3840 reaches 12000) and 5000 is left out.
void Engine::collectReleasedChord (bool includeSustained) noexcept
{
    const auto now = voiceSampleCounter + 1;
    const auto memory = samplesOf (kPreviousChordSeconds, voiceSampleRate);
    const auto spread = samplesOf (kChordSpreadSeconds, voiceSampleRate);

    // A stamp of 0 means no release to use. A voice held by the pedal has no age limit when
    // includeSustained is set, because it still sounds however long ago its key went up.
    const auto candidate = [&] (int v) {
        const auto stamp = releaseStamp[static_cast<size_t> (v)];
        if (stamp == 0)
            return false;

        const auto& voice = voices[static_cast<size_t> (v)];
        return (includeSustained && voice.isLive() && voice.sustained) || now - stamp <= memory;
    };

    std::uint64_t latest = 0;
    for (int v = 0; v < kMaxVoices; ++v)
        if (candidate (v))
            latest = std::max (latest, releaseStamp[static_cast<size_t> (v)]);

    previousCount = 0;

    if (latest == 0)
        return;

    bool taken[kMaxVoices] {};
    for (int v = 0; v < kMaxVoices && previousCount < kMaxChordNotes; ++v)
    {
        if (candidate (v) && releaseStamp[static_cast<size_t> (v)] + spread >= latest)
        {
            previousChord[static_cast<size_t> (previousCount++)] = { releasedPitch[static_cast<size_t> (v)], v, false, false };
            taken[v] = true;
        }
    }

    // Clearing the stamps uses the chord up, so the next window cannot collect it again. Voices
    // outside the spread keep theirs.
    for (int v = 0; v < kMaxVoices; ++v)
        if (taken[v])
            releaseStamp[static_cast<size_t> (v)] = 0;

    sortPreviousChord();
}

// Used when no released chord is found: keys still down become the chord to move away from. A
// single held note is not a chord, and then previousChord, previousCount and heldChord stay as
// they were.
void Engine::collectHeldChord() noexcept
{
    int found = 0;
    std::array<ChordEntry, kMaxChordNotes> held {};

    for (int v = 0; v < kMaxVoices && found < kMaxChordNotes; ++v)
    {
        const auto& voice = voices[static_cast<size_t> (v)];
        if (voice.isLive() && ! voice.isReleasing() && ! voice.sustained && isHeld (voice.note))
            held[static_cast<size_t> (found++)] = { static_cast<double> (voice.note), v, false, false };
    }

    if (found < 2)
        return;

    previousChord = held;
    previousCount = found;
    heldChord = true;
    sortPreviousChord();
}

// orderChordNotes needs ascending pitches, and noteOnChordGlide relies on the order to settle
// ties.
void Engine::sortPreviousChord() noexcept
{
    insertionSort (previousChord.data(), previousChord.data() + previousCount,
                   [] (const ChordEntry& a, const ChordEntry& b) { return a.pitch < b.pitch; });
}

// Tells whether the entry's voice can still be taken over, since it may have ended or been
// restarted after it was collected. On -1 the entry's pitch remains valid: the note glides from it
// in another voice.
int Engine::chordEntryVoice (int entry) const noexcept
{
    const auto v = previousChord[static_cast<size_t> (entry)].voice;
    if (v < 0)
        return -1;

    const auto& voice = voices[static_cast<size_t> (v)];
    if (! voice.isLive())
        return -1;

    // A held chord hands over voices whose keys are still down; otherwise voices already let go.
    const bool fits = heldChord ? (! voice.isReleasing() && ! voice.sustained)
                                : (voice.isReleasing() || voice.sustained);
    return fits ? v : -1;
}

// The older rules collect no voices held by the pedal, so only one in its release is accepted.
int Engine::legacyChordEntryVoice (int entry) const noexcept
{
    const auto v = previousChord[static_cast<size_t> (entry)].voice;
    if (v < 0)
        return -1;

    const auto& voice = voices[static_cast<size_t> (v)];
    return voice.isLive() && voice.isReleasing() ? v : -1;
}

// Pairs notes with entries so that the total distance is smallest and the lines do not cross.
// Needs at least one entry. Notes 60 and 64 against entries 59, 62 and 65 pair as 60 with 59 and
// 64 with 65, a total of 2. Only the index list is sorted; pendingNotes keeps its order of
// arrival.
void Engine::orderChordNotes() noexcept
{
    const auto n = pendingCount;
    const auto m = previousCount;

    std::array<int, kMaxChordNotes> order {};
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t> (i)] = i;

    insertionSort (order.data(), order.data() + n, [this] (int a, int b) {
        return pendingNotes[static_cast<size_t> (a)].note < pendingNotes[static_cast<size_t> (b)].note;
    });

    const auto cost = [this, &order] (int i, int j) {
        return std::abs (static_cast<double> (pendingNotes[static_cast<size_t> (order[static_cast<size_t> (i)])].note)
                         - previousChord[static_cast<size_t> (j)].pitch);
    };

    constexpr auto infinity = std::numeric_limits<double>::infinity();
    double dp[kMaxChordNotes + 1][kMaxChordNotes + 1];
    std::array<int, kMaxChordNotes> assigned {};

    // Here dp[i][j] is the smallest total for the i lowest notes using the first j entries.
    if (n <= m)
    {
        // Each entry takes at most one note, in pitch order.
        for (int j = 0; j <= m; ++j)
            dp[0][j] = 0.0;

        for (int i = 1; i <= n; ++i)
            for (int j = 0; j <= m; ++j)
                dp[i][j] = j < i ? infinity : std::min (dp[i][j - 1], dp[i - 1][j - 1] + cost (i - 1, j - 1));

        // Walking back, a tie skips the entry, which leaves the note to a lower one.
        for (int i = n, j = m; i > 0;)
        {
            // For a note 60 between entries 58 and 62 both cost 2, so 62 is skipped and 58 is
            // taken. The test j - 1 >= i keeps enough entries for the notes still to be paired.
            if (j - 1 >= i && dp[i][j - 1] <= dp[i - 1][j - 1] + cost (i - 1, j - 1))
            {
                --j;
                continue;
            }

            assigned[static_cast<size_t> (i - 1)] = j - 1;
            --i;
            --j;
        }
    }
    else
    {
        // More notes than entries: consecutive notes may share an entry.
        int from[kMaxChordNotes + 1][kMaxChordNotes] {};

        for (int j = 0; j < m; ++j)
            dp[1][j] = cost (0, j);

        for (int i = 2; i <= n; ++i)
        {
            double best = infinity;
            int bestAt = 0;

            for (int j = 0; j < m; ++j)
            {
                // The running minimum covers entries 0 to j, so a note never gets a lower entry
                // than the note below it. The strict comparison leaves a tie with the lower entry.
                if (dp[i - 1][j] < best)
                {
                    best = dp[i - 1][j];
                    bestAt = j;
                }

                dp[i][j] = best + cost (i - 1, j);
                from[i][j] = bestAt;
            }
        }

        int j = 0;
        for (int k = 1; k < m; ++k)
            if (dp[n][k] < dp[n][j])
                j = k;

        // At i = 1 this reads a row that is still zero, and the result is not used.
        for (int i = n; i > 0; --i)
        {
            assigned[static_cast<size_t> (i - 1)] = j;
            j = from[i][j];
        }
    }

    for (int i = 0; i < n; ++i)
    {
        // Goes from the sorted position back to the note's place in order of arrival.
        auto& pending = pendingNotes[static_cast<size_t> (order[static_cast<size_t> (i)])];
        pending.entry = assigned[static_cast<size_t> (i)];
        pending.fromPitch = previousChord[static_cast<size_t> (pending.entry)].pitch;
    }
}

// Places the waiting chord in three passes: voices handed on by entries, then newly allocated
// voices, then the end of pedal-held notes nobody inherited. Does nothing when no chord is
// waiting.
void Engine::revoiceChord (const VoiceParams& voiceParams) noexcept
{
    if (! chordPending)
        return;

    chordPending = false;
    const auto settings = pendingSettings;

    if (settings.chordGlideV2)
    {
        // The previous chord is looked up now and not when the window opened, so keys let go while
        // the new notes were coming in still belong to it.
        heldChord = false;
        collectReleasedChord (true);

        if (previousCount == 0 && pendingCount >= 2)
            collectHeldChord();

        for (int e = 0; e < previousCount; ++e)
        {
            auto& entry = previousChord[static_cast<size_t> (e)];
            const auto& voice = voices[static_cast<size_t> (entry.voice)];
            // Noted before voices are restarted or stolen below, because afterwards the voice no
            // longer shows what it was.
            entry.sustainedEntry = ! heldChord && voice.isBusy() && voice.sustained;
        }
    }

    if (previousCount == 0)
    {
        // No chord to come from: a line of glides, each note from the one before it.
        for (int i = 0; i < pendingCount; ++i)
        {
            auto& pending = pendingNotes[static_cast<size_t> (i)];
            // After a last note of 55, the chord 60, 64, 67 in that order glides 55 to 60, 60 to
            // 64 and 64 to 67. With glideLegato, or no earlier note, the first starts on its own
            // pitch.
            double from = pending.note;

            if (i > 0)
                from = pendingNotes[static_cast<size_t> (i - 1)].note;
            else if (savedHasLastNote && ! settings.glideLegato)
                from = savedLastNote;

            pending.fromPitch = from;

            const auto v = allocateVoice (settings);
            auto& voice = voices[static_cast<size_t> (v)];
            // A free voice can still carry the stamp of its finished note; left in place, it would
            // count the new note as part of a released chord.
            releaseStamp[static_cast<size_t> (v)] = 0;
            voice.resetGlide (from);
            ++noteStartCounter;
            voice.startNote (pending.note, pending.velocity, noteStartCounter, v, noteSeed, true, voiceParams,
                             pending.channel, false);
            voice.setGlideTarget (pending.note, settings.glideTimeFor (pending.note, from), false);
        }

        return;
    }

    orderChordNotes();

    double chordTime = settings.glideTime;
    // By rate, glideTime is the time per octave, and the widest move sets it for the whole chord
    // so that the voices arrive nearly together: 7 semitones at 0.6 s give 0.35 s. The older rules
    // do not use this value.
    if (settings.glideMode == VoiceModeSettings::byRate)
    {
        double widest = 0.0;
        for (int i = 0; i < pendingCount; ++i)
        {
            const auto& pending = pendingNotes[static_cast<size_t> (i)];
            widest = std::max (widest, std::abs (pending.note - pending.fromPitch));
        }

        chordTime = widest * settings.glideTime / 12.0;
    }

    chordTime = std::max (chordTime, kMinChordGlideSeconds);

    bool placed[kMaxChordNotes] {};

    // Takeovers come before any allocation, because allocateVoice prefers to steal releasing
    // voices and could take one that an entry is about to hand on.
    for (int e = 0; e < previousCount; ++e)
    {
        auto& entry = previousChord[static_cast<size_t> (e)];
        int heir = -1;

        for (int i = 0; i < pendingCount; ++i)
        {
            const auto& pending = pendingNotes[static_cast<size_t> (i)];
            if (pending.entry != e)
                continue;

            // Notes sharing an entry compete for its one voice and the nearest gets it: for entry
            // 65, 64 wins over 67. On a tie the note that arrived first keeps it. The others start
            // from the same pitch in voices of their own.
            if (heir < 0 || std::abs (pending.note - entry.pitch)
                                < std::abs (pendingNotes[static_cast<size_t> (heir)].note - entry.pitch))
                heir = i;
        }

        if (heir < 0)
            continue;

        // Set even if the voice is gone, since the pitch has been used and late notes should
        // prefer the remaining entries.
        entry.claimed = true;
        const auto v = settings.chordGlideV2 ? chordEntryVoice (e) : legacyChordEntryVoice (e);
        if (v < 0)
            continue;

        const auto& pending = pendingNotes[static_cast<size_t> (heir)];
        if (settings.chordGlideV2)
            restartVoice (v, pending.note, pending.velocity, pending.channel, pending.fromPitch, true, chordTime, voiceParams);
        else
            restartVoiceGliding (v, pending.note, pending.velocity, pending.channel, pending.fromPitch, true, settings, voiceParams);

        placed[heir] = true;
    }

    for (int i = 0; i < pendingCount; ++i)
    {
        if (placed[i])
            continue;

        const auto& pending = pendingNotes[static_cast<size_t> (i)];
        const auto v = allocateVoice (settings);

        if (settings.chordGlideV2)
            restartVoice (v, pending.note, pending.velocity, pending.channel, pending.fromPitch, false, chordTime, voiceParams);
        else
            restartVoiceGliding (v, pending.note, pending.velocity, pending.channel, pending.fromPitch, false, settings, voiceParams);
    }

    // Sustained notes of the old chord that nothing inherited end with it.
    for (int e = 0; e < previousCount; ++e)
    {
        const auto& entry = previousChord[static_cast<size_t> (e)];
        if (! entry.sustainedEntry || entry.claimed)
            continue;

        auto& voice = voices[static_cast<size_t> (entry.voice)];
        // Checked again because an allocation above may have taken this voice in the meantime.
        if (voice.isLive() && voice.sustained && ! voice.isReleasing())
            releaseByPedal (voice);
    }
}

// Fits one late note into a chord already placed. Its start must lie between the starts of the
// notes below and above it, so lines do not cross. If 60 came from 59 and 67 from 65, a late 64
// looks between 59 and 65, finds an unclaimed 62 and takes over that voice if it is still usable.
void Engine::noteOnChordGlide (int note, float velocity, int channel, const VoiceModeSettings& settings,
                               const VoiceParams& voiceParams) noexcept
{
    double below = -1.0e9, above = 1.0e9;
    bool anyBelow = false, anyAbove = false;

    const auto consider = [&] (int placedNote, double fromPitch) {
        if (placedNote < note)
        {
            below = std::max (below, fromPitch);
            anyBelow = true;
        }
        else if (placedNote > note)
        {
            above = std::min (above, fromPitch);
            anyAbove = true;
        }
    };

    for (int i = 0; i < pendingCount; ++i)
        consider (pendingNotes[static_cast<size_t> (i)].note, pendingNotes[static_cast<size_t> (i)].fromPitch);

    // Earlier late notes set limits too, or two of them could cross each other.
    for (int i = 0; i < lateCount; ++i)
        consider (lateNotes[static_cast<size_t> (i)].note, lateNotes[static_cast<size_t> (i)].fromPitch);

    // Entries are in ascending order, so a tie normally stays with the lower one. When the chord
    // has only higher notes, it goes to the upper one: for 60 between 58 and 62 that is 62.
    const bool preferHigher = anyAbove && ! anyBelow;

    const auto nearest = [&] (bool claimed) {
        int chosen = -1;
        double bestDistance = 0.0;

        for (int e = 0; e < previousCount; ++e)
        {
            const auto& entry = previousChord[static_cast<size_t> (e)];
            if (entry.claimed != claimed || entry.pitch < below - kPitchTolerance || entry.pitch > above + kPitchTolerance)
                continue;

            const auto distance = std::abs (entry.pitch - note);
            const bool tie = chosen >= 0 && std::abs (distance - bestDistance) <= kPitchTolerance;

            if (chosen < 0 || (! tie && distance < bestDistance) || (tie && preferHigher))
            {
                chosen = e;
                bestDistance = distance;
            }
        }

        return chosen;
    };

    const auto unclaimed = nearest (false);
    // A claimed entry lends only its pitch; its voice already belongs to another note.
    const auto claimed = nearest (true);

    double from = 0.0;
    if (unclaimed >= 0)
        from = previousChord[static_cast<size_t> (unclaimed)].pitch;
    else if (claimed >= 0)
        from = previousChord[static_cast<size_t> (claimed)].pitch;
    else
        from = below > note ? below : std::min (above, static_cast<double> (note));

    int reuse = -1;
    if (unclaimed >= 0)
    {
        reuse = settings.chordGlideV2 ? chordEntryVoice (unclaimed) : legacyChordEntryVoice (unclaimed);
        previousChord[static_cast<size_t> (unclaimed)].claimed = true;
    }

    // When the list is full the note still plays, but no longer limits later ones.
    if (lateCount < kMaxChordNotes)
        lateNotes[static_cast<size_t> (lateCount++)] = { note, from };

    const auto v = reuse >= 0 ? reuse : allocateVoice (settings);

    if (settings.chordGlideV2)
        restartVoice (v, note, velocity, channel, from, reuse >= 0,
                      std::max (static_cast<double> (settings.glideTimeFor (note, from)), kMinChordGlideSeconds), voiceParams);
    else
        restartVoiceGliding (v, note, velocity, channel, from, reuse >= 0, settings, voiceParams);
}

void Engine::restartVoice (int voiceIndex, int note, float velocity, int channel, double fromPitch, bool reuse,
                           double glideSeconds, const VoiceParams& voiceParams) noexcept
{
    auto& voice = voices[static_cast<size_t> (voiceIndex)];
    releaseStamp[static_cast<size_t> (voiceIndex)] = 0;

    bool retrigger = true;
    if (reuse)
    {
        // A voice taken over continues from where it is, perhaps in the middle of a glide;
        // starting from the entry's pitch would make it jump.
        fromPitch = voice.currentPitch;

        // The old key is still down: the voice moves on without a new attack, and that key's
        // release must not end the note it now plays.
        if (heldChord)
        {
            retrigger = false;
            if (voice.note >= 0 && voice.note < 128)
            {
                // noteOff uses this count to ignore one release of the old key. If a held 60 moves
                // on to 62, letting go of 60 lowers the count and 62 plays on. This must precede
                // startNote, which replaces voice.note. The count stops at 255 instead of wrapping
                // to 0.
                auto& count = retriggerCount[static_cast<size_t> (voice.note)];
                count = static_cast<std::uint8_t> (std::min (255, count + 1));
            }
        }
    }

    voice.resetGlide (fromPitch);
    ++noteStartCounter;
    voice.startNote (note, velocity, noteStartCounter, voiceIndex, noteSeed, retrigger, voiceParams, channel, reuse);

    if (! voiceParams.pitchEnvLegato)
        voice.timeSinceNoteOn = 1.0e9;

    if (glideSeconds > 0.0 && std::abs (note - voice.currentPitch) >= kPitchTolerance)
    {
        const auto h = hashSeed (voiceIndex + static_cast<int> (kGlideTimeSalt), noteStartCounter, noteSeed);
        // Remainder 0 gives -1, 1000 gives 0 and 2000 gives +1. With a remainder of 500 a glide of
        // 0.2 s becomes 0.2 * 0.94 = 0.188 s.
        const auto spread = static_cast<double> (h % 2001) / 1000.0 - 1.0;

        voice.chordGlideActive = true;
        voice.chordGlideStart = voice.currentPitch;
        voice.chordGlideElapsed = 0.0;
        voice.chordGlideDuration = std::max (kMinCurveSeconds, glideSeconds * (1.0 + kGlideTimeSpread * spread));
        voice.glideFromPitch = static_cast<float> (voice.currentPitch);
        voice.targetPitch = note;
    }
    else
    {
        // With no distance to cover, the voice goes straight to the note, as a curve would have
        // nothing to do.
        voice.currentPitch = voice.targetPitch = note;
    }

    voice.glideStarted = true;
}

// The older rules' restart: the attack is triggered again even for a voice taken over, and the
// glide time follows this note's own distance, with no spread between voices.
void Engine::restartVoiceGliding (int voiceIndex, int note, float velocity, int channel, double fromPitch, bool reuse,
                                  const VoiceModeSettings& settings, const VoiceParams& voiceParams) noexcept
{
    auto& voice = voices[static_cast<size_t> (voiceIndex)];
    releaseStamp[static_cast<size_t> (voiceIndex)] = 0;

    if (reuse)
        fromPitch = voice.currentPitch;

    voice.resetGlide (fromPitch);
    ++noteStartCounter;
    voice.startNote (note, velocity, noteStartCounter, voiceIndex, noteSeed, true, voiceParams, channel, reuse);

    if (! voiceParams.pitchEnvLegato)
        voice.timeSinceNoteOn = 1.0e9;

    voice.setGlideTarget (note, settings.glideTimeFor (note, fromPitch), false);
    voice.glideStarted = true;
}
} // namespace tesk
