/*
 * Runs an eight-line feedback delay network, four lines to a vector. The line outputs are mixed by
 * a Hadamard matrix, joined by the input, then pass a diffusing all-pass and a decay equaliser per
 * line before they are written back. allocate sizes the buffers and ends in prepare;
 * updateParameters, called between runs, sets the gains and targets that process reads or glides
 * to. Shimmer enters at one of two places: the legacy one is added to the lines' input, the
 * spectral one replaces part of the first mixed channel.
 */
#include "engine/effects/Reverb.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <emmintrin.h>

namespace tesk
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kTwoPiF = 6.2831853f;
constexpr float kHadamardScale = 0.35355338f; // 1 / sqrt 8
constexpr float kInputGain = 0.35f;
constexpr float kOutputGain = 0.4f;
constexpr float kRunaway = 16.0f;
// A delay that changes by 0.02 samples per sample bends the pitch by 2 %. The largest change left
// to the glide, 32 samples, takes 1600 samples, about 33 ms at 48 kHz.
constexpr float kLengthGlide = 0.02f; // samples per sample
constexpr float kTiny = 1.0e-20f;
constexpr int kReadRun = 64;
// The two sign rows are orthogonal, their products summing to zero, so left and right are
// different mixes of the same eight lines.
constexpr std::array<float, 8> kLeftSigns { 1, -1, -1, 1, 1, -1, -1, 1 };
constexpr std::array<float, 8> kRightSigns { 1, 1, -1, -1, -1, -1, 1, 1 };

float snapped (float x) noexcept
{
    return std::abs (x) < kTiny ? 0.0f : x;
}

// Moves by at most `most` and lands exactly on the target once it is within reach, so a glide ends
// instead of creeping.
float towards (float value, float target, float most) noexcept
{
    return value + std::clamp (target - value, -most, most);
}

bool finite (float x) noexcept
{
    return std::isfinite (x);
}
} // namespace

ReverbRoom ReverbRoom::hall() noexcept
{
    ReverbRoom r;
    r.lineMs = { 37, 45, 57, 67, 79, 91, 103, 113 };
    r.diffuserMs = { 7.9, 9.7, 11.3, 12.7, 14.3, 15.7, 17.3, 18.1 };
    return r;
}

// Keeps the hall's line and diffuser lengths and changes the reflection fields and the seed.
ReverbRoom ReverbRoom::start() noexcept
{
    auto r = hall();
    r.reflectionSpreadMs = 80.0;
    r.reflectionOffsetMs = 12.0;
    r.reflectionExponent = 1.4;
    r.seed = 0x2B7D9501u;
    return r;
}

// Mode 1 is a fifth up, mode 2 an octave together with an octave and a fifth, and mode 4 a pair
// detuned by 1/80 octave, 15 cents, either way. Any other number gives one voice an octave up.
void Reverb::shimmerVoices (int mode, float& ratio0, float& ratio1, int& voices) noexcept
{
    switch (mode)
    {
        case 1:  ratio0 = ratio1 = 1.5f; voices = 1; break;
        case 2:  ratio0 = 2.0f; ratio1 = 3.0f; voices = 2; break;
        case 4:  ratio0 = std::pow (2.0f, 1.0f / 80.0f); ratio1 = std::pow (2.0f, -1.0f / 80.0f); voices = 2; break;
        default: ratio0 = ratio1 = 2.0f; voices = 1; break;
    }
}

float Reverb::InputAllPass::process (float x) noexcept
{
    // The write position is the next free slot, so this reads delay + 1 samples back. It has to
    // happen before the write, which moves that position on.
    const auto z = line.at (line.writeIndex - (delay + 1));
    const auto w = x + gain * z;
    line.write (w);
    // Written out, this is (1 - gain²) * z - gain * x, which together with the feedback into w
    // passes all frequencies at equal level.
    return z - gain * w;
}

// Setting the lowest bit makes the length odd, so no two lengths share a factor of two: 37 ms at
// 48 kHz is 1776 samples and becomes 1777. Very short times stop at 3.
int Reverb::oddLength (double ms) const noexcept
{
    return std::max (3, static_cast<int> (std::lround (ms * 0.001 * sampleRate)) | 1);
}

// Does the work that needs memory and sets the filters that depend on the rate alone. The rings
// are sized here from fixed longest times, not from the given room, so a later change of room can
// go through prepare without resizing them.
void Reverb::allocate (double newSampleRate, const ReverbRoom& newRoom)
{
    sampleRate = newSampleRate;

    // Room for twice the longest line plus the modulation swing and a margin. Ring indices wrap by
    // a mask, so a read beyond the ring's length would land on newer samples.
    const auto longest = (static_cast<int> (std::lround (2.0 * kLongestLineSeconds * sampleRate)) | 1)
                       + static_cast<int> (std::ceil (3.0 * kDeepestModulation * sampleRate / 48000.0)) + 36;
    for (auto& line : lines)
        line.prepare (longest);
    const auto diffuserRoom = (static_cast<int> (std::lround (2.0 * kLongestDiffuserSeconds * sampleRate)) & ~1) + 21;
    for (auto& d : diffusers)
    {
        d.line.prepare (diffuserRoom);
        d.gain = 0.7f;
    }

    const std::array<double, 2> inputSeconds { 0.0095, 0.0137 };
    for (size_t i = 0; i < 2; ++i)
    {
        auto& ap = inputAllPasses[i];
        ap.delay = std::max (3, static_cast<int> (std::lround (inputSeconds[i] * sampleRate)) | 1);
        ap.line.prepare (ap.delay + 12);
    }

    grainShifter.prepare (sampleRate);
    spectralShifter.prepare (sampleRate);
    shimmerHighPass.setHighPass (sampleRate, 180.0, 0.70710677);
    shimmerLowPass.setLowPass (sampleRate, 9000.0, 0.70710677);
    // The shimmer crossfade takes 20 ms from end to end and a line-length fade 60 ms: 960 and 2880
    // samples at 48 kHz.
    crossfadeStep = static_cast<float> (1.0 / (0.02 * sampleRate));
    fadeStep = static_cast<float> (1.0 / (0.06 * sampleRate));
    // One-pole blocker with its corner near 20 Hz; at 48 kHz the pole is about 0.9974.
    shimmerDc.pole = static_cast<float> (1.0 - kTwoPi * 20.0 / sampleRate);
    crossfade = crossfadeTarget = 0.0f;
    crossfadeDry = 1.0f;

    for (auto& eq : decayEq)
        eq.prepare (sampleRate);
    for (size_t i = 0; i < kLines; ++i)
    {
        designedGains[i] = smoothedGains[i] = appliedGains[i] = {};
        excess[i] = 0.0f;
        designedPeak[i] = 0.0;
        busy[i] = 0;
    }
    cursor = 0;
    designCredit = 0.0;
    // Nothing rings yet, so the first design lands at once instead of gliding from the identity.
    snapToDesign = true;

    prepare (newRoom);
}

// Installs a room on rings that are already allocated. Lengths start on their targets with no fade
// under way, so nothing glides from the previous room, and the sound still in the rings is
// cleared.
void Reverb::prepare (const ReverbRoom& newRoom) noexcept
{
    room = newRoom;
    for (size_t i = 0; i < kLines; ++i)
    {
        nominalLength[i] = static_cast<float> (oddLength (room.lineMs[i]));
        currentLength[i] = targetLength[i] = oldLength[i] = nominalLength[i];
        fadePosition[i] = 1.0f;
        diffuserNominal[i] = oddLength (room.diffuserMs[i]);
        diffuserCurrent[i] = diffuserTarget[i] = static_cast<float> (diffuserNominal[i]);
        // The lines start an eighth of a cycle apart and run at different speeds, the last at 1.77
        // times the first, so their swings do not stay in step.
        modPhase[i] = 0.125f * static_cast<float> (i);
        modIncrement[i] = static_cast<float> ((1.0 + 0.11 * static_cast<double> (i)) * room.modulationHz / sampleRate);
        dirty[i] = pending[i] = false;
    }
    // The room gives its depth in samples at 48 kHz; scaling by the rate keeps the swing the same
    // in time.
    modDepth = static_cast<float> (room.modulationDepth * sampleRate / 48000.0);
    // A value that no clamped decay can equal, so the next updateParameters works out the diffuser
    // gains afresh.
    diffuserDecay = -1.0;
    designedOnce = false;
    lastRt.fill (-1.0f);
    clear();
}

// Silences what holds sound and keeps lengths, gains and targets, so the reverb goes on with the
// same room. Dropping spectralActive makes the next spectral sample reset its shifter and filters
// again.
void Reverb::clear() noexcept
{
    for (auto& line : lines)
        line.clear();
    for (auto& d : diffusers)
        d.line.clear();
    for (auto& eq : decayEq)
        eq.clearState();
    for (auto& ap : inputAllPasses)
        ap.line.clear();
    grainShifter.reset();
    spectralShifter.reset();
    shimmerHighPass.reset();
    shimmerLowPass.reset();
    shimmerDc.lastInput = shimmerDc.lastOutput = 0.0f;
    shimmerState = 0.0f;
    spectralActive = false;
}

// The line average feeds the legacy shimmer one sample later, so it is zeroed too; otherwise the
// old tail would send one last value into the empty network.
void Reverb::reset() noexcept
{
    clear();
    tankAverage = 0.0f;
}

// Turns the settings into gains and targets for the samples that follow. The scale must be known
// before the line lengths, which are multiplied by it.
void Reverb::updateParameters (const ReverbSettings& newSettings, int count) noexcept
{
    settings = newSettings;
    const auto& s = settings;

    // A NaN in a line would circulate for ever, and the level test in process() cannot catch it,
    // because comparisons with NaN are false. It shows here through the line average, the shimmer
    // state or the equalisers' state.
    bool healthy = finite (tankAverage) && finite (shimmerState);
    for (const auto& eq : decayEq)
        healthy = healthy && eq.stateIsFinite();
    if (! healthy)
    {
        clear();
        tankAverage = 0.0f;
    }

    // Short decays shrink the room, so that the decay lasts at least four mean line lengths.
    double mean = 0.0;
    for (const auto n : nominalLength)
        mean += static_cast<double> (n);
    // Turns the sum of lengths in samples into the mean in seconds.
    mean /= kLines * sampleRate;
    const auto decay = std::max (static_cast<double> (s.rt[2]), 0.05);
    // The hall's lines average 74 ms, so a decay of 0.2 s caps the scale at 0.2 / 0.296, about
    // 0.68. Below roughly 0.1 s the floor of 0.35 takes over.
    scale = static_cast<float> (std::max (0.35, std::min (static_cast<double> (s.sizeScale), decay / (4.0 * std::max (mean, 0.001)))));

    for (size_t i = 0; i < kLines; ++i)
    {
        const auto length = std::max (nominalLength[i] * scale, 4.0f);
        // A new length waits until the running fade has finished, since the fade still reads at
        // the old one; a later call picks it up. Changes of a quarter sample or less are ignored.
        if (fadePosition[i] >= 1.0f && std::abs (length - targetLength[i]) > 0.25f)
        {
            targetLength[i] = length;
            // A big jump crossfades; a small one glides in process().
            if (std::abs (length - currentLength[i]) > 32.0f)
            {
                // The old length has to be saved before it is overwritten. From here the line
                // reads at both until the fade reaches 1.
                oldLength[i] = currentLength[i];
                currentLength[i] = length;
                fadePosition[i] = 0.0f;
            }
        }
        diffuserTarget[i] = static_cast<float> (diffuserNominal[i]);
    }

    // Each diffuser alone would fall by 60 dB in a quarter of the decay. Designed on change only:
    // a small host block runs this every few samples.
    if (decay != diffuserDecay || s.diffusion != diffuserDiffusion)
    {
        diffuserDecay = decay;
        diffuserDiffusion = s.diffusion;
        const auto quarter = decay / 4.0;
        const auto ceiling = 0.45 * static_cast<double> (s.diffusion) + 0.25;
        for (size_t i = 0; i < kLines; ++i)
        {
            // At 2 s of decay and 48 kHz, a diffuser of 379 samples would get 10^(-3 * 379 /
            // 24000), about 0.90. With diffusion at 1 the ceiling of 0.7 wins, which also keeps
            // the all-pass loop well below a gain of 1.
            const auto g = std::min (std::pow (10.0, -3.0 * diffuserNominal[i] / (sampleRate * quarter)), ceiling);
            diffusers[i].gain = static_cast<float> (i % 2 == 0 ? g : -g);
        }
    }

    inputAllPasses[0].gain = 0.55f * s.diffusion + 0.1f;
    inputAllPasses[1].gain = -(0.5f * s.diffusion + 0.1f);

    for (size_t j = 0; j < kLines; ++j)
        modIncrement[j] = static_cast<float> ((1.0 + 0.11 * static_cast<double> (j)) * room.modulationHz * s.modRateScale / sampleRate);
    modDepth = static_cast<float> (s.modDepthScale * room.modulationDepth * sampleRate / 48000.0);

    const auto t = s.lineTilt;
    // Tilt 0 weights the lines from 1.15 for the first down to 0.8 for the last, and tilt 1 is the
    // exact mirror. As the hall's lines grow longer with their index, tilt moves weight from the
    // short lines to the long ones.
    lineGain = { 1.15f - 0.35f * t, 1.1f - 0.25f * t, 1.05f - 0.15f * t, 1.0f - 0.05f * t,
                 0.95f + 0.05f * t, 0.9f + 0.15f * t, 0.85f + 0.25f * t, 0.8f + 0.35f * t };
    // Sets how much of the input reaches the lines through the mono input all-passes: none at tilt
    // 0, 85 % at tilt 1.
    diffusionMix = 0.85f * t;

    updateDecayEq (count);

    float ratio0 = 2.0f, ratio1 = 2.0f;
    int voices = 1;
    shimmerVoices (s.shimmerMode, ratio0, ratio1, voices);
    if (! s.legacy)
    {
        legacyMode = false;
        legacySend = 0.0f;
        if (s.shimmerOn)
        {
            spectralShifter.setVoices (ratio0, ratio1, voices, s.shimmerMode == 4 ? 3.0 : 0.0);
            shimmerFeedbackGain = 0.85f * s.shimmerFeedback;
            // The square root makes an equal-power mix with the dry gain sqrt (1 - c²) in
            // process(): an amount of 0.5 gives about 0.707 to each side.
            crossfadeTarget = std::sqrt (std::clamp (s.shimmer, 0.0f, 1.0f));
            // The tail's own decay over the shifter's latency.
            loopGain = static_cast<float> (std::pow (10.0, -3.0 * (spectralShifter.frameSize + spectralShifter.hop) / (sampleRate * decay)));
        }
        else
        {
            // Only the target drops here. process() keeps the shifter running until the crossfade
            // has reached zero, so switching off does not click.
            crossfadeTarget = 0.0f;
            shimmerFeedbackGain = 0.0f;
        }
    }
    else
    {
        legacyMode = true;
        // The legacy shimmer does not use the crossfade. It is added to the input through
        // legacySend, where an amount of 0.5 becomes 0.5^1.5, about 0.35.
        crossfadeTarget = 0.0f;
        if (s.shimmerOn)
        {
            grainShifter.setVoices (ratio0, ratio1, voices);
            legacySend = std::pow (s.shimmer, 1.5f);
            shimmerFeedbackGain = 0.85f * s.shimmerFeedback;
        }
        else
        {
            legacySend = 0.0f;
            shimmerFeedbackGain = 0.0f;
        }
    }
}

// Both shimmer paths pass through here before they are fed back. Cutting below 180 Hz, above 9 kHz
// and at DC keeps repeated shifts from piling energy up at either end.
float Reverb::filteredShimmer (float x) noexcept
{
    return shimmerDc.process (shimmerLowPass.process (shimmerHighPass.process (x)));
}

void Reverb::process (float inL, float inR, float& outL, float& outR) noexcept
{
    // A run of one still loads and stores the equaliser lanes, so calling this per sample costs
    // more than one long run.
    process (&inL, &inR, &outL, &outR, 1);
}

namespace
{
// towards() in lanes: value + std::clamp (target - value, -most, most).
__m128 towardsFour (__m128 value, __m128 target, float most) noexcept
{
    const auto step = _mm_min_ps (_mm_set1_ps (most), _mm_max_ps (_mm_set1_ps (-most), _mm_sub_ps (target, value)));
    return _mm_add_ps (value, step);
}

// One butterfly stage of the Hadamard transform within four lanes: lanes whose bit `span` is clear
// take a + b, the others a - b, as the one-lane stages pair them.
__m128 butterflyOne (__m128 v) noexcept
{
    // Swaps neighbours. From (a, b, c, d) the two sums and differences are then sorted back into
    // (a + b, a - b, c + d, c - d).
    const auto s = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));
    const auto sums = _mm_add_ps (v, s), differences = _mm_sub_ps (s, v);
    const auto t = _mm_shuffle_ps (sums, differences, _MM_SHUFFLE (3, 1, 2, 0));
    return _mm_shuffle_ps (t, t, _MM_SHUFFLE (3, 1, 2, 0));
}

__m128 butterflyTwo (__m128 v) noexcept
{
    // Swaps the halves, so (a, b, c, d) becomes (a + c, b + d, a - c, b - d).
    const auto s = _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2));
    return _mm_shuffle_ps (_mm_add_ps (v, s), _mm_sub_ps (s, v), _MM_SHUFFLE (3, 2, 1, 0));
}

// The eight lines' decay equalisers across lanes, four lines to a vector, loaded from the sections
// for a run of samples and their state stored back after it.
struct DecayEqLanes
{
    static constexpr size_t kShelves = ReverbDecayEq::kShelves;
    __m128 b0[kShelves][2], b1[kShelves][2], b2[kShelves][2], a1[kShelves][2], a2[kShelves][2];
    __m128 z1[kShelves][2], z2[kShelves][2];
    __m128 broadband[2];

    template <typename Field>
    static __m128 gather (const std::array<ReverbDecayEq, 8>& eqs, size_t h, size_t k, Field field) noexcept
    {
        return _mm_setr_ps (eqs[4 * h].sections[k].*field, eqs[4 * h + 1].sections[k].*field,
                            eqs[4 * h + 2].sections[k].*field, eqs[4 * h + 3].sections[k].*field);
    }

    void load (const std::array<ReverbDecayEq, 8>& eqs) noexcept
    {
        for (size_t h = 0; h < 2; ++h)
        {
            for (size_t k = 0; k < kShelves; ++k)
            {
                b0[k][h] = gather (eqs, h, k, &Biquad::b0);
                b1[k][h] = gather (eqs, h, k, &Biquad::b1);
                b2[k][h] = gather (eqs, h, k, &Biquad::b2);
                a1[k][h] = gather (eqs, h, k, &Biquad::a1);
                a2[k][h] = gather (eqs, h, k, &Biquad::a2);
                z1[k][h] = gather (eqs, h, k, &Biquad::z1);
                z2[k][h] = gather (eqs, h, k, &Biquad::z2);
            }
            broadband[h] = _mm_setr_ps (eqs[4 * h].broadband, eqs[4 * h + 1].broadband, eqs[4 * h + 2].broadband, eqs[4 * h + 3].broadband);
        }
    }

    // Writes back the two state values alone; process() changes neither the coefficients nor the
    // broadband gains.
    void store (std::array<ReverbDecayEq, 8>& eqs) const noexcept
    {
        for (size_t h = 0; h < 2; ++h)
            for (size_t k = 0; k < kShelves; ++k)
            {
                alignas (16) float one[4], two[4];
                _mm_store_ps (one, z1[k][h]);
                _mm_store_ps (two, z2[k][h]);
                for (size_t j = 0; j < 4; ++j)
                {
                    eqs[4 * h + j].sections[k].z1 = one[j];
                    eqs[4 * h + j].sections[k].z2 = two[j];
                }
            }
    }

    // ReverbDecayEq::process, four lines at once.
    __m128 process (__m128 x, size_t h) noexcept
    {
        for (size_t k = 0; k < kShelves; ++k)
        {
            // One transposed direct form II step. z1 takes in the old z2, so it must be updated
            // before z2 is.
            const auto y = _mm_add_ps (_mm_mul_ps (b0[k][h], x), z1[k][h]);
            z1[k][h] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1[k][h], x), _mm_mul_ps (a1[k][h], y)), z2[k][h]);
            z2[k][h] = _mm_sub_ps (_mm_mul_ps (b2[k][h], x), _mm_mul_ps (a2[k][h], y));
            x = y;
        }
        return _mm_mul_ps (x, broadband[h]);
    }
};

// readCubicFour's operations with the lanes four successive samples of one ring: lane j reads as
// though `newest` + j were the newest sample written, at delay lane j.
__m128 readCubicAcross (const RingDelay& ring, std::int32_t newest, __m128 delay) noexcept
{
    // The cubic needs one neighbour newer than the whole delay. At a delay of 1 that is the newest
    // sample itself, so anything shorter would read a slot not yet written.
    const auto d = _mm_max_ps (delay, _mm_set1_ps (1.0f));
    const auto whole = _mm_cvttps_epi32 (d);
    const auto f = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
    alignas (16) std::int32_t wholes[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (wholes), whole);

    const auto start = (newest - wholes[0] - 2) & ring.mask;
    __m128 y2, y1, y0, ym;
    // The four loads below cover seven samples in a row, start to start + 6, so start may be at
    // most size - 7. Otherwise the run would cross the ring's end, and each tap is fetched through
    // the wrap.
    if (wholes[0] == wholes[1] && wholes[1] == wholes[2] && wholes[2] == wholes[3] && start <= ring.size - 7)
    {
        // One whole delay across the four samples: each neighbour is a run of the buffer.
        const auto* const at = ring.buffer.data() + start;
        y2 = _mm_loadu_ps (at);
        y1 = _mm_loadu_ps (at + 1);
        y0 = _mm_loadu_ps (at + 2);
        ym = _mm_loadu_ps (at + 3);
    }
    else
    {
        __m128 taps[4];
        for (int j = 0; j < 4; ++j)
        {
            const auto i = newest + j - wholes[j];
            taps[j] = _mm_setr_ps (ring.at (i - 2), ring.at (i - 1), ring.at (i), ring.at (i + 1));
        }
        // Each row held one sample's four neighbours; transposed, each vector holds the same
        // neighbour for all four samples.
        _MM_TRANSPOSE4_PS (taps[0], taps[1], taps[2], taps[3]);
        y2 = taps[0];
        y1 = taps[1];
        y0 = taps[2];
        ym = taps[3];
    }

    const auto half = _mm_set1_ps (0.5f);
    // Catmull-Rom interpolation: it gives y0 at f = 0 and y1, one sample older, at f = 1, with the
    // slopes taken from the outer neighbours.
    const auto c1 = _mm_mul_ps (half, _mm_sub_ps (y1, ym));
    const auto c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym, _mm_mul_ps (_mm_set1_ps (2.5f), y0)), _mm_mul_ps (_mm_set1_ps (2.0f), y1)),
                                _mm_mul_ps (half, y2));
    const auto c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y2, ym)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y0, y1)));
    return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c3, f), c2), f), c1), f), y0);
}

// Every ring's reads over a run, from delays[sample][ring] into reads[sample][ring], from the
// rings' write positions where the run starts.
void readRun (const RingDelay* const* rings, const float (*delays)[8], float (*reads)[8], int count) noexcept
{
    for (size_t r = 0; r < 8; ++r)
        for (int k = 0; k < count; k += 4)
        {
            // A short last group repeats the final sample's delay in its spare lanes and drops
            // their results. With count 6 the second group reads for samples 4, 5, 5, 5 and stores
            // two values.
            const auto last = std::min (k + 3, count - 1);
            const auto lane = [&] (int j) { return delays[std::min (k + j, last)][r]; };
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, readCubicAcross (*rings[r], rings[r]->writeIndex + k - 1, _mm_setr_ps (lane (0), lane (1), lane (2), lane (3))));
            for (int j = 0; k + j <= last; ++j)
                reads[k + j][r] = lanes[j];
        }
}
} // namespace

void Reverb::process (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    // The eight lines run four to a vector; every lane takes the one-line operations in their order.
    DecayEqLanes eq;
    // From here to the final store the equalisers' live state is in these lanes, and the copy in
    // decayEq is stale.
    eq.load (decayEq);

    const RingDelay* const lineRings[] { &lines[0], &lines[1], &lines[2], &lines[3], &lines[4], &lines[5], &lines[6], &lines[7] };
    const RingDelay* const diffuserRings[] { &diffusers[0].line, &diffusers[1].line, &diffusers[2].line, &diffusers[3].line,
                                             &diffusers[4].line, &diffusers[5].line, &diffusers[6].line, &diffusers[7].line };
    const auto one = _mm_set1_ps (1.0f);
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));

    for (int runStart = 0; runStart < count; runStart += kReadRun)
    {
        const auto run = std::min (kReadRun, count - runStart);
        // A run whose reads reach none of its own samples takes them all first, each ring four
        // samples at a time: the modulation, the glides and the reads as the samples would.
        alignas (16) float lineDelays[kReadRun][kLines], diffuserDelays[kReadRun][kLines];
        alignas (16) float lineReads[kReadRun][kLines], diffuserReads[kReadRun][kLines];
        auto shortest = std::numeric_limits<float>::max();
        bool fadingRun = false;
        for (size_t i = 0; i < kLines; ++i)
        {
            // A glide stays between its current and target length, so checking both ends, less the
            // modulation depth, bounds every delay the run can use.
            shortest = std::min ({ shortest, currentLength[i] - std::abs (modDepth), targetLength[i] - std::abs (modDepth),
                                   diffuserCurrent[i], diffuserTarget[i] });
            fadingRun = fadingRun || fadePosition[i] < 1.0f;
        }
        // A run of 64 needs delays of 68 or more. At its last sample, the newest neighbour of a
        // 68-sample delay then still lies five slots before the run's first write. A fade rules
        // this out, as it reads each line at two lengths.
        const bool ahead = ! fadingRun && shortest >= static_cast<float> (run + 4);
        if (ahead)
        {
            for (int k = 0; k < run; ++k)
            {
                alignas (16) std::array<float, kLines> swing;
                for (size_t i = 0; i < kLines; ++i)
                    swing[i] = modDepth * std::sin (kTwoPiF * modPhase[i]);
                for (size_t h = 0; h < kLines; h += 4)
                {
                    auto phase = _mm_add_ps (_mm_loadu_ps (modPhase.data() + h), _mm_loadu_ps (modIncrement.data() + h));
                    phase = _mm_sub_ps (phase, _mm_and_ps (_mm_cmpge_ps (phase, one), one));
                    _mm_storeu_ps (modPhase.data() + h, phase);

                    const auto length = towardsFour (_mm_loadu_ps (currentLength.data() + h), _mm_loadu_ps (targetLength.data() + h), kLengthGlide);
                    _mm_storeu_ps (currentLength.data() + h, length);
                    _mm_store_ps (lineDelays[k] + h, _mm_max_ps (one, _mm_add_ps (length, _mm_load_ps (swing.data() + h))));

                    const auto diffuserLength = towardsFour (_mm_loadu_ps (diffuserCurrent.data() + h), _mm_loadu_ps (diffuserTarget.data() + h), kLengthGlide);
                    _mm_storeu_ps (diffuserCurrent.data() + h, diffuserLength);
                    _mm_store_ps (diffuserDelays[k] + h, diffuserLength);
                }
            }
            // The reads must come before the run's first write, because the positions are counted
            // from where the rings stand now.
            readRun (lineRings, lineDelays, lineReads, run);
            readRun (diffuserRings, diffuserDelays, diffuserReads, run);
        }

        for (int n = runStart; n < runStart + run; ++n)
        {
            const auto k = static_cast<size_t> (n - runStart);
            const auto y1 = inputAllPasses[0].process (0.5f * (inL[n] + inR[n]));
            const auto y2 = inputAllPasses[1].process (y1);

            const auto d = diffusionMix;
            const auto iL = (1.0f - d) * inL[n] + d * y2;
            const auto iR = (1.0f - d) * inR[n] + d * y2;
            const __m128 lineInput[] { _mm_setr_ps (iL, -iL, iL, -iL), _mm_setr_ps (iR, iR, -iR, -iR) };

            auto injection = 0.0f;
            if (legacyMode && (legacySend > 0.0001f || shimmerFeedbackGain > 0.0001f))
            {
                // The line average and the shimmer state are still those of the previous sample,
                // which closes the feedback loop with one sample of delay. When both gains are
                // negligible the shifter is not run at all.
                const auto y = filteredShimmer (grainShifter.process (legacySend * tankAverage + shimmerFeedbackGain * shimmerState));
                shimmerState = snapped (y);
                injection = 0.7f * y;
            }

            alignas (16) std::array<float, kLines> reads;
            if (ahead)
            {
                std::copy (lineReads[k], lineReads[k] + kLines, reads.begin());
            }
            else
            {
                // Per-sample path, for runs in which a line is fading or a delay is short enough
                // to reach samples written within the run.
                alignas (16) std::array<float, kLines> modulation;
                bool fading = false;
                for (size_t i = 0; i < kLines; ++i)
                {
                    modulation[i] = modDepth * std::sin (kTwoPiF * modPhase[i]);
                    fading = fading || fadePosition[i] < 1.0f;
                }

                for (size_t h = 0; h < kLines; h += 4)
                {
                    auto phase = _mm_add_ps (_mm_loadu_ps (modPhase.data() + h), _mm_loadu_ps (modIncrement.data() + h));
                    phase = _mm_sub_ps (phase, _mm_and_ps (_mm_cmpge_ps (phase, one), one));
                    _mm_storeu_ps (modPhase.data() + h, phase);

                    if (! fading)
                    {
                        const auto length = towardsFour (_mm_loadu_ps (currentLength.data() + h), _mm_loadu_ps (targetLength.data() + h), kLengthGlide);
                        _mm_storeu_ps (currentLength.data() + h, length);
                        const auto delay = _mm_max_ps (one, _mm_add_ps (length, _mm_load_ps (modulation.data() + h)));
                        _mm_store_ps (reads.data() + h, readCubicFour (lineRings + h, delay));
                    }
                }
                // One fading line sends all eight through this scalar loop; the others glide here
                // just as they would in lanes.
                if (fading)
                {
                    for (size_t i = 0; i < kLines; ++i)
                    {
                        const auto m = modulation[i];
                        if (fadePosition[i] >= 1.0f)
                        {
                            currentLength[i] = towards (currentLength[i], targetLength[i], kLengthGlide);
                            reads[i] = lines[i].readCubic (std::max (currentLength[i] + m, 1.0f));
                        }
                        else
                        {
                            // A smoothstep over 60 ms that starts exactly on the old length.
                            const auto f = fadePosition[i];
                            fadePosition[i] = std::min (f + fadeStep, 1.0f);
                            const auto a = lines[i].readCubic (std::max (currentLength[i] + m, 1.0f));
                            const auto b = lines[i].readCubic (std::max (oldLength[i] + m, 1.0f));
                            reads[i] = b + (a - b) * f * f * (3.0f - 2.0f * f);
                        }
                    }
                }
            }

            alignas (16) std::array<float, kLines> toLeft, toRight;
            for (size_t h = 0; h < kLines; h += 4)
            {
                const auto weighted = _mm_mul_ps (_mm_load_ps (reads.data() + h), _mm_loadu_ps (lineGain.data() + h));
                _mm_store_ps (toLeft.data() + h, _mm_mul_ps (weighted, _mm_loadu_ps (kLeftSigns.data() + h)));
                _mm_store_ps (toRight.data() + h, _mm_mul_ps (weighted, _mm_loadu_ps (kRightSigns.data() + h)));
            }
            float sum = 0.0f, wetL = 0.0f, wetR = 0.0f;
            for (size_t i = 0; i < kLines; ++i)
            {
                sum += reads[i];
                wetL += toLeft[i];
                wetR += toRight[i];
            }
            // A plain mean, without the output weights or signs; the next sample's legacy shimmer
            // is fed from it.
            tankAverage = sum / kLines;

            // Sylvester-Hadamard in natural order, as three butterfly stages.
            auto low = butterflyTwo (butterflyOne (_mm_load_ps (reads.data())));
            auto high = butterflyTwo (butterflyOne (_mm_load_ps (reads.data() + 4)));
            const auto scaleBy = _mm_set1_ps (kHadamardScale);
            __m128 f[] { _mm_mul_ps (_mm_add_ps (low, high), scaleBy), _mm_mul_ps (_mm_sub_ps (low, high), scaleBy) };

            crossfade = towards (crossfade, crossfadeTarget, crossfadeStep);
            // Keeps the squares of the two gains summing to 1: a crossfade of 0.6 leaves 0.8 of
            // the dry channel.
            crossfadeDry = std::sqrt (std::max (1.0f - crossfade * crossfade, 0.0f));
            // Tests the glided value rather than the target, so the shifter runs on through a
            // fade-out. Once it stops, the flag below makes the next start begin from cleared
            // state.
            if (crossfade > 0.0f && ! legacyMode)
            {
                if (! spectralActive)
                {
                    // A stale frame must never play.
                    spectralShifter.reset();
                    shimmerHighPass.reset();
                    shimmerLowPass.reset();
                    shimmerDc.lastInput = shimmerDc.lastOutput = 0.0f;
                    shimmerState = 0.0f;
                    spectralActive = true;
                }
                // The first mixed channel alone goes through the shifter, and the result takes its
                // place in the mix before all eight lines are written.
                const auto first = _mm_cvtss_f32 (f[0]);
                const auto o = spectralShifter.process (shimmerFeedbackGain * shimmerState + first);
                const auto y = filteredShimmer (o) * loopGain;
                shimmerState = snapped (y);
                f[0] = _mm_move_ss (f[0], _mm_set_ss (first * crossfadeDry + y * crossfade));
            }
            else
            {
                spectralActive = false;
            }

            const auto inputGain = _mm_set1_ps (kInputGain);
            // The injection uses the alternating signs of the left input, the same for both halves
            // of the lines.
            const auto injected = _mm_mul_ps (_mm_set1_ps (injection), _mm_setr_ps (kInputGain, -kInputGain, kInputGain, -kInputGain));
            for (size_t h = 0; h < 2; ++h)
            {
                const auto i0 = 4 * h;
                auto x = _mm_add_ps (_mm_mul_ps (inputGain, lineInput[h]), f[h]);
                if (legacyMode)
                    x = _mm_add_ps (x, injected);

                const auto gain = _mm_setr_ps (diffusers[i0].gain, diffusers[i0 + 1].gain, diffusers[i0 + 2].gain, diffusers[i0 + 3].gain);
                __m128 z;
                if (ahead)
                {
                    z = _mm_load_ps (diffuserReads[k] + i0);
                }
                else
                {
                    const auto length = towardsFour (_mm_loadu_ps (diffuserCurrent.data() + i0), _mm_loadu_ps (diffuserTarget.data() + i0), kLengthGlide);
                    _mm_storeu_ps (diffuserCurrent.data() + i0, length);
                    z = readCubicFour (diffuserRings + i0, length);
                }
                // The same all-pass step as InputAllPass::process, four at a time: v goes into the
                // diffuser's ring, and y goes on through the decay equaliser into the line.
                const auto v = _mm_add_ps (x, _mm_mul_ps (gain, z));
                const auto y = _mm_sub_ps (z, _mm_mul_ps (gain, v));
                auto w = eq.process (y, h);
                // Clears the lanes whose magnitude is below kTiny, so a dying tail becomes true
                // zero in the rings instead of circulating as denormals.
                w = _mm_andnot_ps (_mm_cmplt_ps (_mm_and_ps (w, absMask), _mm_set1_ps (kTiny)), w);

                alignas (16) float vs[4], ws[4];
                _mm_store_ps (vs, v);
                _mm_store_ps (ws, w);
                for (size_t j = 0; j < 4; ++j)
                {
                    diffusers[i0 + j].line.write (vs[j]);
                    lines[i0 + j].write (ws[j]);
                }
            }

            outL[n] = wetL * kOutputGain;
            outR[n] = wetR * kOutputGain;
            // Past this level the network is taken to be out of control. It is silenced and this
            // sample put out as zero, and the next samples build up from an empty tank.
            if (std::abs (outL[n]) > kRunaway || std::abs (outR[n]) > kRunaway)
            {
                eq.store (decayEq);
                reset();
                // reset() clears the state in decayEq, not in the lanes. Without this load the old
                // state would play on and be stored back at the end.
                eq.load (decayEq);
                outL[n] = outR[n] = 0.0f;
                // The rings are silent now, and the run's remaining reads with them.
                for (auto rest = k + 1; rest < static_cast<size_t> (run); ++rest)
                    for (size_t i = 0; i < kLines; ++i)
                        lineReads[rest][i] = diffuserReads[rest][i] = 0.0f;
            }
        }
    }
    // Hands the filter state back, so that the next call and the finiteness check in
    // updateParameters see it.
    eq.store (decayEq);
}
} // namespace tesk
