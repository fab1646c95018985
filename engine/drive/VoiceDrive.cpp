/*
 * Distorts a stereo pair in place. Each block keeps a dry copy, goes up to two or four times the
 * rate, passes through a table-driven shape and comes back down, after which finish() removes DC,
 * applies the tone filter, optionally puts back the dry lows, and mixes and scales. plan() first
 * turns the settings into plain numbers, recomputing the costly ones only when their setting
 * changes. The level followers, last shape inputs and filter memories live in channels and
 * crossover, so consecutive blocks join without a break. prepare() has to run first, since
 * process() leaves the audio untouched without the shape tables.
 */
#include "engine/drive/VoiceDrive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "engine/WideLanes.h"
#include "engine/drive/ShapeTableWide.h"

namespace tesk
{
namespace
{
// Lanes 0 and 1 of a channel pair back into the two channels' states.
void splitLanes (__m128 v, float& left, float& right) noexcept
{
    // _mm_store_ps needs a 16-byte aligned address. Lanes 2 and 3 are dropped.
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    left = lanes[0];
    right = lanes[1];
}

constexpr int kChannels = 2;
// Time constant of the level followers: after 0.06 s of silence a level has fallen to 1/e, about
// 37 %.
constexpr float kReleaseSeconds = 0.06f;
constexpr double kDcPoleRadians = 50.26548245743669; // 2π × 8 Hz
constexpr double kShelfRadians = 9424.77796076938;   // 2π × 1500 Hz
constexpr float kDarkestRatio = 0.019444444f;        // 350 Hz against 18 kHz
constexpr float kBrightestCutoff = 18000.0f;
// Keeps the tone cutoff under half the sample rate, where the tangent in plan() would run off to
// infinity. At 0.45 the tangent is about 6.3.
constexpr float kMaxToneRatio = 0.45f;
constexpr float kShelfLiftDb = 6.0f;
// An output gain at or below this gives a factor of exactly 0 instead of a very small one.
constexpr float kSilentDb = -100.0f;

// The enum value is the array index, so the tables must be stored in the order of DriveShape, and
// count itself is not a valid argument.
const ShapeTable& table (const std::array<ShapeTable, static_cast<size_t> (DriveShape::count)>& tables, DriveShape shape)
{
    return tables[static_cast<size_t> (shape)];
}

// The wide form of the shapes without an offset: four samples of a channel at once, each lane
// with its neighbour one sample back.

// Lanes 3 of previous and 0 to 2 of current: each lane's neighbour one sample back.
TESK_WIDE inline __m256d oneBack (__m256d previous, __m256d current) noexcept
{
    // The permute gives previous 2, previous 3, current 0, current 1. The shuffle then takes the
    // odd elements of that and the even ones of current: previous 3, current 0, current 1, current
    // 2.
    return _mm256_shuffle_pd (_mm256_permute2f128_pd (previous, current, 0x21), current, 0x5);
}

TESK_WIDE inline double lastLane (__m256d x) noexcept
{
    return _mm_cvtsd_f64 (_mm_unpackhi_pd (_mm256_extractf128_pd (x, 1), _mm256_extractf128_pd (x, 1)));
}

// One channel's walk through the shape: the last input and its integrals, in the top lanes.
struct WideWalk
{
    // Later steps read only the top lane of each, through oneBack() or lastLane(). halfIntegral
    // has no meaning without a half shape.
    __m256d driven, plainIntegral, halfIntegral;
};

// The integrals are computed afresh from the previous input at the start of each run instead of
// being kept between blocks, so a change of shape never pairs one table's integral with another's.
TESK_WIDE inline WideWalk startWalk (double previous, const ShapeTable& plain, const ShapeTable* half) noexcept
{
    return WideWalk { _mm256_set1_pd (previous), _mm256_set1_pd (plain.integral (previous)),
                      _mm256_set1_pd (half != nullptr ? half->integral (previous) : 0.0) };
}

// The last few samples one at a time, as the two-lane form computes them; returns the last input.
TESK_WIDE double finishWalk (float* samples, int count, const WideWalk& walk, float driveGain, const ShapeTable& plain,
                             const ShapeTable* half, double halfGain) noexcept
{
    // With count 0 the loop does not run and the walk's last input is returned, so the caller gets
    // the right previous input even when no samples are left over.
    auto x1 = lastLane (walk.driven);
    auto plainPrevious = lastLane (walk.plainIntegral);
    auto halfPrevious = lastLane (walk.halfIntegral);

    for (int i = 0; i < count; ++i)
    {
        // The gain is applied in single precision and widened afterwards, as in shapeFourWide().
        // Multiplying in double would round differently.
        const auto x = static_cast<double> (samples[i] * driveGain);
        const auto plainCurrent = plain.integral (x);
        // The output is the mean of the shape between the last input and this one, which lowers
        // aliasing. For a shape y = x the integral is x²/2, so going from 0.2 to 0.6 gives (0.18 -
        // 0.02) / 0.4 = 0.4. Nearly equal inputs would divide rounding error by almost nothing, so
        // adaa() handles them.
        auto y = std::abs (x - x1) > ShapeTable::kSameInput ? (plainCurrent - plainPrevious) / (x - x1) : plain.adaa (x, x1);
        plainPrevious = plainCurrent;

        if (half != nullptr)
        {
            const auto halfCurrent = half->integral (x);
            const auto halfMean = std::abs (x - x1) > ShapeTable::kSameInput ? (halfCurrent - halfPrevious) / (x - x1) : half->adaa (x, x1);
            // Needs the plain mean already in y. The weights must match those of the even type in
            // shape(), shapePair() and shapeFourWide().
            y = halfGain * halfMean + 2.5 * y;
            halfPrevious = halfCurrent;
        }

        samples[i] = static_cast<float> (y);
        x1 = x;
    }

    return x1;
}

// One step of both channels' level followers (lanes 0 and 1).
TESK_WIDE inline __m128 followWide (__m128 envelope, const float* left, const float* right, int i, __m128 release) noexcept
{
    // Clearing the sign bit gives the absolute value. Lanes 2 and 3 load as zero, so they stay
    // zero in the envelope.
    const auto level = _mm_andnot_ps (_mm_set1_ps (-0.0f), _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
    // A louder sample is taken at once, otherwise the envelope decays. From 0.5 with a release of
    // 0.999, a level of 0.4 gives 0.4995 and a level of 0.7 gives 0.7. The comparison uses the
    // envelope before its decay, as the scalar followers do.
    return _mm_blendv_ps (_mm_mul_ps (envelope, release), level, _mm_cmpgt_ps (level, envelope));
}

// Four samples of one channel in place. half is the even type's second shape.
TESK_WIDE inline void shapeFourWide (float* samples, WideWalk& walk, __m128 gain, const ShapeTable& plain, const ShapeTable* half,
                                     __m256d halfFactor) noexcept
{
    // Overwrites the samples it reads, so the level follower must have seen these four beforehand.
    const auto x = _mm256_cvtps_pd (_mm_mul_ps (_mm_loadu_ps (samples), gain));
    const auto x1 = oneBack (walk.driven, x);
    const auto current = integralWide (plain, x);
    auto y = meanWide (plain, x, x1, current, oneBack (walk.plainIntegral, current));
    // Replaced only after oneBack() has taken the old top lane, which is the integral belonging to
    // the sample before this group.
    walk.plainIntegral = current;

    if (half != nullptr)
    {
        const auto halfCurrent = integralWide (*half, x);
        y = _mm256_add_pd (_mm256_mul_pd (halfFactor, meanWide (*half, x, x1, halfCurrent, oneBack (walk.halfIntegral, halfCurrent))),
                           _mm256_mul_pd (_mm256_set1_pd (2.5), y));
        walk.halfIntegral = halfCurrent;
    }

    // Both shapes need the old inputs through x1, so the walk moves on last.
    walk.driven = x;
    _mm_storeu_ps (samples, _mm256_cvtpd_ps (y));
}

// Both channels through count inputs in place. The level followers run in the same loop, so
// their serial chain hides behind the table work.
TESK_WIDE void shapePairWide (float* left, float* right, int count, float driveGain, const ShapeTable& plain, const ShapeTable* half,
                              double halfGain, float release, float& envelopeLeft, float& envelopeRight, double& previousLeft,
                              double& previousRight) noexcept
{
    // None of the shapes handled here reads the envelopes. They are followed all the same, so that
    // a later change to Tube or Fuzz with a bias starts from the current level.
    auto walkLeft = startWalk (previousLeft, plain, half);
    auto walkRight = startWalk (previousRight, plain, half);

    const auto gain = _mm_set1_ps (driveGain);
    const auto factor = _mm_set1_ps (release);
    const auto halfFactor = _mm256_set1_pd (halfGain);
    auto envelope = _mm_setr_ps (envelopeLeft, envelopeRight, 0.0f, 0.0f);
    int k = 0;

    for (; k + 4 <= count; k += 4)
    {
        // Must come before the two shaping calls, which replace these four samples with shaped
        // ones.
        for (int i = k; i < k + 4; ++i)
            envelope = followWide (envelope, left, right, i, factor);

        shapeFourWide (left + k, walkLeft, gain, plain, half, halfFactor);
        shapeFourWide (right + k, walkRight, gain, plain, half, halfFactor);
    }

    // The leftover samples are followed here, before finishWalk() overwrites them.
    for (; k < count; ++k)
        envelope = followWide (envelope, left, right, k, factor);

    alignas (16) float levels[4];
    _mm_store_ps (levels, envelope);
    envelopeLeft = levels[0];
    envelopeRight = levels[1];

    // Back to the first sample the groups of four did not reach. For a count of 14 that is 12,
    // leaving two for finishWalk().
    k = count - count % 4;
    previousLeft = finishWalk (left + k, count - k, walkLeft, driveGain, plain, half, halfGain);
    previousRight = finishWalk (right + k, count - k, walkRight, driveGain, plain, half, halfGain);
}
} // namespace

// The order matters: setCrossover() divides by the sample rate, and clearing derived after its
// coefficients were written would wipe them.
void VoiceDrive::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    tables = &driveShapeTables();

    // Both oversamplers are designed here, because designing allocates and process() may be asked
    // for either factor on any call.
    twice.prepare (1);
    fourTimes.prepare (2);

    // The crossover coefficients depend on the sample rate, so the remembered frequency is dropped
    // and the next nonzero low keep computes them again.
    lowKeepApplied = 0.0f;
    derived = Derived {};
    // At 48 kHz this is 1 - 50.27 / 48000, about 0.99895, and the shelf pole below is about 0.822.
    // Both filters run after downsampling, so the plain sample rate applies.
    derived.dcCoefficient = static_cast<float> (1.0 - kDcPoleRadians / sampleRate);
    derived.shelfPole = static_cast<float> (std::exp (-kShelfRadians / sampleRate));

    for (int i = 0; i < 2; ++i)
    {
        const auto factor = static_cast<float> (oversamplingFactor (2 * i));
        // The followers run on oversampled audio, so the factor stretches the decay to keep its
        // length in seconds. At 48 kHz and 2x it is exp (-1 / 5760), about 0.99983 per sample.
        // Quality 0 fills slot 0 and quality 2 slot 1, between which plan() chooses.
        derived.release[i] = std::exp (-1.0f / (factor * static_cast<float> (sampleRate) * kReleaseSeconds));
    }

    setCrossover (2000.0f); // until a low keep asks for its own
    reset();
}

// Clears signal memory only. Coefficients, cached settings and the applied low keep frequency
// remain valid, so playing can go on without another prepare().
void VoiceDrive::reset() noexcept
{
    twice.reset();
    fourTimes.reset();

    crossover.s1 = crossover.s2 = crossover.s3 = crossover.s4 = _mm_setzero_ps();
    channels.fill (Channel {});
}

// Changes the coefficients and leaves the filter states alone, so the frequency can move while
// audio runs. For 2000 Hz at 48 kHz, g is about 0.132 and h about 0.831.
void VoiceDrive::setCrossover (float frequency) noexcept
{
    // As juce::dsp::LinkwitzRileyFilter computes them, so the split stays where it was.
    crossover.g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * static_cast<double> (frequency) / sampleRate));
    crossover.r2 = static_cast<float> (std::sqrt (2.0));
    crossover.h = static_cast<float> (1.0 / (1.0 + crossover.r2 * crossover.g + crossover.g * crossover.g));
}

void VoiceDrive::process (float* left, float* right, int count, const DriveSettings& settings, int quality) noexcept
{
    if (tables == nullptr)
        return; // never prepared: nothing to oversample with

    // The stack buffers in processBlock() hold kMaxBlock samples per channel, so longer input is
    // cut up. All signal state lives in members, so the pieces join up.
    for (int start = 0; start < count; start += kMaxBlock)
        processBlock (left + start, right + start, std::min (kMaxBlock, count - start), settings, quality);
}

// One channel, one sample at a time. processBlock() comes here only for Tube and Fuzz, through
// shapeOffset(); the other types take shapePair().
template <int type>
void VoiceDrive::shape (float* samples, int count, Channel& channel, float driveGain, float bias, float release) const noexcept
{
    const auto& tanhShape = table (*tables, DriveShape::tanh);
    const auto& hardShape = table (*tables, DriveShape::hard);
    const auto& foldShape = table (*tables, DriveShape::fold);
    const auto& wideTanh = table (*tables, DriveShape::wideTanh);
    const auto& halfTanh = table (*tables, DriveShape::halfTanh);

    auto envelope = channel.envelope;
    auto previous = channel.previousDriven;

    // The shapes without an offset see the same input twice, as this sample and as the next one's
    // previous, so their integrals are carried along.
    const auto& plain = type == hard ? hardShape : (type == fold ? foldShape : (type == even ? wideTanh : tanhShape));
    auto plainIntegral = plain.integral (previous);
    auto evenIntegral = type == even ? halfTanh.integral (previous) : 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto s = samples[i];
        const auto level = std::abs (s);
        envelope = level > envelope ? level : envelope * release;

        const auto driven = static_cast<double> (s * driveGain);
        // A bias that follows the signal level, so it vanishes in silence instead of leaving DC.
        const auto offset = bias * driveGain * envelope;
        double y;

        if constexpr (type == tube)
        {
            // The same e shifts both ends of the step, so a moving bias does not count as input
            // movement. Subtracting tanh (e) brings the resting output back to zero: with driven
            // and previous both 0, the mean is the curve at e itself. As e changes from sample to
            // sample, no integral can be carried over.
            const auto e = static_cast<double> (kTubeBias * offset);
            y = tanhShape.adaa (e + driven, e + previous) - std::tanh (e);
        }
        else if constexpr (type == hard || type == fold)
        {
            y = plain.adaaStep (driven, previous, plainIntegral);
        }
        else if constexpr (type == fuzz)
        {
            // Same scheme as Tube, with the hard clip's own value at f taken away.
            const auto f = kFuzzBias * offset;
            y = hardShape.adaa (f + driven, f + previous) - smoothHardClip (f);
        }
        else if constexpr (type == even)
        {
            // Each shape carries its own integral, while both use the same previous input, which
            // therefore moves on only at the end of the loop. At bias 0 just the 2.5 part remains.
            y = 0.9 * bias * halfTanh.adaaStep (driven, previous, evenIntegral) + 2.5 * plain.adaaStep (driven, previous, plainIntegral);
        }
        else
        {
            y = plain.adaaStep (driven, previous, plainIntegral);
        }

        samples[i] = static_cast<float> (y);
        // Stored without the offset, since the next sample adds its own to both ends.
        previous = driven;
    }

    channel.envelope = envelope;
    channel.previousDriven = previous;
}

// Both channels through one of the shapes without an offset. Such a shape depends only on the
// driven input, so the channels can share each step whatever their levels are.
template <int type>
void VoiceDrive::shapePair (float* left, float* right, int count, float driveGain, float bias, float release) noexcept
{
    static_assert (type == soft || type == hard || type == fold || type == even, "no offset");

    const auto& halfTanh = table (*tables, DriveShape::halfTanh);
    const auto& plain = type == hard ? table (*tables, DriveShape::hard)
                                     : (type == fold ? table (*tables, DriveShape::fold)
                                                     : (type == even ? table (*tables, DriveShape::wideTanh) : table (*tables, DriveShape::tanh)));
    auto& l = channels[0];
    auto& r = channels[1];

    // The wide path uses 256-bit instructions, which fault on a processor without AVX, so the
    // choice is made at run time. The loop below needs only two lanes and has to give the same
    // results.
    if (wideLanes::available())
    {
        shapePairWide (left, right, count, driveGain, plain, type == even ? &halfTanh : nullptr, 0.9 * bias, release, l.envelope,
                       r.envelope, l.previousDriven, r.previousDriven);
        return;
    }

    auto envelopeL = l.envelope, envelopeR = r.envelope;
    auto previous = _mm_setr_pd (l.previousDriven, r.previousDriven);
    auto plainIntegral = _mm_setr_pd (plain.integral (l.previousDriven), plain.integral (r.previousDriven));
    auto evenIntegral = type == even ? _mm_setr_pd (halfTanh.integral (l.previousDriven), halfTanh.integral (r.previousDriven))
                                     : _mm_setzero_pd();
    const auto evenGain = _mm_set1_pd (0.9 * bias);
    alignas (16) double out[2];

    for (int i = 0; i < count; ++i)
    {
        // Both samples are read before the end of the loop writes the shaped values over them.
        const auto sl = left[i], sr = right[i];
        const auto levelL = std::abs (sl), levelR = std::abs (sr);
        envelopeL = levelL > envelopeL ? levelL : envelopeL * release;
        envelopeR = levelR > envelopeR ? levelR : envelopeR * release;

        const auto driven = _mm_setr_pd (static_cast<double> (sl * driveGain), static_cast<double> (sr * driveGain));
        __m128d y;

        if constexpr (type == even)
            y = _mm_add_pd (_mm_mul_pd (evenGain, halfTanh.adaaStep (driven, previous, evenIntegral)),
                            _mm_mul_pd (_mm_set1_pd (2.5), plain.adaaStep (driven, previous, plainIntegral)));
        else
            y = plain.adaaStep (driven, previous, plainIntegral);

        _mm_store_pd (out, y);
        left[i] = static_cast<float> (out[0]);
        right[i] = static_cast<float> (out[1]);
        previous = driven;
    }

    l.envelope = envelopeL;
    r.envelope = envelopeR;
    _mm_store_pd (out, previous);
    l.previousDriven = out[0];
    r.previousDriven = out[1];
}

// Runs at the base rate, in the order DC blocker, tone, crossover, mix, output gain. The tone and
// low keep choices are template parameters, so the sample loop has no branches for them.
template <VoiceDrive::Tone tone, bool keepLows>
void VoiceDrive::finish (float* left, float* right, const float* dryLeft, const float* dryRight, int n, const Finish& f) noexcept
{
    auto& l = channels[0];
    auto& r = channels[1];
    auto dcInput = _mm_setr_ps (l.dcInput, r.dcInput, 0.0f, 0.0f);
    auto dcOutput = _mm_setr_ps (l.dcOutput, r.dcOutput, 0.0f, 0.0f);
    auto shelf = _mm_setr_ps (l.shelf, r.shelf, 0.0f, 0.0f);
    auto toneState1 = _mm_setr_ps (l.toneState1, r.toneState1, 0.0f, 0.0f);
    auto toneState2 = _mm_setr_ps (l.toneState2, r.toneState2, 0.0f, 0.0f);
    // Unlike the other states these use all four lanes: wet left, wet right, dry left, dry right.
    auto s1 = crossover.s1, s2 = crossover.s2, s3 = crossover.s3, s4 = crossover.s4;

    const auto dcCoefficient = _mm_set1_ps (f.dcCoefficient);
    const auto toneG = _mm_set1_ps (f.toneG), toneA = _mm_set1_ps (f.toneA), two = _mm_set1_ps (2.0f);
    const auto shelfPole = _mm_set1_ps (f.shelfPole), shelfGain = _mm_set1_ps (f.shelfGain);
    const auto mix = _mm_set1_ps (f.mix), outFactor = _mm_set1_ps (f.outFactor);
    const auto g = _mm_set1_ps (crossover.g), r2 = _mm_set1_ps (crossover.r2), h = _mm_set1_ps (crossover.h);
    const auto r2g = _mm_set1_ps (crossover.r2 + crossover.g);
    alignas (16) float lanes[4];

    for (int i = 0; i < n; ++i)
    {
        const auto x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
        const auto d = _mm_unpacklo_ps (_mm_load_ss (dryLeft + i), _mm_load_ss (dryRight + i));

        // DC blocker: the difference from the last input plus most of the last output. A constant
        // input has no difference, so the output fades by the coefficient each sample.
        auto y = _mm_add_ps (_mm_sub_ps (x, dcInput), _mm_mul_ps (dcCoefficient, dcOutput));
        dcInput = x;
        dcOutput = y;

        if constexpr (tone == Tone::darker)
        {
            // Two-pole low-pass in state-variable form. v is solved from both old states, so
            // neither may be updated before it. In the steady state with constant input,
            // toneState2 equals y and v is 0, so lows pass at unity gain.
            const auto v = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (y, toneState2), toneG), toneState1), toneA);
            toneState1 = _mm_sub_ps (_mm_mul_ps (two, v), toneState1);
            const auto w = _mm_add_ps (_mm_mul_ps (v, toneG), toneState2);
            toneState2 = _mm_sub_ps (_mm_mul_ps (two, w), toneState2);
            y = w;
        }
        else if constexpr (tone == Tone::brighter)
        {
            // A one-pole low-pass splits off the lows, and only the remainder is scaled. Lows stay
            // at unity and highs approach shelfGain.
            shelf = _mm_add_ps (y, _mm_mul_ps (_mm_sub_ps (shelf, y), shelfPole));
            y = _mm_add_ps (shelf, _mm_mul_ps (_mm_sub_ps (y, shelf), shelfGain));
        }

        auto out = y;

        if constexpr (keepLows)
        {
            // Wet and dry go through the same crossover together, so both are split with identical
            // phase.
            const auto in = _mm_movelh_ps (y, d);
            const auto yH = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (in, _mm_mul_ps (r2g, s1)), s2), h);
            const auto yB = _mm_add_ps (_mm_mul_ps (g, yH), s1);
            s1 = _mm_add_ps (_mm_mul_ps (g, yH), yB);
            const auto yL = _mm_add_ps (_mm_mul_ps (g, yB), s2);
            s2 = _mm_add_ps (_mm_mul_ps (g, yB), yL);
            // A second identical section on the first one's low output makes the low band fourth
            // order.
            const auto yH2 = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (yL, _mm_mul_ps (r2g, s3)), s4), h);
            const auto yB2 = _mm_add_ps (_mm_mul_ps (g, yH2), s3);
            s3 = _mm_add_ps (_mm_mul_ps (g, yH2), yB2);
            const auto yL2 = _mm_add_ps (_mm_mul_ps (g, yB2), s4);
            s4 = _mm_add_ps (_mm_mul_ps (g, yB2), yL2);
            // The first section's low, band and high outputs combine into an allpass, and taking
            // the low band away leaves the matching high band. The two bands therefore add up to a
            // flat level. For steady DC, yL and yL2 both equal the input and the high band is 0.
            const auto high = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (yL, _mm_mul_ps (r2, yB)), yH), yL2);
            out = _mm_add_ps (high, _mm_movehl_ps (yL2, yL2)); // the wet highs and the dry lows
        }

        // With mix 0.25, a wet 0.8 and a dry 0.4 give 0.5. The output gain comes after the mix, so
        // it scales the dry signal too.
        _mm_store_ps (lanes, _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (out, d), mix), d), outFactor));
        left[i] = lanes[0];
        right[i] = lanes[1];
    }

    splitLanes (dcInput, l.dcInput, r.dcInput);
    splitLanes (dcOutput, l.dcOutput, r.dcOutput);

    // Only filters that ran are written back. The others keep the state of their last use.
    if constexpr (tone == Tone::darker)
    {
        splitLanes (toneState1, l.toneState1, r.toneState1);
        splitLanes (toneState2, l.toneState2, r.toneState2);
    }
    else if constexpr (tone == Tone::brighter)
    {
        splitLanes (shelf, l.shelf, r.shelf);
    }

    if constexpr (keepLows)
    {
        crossover.s1 = s1;
        crossover.s2 = s2;
        crossover.s3 = s3;
        crossover.s4 = s4;
    }
}

VoiceDrive::Plan VoiceDrive::plan (const DriveSettings& settings, int quality) noexcept
{
    Plan p {};

    // A setting's derived value is recomputed only when its bits change, so the result is the
    // same as computing it every block.
    const auto changed = [ready = derived.ready] (float& key, float value) {
        // Comparing bits makes a NaN setting equal to itself, so it is not recomputed every block,
        // while 0 and -0 count as different. Until ready is set, every key counts as changed.
        if (ready && std::memcmp (&key, &value, sizeof (float)) == 0)
            return false;

        key = value;
        return true;
    };

    // A negative drive means unity gain, not attenuation. 20 dB gives 10, and values above
    // kMaxDriveDb are held there.
    if (changed (derived.drive, settings.drive))
        derived.driveGain = settings.drive < 0.0f ? 1.0f : std::pow (10.0f, std::min (settings.drive, kMaxDriveDb) * 0.05f);

    p.driveGain = derived.driveGain;
    p.bias = std::clamp (settings.bias, 0.0f, 1.0f);
    p.release = derived.release[oversamplingFactor (quality) == 4 ? 1 : 0];

    // Without a bias, Tube and Fuzz have no offset and are Soft and Hard to the bit: the same
    // tables, inputs and level followers (e + x is x for e = 0, and tanh (0) and the rounded clip
    // at 0 are 0), so they take those shapes' cheaper paths.
    p.type = settings.type;

    if (p.bias == 0.0f && (p.type == tube || p.type == fuzz))
        p.type = p.type == tube ? soft : hard;

    const auto sr = static_cast<float> (sampleRate);
    auto& f = p.finish;
    f.dcCoefficient = derived.dcCoefficient;
    f.mix = std::clamp (settings.mix, 0.0f, 1.0f);

    if (changed (derived.outGain, settings.outGain))
        derived.outFactor = settings.outGain <= kSilentDb ? 0.0f : std::pow (10.0f, settings.outGain * 0.05f);

    f.outFactor = derived.outFactor;

    const auto t = std::clamp (settings.tone, -1.0f, 1.0f);
    p.tone = t < 0.0f ? Tone::darker : (t > 0.0f ? Tone::brighter : Tone::flat);

    if (changed (derived.tone, t))
    {
        if (p.tone == Tone::darker)
        {
            // Equal steps of tone give equal ratios of cutoff: 18 kHz close to 0, about 2510 Hz at
            // -0.5 and 350 Hz at -1. The cap takes over at low sample rates, for instance 14.4 kHz
            // at 32 kHz.
            const auto fc = std::min (kMaxToneRatio * sr, kBrightestCutoff * std::pow (kDarkestRatio, -t));
            derived.toneG = std::tan (juce::MathConstants<float>::pi * fc / sr);
            derived.toneA = 1.0f / ((derived.toneG + juce::MathConstants<float>::sqrt2) * derived.toneG + 1.0f);
        }
        else if (p.tone == Tone::brighter)
        {
            // Tone 1 gives a factor of about 2 and 0.5 about 1.41.
            derived.shelfGain = std::pow (10.0f, kShelfLiftDb * t / 20.0f);
        }
    }

    derived.ready = true;
    f.toneG = derived.toneG;
    f.toneA = derived.toneA;
    f.shelfPole = derived.shelfPole;
    f.shelfGain = derived.shelfGain;

    p.keepLows = settings.lowKeep >= kMinLowKeep;

    if (p.keepLows)
    {
        const auto frequency = std::min (settings.lowKeep, kMaxLowKeep);

        // Compares the clamped value, so moving the setting above kMaxLowKeep does not compute the
        // same crossover again.
        if (frequency != lowKeepApplied)
        {
            setCrossover (frequency);
            lowKeepApplied = frequency;
        }
    }

    return p;
}

// Works in place on at most kMaxBlock samples, which must also fit the oversampler's own limit per
// call.
void VoiceDrive::processBlock (float* left, float* right, int n, const DriveSettings& settings, int quality) noexcept
{
    if (n < 1)
        return;

    float dryLeft[kMaxBlock], dryRight[kMaxBlock];
    // The dry signal has to be saved now, since down() writes its result over left and right.
    std::copy (left, left + n, dryLeft);
    std::copy (right, right + n, dryRight);

    const auto p = plan (settings, quality);
    // Has to agree with oversamplingFactor(), from which plan() picks the release, or the
    // followers would decay at the wrong speed.
    auto& oversampler = quality == 2 ? fourTimes : twice;
    float upLeft[4 * kMaxBlock], upRight[4 * kMaxBlock];
    float* upsampled[kChannels] { upLeft, upRight };
    oversampler.up (left, right, n, upLeft, upRight);
    const auto upCount = n * oversampler.factor();

    // Switches on the planned type, not the setting, because plan() may have replaced Tube or Fuzz
    // with a cheaper equal.
    switch (p.type)
    {
        case hard: shapePair<hard> (upLeft, upRight, upCount, p.driveGain, p.bias, p.release); break;
        case fold: shapePair<fold> (upLeft, upRight, upCount, p.driveGain, p.bias, p.release); break;
        case even: shapePair<even> (upLeft, upRight, upCount, p.driveGain, p.bias, p.release); break;
        // The offset follows each channel's own envelope, so these two go one channel at a time.
        case tube:
        case fuzz:
            for (int c = 0; c < kChannels; ++c)
                shapeOffset (upsampled[c], upCount, c, p);
            break;
        default: shapePair<soft> (upLeft, upRight, upCount, p.driveGain, p.bias, p.release); break;
    }

    oversampler.down (upLeft, upRight, n, left, right);

    const auto& f = p.finish;

    if (p.keepLows)
    {
        // Turns the run-time choice into one of the compiled variants, once per block instead of
        // once per sample.
        switch (p.tone)
        {
            case Tone::darker: finish<Tone::darker, true> (left, right, dryLeft, dryRight, n, f); break;
            case Tone::brighter: finish<Tone::brighter, true> (left, right, dryLeft, dryRight, n, f); break;
            case Tone::flat: finish<Tone::flat, true> (left, right, dryLeft, dryRight, n, f); break;
        }
    }
    else
    {
        switch (p.tone)
        {
            case Tone::darker: finish<Tone::darker, false> (left, right, dryLeft, dryRight, n, f); break;
            case Tone::brighter: finish<Tone::brighter, false> (left, right, dryLeft, dryRight, n, f); break;
            case Tone::flat: finish<Tone::flat, false> (left, right, dryLeft, dryRight, n, f); break;
        }
    }
}

// Any type other than Tube is shaped as Fuzz, so callers must pass only these two.
void VoiceDrive::shapeOffset (float* samples, int count, int channel, const Plan& p) noexcept
{
    auto& state = channels[static_cast<size_t> (channel)];

    if (p.type == tube)
        shape<tube> (samples, count, state, p.driveGain, p.bias, p.release);
    else
        shape<fuzz> (samples, count, state, p.driveGain, p.bias, p.release);
}
} // namespace tesk
