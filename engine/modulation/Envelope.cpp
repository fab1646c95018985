/*
 * Shapes envelope segments and moves an envelope through its stages at control rate. A shape's
 * prepare works out the powers and ease coefficients that apply then uses for each progress value.
 * start and release take the current level as the new segment's starting point, so neither jumps.
 * run passes over many samples by moving the clock alone and leaves stage changes to advance, and
 * the final level to step.
 */
#include "engine/modulation/Envelope.h"

#include <cmath>

namespace tesk
{
void EnvelopeSegmentShape::prepare (float newCurve, float newSegmentTime) noexcept
{
    curve = newCurve;
    segmentTime = newSegmentTime;
    // Curve 0.5 gives an exponent of 0.5, a fast start; curve -0.5 gives 2, a slow one.
    exponent = std::exp2 (-2.0f * newCurve);
    // A 10 ms segment is eased over its first 0.2; one of 2 ms or less is eased throughout, which
    // also keeps a time of 0 out of the division.
    easeEnd = newSegmentTime > kCurveEaseSeconds ? kCurveEaseSeconds / newSegmentTime : 1.0f;
    easeEndValue = std::pow (easeEnd, exponent);
    // Chosen so the quintic meets x^p at u = 1. For p = 0.5, easeH is -11.25 and easeL 4.375: the
    // factors sum to 1, and the slope 3 + easeH + 2 * easeL is 0.5, equal to p.
    easeH = (5.0f - exponent) * (exponent - 3.0f);
    easeL = 0.5f * (exponent - 3.0f) * (exponent - 4.0f);
}

float EnvelopeSegmentShape::apply (float x) const noexcept
{
    if (curve == 0.0f)
        return x;

    // Negative curves start slowly and need no ease.
    if (curve < 0.0f)
        return std::pow (x, exponent);

    return applyEased (x);
}

float EnvelopeSegmentShape::applyEased (float x) const noexcept
{
    if (x >= easeEnd)
        return std::pow (x, exponent);

    const auto u = x / easeEnd;
    return easeEndValue * u * u * u * (easeL * u * u + easeH * u + 1.0f - easeH - easeL);
}

float envelopeCurve (float x, float curve, float segmentTime) noexcept
{
    EnvelopeSegmentShape shape;
    shape.prepare (curve, segmentTime);
    return shape.applyEased (x);
}

float envelopeShape (float x, float curve, float segmentTime) noexcept
{
    if (curve == 0.0f)
        return x;

    EnvelopeSegmentShape shape;
    shape.prepare (curve, segmentTime);
    return shape.apply (x);
}

void Envelope::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    secondsPerSample = 1.0 / newSampleRate;
}

void Envelope::start() noexcept
{
    gate = true;
    time = 0.0;
    attackStart = level;
    stage = settings.delay > 0.0f ? EnvelopeStage::delay : EnvelopeStage::attack;
}

void Envelope::release() noexcept
{
    if (stage == EnvelopeStage::idle)
        return;

    gate = false;
    releaseStart = level;
    stage = EnvelopeStage::release;
    time = 0.0;
}

void Envelope::reset() noexcept
{
    stage = EnvelopeStage::idle;
    level = 0.0f;
    time = 0.0;
    attackStart = 0.0f;
    releaseStart = 0.0f;
    gate = false;
}

float Envelope::run (int numSamples) noexcept
{
    if (numSamples < 1)
        return level;

    // The resting stages do the same on every sample: what one step of them sets.
    if (stage == EnvelopeStage::idle)
    {
        level = 0.0f;
        return level;
    }

    if (stage == EnvelopeStage::sustain)
    {
        level = settings.sustain;
        return level;
    }

    // Covers all samples but the last, which step takes so that the level is worked out. If the
    // third of five samples ends a segment, two only move the clock, advance takes the third, and
    // the fourth starts on the next stage.
    for (int i = 1; i < numSamples; ++i)
    {
        // Until its last sample a moving segment only steps its clock on: those steps run alone,
        // the same additions, and the one that reaches the end goes through advance.
        const auto end = segmentEnd();
        if (end > 0.0)
        {
            auto t = time;
            for (; i < numSamples && t + secondsPerSample < end; ++i)
                t += secondsPerSample;

            time = t;
            if (i == numSamples)
                break;
        }

        advance (false);
    }

    return step();
}

double Envelope::segmentEnd() const noexcept
{
    // These minimums must match those in advance, or run would pass a segment's end or stop short
    // of it.
    switch (stage)
    {
        case EnvelopeStage::attack: return static_cast<double> (settings.attack > kMinAttackSeconds ? settings.attack : kMinAttackSeconds);
        case EnvelopeStage::decay: return static_cast<double> (settings.decay > kMinDecaySeconds ? settings.decay : kMinDecaySeconds);
        case EnvelopeStage::release: return static_cast<double> (settings.release > kMinDecaySeconds ? settings.release : kMinDecaySeconds);
        case EnvelopeStage::idle:
        case EnvelopeStage::delay:
        case EnvelopeStage::hold:
        case EnvelopeStage::sustain:
        default: return 0.0;
    }
}
} // namespace tesk
