/*
 * Checks an envelope generator by driving it sample by sample and reading its stage and level
 * back. Each test fills an EnvelopeSettings, gets a configured envelope from makeEnvelope, calls
 * start() and then moves it on with step() or run(). Time is nothing but the number of samples
 * advanced, so durations are checked as sample counts. The tests share no envelopes, and one that
 * needs both step() and run() builds two with the same settings and compares them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/modulation/Envelope.h"

namespace
{
using tesk::Envelope;
using tesk::EnvelopeSettings;
using tesk::EnvelopeStage;

// At this rate 1 ms is 48 samples; the counts in the tests are derived from that.
constexpr double kRate = 48000.0;

// The envelope comes back idle, so the caller still has to call start(). One test depends on this
// to send a note-off to an envelope that never began.
Envelope makeEnvelope (const EnvelopeSettings& settings, double rate = kRate)
{
    Envelope envelope;
    envelope.setSampleRate (rate);
    envelope.setSettings (settings);
    return envelope;
}

// Returns at once when the envelope is already in the wanted stage. The guard keeps a stage that
// never comes from hanging the test; the loop then just ends, and the level checks after the call
// fail instead.
void runUntil (Envelope& envelope, EnvelopeStage stage)
{
    for (int guard = 0; envelope.getStage() != stage && guard < 10000000; ++guard)
        envelope.step();
}

// Samples spent in the current stage before it changes (the changing sample included).
int samplesInStage (Envelope& envelope, int limit = 1000000)
{
    // The stage is taken from the envelope as it stands, so the caller must bring it to the first
    // sample of the stage to be timed or the count comes out short.
    const auto stage = envelope.getStage();
    for (int n = 1; n <= limit; ++n)
    {
        envelope.step();
        if (envelope.getStage() != stage)
            return n;
    }
    // A stage that outlasts the limit gives -1, which is far from each expected count and so fails
    // the caller's check.
    return -1;
}

TEST (Envelope, StagesLastTheirTimesWithTheShortestSegmentsKept)
{
    struct Case { const char* what; EnvelopeSettings settings; EnvelopeStage stage; int samples; };
    EnvelopeSettings base;
    base.attack = 0.01f;
    base.decay = 0.02f;
    base.sustain = 0.5f;
    base.release = 0.03f;

    // The init-by-copy of base gives each row its own settings, so a change made for one case does
    // not carry over into the next.
    auto with = [base] (auto change) { auto s = base; change (s); return s; };
    // Counts are seconds times 48000: 0.02 s of decay is 960 samples and 0.004 s of hold is 192. A
    // zero time still has a shortest length, and 0.2 ms is 9.6 samples, which ends on sample 10.
    const Case cases[] {
        { "attack", base, EnvelopeStage::attack, 480 },
        { "zero attack takes 0.2 ms", with ([] (auto& s) { s.attack = 0.0f; }), EnvelopeStage::attack, 10 },
        { "delay", with ([] (auto& s) { s.delay = 0.005f; }), EnvelopeStage::delay, 240 },
        { "hold", with ([] (auto& s) { s.hold = 0.004f; }), EnvelopeStage::hold, 192 },
        { "decay", base, EnvelopeStage::decay, 960 },
        { "zero decay takes 1 ms", with ([] (auto& s) { s.decay = 0.0f; }), EnvelopeStage::decay, 48 },
        { "release", base, EnvelopeStage::release, 1440 },
        { "zero release takes 1 ms", with ([] (auto& s) { s.release = 0.0f; }), EnvelopeStage::release, 48 },
    };

    for (const auto& c : cases)
    {
        auto envelope = makeEnvelope (c.settings);
        envelope.start();
        // Walks through the earlier stages to the one under test. Sustain lasts as long as the
        // note is held, so it is left with release(); stepping alone would never reach the release
        // rows.
        for (int guard = 0; envelope.getStage() != c.stage && guard < 100000; ++guard)
        {
            if (envelope.getStage() == EnvelopeStage::sustain)
                envelope.release();
            else
                envelope.step();
        }
        // Asserted before timing, because samplesInStage counts whatever stage it finds.
        ASSERT_EQ (envelope.getStage(), c.stage) << c.what;
        // Accumulating the sample period may land the boundary one sample either way.
        EXPECT_NEAR (samplesInStage (envelope), c.samples, 1) << c.what;
    }
}

TEST (Envelope, WithoutDelayOrHoldTheStagesRunAttackDecaySustain)
{
    EnvelopeSettings settings;
    settings.attack = 0.001f;
    settings.decay = 0.001f;
    settings.sustain = 0.4f;
    auto envelope = makeEnvelope (settings);
    envelope.start();

    // Only changes are recorded, so a stage appears once however many samples it lasts. Attack and
    // decay take about 48 samples each, so 500 steps end well inside sustain.
    std::vector<EnvelopeStage> seen { envelope.getStage() };
    for (int i = 0; i < 500; ++i)
    {
        envelope.step();
        if (envelope.getStage() != seen.back())
            seen.push_back (envelope.getStage());
    }

    // Delay and hold were left at their defaults and must not appear, not even for a single
    // sample.
    EXPECT_EQ (seen, (std::vector<EnvelopeStage> { EnvelopeStage::attack, EnvelopeStage::decay, EnvelopeStage::sustain }));
    EXPECT_FLOAT_EQ (envelope.getLevel(), 0.4f);

    // Sustain follows the live setting.
    settings.sustain = 0.7f;
    envelope.setSettings (settings);
    EXPECT_FLOAT_EQ (envelope.run (32), 0.7f);
}

TEST (Envelope, CurvesShapeEachSegment)
{
    // Half way through a 1 s segment (well past the 2 ms ease): x^(2^(-2c)).
    struct Case { float curve; float shapeAtHalf; };
    const Case cases[] {
        { 0.0f, 0.5f },
        { -0.5f, 0.25f },          // x^2
        { -1.0f, 0.0625f },        // x^4
        { 0.5f, 0.70710678f },     // x^0.5
        { 1.0f, 0.84089642f },     // x^0.25
    };

    for (const auto& c : cases)
    {
        // The bare shape function is checked first, so that a failure further down points at the
        // way a stage applies the shape.
        EXPECT_NEAR (tesk::envelopeShape (0.5f, c.curve, 1.0f), c.shapeAtHalf, 1e-6f) << c.curve;

        EnvelopeSettings settings;
        settings.attack = 1.0f;
        settings.decay = 1.0f;
        settings.release = 1.0f;
        settings.sustain = 0.2f;
        settings.attackCurve = settings.decayCurve = settings.releaseCurve = c.curve;

        auto attack = makeEnvelope (settings);
        attack.start();
        // 24000 samples are half of the 1 s attack. It rises from 0 to 1, so the level is the
        // shape value itself.
        EXPECT_NEAR (attack.run (24000), c.shapeAtHalf, 1e-4f) << "attack " << c.curve;

        auto decay = makeEnvelope (settings);
        decay.start();
        runUntil (decay, EnvelopeStage::decay);
        // Decay covers the distance from 1 to 0.2 along the same shape: half way, curve 0 gives 1
        // - 0.8 * 0.5 = 0.6 and curve -0.5 gives 1 - 0.8 * 0.25 = 0.8.
        EXPECT_NEAR (decay.run (24000), 1.0f + (0.2f - 1.0f) * c.shapeAtHalf, 1e-4f) << "decay " << c.curve;

        auto release = makeEnvelope (settings);
        release.start();
        // Waiting for sustain makes the release start from 0.2. Half way down, curve 0 leaves 0.1
        // and curve -1 leaves 0.2 * 0.9375 = 0.1875.
        runUntil (release, EnvelopeStage::sustain);
        release.release();
        EXPECT_NEAR (release.run (24000), 0.2f * (1.0f - c.shapeAtHalf), 1e-4f) << "release " << c.curve;
    }
}

TEST (Envelope, FastCurvesEaseInWithoutAStep)
{
    // A 10 ms segment: the first 2 ms (x0 = 0.2) are the quintic.
    const float segment = 0.01f;
    const float x0 = 0.2f;

    // Only positive curves are tried: their p is below 1, and x^p then leaves zero with an
    // unbounded slope, which would be heard as a step.
    for (float curve : { 0.25f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (curve);
        const float p = std::exp2 (-2.0f * curve);
        EXPECT_FLOAT_EQ (tesk::envelopeCurve (0.0f, curve, segment), 0.0f);
        EXPECT_NEAR (tesk::envelopeCurve (x0, curve, segment), std::pow (x0, p), 1e-6f);

        // Equal slope where the ease meets x^p, and a flat start.
        const float h = 1e-3f;
        // A backward difference measures the slope on the ease side of the joint. For curve 0.5, p
        // is 0.5 and the slope to meet is 0.5 * 0.2^-0.5, about 1.118.
        const float slopeBelow = (tesk::envelopeCurve (x0, curve, segment) - tesk::envelopeCurve (x0 - h, curve, segment)) / h;
        EXPECT_NEAR (slopeBelow, p * std::pow (x0, p - 1.0f), 0.02f) << curve;
        // The plain power would already stand at 0.1 here for curve 0.5, a hundred times the
        // limit.
        EXPECT_LT (tesk::envelopeCurve (0.01f, curve, segment), 1e-3f) << curve;

        // Rising all the way, also when a segment of 2 ms or less is eased over its whole length.
        for (float time : { segment, 0.001f })
        {
            // Starting at 0 also makes a negative first value fail. The last value tried is x = 1,
            // so previous ends as the end point of the curve.
            float previous = 0.0f;
            for (int i = 1; i <= 1000; ++i)
            {
                const auto value = tesk::envelopeCurve (static_cast<float> (i) / 1000.0f, curve, time);
                ASSERT_GE (value, previous) << time << " at " << i;
                previous = value;
            }
            EXPECT_FLOAT_EQ (previous, 1.0f);
        }
    }
}

TEST (Envelope, ReleaseStartsFromWhereverTheEnvelopeIs)
{
    EnvelopeSettings settings;
    settings.delay = 0.01f;
    settings.attack = 0.01f;
    settings.release = 0.1f;

    // From the delay stage the level is 0, so the release ends on its first sample.
    auto fromDelay = makeEnvelope (settings);
    fromDelay.start();
    // 100 samples are well inside the 480 of the delay.
    fromDelay.run (100);
    fromDelay.release();
    EXPECT_EQ (fromDelay.getStage(), EnvelopeStage::release);
    fromDelay.step();
    EXPECT_TRUE (fromDelay.isIdle());

    // From half way up the attack the release falls from that level.
    auto fromAttack = makeEnvelope (settings);
    fromAttack.start();
    // The 480 samples of delay pass first, then 240 of the 480 of attack, which puts the level
    // near 0.5.
    fromAttack.run (480 + 240);
    const auto reached = fromAttack.getLevel();
    EXPECT_NEAR (reached, 0.5f, 0.01f);
    fromAttack.release();
    EXPECT_FLOAT_EQ (fromAttack.getReleaseStart(), reached);
    // 2400 samples are half of the 0.1 s release. Half the level is left, so a lower start does
    // not shorten the release.
    EXPECT_NEAR (fromAttack.run (2400), reached * 0.5f, 1e-4f);
    // The gate is off as soon as release() is called, although the envelope is still sounding.
    EXPECT_FALSE (fromAttack.isGateOn());

    // An idle envelope ignores a note-off.
    Envelope idle = makeEnvelope (settings);
    idle.release();
    EXPECT_TRUE (idle.isIdle());
}

TEST (Envelope, ReleaseEndsEarlyBelowSilence)
{
    // From twice the silence level a linear 10 s release is silent half way.
    EnvelopeSettings settings;
    settings.release = 10.0f;
    settings.sustain = 0.00002f;
    auto envelope = makeEnvelope (settings);
    envelope.start();
    envelope.run (200);
    ASSERT_EQ (envelope.getStage(), EnvelopeStage::sustain);
    envelope.release();

    // The level falls from 0.00002 to 0.00001 in 5 s, so the stage ends after 240000 samples and
    // not after the full 480000.
    EXPECT_NEAR (samplesInStage (envelope), 240000, 5);
    EXPECT_EQ (envelope.getLevel(), 0.0f);
}

TEST (Envelope, LoopCyclesFromTheDecayLevelWhileHeld)
{
    EnvelopeSettings settings;
    settings.attack = 0.002f;
    settings.hold = 0.001f;
    settings.decay = 0.004f;
    settings.sustain = 0.3f;
    settings.release = 0.01f;
    settings.loop = true;
    auto envelope = makeEnvelope (settings);
    envelope.start();

    std::vector<EnvelopeStage> seen { envelope.getStage() };
    // One cycle is 96 + 48 + 192 = 336 samples, so these 960 samples hold almost three.
    for (int i = 0; i < 48 * 20; ++i)
    {
        envelope.step();
        if (envelope.getStage() != seen.back())
        {
            seen.push_back (envelope.getStage());
            if (envelope.getStage() == EnvelopeStage::attack)
            {
                // A repeated attack rises from the level the decay reached, not from zero. The
                // first attack is not checked here, since seen already begins with it.
                EXPECT_NEAR (envelope.getAttackStart(), 0.3f, 1e-4f);
            }
        }
    }

    // Two whole cycles and more, never reaching sustain.
    ASSERT_GE (seen.size(), 7u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ (seen[i], (std::array<EnvelopeStage, 3> { EnvelopeStage::attack, EnvelopeStage::hold, EnvelopeStage::decay })[i % 3]) << i;

    // The note-off has to break the loop: one full release of 480 samples, then idle, with no
    // further attack.
    envelope.release();
    EXPECT_NEAR (samplesInStage (envelope), 480, 1);
    EXPECT_TRUE (envelope.isIdle());
}

TEST (Envelope, RetriggerRisesFromTheCurrentLevel)
{
    EnvelopeSettings settings;
    settings.attack = 0.01f;
    settings.sustain = 0.6f;
    settings.decay = 0.001f;
    auto envelope = makeEnvelope (settings);
    envelope.start();
    envelope.run (4800);
    ASSERT_FLOAT_EQ (envelope.getLevel(), 0.6f);

    envelope.start();
    EXPECT_FLOAT_EQ (envelope.getAttackStart(), 0.6f);
    // The attack spreads the remaining 0.4 over its full 480 samples, so one sample adds 0.4 /
    // 480. With the 239 below, 240 samples have passed and the level is 0.6 + 0.2 = 0.8.
    EXPECT_NEAR (envelope.step(), 0.6f + 0.4f / 480.0f, 1e-5f);
    EXPECT_NEAR (envelope.run (239), 0.8f, 1e-3f);
}

TEST (Envelope, RunAdvancesManySamplesAndResetSilences)
{
    EnvelopeSettings settings;
    settings.attack = 0.01f;
    auto stepped = makeEnvelope (settings);
    auto ran = makeEnvelope (settings);
    stepped.start();
    ran.start();

    // 320 samples stay inside the 480 of the attack, so the level is still moving and a miscounted
    // sample would show.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 32; ++j)
            stepped.step();
    EXPECT_EQ (ran.run (320), stepped.getLevel());
    // A length of zero or less must leave the envelope where it is and return the current level.
    // The stepped envelope has not moved since, so it still serves as the reference.
    EXPECT_EQ (ran.run (0), stepped.getLevel());
    EXPECT_EQ (ran.run (-5), stepped.getLevel());

    ran.reset();
    EXPECT_TRUE (ran.isIdle());
    EXPECT_EQ (ran.getLevel(), 0.0f);
    EXPECT_EQ (ran.run (32), 0.0f);
}

TEST (Envelope, RunEndsInTheStateThatSteppingReaches)
{
    // run() skips the level of the samples in between; every stage change, loop start and early
    // silence must still land where stepping puts it.
    struct Case { const char* what; EnvelopeSettings settings; int runLength; int releaseAfter; };
    auto make = [] (float delay, float attack, float hold, float decay, float sustain, float release, float curve, bool loop)
    {
        EnvelopeSettings s;
        s.delay = delay;
        s.attack = attack;
        s.hold = hold;
        s.decay = decay;
        s.sustain = sustain;
        s.release = release;
        s.attackCurve = curve;
        // Decay bends the opposite way, so a row with a curve covers both signs at once.
        s.decayCurve = -curve;
        s.releaseCurve = curve;
        s.loop = loop;
        return s;
    };
    const Case cases[] {
        { "plain", make (0.0f, 0.01f, 0.0f, 0.02f, 0.5f, 0.03f, 0.0f, false), 32, 3000 },
        { "curved, all stages", make (0.003f, 0.01f, 0.002f, 0.02f, 0.3f, 0.05f, 0.7f, false), 32, 4000 },
        { "looping", make (0.0f, 0.002f, 0.001f, 0.004f, 0.3f, 0.01f, -0.6f, true), 32, 5000 },
        { "odd run length", make (0.001f, 0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 1.0f, true), 7, 1000 },
        { "silence before the release time", make (0.0f, 0.0f, 0.0f, 0.0f, 0.00002f, 0.1f, 0.0f, false), 32, 500 },
        { "release during the delay", make (0.05f, 0.01f, 0.0f, 0.01f, 0.5f, 0.1f, 0.0f, false), 32, 320 },
    };

    for (const auto& c : cases)
    {
        auto stepped = makeEnvelope (c.settings);
        auto ran = makeEnvelope (c.settings);
        stepped.start();
        ran.start();

        // 12000 samples let each case finish: the curved one ends last, released at 4000 with 2400
        // samples of release to go.
        for (int done = 0; done < 12000; done += c.runLength)
        {
            // The note-off falls between runs, so it lands on the first multiple of runLength that
            // is not below releaseAfter: 3000 with runs of 32 becomes 3008. The gate check makes
            // sure it is sent once.
            if (done >= c.releaseAfter && ran.isGateOn())
            {
                stepped.release();
                ran.release();
            }
            for (int i = 0; i < c.runLength; ++i)
                stepped.step();
            const auto level = ran.run (c.runLength);

            ASSERT_EQ (ran.getStage(), stepped.getStage()) << c.what << " after " << done;
            ASSERT_EQ (level, stepped.getLevel()) << c.what << " after " << done;
            // Stage time and attack start are compared exactly as well, because a difference there
            // could leave this level equal and only surface in a later stage.
            ASSERT_EQ (ran.getStageTime(), stepped.getStageTime()) << c.what << " after " << done;
            ASSERT_EQ (ran.getAttackStart(), stepped.getAttackStart()) << c.what << " after " << done;
        }
        EXPECT_TRUE (ran.isIdle()) << c.what;
    }
}

TEST (Envelope, TimesFollowTheSampleRate)
{
    EnvelopeSettings settings;
    settings.attack = 0.01f;
    for (double rate : { 44100.0, 96000.0 })
    {
        auto envelope = makeEnvelope (settings, rate);
        envelope.start();
        EXPECT_NEAR (samplesInStage (envelope), static_cast<int> (std::ceil (0.01 * rate)), 1) << rate;
    }
}

TEST (Envelope, VelocityScalesTheModulationValue)
{
    EnvelopeSettings settings;
    settings.attack = 0.0f;
    settings.decay = 0.0f;
    settings.sustain = 0.8f;
    auto envelope = makeEnvelope (settings);
    envelope.start();
    // Zero attack and decay still take about 10 and 48 samples; after 200 the level rests at the
    // sustain of 0.8.
    envelope.run (200);

    struct Case { float velocity; float amount; float value; };
    const Case cases[] {
        { 0.5f, 0.0f, 0.8f },  // no velocity amount: full level
        { 0.5f, 1.0f, 0.4f },  // full amount: scaled by velocity
        { 0.5f, 0.5f, 0.6f },
        { 1.0f, 1.0f, 0.8f },
        { 0.0f, 1.0f, 0.0f },
    };
    // The expected values agree with level * (1 - amount + amount * velocity): at velocity 0.5 and
    // amount 0.5 that is 0.8 * 0.75 = 0.6.
    for (const auto& c : cases)
        EXPECT_NEAR (envelope.modulationValue (c.velocity, c.amount), c.value, 1e-6f) << c.velocity << " " << c.amount;
}
} // namespace
