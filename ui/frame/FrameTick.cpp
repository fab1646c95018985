/*
 * Turns voice snapshots, held keys and elapsed time into key glows, and an output peak into meter
 * heights. advanceKeyGlow runs the key bed's frame: addVoiceTargets fills fresh targets,
 * smoothGlow moves the stored glows toward them, and the result says whether to repaint. What
 * lasts between frames lives in the caller's KeyGlow and MeterBallistics, so the functions here
 * keep no state of their own.
 */
#include "ui/frame/FrameTick.h"

#include <algorithm>
#include <cmath>

#include "engine/voice/VoiceSnapshot.h"

namespace tesk::ui::frame
{
namespace
{
constexpr float kMinLevel = 0.002f;
constexpr float kFullHeat = 18.0f;

int keyIndex (int note) noexcept
{
    // Negative below the first note, so callers must clamp or test the note before using it as an
    // array index.
    return note - KeyGlow::kFirstNote;
}

// Nearest, ties to even, as the rest of the editor rounds.
int roundEven (float x) noexcept
{
    return static_cast<int> (std::nearbyint (x));
}
} // namespace

float voiceGlow (float level, float heat) noexcept
{
    const auto heatFactor = std::clamp (heat / kFullHeat, 0.0f, 1.0f);
    // Level 0.25 at heat 9 gives 0.5 * (0.65 + 0.175) = 0.4125; an undriven voice still keeps 65%
    // of its glow.
    return std::sqrt (std::clamp (level, 0.0f, 1.0f)) * (0.65f + 0.35f * heatFactor);
}

void addVoiceTargets (const VoiceSnapshot& slot, std::array<float, KeyGlow::kKeys>& targets,
                      juce::Array<KeyGlow::Tile>& tiles)
{
    const auto raise = [&targets] (int note, float g)
    {
        auto& t = targets[static_cast<size_t> (keyIndex (note))];
        t = std::max (t, g);
    };

    for (const auto& voice : slot.entries)
    {
        // Written as a negated comparison so that a NaN level is skipped too.
        if (! voice.active || ! (voice.level > kMinLevel))
            continue;

        const auto g = voiceGlow (voice.level, voice.driveDb);
        const auto note = static_cast<float> (voice.note);
        // A note beyond the bed lights the nearest end key, and the index stays in range.
        const auto k = std::clamp (static_cast<int> (voice.note), KeyGlow::kFirstNote, KeyGlow::kLastNote);
        const auto pitch = voice.pitch;
        // The snapshot's second pitch is the other end of a glide, equal to pitch when there is none.
        const auto other = voice.displayPitch;

        // The second test also keeps the divisor below away from zero.
        if (std::abs (other - pitch) > 0.02f && std::abs (other - note) > 0.05f)
        {
            // The share left on the voice's own key: note 60 gliding from 64 with pitch at 61
            // gives 0.75, so key 60 gets 0.75 g and key 64 gets 0.25 g.
            const auto w = std::clamp (1.0f - (pitch - note) / (other - note), 0.0f, 1.0f);
            raise (k, g * w);

            // Unlike the voice's own note, a far end outside the bed is dropped, not moved to the
            // end key.
            const auto t = roundEven (other);
            if (t >= KeyGlow::kFirstNote && t <= KeyGlow::kLastNote)
                raise (t, (1.0f - w) * g);
        }
        else
        {
            raise (k, g);
        }

        tiles.add ({ std::clamp (pitch, 35.5f, 96.5f), g });
    }
}

float introShimmer (float introMs) noexcept
{
    return 0.12f * std::sin (juce::MathConstants<float>::pi * std::min (introMs / kIntroMs, 1.0f));
}

float smoothGlow (float glow, float target, float elapsedMs) noexcept
{
    // The exponential makes the speed independent of the frame rate: two 8 ms steps move a glow as
    // far as one of 16 ms.
    const auto rate = target > glow ? 1.0f - std::exp (-elapsedMs / 25.0f) : 1.0f - std::exp (-elapsedMs / 90.0f);
    const auto next = glow + (target - glow) * rate;
    // An exponential decay never quite reaches zero, so the tail is cut off here.
    return next < kGlowStep && target <= 0.0f ? 0.0f : next;
}

bool advanceKeyGlow (KeyGlow& glow, const VoiceSnapshot* slot, const juce::MidiKeyboardState& keys, float elapsedMs)
{
    std::array<float, KeyGlow::kKeys> targets {};
    glow.tiles.clearQuick();

    if (slot != nullptr)
    {
        // An unchanged block counter means nothing new was published. Once the silence reaches the
        // limit the targets stay at zero, and the glows fade out instead of freezing.
        if (slot->blockCounter == glow.lastStamp)
        {
            glow.staleMs += elapsedMs;
        }
        else
        {
            glow.lastStamp = slot->blockCounter;
            glow.staleMs = 0.0f;
        }

        if (glow.staleMs < kStaleSnapshotMs)
            addVoiceTargets (*slot, targets, glow.tiles);
    }

    auto shimmer = 0.0f;
    if (glow.introMs < kIntroMs)
    {
        glow.introMs += elapsedMs;
        shimmer = introShimmer (glow.introMs);
    }

    auto changed = std::abs (shimmer - glow.shimmer) > kGlowStep;
    glow.shimmer = shimmer;

    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto was = glow.keyGlow[i];
        const auto now = smoothGlow (was, targets[i], elapsedMs);
        glow.keyGlow[i] = now;
        changed = changed || std::abs (now - was) > kGlowStep;

        // The mask covers all 16 MIDI channels.
        const auto down = keys.isNoteOnForChannels (0xffff, KeyGlow::kFirstNote + static_cast<int> (i));
        if (down != glow.keyDown[i])
        {
            glow.keyDown[i] = down;
            glow.keysDirty = true;
            changed = true;
        }
    }

    // A cheap fingerprint of the tiles: a pitch move of 0.01 adds 0.13, enough to pass the
    // threshold below.
    auto checksum = 0.0f;
    for (const auto& tile : glow.tiles)
        checksum += tile.note * 13.0f + tile.strength * 997.0f;

    // The stored sum is replaced only when the threshold is passed, so slow drifts add up until
    // they cause a repaint.
    if (std::abs (checksum - glow.tilesChecksum) > 0.05f)
        glow.tilesChecksum = checksum;
    else if (! changed)
        return false;

    glow.lightDirty = true;
    return true;
}

int MeterBallistics::levelSteps() const noexcept
{
    return roundEven (level * static_cast<float> (kSteps));
}

int MeterBallistics::peakSteps() const noexcept
{
    return roundEven (peak * static_cast<float> (kSteps));
}

MeterBallistics advanceMeter (MeterBallistics meter, float outputPeakDb, float elapsedMs) noexcept
{
    // Maps -48 dB to 0 and 0 dB to 1; -12 dB gives 0.75.
    const auto target = std::clamp ((outputPeakDb + 48.0f) / 48.0f, 0.0f, 1.0f);
    const auto d = std::max (elapsedMs, 0.0f);

    if (elapsedMs > 0.0f)
    {
        const auto tau = target > meter.level ? 10.0f : 300.0f;
        meter.level += (1.0f - std::exp (-d / tau)) * (target - meter.level);
    }
    else
    {
        // With no time elapsed there is nothing to smooth over, so the level jumps straight to its
        // target.
        meter.level = target;
    }

    if (meter.level >= meter.peak)
    {
        meter.peak = meter.level;
        meter.holdMs = 1000.0f;
    }
    else if (meter.holdMs > 0.0f)
    {
        // The mark stays put even in the call that uses up the hold; it starts to fall in the next
        // one.
        meter.holdMs -= d;
    }
    else
    {
        meter.peak = std::max (meter.peak - d / 1500.0f, meter.level);
    }

    return meter;
}

juce::Rectangle<int> meterRepaintArea (int editorWidth, juce::Rectangle<int> cheekBounds)
{
    // At width 1280 the strip is 12 x 90 pixels at (85, 19) in the cheek.
    const auto s = static_cast<double> (editorWidth) / 1280.0;
    const auto at = [s] (int design) { return juce::roundToInt (design * s); };

    const auto left = at (1229), top = at (739);
    const juce::Rectangle<int> strip (left, top, std::max (at (1241) - left, 1), std::max (at (829) - top, 1));
    const auto inCheek = strip.translated (-at (1144), -at (720));
    return inCheek.getIntersection (cheekBounds.withZeroOrigin());
}

float refreshElapsedMs (double nowSeconds, double lastAdvanceSeconds) noexcept
{
    if (lastAdvanceSeconds < 0.0)
        return 16.7f;
    // A clock that steps back reports 0, and a two-second pause reports 100.
    return static_cast<float> (std::clamp ((nowSeconds - lastAdvanceSeconds) * 1000.0, 0.0, 100.0));
}
} // namespace tesk::ui::frame
