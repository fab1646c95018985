/*
 * Raises a stereo signal to two or four times its sample rate and brings it back down, using
 * half-band filters built from two parallel chains of allpasses. Preparing designs the filters of
 * each stage; after that, up and down carry filter state from block to block, so blocks have to
 * arrive in stream order. One form handles a single voice with both channels and both branches in
 * one register. The other handles a group of voices with one lane per voice, loading the same
 * per-voice state before a stage and storing it afterwards, so a voice may change form between
 * blocks.
 */
#include "engine/drive/HalfBandOversampler.h"

#include <algorithm>
#include <cstring>

#include <juce_dsp/juce_dsp.h>

#include "engine/WideLanes.h"

// The lane kernels are inlined throughout (see DriveLanes.h on -Wpsabi); GCC reports at the
// end of the file, so the note stays off for all of it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tesk
{
namespace
{
// JUCE's transition widths and stopbands for stage n of a maximum-quality cascade.
constexpr float kUpWidth = 0.10f, kDownWidth = 0.12f;
constexpr float kUpStopbandDb = -90.0f, kDownStopbandDb = -75.0f, kStopbandStepDb = 10.0f;
// About -160 dB against full scale. Filter states this small or smaller become zero after a block,
// so a decaying tail doesn't linger in denormal numbers, which can be very slow to compute with.
constexpr float kSnapLevel = 1.0e-8f;

// Picks a where the mask's bits are set and b elsewhere. Every lane of the mask has to be all ones
// or all zeros, or the bits of two floats get mixed.
__m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}
} // namespace

// Turns JUCE's design into the four-lane layout used here: lanes 0 and 1 are left and right of the
// direct branch, lanes 2 and 3 left and right of the delayed one. One coefficient describes an
// allpass, so the first of each section is enough.
void HalfBandOversampler::Cascade::design (float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

    // The coefficient list as JUCE lays it out: the direct branch, then the delayed one past its
    // leading delay; the first half (rounded up) runs on the even outputs.
    std::array<float, kMaxAllpasses> list {};
    int total = 0;

    for (int i = 0; i < structure.directPath.size() && total < kMaxAllpasses; ++i)
        list[static_cast<size_t> (total++)] = structure.directPath.getObjectPointer (i)->coefficients[0];

    for (int i = 1; i < structure.delayedPath.size() && total < kMaxAllpasses; ++i)
        list[static_cast<size_t> (total++)] = structure.delayedPath.getObjectPointer (i)->coefficients[0];

    // With 7 allpasses, delayed is 3 and direct is 4. Steps 0 to 2 then pair list[0..2] with
    // list[4..6], while step 3 has list[3] alone and lastPartial is set.
    const int delayed = total / 2;
    const int direct = total - delayed;
    steps = direct;
    lastPartial = delayed < direct;

    const auto allOnes = _mm_castsi128_ps (_mm_set1_epi32 (-1));

    for (int s = 0; s < direct; ++s)
    {
        const auto d = list[static_cast<size_t> (s)];
        const bool both = s < delayed;
        const auto l = both ? list[static_cast<size_t> (direct + s)] : 0.0f;
        alpha[s] = _mm_setr_ps (d, d, l, l);
        // The mask marks the lanes that have an allpass at this step. A coefficient of 0 wouldn't
        // do instead: with zero state it would output 0 rather than the input.
        active[s] = both ? allOnes : _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
    }

    // States left from other coefficients mean nothing to the new filter, so a design starts from
    // silence.
    clear();
}

void HalfBandOversampler::Cascade::clear() noexcept
{
    std::fill (std::begin (state), std::end (state), _mm_setzero_ps());
}

// Runs count samples through stepCount allpasses in series, four lanes at once. Coefficients and
// states are copied to locals first and the states written back at the end, so the loop needn't go
// through the members. At least one step is required, because the mask of the last step is read.
template <int stepCount, bool partial, typename Feed, typename Take>
void HalfBandOversampler::Cascade::runFixed (int count, Feed& feed, Take& take) noexcept
{
    __m128 a[static_cast<size_t> (stepCount)], z[static_cast<size_t> (stepCount)];

    for (int s = 0; s < stepCount; ++s)
    {
        a[s] = alpha[s];
        z[s] = state[s];
    }

    const auto lastActive = active[stepCount - 1];

    for (int i = 0; i < count; ++i)
    {
        auto input = feed (i);

        for (int s = 0; s < stepCount; ++s)
        {
            // One allpass with a single state: y = a * x + z, then z = x - a * y. With a = 0.5 and
            // an input of 1, 0, 0 the outputs are 0.5, 0.75 and -0.375. The state update needs the
            // output just computed, so these two lines can't be swapped.
            const auto output = _mm_add_ps (_mm_mul_ps (a[s], input), z[s]);
            const auto next = _mm_sub_ps (input, _mm_mul_ps (a[s], output));

            // Where every lane has the allpass, masking with all ones would change no bit.
            if (partial && s == stepCount - 1)
            {
                // Lanes without an allpass keep a zero state and hand their input on unchanged.
                // The grouped form relies on this when it leaves the step out of the delayed
                // branch.
                z[s] = _mm_and_ps (lastActive, next);
                input = select (lastActive, output, input);
            }
            else
            {
                z[s] = next;
                input = output;
            }
        }

        take (i, input);
    }

    for (int s = 0; s < stepCount; ++s)
        state[s] = z[s];
}

template <typename Feed, typename Take>
void HalfBandOversampler::Cascade::runSamples (int count, Feed&& feed, Take&& take) noexcept
{
    static_assert (kMaxAllpasses / 2 == 6, "one case per step count below");

    // The key holds the step count and, in its lowest bit, whether the last step is partial. Four
    // direct and three delayed allpasses give 4 * 2 + 1 = 9, which runs runFixed<4, true>. Fixing
    // both at compile time lets the inner loop be unrolled.
    switch (steps * 2 + (lastPartial ? 1 : 0))
    {
        case 2: runFixed<1, false> (count, feed, take); break;
        case 3: runFixed<1, true> (count, feed, take); break;
        case 4: runFixed<2, false> (count, feed, take); break;
        case 5: runFixed<2, true> (count, feed, take); break;
        case 6: runFixed<3, false> (count, feed, take); break;
        case 7: runFixed<3, true> (count, feed, take); break;
        case 8: runFixed<4, false> (count, feed, take); break;
        case 9: runFixed<4, true> (count, feed, take); break;
        case 10: runFixed<5, false> (count, feed, take); break;
        case 11: runFixed<5, true> (count, feed, take); break;
        case 12: runFixed<6, false> (count, feed, take); break;
        case 13: runFixed<6, true> (count, feed, take); break;
        default: // no allpass: the lanes pass through
            for (int i = 0; i < count; ++i)
                take (i, feed (i));
            break;
    }
}

// Keeps a state only if it lies beyond the snap level on either side. Both comparisons are false
// for NaN, so a NaN state also becomes zero here, whereas an infinite one stays.
void HalfBandOversampler::Cascade::snapToZero() noexcept
{
    const auto low = _mm_set1_ps (-kSnapLevel);
    const auto high = _mm_set1_ps (kSnapLevel);

    for (int s = 0; s < steps; ++s)
    {
        auto& x = state[s];
        x = _mm_and_ps (_mm_or_ps (_mm_cmplt_ps (x, low), _mm_cmpgt_ps (x, high)), x);
    }
}

void HalfBandOversampler::prepare (int stages)
{
    // Requests outside the range are clamped, so prepare (0) still gives one stage. This has to
    // run before processing, and voices that are processed as a group need the same stage count.
    stageCount = std::clamp (stages, 1, kMaxStages);

    for (int n = 0; n < stageCount; ++n)
    {
        // The first stage sits next to the audio band and gets half the transition width: 0.05 up
        // and 0.06 down. The second runs at twice the rate, where the signal fills less of the
        // band, so it makes do with 0.10 and 0.12 and with 10 dB less stopband, -80 instead of -90
        // dB upward.
        const auto first = n == 0 ? 0.5f : 1.0f;
        auto& stage = stageData[static_cast<size_t> (n)];
        stage.upward.design (kUpWidth * first, kUpStopbandDb + kStopbandStepDb * static_cast<float> (n));
        stage.downward.design (kDownWidth * first, kDownStopbandDb + kStopbandStepDb * static_cast<float> (n));
    }

    reset();
}

// Clears the filter memory but keeps the design, so a stream can restart without preparing again.
// Besides the cascades it clears the held odd output that downStage () carries across blocks.
void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stageData)
    {
        stage.upward.clear();
        stage.downward.clear();
        stage.delayLeft = stage.delayRight = 0.0f;
    }
}

// Reads count samples and writes twice as many. Both branches get the same input; the direct one
// yields the even outputs and the delayed one the odd. Output and input must not overlap, since
// outputs 0 and 1 are written before input 1 is read.
void HalfBandOversampler::upStage (Stage& stage, const float* left, const float* right, int count, float* outLeft,
                                   float* outRight) noexcept
{
    stage.upward.runSamples (
        count, [&] (int i) { return _mm_setr_ps (left[i], right[i], left[i], right[i]); },
        [&] (int i, __m128 lanes) {
            alignas (16) float out[4];
            _mm_store_ps (out, lanes);
            // No gain of two is needed as with zero stuffing, because each output comes straight
            // from an allpass chain: a settled constant of 1 comes out as 1, 1.
            outLeft[2 * i] = out[0];
            outRight[2 * i] = out[1];
            outLeft[2 * i + 1] = out[2];
            outRight[2 * i + 1] = out[3];
        });

    stage.upward.snapToZero();
}

// Reads 2 * count samples and writes count. The even inputs run through the direct branch, the odd
// ones through the delayed branch.
void HalfBandOversampler::downStage (Stage& stage, const float* inLeft, const float* inRight, int count, float* left,
                                     float* right) noexcept
{
    auto delayLeft = stage.delayLeft;
    auto delayRight = stage.delayRight;

    stage.downward.runSamples (
        count, [&] (int i) { return _mm_setr_ps (inLeft[2 * i], inRight[2 * i], inLeft[2 * i + 1], inRight[2 * i + 1]); },
        [&] (int i, __m128 lanes) {
            alignas (16) float out[4];
            _mm_store_ps (out, lanes);
            // The even output is averaged with the odd output of the pair before, which supplies
            // the one-sample delay of the second branch. A settled constant of 1 gives (1 + 1) *
            // 0.5 = 1.
            left[i] = (delayLeft + out[0]) * 0.5f;
            right[i] = (delayRight + out[1]) * 0.5f;
            delayLeft = out[2];
            delayRight = out[3];
        });

    // The last odd output belongs to the first sample of the next block; dropping it would cause a
    // click at the block border.
    stage.delayLeft = delayLeft;
    stage.delayRight = delayRight;
    stage.downward.snapToZero();
}

// count is in samples at the base rate, so the outputs need room for 2 * count samples with one
// stage and 4 * count with two.
void HalfBandOversampler::up (const float* left, const float* right, int count, float* upLeft, float* upRight) noexcept
{
    // Samples past kMaxBlock are neither read nor written, so a longer block has to be split by
    // the caller.
    count = std::min (count, kMaxBlock);

    if (stageCount == 1)
    {
        upStage (stageData[0], left, right, count, upLeft, upRight);
        return;
    }

    upStage (stageData[0], left, right, count, middleLeft.data(), middleRight.data());
    upStage (stageData[1], middleLeft.data(), middleRight.data(), 2 * count, upLeft, upRight);
}

// Undoes up () in reverse order: the stage at the highest rate comes first. count is again the
// number of samples at the base rate, so for count = 64 and two stages 256 samples are read, 128
// pass through the middle buffers and 64 come out.
void HalfBandOversampler::down (float* upLeft, float* upRight, int count, float* left, float* right) noexcept
{
    count = std::min (count, kMaxBlock);

    if (stageCount == 1)
    {
        downStage (stageData[0], upLeft, upRight, count, left, right);
        return;
    }

    downStage (stageData[1], upLeft, upRight, 2 * count, middleLeft.data(), middleRight.data());
    downStage (stageData[0], middleLeft.data(), middleRight.data(), count, left, right);
}

// The group's cascades with one voice a lane: a register per channel and branch, so the delayed
// branch simply runs one allpass fewer where the direct one has an extra (the one-voice form's
// masked lanes hold zero state and pass their input through, which is the same).
struct HalfBandOversampler::Lanes
{
    using Frame = driveLanes::Frame;
    static constexpr int kMaxSteps = kMaxAllpasses / 2;

    // One stage's working copy for the whole group, with a lane per voice. load () fills just the
    // first steps entries of the arrays, so later ones hold no usable value.
    template <typename V>
    struct Cascade
    {
        V directAlpha[kMaxSteps], delayedAlpha[kMaxSteps];
        V direct[2][kMaxSteps], delayed[2][kMaxSteps]; // [channel][step]
        int steps = 0, delayedSteps = 0;
    };

    static HalfBandOversampler::Cascade& cascadeOf (HalfBandOversampler& o, int stage, bool downward) noexcept
    {
        auto& s = o.stageData[static_cast<size_t> (stage)];
        return downward ? s.downward : s.upward;
    }

    // A value's lanes four at a time. Built for plain x86-64, GCC takes an eight-lane value
    // apart lane by lane for a vector shuffle or a select, but copies whole halves as registers.
    template <typename V>
    [[gnu::always_inline]] static __m128 quadOf (const V& v, int quad) noexcept
    {
        __m128 q;
        std::memcpy (&q, reinterpret_cast<const char*> (&v) + sizeof (q) * static_cast<size_t> (quad), sizeof (q));
        return q;
    }

    template <typename V>
    [[gnu::always_inline]] static void setQuad (V& v, int quad, __m128 q) noexcept
    {
        std::memcpy (reinterpret_cast<char*> (&v) + sizeof (q) * static_cast<size_t> (quad), &q, sizeof (q));
    }

    // The four lanes of each voice's value (the spare lanes repeating the first voice) as four
    // values of a lane per voice, four voices a transpose.
    template <typename V, typename Read>
    [[gnu::always_inline]] static void transposeIn (int voices, Read&& read, V (&rows)[4]) noexcept
    {
        // With eight lanes and six voices, the second pass reads voices 4, 5, 0 and 0. Repeating
        // voice 0 gives the spare lanes ordinary numbers without reading past the end of the
        // group.
        for (int quad = 0; quad < driveLanes::width<V>() / 4; ++quad)
        {
            __m128 q[4];

            for (int k = 0; k < 4; ++k)
                q[k] = read (4 * quad + k < voices ? 4 * quad + k : 0);

            _MM_TRANSPOSE4_PS (q[0], q[1], q[2], q[3]);

            for (int k = 0; k < 4; ++k)
                setQuad (rows[k], quad, q[k]);
        }
    }

    // transposeIn () backwards, to the sounding voices only.
    template <typename V, typename Write>
    [[gnu::always_inline]] static void transposeOut (int voices, const V (&rows)[4], Write&& write) noexcept
    {
        // With five voices the second pass writes voice 4 alone and drops the three spare lanes,
        // which were copies of voice 0.
        for (int quad = 0; 4 * quad < voices; ++quad)
        {
            __m128 q[4];

            for (int k = 0; k < 4; ++k)
                q[k] = quadOf (rows[k], quad);

            _MM_TRANSPOSE4_PS (q[0], q[1], q[2], q[3]);

            for (int k = 0; k < 4 && 4 * quad + k < voices; ++k)
                write (4 * quad + k, q[k]);
        }
    }

    template <typename V>
    [[gnu::always_inline]] static void load (Cascade<V>& c, HalfBandOversampler* const* group, int voices, int stage, bool downward) noexcept
    {
        // The step counts come from the first voice and apply to the whole group, so the voices
        // must share a filter structure. The coefficients are still read voice by voice.
        const auto& first = cascadeOf (*group[0], stage, downward);
        c.steps = first.steps;
        c.delayedSteps = first.steps - (first.lastPartial ? 1 : 0);
        const auto read = [&] (int lane) -> const HalfBandOversampler::Cascade& { return cascadeOf (*group[lane], stage, downward); };

        for (int s = 0; s < c.steps; ++s)
        {
            V alphas[4], states[4];
            transposeIn (voices, [&] (int v) { return read (v).alpha[s]; }, alphas);
            transposeIn (voices, [&] (int v) { return read (v).state[s]; }, states);
            // Rows 0 and 1 are equal, as are rows 2 and 3, because design () gives left and right
            // the same coefficient. One row per branch is therefore enough.
            c.directAlpha[s] = alphas[0];
            c.delayedAlpha[s] = alphas[2];

            for (int ch = 0; ch < 2; ++ch)
            {
                c.direct[ch][s] = states[ch];
                c.delayed[ch][s] = states[2 + ch];
            }
        }
    }

    // Cascade::snapToZero ()'s operations, on the whole value where it fills an eight-float
    // register (put together quad by quad, it would stall on its halves' stores), else a quad at
    // a time (GCC takes an eight-lane compare apart lane by lane for plain x86-64).
    template <bool whole, typename V>
    [[gnu::always_inline]] static V snap (V x) noexcept
    {
        if constexpr (whole)
        {
            using Mask = decltype (x < x);
            const auto keep = (x < -kSnapLevel) | (x > kSnapLevel);
            // The comparison yields integer lanes of all ones or all zeros, so the AND on the raw
            // bits keeps a float exactly or turns it into +0.
            return reinterpret_cast<V> (reinterpret_cast<Mask> (x) & keep);
        }
        else
        {
            const auto low = _mm_set1_ps (-kSnapLevel);
            const auto high = _mm_set1_ps (kSnapLevel);

            for (int quad = 0; quad < driveLanes::width<V>() / 4; ++quad)
            {
                const auto q = quadOf (x, quad);
                setQuad (x, quad, _mm_and_ps (_mm_or_ps (_mm_cmplt_ps (q, low), _mm_cmpgt_ps (q, high)), q));
            }

            return x;
        }
    }

    template <bool whole, typename V>
    [[gnu::always_inline]] static void snapAndStore (Cascade<V>& c, HalfBandOversampler* const* group, int voices, int stage,
                                                     bool downward) noexcept
    {
        for (int s = 0; s < c.steps; ++s)
            for (int ch = 0; ch < 2; ++ch)
            {
                c.direct[ch][s] = snap<whole> (c.direct[ch][s]);

                if (s < c.delayedSteps)
                    c.delayed[ch][s] = snap<whole> (c.delayed[ch][s]);
            }

        // A step the delayed branch lacks left its lanes as they were read, so they go back as
        // they were.
        for (int s = 0; s < c.steps; ++s)
        {
            // The row order has to mirror load (): direct left, direct right, delayed left,
            // delayed right. This is the lane order of the one-voice state.
            const V states[4] { c.direct[0][s], c.direct[1][s], c.delayed[0][s], c.delayed[1][s] };
            transposeOut (voices, states, [&] (int v, __m128 lanes) { cascadeOf (*group[v], stage, downward).state[s] = lanes; });
        }
    }

    // Both channels through the cascade in one sample loop, so that their recurrences overlap:
    // upward, each input gives an even and an odd output; downward, the even inputs run the
    // direct branch, the odd ones the delayed branch, and their outputs meet half a sample apart.
    template <bool downward, bool whole, typename V, int direct, int delayed>
    [[gnu::always_inline]] static void runFixed (Cascade<V>& c, const Frame* const (&in)[2], int count, Frame* const (&out)[2],
                                                 V (&delay)[2]) noexcept
    {
        // An array can't have zero length, so a branch without allpasses gets one entry that its
        // loops never touch.
        constexpr auto kDirect = static_cast<size_t> (direct > 0 ? direct : 1);
        constexpr auto kDelayed = static_cast<size_t> (delayed > 0 ? delayed : 1);
        V z[2][kDirect], w[2][kDelayed];
        const V* a = c.directAlpha;
        const V* b = c.delayedAlpha;

        for (int s = 0; s < direct; ++s)
        {

            for (int ch = 0; ch < 2; ++ch)
                z[ch][s] = c.direct[ch][s];
        }

        for (int s = 0; s < delayed; ++s)
        {
            for (int ch = 0; ch < 2; ++ch)
                w[ch][s] = c.delayed[ch][s];
        }

        for (int i = 0; i < count; ++i)
        {
            // In eight-float registers the coefficients come from memory each sample, which
            // leaves the registers to the states: held there, the states' recurrences never wait
            // on a reload. In four-float ones the states spill either way.
            if constexpr (whole)
                asm ("" : "+r" (a), "+r" (b));
            V o[2], p[2];

            for (int ch = 0; ch < 2; ++ch)
            {
                // Upward both branches start from the same frame i; downward they take frames 2i
                // and 2i + 1.
                o[ch] = driveLanes::load<V> (in[ch][downward ? 2 * i : i]);
                p[ch] = driveLanes::load<V> (in[ch][downward ? 2 * i + 1 : i]);
            }

            for (int s = 0; s < direct; ++s)
                for (int ch = 0; ch < 2; ++ch)
                {
                    // The same recurrence as in the one-voice runFixed (). Both work on the same
                    // stored states, so a change here has to be made there too.
                    const auto y = a[s] * o[ch] + z[ch][s];
                    z[ch][s] = o[ch] - a[s] * y;
                    o[ch] = y;
                }

            for (int s = 0; s < delayed; ++s)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto y = b[s] * p[ch] + w[ch][s];
                    w[ch][s] = p[ch] - b[s] * y;
                    p[ch] = y;
                }

            for (int ch = 0; ch < 2; ++ch)
            {
                if constexpr (downward)
                {
                    // delay[ch] has to be read before it is replaced: it still holds the odd
                    // output of the previous pair.
                    driveLanes::store (out[ch][i], (delay[ch] + o[ch]) * 0.5f);
                    delay[ch] = p[ch];
                }
                else
                {
                    driveLanes::store (out[ch][2 * i], o[ch]);
                    driveLanes::store (out[ch][2 * i + 1], p[ch]);
                }
            }
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int s = 0; s < direct; ++s)
                c.direct[ch][s] = z[ch][s];

            for (int s = 0; s < delayed; ++s)
                c.delayed[ch][s] = w[ch][s];
        }
    }

    template <bool downward, bool whole, typename V>
    [[gnu::always_inline]] static void run (Cascade<V>& c, const Frame* const (&in)[2], int count, Frame* const (&out)[2], V (&delay)[2]) noexcept
    {
        static_assert (kMaxSteps == 6, "one case per step count below");

        // The same key as in runSamples (): four direct and three delayed steps give 9 and select
        // <4, 3>. The counts in a case have to match its number, or states would be skipped or
        // read without having been loaded.
        switch (c.steps * 2 + (c.delayedSteps < c.steps ? 1 : 0))
        {
            case 2: runFixed<downward, whole, V, 1, 1> (c, in, count, out, delay); break;
            case 3: runFixed<downward, whole, V, 1, 0> (c, in, count, out, delay); break;
            case 4: runFixed<downward, whole, V, 2, 2> (c, in, count, out, delay); break;
            case 5: runFixed<downward, whole, V, 2, 1> (c, in, count, out, delay); break;
            case 6: runFixed<downward, whole, V, 3, 3> (c, in, count, out, delay); break;
            case 7: runFixed<downward, whole, V, 3, 2> (c, in, count, out, delay); break;
            case 8: runFixed<downward, whole, V, 4, 4> (c, in, count, out, delay); break;
            case 9: runFixed<downward, whole, V, 4, 3> (c, in, count, out, delay); break;
            case 10: runFixed<downward, whole, V, 5, 5> (c, in, count, out, delay); break;
            case 11: runFixed<downward, whole, V, 5, 4> (c, in, count, out, delay); break;
            case 12: runFixed<downward, whole, V, 6, 6> (c, in, count, out, delay); break;
            case 13: runFixed<downward, whole, V, 6, 5> (c, in, count, out, delay); break;
            // Without allpasses, going up repeats each frame, and going down averages frame 2i
            // with frame 2i - 1.
            default: runFixed<downward, whole, V, 0, 0> (c, in, count, out, delay); break; // the lanes pass through
        }
    }

    template <bool whole, typename V>
    [[gnu::always_inline]] static void upStage (HalfBandOversampler* const* group, int voices, int stage, const Frame* left,
                                                const Frame* right, int count, Frame* outLeft, Frame* outRight) noexcept
    {
        Cascade<V> c;
        load (c, group, voices, stage, false);
        // run () takes a delay for both directions, but the upward branch is compiled without
        // touching it.
        V unused[2] {};
        run<false, whole> (c, { left, right }, count, { outLeft, outRight }, unused);
        snapAndStore<whole> (c, group, voices, stage, false);
    }

    template <bool whole, typename V>
    [[gnu::always_inline]] static void downStage (HalfBandOversampler* const* group, int voices, int stage, const Frame* inLeft,
                                                  const Frame* inRight, int count, Frame* left, Frame* right) noexcept
    {
        Cascade<V> c;
        load (c, group, voices, stage, true);
        const auto stageOf = [&] (int v) -> const Stage& { return group[v]->stageData[static_cast<size_t> (stage)]; };
        V delay[2] { driveLanes::gather<V> (voices, [&] (int v) { return stageOf (v).delayLeft; }),
                     driveLanes::gather<V> (voices, [&] (int v) { return stageOf (v).delayRight; }) };
        run<true, whole> (c, { inLeft, inRight }, count, { left, right }, delay);

        // The held odd outputs go back to the sounding voices only; group has no entries to rely
        // on beyond them.
        for (int v = 0; v < voices; ++v)
        {
            auto& s = group[v]->stageData[static_cast<size_t> (stage)];
            s.delayLeft = delay[0][v];
            s.delayRight = delay[1][v];
        }

        snapAndStore<whole> (c, group, voices, stage, true);
    }

    template <bool whole, typename V>
    [[gnu::always_inline]] static void up (HalfBandOversampler* const* group, int voices, const Frame* left, const Frame* right, int count,
                                           Frame* upLeft, Frame* upRight) noexcept
    {
        // The first voice's stage count decides for the group. A voice prepared differently would
        // get a result at the wrong rate.
        if (group[0]->stageCount == 1)
        {
            upStage<whole, V> (group, voices, 0, left, right, count, upLeft, upRight);
            return;
        }

        // The middle signal has a lane per voice, so it can't use the one-voice middle buffers.
        // Twice kMaxBlock is enough because choose () has limited count.
        Frame middleLeft[2 * kMaxBlock], middleRight[2 * kMaxBlock];
        upStage<whole, V> (group, voices, 0, left, right, count, middleLeft, middleRight);
        upStage<whole, V> (group, voices, 1, middleLeft, middleRight, 2 * count, upLeft, upRight);
    }

    template <bool whole, typename V>
    [[gnu::always_inline]] static void down (HalfBandOversampler* const* group, int voices, const Frame* upLeft, const Frame* upRight,
                                             int count, Frame* left, Frame* right) noexcept
    {
        if (group[0]->stageCount == 1)
        {
            downStage<whole, V> (group, voices, 0, upLeft, upRight, count, left, right);
            return;
        }

        Frame middleLeft[2 * kMaxBlock], middleRight[2 * kMaxBlock];
        downStage<whole, V> (group, voices, 1, upLeft, upRight, 2 * count, middleLeft, middleRight);
        downStage<whole, V> (group, voices, 0, middleLeft, middleRight, count, left, right);
    }

    template <bool downward, bool whole, typename V>
    [[gnu::always_inline]] static void stages (HalfBandOversampler* const* g, int voices, const Frame* inLeft, const Frame* inRight, int count,
                                               Frame* outLeft, Frame* outRight) noexcept
    {
        if constexpr (downward)
            down<whole, V> (g, voices, inLeft, inRight, count, outLeft, outRight);
        else
            up<whole, V> (g, voices, inLeft, inRight, count, outLeft, outRight);
    }

    template <bool downward>
    static void four (HalfBandOversampler* const* g, int voices, const Frame* l, const Frame* r, int count, Frame* outL, Frame* outR) noexcept
    {
        stages<downward, false, driveLanes::Four> (g, voices, l, r, count, outL, outR);
    }

    template <bool downward>
    static void eight (HalfBandOversampler* const* g, int voices, const Frame* l, const Frame* r, int count, Frame* outL, Frame* outR) noexcept
    {
        // Here whole is false, so eight lanes are snapped as two groups of four.
        stages<downward, false, driveLanes::Eight> (g, voices, l, r, count, outL, outR);
    }

    // Call this only after wideLanes::available () has returned true, as choose () does. The
    // kernels below it are forced inline, so they become part of this function and are compiled
    // with its settings.
    template <bool downward>
    TESK_WIDE static void eightWide (HalfBandOversampler* const* g, int voices, const Frame* l, const Frame* r, int count, Frame* outL,
                                     Frame* outR) noexcept
    {
        stages<downward, true, driveLanes::Eight> (g, voices, l, r, count, outL, outR);
    }

    // The common entry of both directions: it limits the sizes, then picks the narrowest kernel
    // that holds the voices.
    template <bool downward>
    static void choose (HalfBandOversampler* const* g, int voices, const Frame* l, const Frame* r, int count, Frame* outL, Frame* outR) noexcept
    {
        voices = std::min (voices, driveLanes::kLanes);
        count = std::min (count, kMaxBlock);

        // The kernels read group[0] without checking, so an empty group has to stop here. The
        // output is left as it was.
        if (voices < 1)
            return;

        if (voices <= driveLanes::width<driveLanes::Four>())
            four<downward> (g, voices, l, r, count, outL, outR);
        else if (wideLanes::available())
            eightWide<downward> (g, voices, l, r, count, outL, outR);
        else
            eight<downward> (g, voices, l, r, count, outL, outR);
    }
};

// The grouped counterpart of up (), with frames in place of samples. The entries of group have to
// be different objects: their states are read at the start of a stage and written at its end, so
// for an object listed twice the later lane would overwrite the earlier one.
void HalfBandOversampler::upLanes (HalfBandOversampler* const* group, int voices, const driveLanes::Frame* left,
                                   const driveLanes::Frame* right, int count, driveLanes::Frame* upLeft, driveLanes::Frame* upRight) noexcept
{
    Lanes::choose<false> (group, voices, left, right, count, upLeft, upRight);
}

// The grouped counterpart of down (). count is in frames at the base rate, so two or four times as
// many are read, depending on the stage count.
void HalfBandOversampler::downLanes (HalfBandOversampler* const* group, int voices, const driveLanes::Frame* upLeft,
                                     const driveLanes::Frame* upRight, int count, driveLanes::Frame* left, driveLanes::Frame* right) noexcept
{
    Lanes::choose<true> (group, voices, upLeft, upRight, count, left, right);
}
} // namespace tesk
