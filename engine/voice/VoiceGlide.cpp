#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

// A voice's pitch glides: plain, exponential and the chord glide's curve.
namespace tesk
{
namespace
{
// 1 - e^-4, the end value of the chord-glide curve, so the curve lands exactly on its target.
const double kChordCurveEnd = 1.0 - std::exp (-4.0);
} // namespace

void Voice::resetGlide (double fromPitch) noexcept
{
    // A voice that keeps sounding where it is leaves from its own tuned pitch; any other start
    // takes the tuning of the pitch it starts from.
    const bool staysPut = isBusy() && soundingTuningKnown && fromPitch == currentPitch;
    glideFromTuning = staysPut ? soundingTuning : 0.0;
    glideFromTuningKnown = staysPut;
    glideOrigin = fromPitch;
    glideJustReset = true;

    glideStarted = false;
    chordGlideActive = false;
    currentPitch = targetPitch = fromPitch;
    glideStep = 0.0;
    glideTime = 0.0;
}

void Voice::setGlideTarget (double target, double time, bool immediate) noexcept
{
    glideStarted = false;
    chordGlideActive = false;
    targetPitch = target;

    if (! immediate && time > 0.0)
    {
        if (! glideJustReset)
        {
            glideFromTuning = soundingTuning;
            glideFromTuningKnown = soundingTuningKnown;
        }

        glideOrigin = currentPitch;
        glideFromPitch = static_cast<float> (currentPitch);
        glideTime = time;
        glideStep = (targetPitch - currentPitch) / (time * sampleRate / kSubBlockSize);
    }
    else
    {
        currentPitch = targetPitch;
        glideStep = 0.0;
        glideTime = 0.0;
        soundingTuningKnown = false;
    }
}

void Voice::advanceGlide (int glideCurve, int samples) noexcept
{
    if (chordGlideActive)
    {
        chordGlideElapsed += samples / sampleRate;
        const auto x = chordGlideElapsed / chordGlideDuration;

        if (x >= 1.0)
        {
            chordGlideActive = false;
            currentPitch = targetPitch;
        }
        else
        {
            currentPitch = chordGlideStart + (targetPitch - chordGlideStart) * (1.0 - std::exp (-4.0 * x)) / kChordCurveEnd;
        }
    }
    else if (glideCurve == 1 && glideTime > 0.0 && std::abs (targetPitch - currentPitch) > 1.0e-9)
    {
        // One pole per sub-block, time constant a quarter of the glide time.
        currentPitch += (1.0 - std::exp (-4.0 * samples / (glideTime * sampleRate))) * (targetPitch - currentPitch);

        if (std::abs (targetPitch - currentPitch) < 0.001)
            currentPitch = targetPitch;

        glideStep = 0.0;
    }
    else if (glideStep != 0.0)
    {
        currentPitch += glideStep * subBlockFraction (samples);

        if ((glideStep > 0.0 && currentPitch >= targetPitch) || (glideStep < 0.0 && currentPitch <= targetPitch))
        {
            currentPitch = targetPitch;
            glideStep = 0.0;
        }
    }
}
} // namespace tesk
