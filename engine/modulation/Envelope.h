#pragma once

#include <algorithm>

namespace tesk
{
// The ten settings of one envelope, in the order the voice params hold them. Times in seconds,
// sustain 0..1, curves -1..1.
struct EnvelopeSettings
{
    float delay = 0.0f;
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.0f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
    bool loop = false;
};

enum class EnvelopeStage : int
{
    idle = 0,
    delay = 1,
    attack = 2,
    hold = 3,
    decay = 4,
    sustain = 5,
    release = 6
};

// Shortest segments: an attack of 0 still takes 0.2 ms, a decay or release 1 ms, so a zero time
// never clicks or divides by zero.
constexpr float kMinAttackSeconds = 0.0002f;
constexpr float kMinDecaySeconds = 0.001f;
// A release ends early once it falls below this level.
constexpr float kEnvelopeSilence = 0.00001f;
// The part of a fast-start curve that is eased in, so a steep curve does not click.
constexpr float kCurveEaseSeconds = 0.002f;

// Fast-start shaping for a positive curve: x^p with p = 2^(-2 curve), eased over its first 2 ms by
// a quintic that starts flat and meets x^p with equal value, slope and curvature.
float envelopeCurve (float x, float curve, float segmentTime) noexcept;

// The shape of a segment at progress x in 0..1: linear at curve 0, slow start below, fast above.
float envelopeShape (float x, float curve, float segmentTime) noexcept;

// The shape of one segment with its powers worked out once, so the per-sample cost is one power
// function at most. Gives exactly what envelopeShape gives.
struct EnvelopeSegmentShape
{
    float curve = 0.0f;
    float segmentTime = -1.0f;
    float exponent = 1.0f;
    float easeEnd = 1.0f;      // x0, the part of the segment the ease covers
    float easeEndValue = 1.0f; // x0^p
    float easeH = 0.0f;
    float easeL = 0.0f;

    void prepare (float newCurve, float newSegmentTime) noexcept;

    bool matches (float otherCurve, float otherSegmentTime) const noexcept
    {
        return curve == otherCurve && segmentTime == otherSegmentTime;
    }

    float apply (float x) const noexcept;
    // The fast-start form whatever the sign of the curve (envelopeCurve).
    float applyEased (float x) const noexcept;
};

// One DAHDSR envelope with looping decay. Envelope 1 steps per sample inside the voice; the others
// run once per sub-block with run().
class Envelope
{
public:
    void setSampleRate (double newSampleRate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    // Settings change while a note sounds (modulation rewrites them every sub-block).
    void setSettings (const EnvelopeSettings& newSettings) noexcept { settings = newSettings; }

    // base with its times and sustain replaced, written field by field: a whole record built
    // apart and copied in would be read back from stores still in flight.
    void setSettings (const EnvelopeSettings& base, float attack, float decay, float sustain, float release) noexcept
    {
        settings = base;
        settings.attack = attack;
        settings.decay = decay;
        settings.sustain = sustain;
        settings.release = release;
    }
    const EnvelopeSettings& getSettings() const noexcept { return settings; }

    // A retriggered note start: the attack rises from wherever the envelope is now.
    void start() noexcept;
    // Note-off: any stage but idle falls from its current level.
    void release() noexcept;
    // Idle at level 0, as after a steal or a voice reset.
    void reset() noexcept;

    // One sample; returns the level after it. Inline because the amp envelope runs it per sample.
    inline float step() noexcept;
    // step() n times, each level into out: a held sustain fills without stepping.
    inline void render (float* out, int n) noexcept;
    // What render() does to a held sustain, but for the filling: true and its level in held.
    // Otherwise false, and nothing moves.
    bool holdsLevel (float& held) noexcept
    {
        if (stage != EnvelopeStage::sustain)
            return false;

        level = settings.sustain;
        held = level;
        return true;
    }
    // n samples; returns the level after the last one (n < 1 leaves the envelope unchanged). The
    // stages and times move sample by sample as in step(), but the level is only worked out where
    // a stage ends and at the last sample, which is all a control-rate envelope needs.
    float run (int numSamples) noexcept;

    EnvelopeStage getStage() const noexcept { return stage; }
    bool isIdle() const noexcept { return stage == EnvelopeStage::idle; }
    bool isGateOn() const noexcept { return gate; }
    float getLevel() const noexcept { return level; }
    double getStageTime() const noexcept { return time; }
    float getAttackStart() const noexcept { return attackStart; }
    float getReleaseStart() const noexcept { return releaseStart; }

    // The value the modulation matrix reads: velocityAmount 0 ignores the velocity, 1 scales by it.
    float modulationValue (float velocity, float velocityAmount) const noexcept
    {
        return (1.0f - (1.0f - velocity) * velocityAmount) * level;
    }

private:
    // One sample; the level of a moving segment is worked out only when needed is set or its stage
    // ends. A release is falling, so checking its silence only then ends it in the same run.
    inline void advance (bool levelNeeded) noexcept;
    // The time at which the attack, decay or release ends, else 0.
    double segmentEnd() const noexcept;

    static float shaped (EnvelopeSegmentShape& shape, float x, float curve, float segmentTime) noexcept
    {
        if (curve == 0.0f)
            return x;
        if (! shape.matches (curve, segmentTime))
            shape.prepare (curve, segmentTime);
        return shape.apply (x);
    }

    double sampleRate = 48000.0;
    double secondsPerSample = 1.0 / 48000.0;
    EnvelopeSettings settings;
    EnvelopeStage stage = EnvelopeStage::idle;
    double time = 0.0;
    float level = 0.0f;
    float attackStart = 0.0f;
    float releaseStart = 0.0f;
    bool gate = false;
    EnvelopeSegmentShape attackShape, decayShape, releaseShape;
};

float Envelope::step() noexcept
{
    advance (true);
    return level;
}

void Envelope::render (float* out, int n) noexcept
{
    if (float held = 0.0f; holdsLevel (held))
    {
        std::fill (out, out + n, held);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        advance (true);
        out[i] = level;
    }
}

void Envelope::advance (bool levelNeeded) noexcept
{
    switch (stage)
    {
        case EnvelopeStage::idle:
            level = 0.0f;
            break;

        case EnvelopeStage::delay:
            time += secondsPerSample;
            if (time >= static_cast<double> (settings.delay))
            {
                stage = EnvelopeStage::attack;
                time = 0.0;
            }
            break;

        case EnvelopeStage::attack:
        {
            time += secondsPerSample;
            const auto segment = settings.attack > kMinAttackSeconds ? settings.attack : kMinAttackSeconds;
            const bool ends = time >= static_cast<double> (segment);
            if (levelNeeded || ends)
            {
                const auto x = ends ? 1.0f : static_cast<float> (time / static_cast<double> (segment));
                level = attackStart + (1.0f - attackStart) * shaped (attackShape, x, settings.attackCurve, segment);
            }
            if (ends)
            {
                time = 0.0;
                stage = settings.hold > 0.0f ? EnvelopeStage::hold : EnvelopeStage::decay;
            }
            break;
        }

        case EnvelopeStage::hold:
            time += secondsPerSample;
            level = 1.0f;
            if (time >= static_cast<double> (settings.hold))
            {
                stage = EnvelopeStage::decay;
                time = 0.0;
            }
            break;

        case EnvelopeStage::decay:
        {
            time += secondsPerSample;
            const auto segment = settings.decay > kMinDecaySeconds ? settings.decay : kMinDecaySeconds;
            const bool ends = time >= static_cast<double> (segment);
            if (levelNeeded || ends)
            {
                const auto x = ends ? 1.0f : static_cast<float> (time / static_cast<double> (segment));
                level = 1.0f + (settings.sustain - 1.0f) * shaped (decayShape, x, settings.decayCurve, segment);
            }
            if (ends)
            {
                if (settings.loop && gate)
                {
                    attackStart = level;
                    stage = EnvelopeStage::attack;
                }
                else
                {
                    stage = EnvelopeStage::sustain;
                }
                time = 0.0;
            }
            break;
        }

        case EnvelopeStage::sustain:
            level = settings.sustain;
            break;

        case EnvelopeStage::release:
        {
            time += secondsPerSample;
            const auto segment = settings.release > kMinDecaySeconds ? settings.release : kMinDecaySeconds;
            const bool ends = time >= static_cast<double> (segment);
            if (levelNeeded || ends)
            {
                const auto x = ends ? 1.0f : static_cast<float> (time / static_cast<double> (segment));
                level = releaseStart * (1.0f - shaped (releaseShape, x, settings.releaseCurve, segment));
                if (ends || level < kEnvelopeSilence)
                {
                    stage = EnvelopeStage::idle;
                    level = 0.0f;
                    time = 0.0;
                }
            }
            break;
        }

        default:
            level = 0.0f;
            break;
    }
}
} // namespace tesk
