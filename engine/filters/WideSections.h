/*
 * Filters several voices' stereo signals in place through SVF, ladder or formant sections, eight
 * channels to a register. runSvfs, runFormants and runLadders take K filled Octs, gather the
 * sections' coefficients and states into lanes, pass the samples through runFrames and scatter the
 * states back at the end. The sections hold the state that lasts between calls, while coefficients
 * are read once per call and must not change during it. The ladder path also runs a drive stage
 * first, voice by voice, into buffers of its own that then feed the shared loop.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include <immintrin.h>

#include "engine/VectorTanh.h"
#include "engine/WideLanes.h"
#include "engine/filters/LogCosh.h"
#include "engine/filters/Formant.h"
#include "engine/filters/QuadSections.h"

namespace tesk
{
// The eight-float form of quadSections: four voices' stereo filters to an AVX register, { first
// left, first right, second left, ..., fourth right }, and up to four such registers in one loop
// (the ladder's loop waits long enough on each sample for all four). Each
// lane does, operation for operation, what its lane of a quad does, so a voice renders the same
// bits in either form. A group short of four voices fills the rest with spare sections that run
// on silence, which stays silence.
namespace wideSections
{
// Four octs of four voices make 16, the same number as VoiceFilter::kMaxGroup.
constexpr std::size_t kMaxOcts = 4;
constexpr int kVoices = 4;

// The longest run the spare sections' silent buffers cover; longer counts run in pieces.
constexpr int kRun = stereoSections::kLadderRun;

// Gives each voice's value to two neighbouring lanes, since its left and right channels share it:
// { a, b, c, d } becomes { a, a, b, b, c, c, d, d }.
TESK_WIDE inline __m256 quartersOf (const float (&v)[kVoices]) noexcept
{
    return _mm256_setr_ps (v[0], v[0], v[1], v[1], v[2], v[2], v[3], v[3]);
}

// _MM_TRANSPOSE4_PS in each 128-bit half on its own.
TESK_WIDE inline void transposeHalves (__m256 (&r)[4]) noexcept
{
    // With rows a, b, c, d in one half, t0 is a0 b0 a1 b1 and t2 is c0 d0 c1 d1. Shuffle 0x44
    // joins their low pairs into a0 b0 c0 d0, and 0xee their high pairs into a1 b1 c1 d1.
    const auto t0 = _mm256_unpacklo_ps (r[0], r[1]);
    const auto t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const auto t2 = _mm256_unpacklo_ps (r[2], r[3]);
    const auto t3 = _mm256_unpackhi_ps (r[2], r[3]);
    r[0] = _mm256_shuffle_ps (t0, t2, 0x44);
    r[1] = _mm256_shuffle_ps (t0, t2, 0xee);
    r[2] = _mm256_shuffle_ps (t1, t3, 0x44);
    r[3] = _mm256_shuffle_ps (t1, t3, 0xee);
}

// Eight channels of samples, read and written four samples at a time through a transpose.
struct Channels
{
    // Channel 2v + c belongs to voice v, c being 0 for left and 1 for right. The lanes of states
    // and coefficients keep the same order, so a change here has to be made in all of them.
    float* data[8];

    // Register r holds channel r's samples in its low half and channel r + 4's in its high half;
    // turned in each half, register i holds every channel's sample s + i.
    TESK_WIDE void load4 (int s, __m256 (&frames)[4]) const noexcept
    {
        // The intrinsic takes the address of the high half first, so channel c + 4 comes before
        // channel c.
        for (int c = 0; c < 4; ++c)
            frames[c] = _mm256_loadu2_m128 (data[c + 4] + s, data[c] + s);

        transposeHalves (frames);
    }

    TESK_WIDE void store4 (int s, __m256 (&frames)[4]) const noexcept
    {
        // Transposing is its own inverse, so the same turn brings the frames back to one channel
        // per half. It works in the caller's array, which no longer holds frames afterwards.
        transposeHalves (frames);

        for (int c = 0; c < 4; ++c)
            _mm256_storeu2_m128 (data[c + 4] + s, data[c] + s, frames[c]);
    }

    // One sample of every channel, in the lane order of load4, for the up to three samples left
    // after the groups of four.
    TESK_WIDE __m256 load (int s) const noexcept
    {
        return _mm256_setr_ps (data[0][s], data[1][s], data[2][s], data[3][s], data[4][s], data[5][s], data[6][s], data[7][s]);
    }

    TESK_WIDE void store (int s, __m256 v) const noexcept
    {
        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, v);

        for (int c = 0; c < 8; ++c)
            data[c][s] = lanes[c];
    }

    // Moves only the pointers, so the result still refers to the caller's buffers.
    Channels offset (int start) const noexcept
    {
        Channels moved;

        for (int c = 0; c < 8; ++c)
            moved.data[c] = data[c] + start;

        return moved;
    }
};

// Four voices' sections and their eight channels (filtered in place); voices past `real` are
// spares whose drive stage, if any, is skipped.
template <typename Section>
struct Oct
{
    // All four pointers are followed on load and on store, spares included, so none may be null.
    // The eight channels of io are likewise read and written for spares too.
    std::array<Section, 2>* voices[kVoices];
    Channels io;
    // Share of the filtered signal per voice: 0 leaves the input as it was, 1 gives the filter's
    // output alone.
    float wet[kVoices];
    int real = kVoices;
};

// Gathers one state from both sections of each voice, because left and right have separate
// histories. Voice 2's right channel lands in lane 2 * 2 + 1 = 5.
template <typename Section>
TESK_WIDE __m256 statesOf (const Oct<Section>& oct, float Section::*state) noexcept
{
    alignas (32) float lanes[8];

    for (int v = 0; v < kVoices; ++v)
        for (int c = 0; c < 2; ++c)
            lanes[2 * v + c] = (*oct.voices[v])[static_cast<std::size_t> (c)].*state;

    return _mm256_load_ps (lanes);
}

// The reverse of statesOf with the same lane numbering, so each state returns to the section it
// came from.
template <typename Section>
TESK_WIDE void storeStates (const Oct<Section>& oct, float Section::*state, __m256 v) noexcept
{
    alignas (32) float lanes[8];
    _mm256_store_ps (lanes, v);

    for (int voice = 0; voice < kVoices; ++voice)
        for (int c = 0; c < 2; ++c)
            (*oct.voices[voice])[static_cast<std::size_t> (c)].*state = lanes[2 * voice + c];
}

// The voices' values of one coefficient, two lanes each.
template <typename Section, typename Value>
TESK_WIDE __m256 coefficientsOf (const Oct<Section>& oct, Value&& value) noexcept
{
    // Only the left section is asked, which holds as long as both sections of a voice are set
    // identically; a coefficient that differed on the right would be ignored.
    float v[kVoices];

    for (int voice = 0; voice < kVoices; ++voice)
        v[voice] = value ((*oct.voices[voice])[0]);

    return quartersOf (v);
}

// quadSections::runFrames in eight lanes.
template <std::size_t K, typename Lanes>
TESK_WIDE [[gnu::always_inline]] inline void runFramesOn (Lanes (&lanes)[K], const Channels (&in)[K], const Channels (&io)[K], int count) noexcept
{
    // Carried from the groups of four into the single-sample loop: a count of 10 runs samples 0 to
    // 7 in two groups, then 8 and 9 one by one.
    int s = 0;

    for (; s + 4 <= count; s += 4)
    {
        // Input and dry samples are both loaded before anything is stored, so in and io may name
        // the same channels. Each dry frame is replaced by its output on the way to store4.
        __m256 x[K][4], dry[K][4];

        for (std::size_t q = 0; q < K; ++q)
        {
            in[q].load4 (s, x[q]);
            io[q].load4 (s, dry[q]);
        }

        if constexpr (Lanes::interleaved)
        {
            for (int i = 0; i < 4; ++i)
                Lanes::steps (lanes, x, dry, i);
        }
        else
        {
#pragma GCC unroll 4
            // Samples go in the outer loop because each step needs the states left by the one
            // before. The octs don't depend on one another, so the work of one can overlap the
            // wait of another.
            for (int i = 0; i < 4; ++i)
#pragma GCC unroll 4
                for (std::size_t q = 0; q < K; ++q)
                    dry[q][i] = lanes[q].step (x[q][i], dry[q][i]);
        }

        for (std::size_t q = 0; q < K; ++q)
            io[q].store4 (s, dry[q]);
    }

    for (; s < count; ++s)
        for (std::size_t q = 0; q < K; ++q)
            io[q].store (s, lanes[q].step (in[q].load (s), io[q].load (s)));
}

template <std::size_t K, typename Lanes>
TESK_WIDE void runFrames (Lanes (&lanes)[K], const Channels (&in)[K], const Channels (&io)[K], int count) noexcept
{
    // The interleaved ladder's lanes in a copy of their own: the caller's might be where the
    // samples are stored, as far as the compiler knows, and would be read again after every
    // store. The other loops run faster on the caller's lanes.
    if constexpr (Lanes::interleaved)
    {
        Lanes own[K];
        std::copy (lanes, lanes + K, own);
        runFramesOn<K> (own, in, io, count);
        // The states moved on in the copy, and the caller needs them for its next run and for
        // storeStates.
        std::copy (own, own + K, lanes);
    }
    else
        runFramesOn<K> (lanes, in, io, count);
}

// quadSections::SvfQuadLanes (stereoSections::SvfLanes::step) in eight lanes.
template <bool twoStages, bool lowOnly>
struct SvfOctLanes
{
    static constexpr bool interleaved = false;

    // Here a1 is a coefficient, while a1State and a2State are the first stage's two states and
    // b1State and b2State the second's.
    __m256 g, k, a1, ga1, twoG, lowWeight, bandWeight, highWeight, w;
    __m256 a1State, a2State, b1State, b2State;

    TESK_WIDE void load (const Oct<Svf>& oct) noexcept
    {
        g = coefficientsOf (oct, [] (const Svf& f) { return f.g; });
        k = coefficientsOf (oct, [] (const Svf& f) { return f.k; });
        a1 = coefficientsOf (oct, [] (const Svf& f) { return f.a1; });
        ga1 = coefficientsOf (oct, [] (const Svf& f) { return f.ga1; });
        twoG = coefficientsOf (oct, [] (const Svf& f) { return f.twoG; });
        lowWeight = coefficientsOf (oct, [] (const Svf& f) { return f.lowWeight; });
        bandWeight = coefficientsOf (oct, [] (const Svf& f) { return f.bandWeight; });
        highWeight = coefficientsOf (oct, [] (const Svf& f) { return f.highWeight; });
        w = quartersOf (oct.wet);
        a1State = statesOf (oct, &Svf::stage1State1);
        a2State = statesOf (oct, &Svf::stage1State2);
        b1State = statesOf (oct, &Svf::stage2State1);
        b2State = statesOf (oct, &Svf::stage2State2);
    }

    // One stage for one sample. Band and low must both come from the old states, so s1 and s2 are
    // replaced only after their last use.
    TESK_WIDE __m256 section (__m256 x, __m256& s1, __m256& s2) const noexcept
    {
        const auto band = _mm256_add_ps (_mm256_mul_ps (ga1, _mm256_sub_ps (x, s2)), _mm256_mul_ps (a1, s1));
        const auto low = _mm256_add_ps (s2, _mm256_mul_ps (g, band));
        s1 = _mm256_sub_ps (_mm256_add_ps (band, band), s1); // 2 band to the bit, without a multiply
        s2 = _mm256_add_ps (s2, _mm256_mul_ps (twoG, band));

        // Skips the weighted sum, which gives the same value only for weights of 1, 0 and 0;
        // lowOnly therefore has to hold for every voice in the call.
        if constexpr (lowOnly)
            return low;

        const auto high = _mm256_sub_ps (_mm256_sub_ps (x, _mm256_mul_ps (k, band)), low);
        return _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (lowWeight, low), _mm256_mul_ps (bandWeight, band)),
                              _mm256_mul_ps (highWeight, high));
    }

    // The second argument goes unused since the input itself is the dry signal. With x = 0.8, y =
    // 0.4 and w = 0.25 the result is 0.8 - 0.4 * 0.25 = 0.7.
    TESK_WIDE __m256 step (__m256 x, __m256) noexcept
    {
        auto y = section (x, a1State, a2State);

        if constexpr (twoStages)
            y = section (y, b1State, b2State);

        return _mm256_add_ps (x, _mm256_mul_ps (_mm256_sub_ps (y, x), w));
    }

    // The qualified name is needed because this member hides the free function. With one stage,
    // the second stage's states go back as they were loaded.
    TESK_WIDE void storeStates (const Oct<Svf>& oct) const noexcept
    {
        wideSections::storeStates (oct, &Svf::stage1State1, a1State);
        wideSections::storeStates (oct, &Svf::stage1State2, a2State);
        wideSections::storeStates (oct, &Svf::stage2State1, b1State);
        wideSections::storeStates (oct, &Svf::stage2State2, b2State);
    }
};

// stereoSections::LadderLanes in eight lanes.
struct LadderOctLanes
{
    static constexpr bool interleaved = true;

    __m256 G, c1, c2, c3, c4, k, loopScale, w;
    __m256 s1, s2, s3, s4;

    TESK_WIDE void load (const Oct<Ladder>& oct) noexcept
    {
        G = coefficientsOf (oct, [] (const Ladder& p) { return p.G; });
        // onePole returns G * v + (1 - G) * state, so through four in series each state reaches
        // the output scaled by G once for every later pole. These weights are that product: G =
        // 0.5 gives 0.0625, 0.125, 0.25 and 0.5.
        c1 = coefficientsOf (oct, [] (const Ladder& p) { return p.G * p.G * p.G * (1.0f - p.G); });
        c2 = coefficientsOf (oct, [] (const Ladder& p) { return p.G * p.G * (1.0f - p.G); });
        c3 = coefficientsOf (oct, [] (const Ladder& p) { return p.G * (1.0f - p.G); });
        c4 = coefficientsOf (oct, [] (const Ladder& p) { return 1.0f - p.G; });
        k = coefficientsOf (oct, [] (const Ladder& p) { return p.k; });
        loopScale = coefficientsOf (oct, [] (const Ladder& p) { return p.loopScale; });
        w = quartersOf (oct.wet);
        s1 = statesOf (oct, &Ladder::s1);
        s2 = statesOf (oct, &Ladder::s2);
        s3 = statesOf (oct, &Ladder::s3);
        s4 = statesOf (oct, &Ladder::s4);
    }

    // With G = 0.5, an input of 1 and a state of 0, t and y are 0.5 and the state becomes 1; a
    // second input of 1 then gives t = 0 and y = 1.
    TESK_WIDE __m256 onePole (__m256 v, __m256& state) const noexcept
    {
        const auto t = _mm256_mul_ps (_mm256_sub_ps (v, state), G);
        const auto y = _mm256_add_ps (t, state);
        state = _mm256_add_ps (y, t);
        return y;
    }

    // Takes the samples left over from the groups of four, where steps does the rest. The two must
    // keep the same operations in the same order, or the output would depend on how a block is cut
    // up.
    TESK_WIDE __m256 step (__m256 x, __m256 dry) noexcept
    {
        // What the four states alone add to this sample's output, known before the sample enters.
        // It lets the feedback act without a sample of delay.
        const auto estimate = _mm256_add_ps (
            _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (c1, s1), _mm256_mul_ps (c2, s2)), _mm256_mul_ps (c3, s3)), _mm256_mul_ps (c4, s4));
        const auto u = vectorTanh::tanh (_mm256_mul_ps (_mm256_sub_ps (x, _mm256_mul_ps (k, estimate)), loopScale));
        const auto y = onePole (onePole (onePole (onePole (u, s1), s2), s3), s4);
        return _mm256_add_ps (dry, _mm256_mul_ps (_mm256_sub_ps (y, dry), w));
    }

    // step for K octs, one operation at a time across them (see vectorTanh::tanh of K).
    template <std::size_t K>
    TESK_WIDE static void steps (LadderOctLanes (&lanes)[K], const __m256 (&x)[K][4], __m256 (&dry)[K][4], int i) noexcept
    {
        // Carries each oct's signal from one stage to the next for sample i alone, as the next
        // sample's estimate needs all four states already moved on.
        __m256 v[K];

        for (std::size_t q = 0; q < K; ++q)
        {
            const auto& l = lanes[q];
            const auto estimate = _mm256_add_ps (
                _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (l.c1, l.s1), _mm256_mul_ps (l.c2, l.s2)), _mm256_mul_ps (l.c3, l.s3)),
                _mm256_mul_ps (l.c4, l.s4));
            v[q] = _mm256_mul_ps (_mm256_sub_ps (x[q][i], _mm256_mul_ps (l.k, estimate)), l.loopScale);
        }

        vectorTanh::tanh (v);

        for (std::size_t q = 0; q < K; ++q)
            v[q] = lanes[q].onePole (v[q], lanes[q].s1);

        for (std::size_t q = 0; q < K; ++q)
            v[q] = lanes[q].onePole (v[q], lanes[q].s2);

        for (std::size_t q = 0; q < K; ++q)
            v[q] = lanes[q].onePole (v[q], lanes[q].s3);

        for (std::size_t q = 0; q < K; ++q)
        {
            // The last pole and the mix share a loop. dry[q][i] is read as the clean sample and
            // then overwritten with the output that store4 writes.
            const auto y = lanes[q].onePole (v[q], lanes[q].s4);
            dry[q][i] = _mm256_add_ps (dry[q][i], _mm256_mul_ps (_mm256_sub_ps (y, dry[q][i]), lanes[q].w));
        }
    }

    TESK_WIDE void storeStates (const Oct<Ladder>& oct) const noexcept
    {
        wideSections::storeStates (oct, &Ladder::s1, s1);
        wideSections::storeStates (oct, &Ladder::s2, s2);
        wideSections::storeStates (oct, &Ladder::s3, s3);
        wideSections::storeStates (oct, &Ladder::s4, s4);
    }
};

// Formant::process in eight lanes: each lane runs its channel's three band-passes, then sums
// them as the scalar filter does.
struct FormantOctLanes
{
    static constexpr bool interleaved = false;

    // Only stage 1 states appear, as each band runs its Svf as a single stage.
    struct Band
    {
        __m256 g, k, a1, ga1, twoG, lowWeight, bandWeight, highWeight, s1, s2;
    };

    Band bands[Formant::kFormants];
    __m256 second, third, level, w;

    // Like the free statesOf, but reaches one level deeper, into band n of each channel's Formant.
    TESK_WIDE static __m256 statesOf (const Oct<Formant>& oct, int n, float Svf::*state) noexcept
    {
        alignas (32) float lanes[8];

        for (int v = 0; v < kVoices; ++v)
            for (int c = 0; c < 2; ++c)
                lanes[2 * v + c] = (*oct.voices[v])[static_cast<std::size_t> (c)].bands[static_cast<std::size_t> (n)].*state;

        return _mm256_load_ps (lanes);
    }

    TESK_WIDE static void storeStates (const Oct<Formant>& oct, int n, float Svf::*state, __m256 v) noexcept
    {
        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, v);

        for (int voice = 0; voice < kVoices; ++voice)
            for (int c = 0; c < 2; ++c)
                (*oct.voices[voice])[static_cast<std::size_t> (c)].bands[static_cast<std::size_t> (n)].*state = lanes[2 * voice + c];
    }

    TESK_WIDE void load (const Oct<Formant>& oct) noexcept
    {
        for (int n = 0; n < Formant::kFormants; ++n)
        {
            // Builds the reader that coefficientsOf calls for band n. The inner lambda outlives
            // the call that makes it, so it captures n and the member pointer by value.
            const auto at = [n] (float Svf::*value) {
                return [n, value] (const Formant& f) { return f.bands[static_cast<std::size_t> (n)].*value; };
            };
            auto& b = bands[n];
            b.g = coefficientsOf (oct, at (&Svf::g));
            b.k = coefficientsOf (oct, at (&Svf::k));
            b.a1 = coefficientsOf (oct, at (&Svf::a1));
            b.ga1 = coefficientsOf (oct, at (&Svf::ga1));
            b.twoG = coefficientsOf (oct, at (&Svf::twoG));
            b.lowWeight = coefficientsOf (oct, at (&Svf::lowWeight));
            b.bandWeight = coefficientsOf (oct, at (&Svf::bandWeight));
            b.highWeight = coefficientsOf (oct, at (&Svf::highWeight));
            b.s1 = statesOf (oct, n, &Svf::stage1State1);
            b.s2 = statesOf (oct, n, &Svf::stage1State2);
        }

        second = _mm256_set1_ps (0.7f);
        third = _mm256_set1_ps (0.4f);
        level = _mm256_set1_ps (1.2f);
        w = quartersOf (oct.wet);
    }

    // Svf::processMorph, lane by lane.
    TESK_WIDE __m256 band (Band& b, __m256 x) const noexcept
    {
        const auto bp = _mm256_add_ps (_mm256_mul_ps (b.ga1, _mm256_sub_ps (x, b.s2)), _mm256_mul_ps (b.a1, b.s1));
        const auto low = _mm256_add_ps (b.s2, _mm256_mul_ps (b.g, bp));
        b.s1 = _mm256_sub_ps (_mm256_add_ps (bp, bp), b.s1);
        b.s2 = _mm256_add_ps (b.s2, _mm256_mul_ps (b.twoG, bp));
        const auto high = _mm256_sub_ps (_mm256_sub_ps (x, _mm256_mul_ps (b.k, bp)), low);
        return _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (b.lowWeight, low), _mm256_mul_ps (b.bandWeight, bp)),
                              _mm256_mul_ps (b.highWeight, high));
    }

    // The three bands all filter the same x side by side. Band outputs of 0.5 each give (0.5 +
    // 0.35 + 0.2) * 1.2 = 1.26 before the mix. The grouping of the additions matters, as another
    // order could round differently.
    TESK_WIDE __m256 step (__m256 x, __m256) noexcept
    {
        const auto first = band (bands[0], x);
        const auto middle = band (bands[1], x);
        const auto top = band (bands[2], x);
        const auto y = _mm256_mul_ps (_mm256_add_ps (_mm256_add_ps (first, _mm256_mul_ps (second, middle)), _mm256_mul_ps (third, top)), level);
        return _mm256_add_ps (x, _mm256_mul_ps (_mm256_sub_ps (y, x), w));
    }

    TESK_WIDE void storeStates (const Oct<Formant>& oct) const noexcept
    {
        for (int n = 0; n < Formant::kFormants; ++n)
        {
            storeStates (oct, n, &Svf::stage1State1, bands[n].s1);
            storeStates (oct, n, &Svf::stage1State2, bands[n].s2);
        }
    }
};

// octs must point to K filled entries. The same channels serve as input and output, so the audio
// is filtered in place.
template <std::size_t K>
TESK_WIDE void runFormants (const Oct<Formant>* octs, int count) noexcept
{
    FormantOctLanes lanes[K];
    Channels io[K];

    for (std::size_t q = 0; q < K; ++q)
    {
        lanes[q].load (octs[q]);
        io[q] = octs[q].io;
    }

    runFrames<K> (lanes, io, io, count);

    for (std::size_t q = 0; q < K; ++q)
        lanes[q].storeStates (octs[q]);
}

// Both flags are fixed for the whole call, so only voices that agree on the number of stages and
// on low-pass output can share it.
template <std::size_t K, bool twoStages, bool lowOnly>
TESK_WIDE void runSvfs (const Oct<Svf>* octs, int count) noexcept
{
    SvfOctLanes<twoStages, lowOnly> lanes[K];
    Channels io[K];

    for (std::size_t q = 0; q < K; ++q)
    {
        lanes[q].load (octs[q]);
        io[q] = octs[q].io;
    }

    runFrames<K> (lanes, io, io, count);

    for (std::size_t q = 0; q < K; ++q)
        lanes[q].storeStates (octs[q]);
}

// stereoSections::driveAntiAliased with the quotients four at a time.
TESK_WIDE inline void driveAntiAliased (Ladder& section, const float* in, int n, const double* logCosh, float* out) noexcept
{
    // n must be at least 1, and out must not overlap in, because every quotient also needs the
    // undriven sample before it. That sample comes from the previous run for sample 0, hence its
    // separate handling.
    const double d = section.driveGain;
    out[0] = stereoSections::drivenSample (d, in[0], section.previousInput, logCosh[0], section.previousLogCosh);

    // logCosh holds log cosh (d * x), whose slope is d * tanh (d * x). Dividing its change by d *
    // d * delta thus gives the mean of tanh (d * x) / d between two neighbouring inputs.
    const auto dd = _mm256_set1_pd (d * d);
    const auto magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffff));
    const auto same = _mm256_set1_pd (kAdaaSameInput);
    int s = 1;

    for (; s + 4 <= n; s += 4)
    {
        const auto delta = _mm256_sub_pd (_mm256_cvtps_pd (_mm_loadu_ps (in + s)), _mm256_cvtps_pd (_mm_loadu_ps (in + s - 1)));
        const auto quotient = _mm256_div_pd (_mm256_sub_pd (_mm256_loadu_pd (logCosh + s), _mm256_loadu_pd (logCosh + s - 1)),
                                             _mm256_mul_pd (dd, delta));
        _mm_storeu_ps (out + s, _mm256_cvtpd_ps (quotient));

        // Inputs that barely differ make the quotient a division by almost nothing. A set bit
        // marks a lane that moved enough: 15 means all four did, while 11 means lane 2 did not and
        // the group goes to redoUnmoved. A NaN difference also counts as not moved.
        const auto moved = _mm256_movemask_pd (_mm256_cmp_pd (_mm256_and_pd (delta, magnitude), same, _CMP_GT_OQ));
        if (moved != 15)
            stereoSections::redoUnmoved (moved, 4, d, in + s, logCosh + s, out + s);
    }

    for (; s < n; ++s)
        out[s] = stereoSections::drivenSample (d, in[s], in[s - 1], logCosh[s], logCosh[s - 1]);

    // Leaves this run's last input and log cosh for sample 0 of the next, so the drive continues
    // without a seam.
    section.previousInput = in[n - 1];
    section.previousLogCosh = logCosh[n - 1];
}

// stereoSections::driveLadder, the anti-aliased drive's log cosh and quotients four samples at a
// time (each lane's bits those of the two-lane form).
template <Ladder::DriveStage stage>
TESK_WIDE void driveLadder (std::array<Ladder, 2>& sections, const float* left, const float* right, int n, float* drivenLeft,
                            float* drivenRight) noexcept
{
    if constexpr (stage != Ladder::DriveStage::antiAliased)
        stereoSections::driveLadder<stage> (sections, left, right, n, drivenLeft, drivenRight);
    else
    {
        const float* inputs[2] { left, right };
        float* driven[2] { drivenLeft, drivenRight };

        // Each channel is driven with its own section, as each has its own previous input.
        for (int c = 0; c < 2; ++c)
        {
            auto& section = sections[static_cast<std::size_t> (c)];
            const auto* in = inputs[c];
            const double d = section.driveGain;
            alignas (32) stereoSections::LadderLogCosh logCosh;

            for (int s = 0; s < n; s += 4)
            {
                // Groups are always whole, so indices past the end repeat the last sample rather
                // than read beyond the input: n = 6 works out 8 values, the last two being copies
                // of sample 5's.
                const auto at = [in, n, d] (int i) { return d * static_cast<double> (in[std::min (i, n - 1)]); };
                _mm256_store_pd (logCosh + s, logCoshLanes::logCosh (_mm256_setr_pd (at (s), at (s + 1), at (s + 2), at (s + 3))));
            }

            driveAntiAliased (section, in, n, logCosh, driven[c]);
        }
    }
}

// quadSections::runLadders: each real voice's drive stage over a run, then the loops together.
template <std::size_t K, Ladder::DriveStage stage>
TESK_WIDE void runLadders (const Oct<Ladder>* octs, int count) noexcept
{
    constexpr auto run = stereoSections::kLadderRun;
    alignas (32) float driven[K][8][static_cast<std::size_t> (run)];
    LadderOctLanes lanes[K];
    Channels in[K];

    for (std::size_t q = 0; q < K; ++q)
    {
        lanes[q].load (octs[q]);

        // Points the loop's input at the driven buffers. Silence is written once, before the runs,
        // because the drive stage only ever fills the first 2 * real channels: with three real
        // voices, channels 6 and 7 stay at zero.
        for (int c = 0; c < 8; ++c)
            in[q].data[c] = driven[q][c];

        // A spare voice's loop runs on silence.
        for (int c = 2 * octs[q].real; c < 8; ++c)
            std::fill (driven[q][c], driven[q][c] + run, 0.0f);
    }

    // The driven buffers hold one run, so a count of run + 5 takes a full piece and one of 5. The
    // ladder states stay in lanes from piece to piece.
    for (int start = 0; start < count; start += run)
    {
        const auto n = std::min (run, count - start);
        Channels io[K];

        for (std::size_t q = 0; q < K; ++q)
        {
            io[q] = octs[q].io.offset (start);

            // Must come before runFrames, which overwrites io with the output. The drive reads the
            // clean samples there, and the loop afterwards reads them once more as the dry signal.
            for (int v = 0; v < octs[q].real; ++v)
                driveLadder<stage> (*octs[q].voices[v], io[q].data[2 * v], io[q].data[2 * v + 1], n, driven[q][2 * v], driven[q][2 * v + 1]);
        }

        // Undriven, the loop reads its input where it writes its output.
        if constexpr (stereoSections::drives (stage))
            runFrames<K> (lanes, in, io, n);
        else
            runFrames<K> (lanes, io, io, n);
    }

    // Until here the sections' four pole states are those from before the call; only the drive's
    // history was updated along the way.
    for (std::size_t q = 0; q < K; ++q)
        lanes[q].storeStates (octs[q]);
}
} // namespace wideSections
} // namespace tesk
