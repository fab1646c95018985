/*
 * Runs the drive of several voices side by side, one voice to a SIMD lane, so that their serial
 * loops advance together. processGroup () splits large groups, drops unprepared voices and falls
 * back to each voice's own process () where the shared settings differ. Otherwise each block is
 * planned, interleaved into frames, oversampled, shaped, brought back down and finished into the
 * callers' buffers. The voices keep their filter and follower state between blocks; the kernels
 * copy it into lanes, work there and write it back, so load, kernel and store have to run in that
 * order. Each shaper exists in a plain SSE and a wide form, chosen at run time, and the two must
 * stay operation for operation alike for the output bits to match.
 */
#include "engine/drive/VoiceDrive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "engine/WideLanes.h"
#include "engine/drive/ShapeTableWide.h"

// The lane kernels are inlined throughout (see DriveLanes.h on -Wpsabi); GCC reports at the
// end of the file, so the note stays off for all of it.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tesk
{
namespace
{
using driveLanes::Frame;

// The float lanes of one __m128. Voices are handled in quads of this size, so voice v sits in quad
// v / 4, lane v % 4: voice 6 is lane 2 of the second quad.
constexpr int kQuad = 4;

// Goes through memory because the lane is only known at run time, while the shuffle instructions
// want a constant. lane must be 0 to 3.
float laneOf (__m128 v, int lane) noexcept
{
    // _mm_store_ps faults on an address that is not a multiple of 16.
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    return lanes[lane];
}

// The level follower: an instant rise to |s|, else the release's fall.
void followLevel (__m128& envelope, __m128 s, __m128 release) noexcept
{
    // -0.0f has only the sign bit set, so andnot clears the sign and leaves the magnitude.
    const auto level = _mm_andnot_ps (_mm_set1_ps (-0.0f), s);
    // The comparison is with the envelope before its release. With an envelope of 0.8 and a
    // release of 0.5, a level of 0.7 is not louder and the envelope falls to 0.4; only a level
    // above 0.8 would have been taken over. A NaN level compares false and lets the envelope fall.
    const auto louder = _mm_cmpgt_ps (level, envelope);
    envelope = _mm_or_ps (_mm_and_ps (louder, level), _mm_andnot_ps (louder, _mm_mul_ps (envelope, release)));
}

// followLevel () in one blend where AVX2 is there.
TESK_WIDE inline void followLevelWide (__m128& envelope, __m128 s, __m128 release) noexcept
{
    const auto level = _mm_andnot_ps (_mm_set1_ps (-0.0f), s);
    // blendv takes its second operand where the mask's sign bit is set, so louder lanes get the
    // level and the others the released envelope, as the and/or pair in followLevel () does.
    envelope = _mm_blendv_ps (_mm_mul_ps (envelope, release), level, _mm_cmpgt_ps (level, envelope));
}

// followLevelWide () of both quads in one register.
TESK_WIDE inline void followLevelEight (__m256& envelope, __m256 s, __m256 release) noexcept
{
    const auto level = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), s);
    // The ordered comparison is false for NaN, as _mm_cmpgt_ps is, so one quad or two treat such
    // an input alike.
    envelope = _mm256_blendv_ps (_mm256_mul_ps (envelope, release), level, _mm256_cmp_ps (level, envelope, _CMP_GT_OQ));
}

// smoothHardClip () of four inputs in plain SSE, lane for lane the same operations.
__m128 smoothHardClipFour (__m128 x) noexcept
{
    const auto low = _mm_set1_ps (-kHardClipFlat), high = _mm_set1_ps (kHardClipFlat);
    // Clamping by compare and select lets a NaN through unchanged, since both comparisons are
    // false for it; min and max instructions would choose one of their operands by position
    // instead.
    const auto above = _mm_cmplt_ps (high, x);
    x = _mm_or_ps (_mm_and_ps (above, high), _mm_andnot_ps (above, x));
    const auto below = _mm_cmplt_ps (x, low);
    x = _mm_or_ps (_mm_and_ps (below, low), _mm_andnot_ps (below, x));
    const auto x2 = _mm_mul_ps (x, x);
    const auto x4 = _mm_mul_ps (x2, x2);
    // Three nested square roots make an eighth root, so the result is x / (1 + x^8)^(1/8). Small
    // inputs pass nearly unchanged (0.5 gives about 0.4998) and the curve rounds off towards 1.
    return _mm_div_ps (x, _mm_sqrt_ps (_mm_sqrt_ps (_mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (x4, x4), _mm_set1_ps (1.0f))))));
}

// Stricter than ==: 0.0f and -0.0f count as different, while a NaN matches itself if its bits do.
bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// To the bit, since the group takes these from its first voice.
bool sameShared (const DriveSettings& a, const DriveSettings& b) noexcept
{
    // Drive and mix are left out because each lane carries its own. Type, bias, tone mode and the
    // low-keep choice are read from the first plan for the whole group, so a field used that way
    // has to be compared here.
    return a.type == b.type && sameBits (a.bias, b.bias) && sameBits (a.tone, b.tone) && sameBits (a.lowKeep, b.lowKeep)
           && sameBits (a.outGain, b.outGain);
}
} // namespace

// Nested in VoiceDrive so that the kernels can reach the private channels, crossover and plans of
// the voices they work on. It has no instances; it only groups static functions and their argument
// structs.
struct VoiceDrive::Lanes
{
    static constexpr int kChannels = 2;

    // The shapes without an offset, per channel: the level followers and the walks through the
    // table of up to eight voices, four to a quad.
    struct ShapeRun
    {
        // Interleaved oversampled samples, one frame per sample with a lane per voice. The shapers
        // read their input here and write the output over it.
        Frame* frames[kChannels];
        // count is in oversampled samples, and quads is 1 or 2.
        int count, quads;
        const ShapeTable* plain;
        // Null for the other types; shape () picks the two-table kernels by this pointer alone.
        const ShapeTable* half; // the even type's second shape
        double halfGain;
        // The lanes that hold real voices. The offset shapers use it to skip the tanh calls of
        // spare lanes.
        int voices;
        float gains[driveLanes::kLanes], release[driveLanes::kLanes];
        float offsetGains[driveLanes::kLanes]; // Tube's and Fuzz's bias × drive gain
        // Indexed by channel, then lane, so one unaligned load fetches a quad's followers.
        float envelope[kChannels][driveLanes::kLanes];
        // The last driven input of each lane, in double as the tables take it. It is the far end
        // of the next sample's mean, so losing it would put a step at the block's start.
        double previous[kChannels][driveLanes::kLanes];
    };

    // Fills all eight lanes even when fewer voices play, because the wide kernels load whole
    // registers whatever the number of quads. Spare lanes borrow voice 0's values, which keeps
    // them initialised.
    static void loadShapeRun (ShapeRun& r, VoiceDrive* const* drives, int voices, const Plan* plans) noexcept
    {
        r.voices = voices;

        for (int lane = 0; lane < driveLanes::kLanes; ++lane)
        {
            // With five voices, lanes 0 to 4 take their own voice and lanes 5 to 7 repeat voice 0.
            const auto v = lane < voices ? lane : 0;
            r.gains[lane] = plans[v].driveGain;
            r.release[lane] = plans[v].release;
            r.offsetGains[lane] = plans[v].bias * plans[v].driveGain;

            for (int c = 0; c < kChannels; ++c)
            {
                r.envelope[c][lane] = drives[v]->channels[static_cast<size_t> (c)].envelope;
                r.previous[c][lane] = drives[v]->channels[static_cast<size_t> (c)].previousDriven;
            }
        }
    }

    // Stops at the last real voice. The spare lanes ran on a copy of voice 0's state, and what
    // became of that copy must not reach any drive.
    static void storeShapeRun (const ShapeRun& r, VoiceDrive* const* drives, int voices) noexcept
    {
        for (int v = 0; v < voices; ++v)
            for (int c = 0; c < kChannels; ++c)
            {
                auto& channel = drives[v]->channels[static_cast<size_t> (c)];
                channel.envelope = r.envelope[c][v];
                channel.previousDriven = r.previous[c][v];
            }
    }

    // The tables' reach as a float, which holds it exactly.
    static constexpr float kRange = static_cast<float> (ShapeTable::kRange);

    // Samples per pass of the two-pass shapers.
    static constexpr int kShapeChunk = 16;

    // shapeWide ()'s walk in plain SSE, two lanes of doubles at a time.
    struct NarrowWalk
    {
        // The followers of four voices. In the arrays below, index 0 holds lanes 0 and 1 of the
        // quad and index 1 lanes 2 and 3, as a __m128d has room for two doubles.
        __m128 envelope;
        __m128d previous[2], plainIntegral[2], halfIntegral[2];
    };

    // shapeWide ()'s two passes in plain SSE; a walk is a pair of lanes here.
    template <bool even, int quads>
    static void shapeNarrow (ShapeRun& r) noexcept
    {
        // A walk is one channel of one quad: walk k belongs to channel k / quads and quad k %
        // quads. With two quads there are 4 walks and 8 pairs, and pair 7 is the right channel of
        // voices 6 and 7.
        constexpr int walks = kChannels * quads;
        constexpr int pairs = 2 * walks;
        const auto halfGain = _mm_set1_pd (r.halfGain);
        const auto& plain = *r.plain;
        // Null unless even is true, so it may only be dereferenced in the even instantiations.
        const auto* half = r.half;
        const auto count = r.count;
        NarrowWalk walk[kChannels * 2];
        __m128 gain[2], release[2];

        for (int q = 0; q < quads; ++q)
        {
            gain[q] = _mm_loadu_ps (&r.gains[kQuad * q]);
            release[q] = _mm_loadu_ps (&r.release[kQuad * q]);
        }

        for (int k = 0; k < walks; ++k)
        {
            const auto c = k / quads, q = k % quads;
            walk[k].envelope = _mm_loadu_ps (&r.envelope[c][kQuad * q]);

            for (int h = 0; h < 2; ++h)
            {
                const auto* p = &r.previous[c][kQuad * q + 2 * h];
                walk[k].previous[h] = _mm_loadu_pd (p);
                // The integral at the last input is worked out again on entry, not kept in the
                // voice, so previousDriven is the only table state that has to survive between
                // blocks.
                walk[k].plainIntegral[h] = plain.integral (walk[k].previous[h]);
                walk[k].halfIntegral[h] = even ? half->integral (walk[k].previous[h]) : _mm_setzero_pd();
            }
        }

        // Row 0 holds the sample before the chunk; pair 2k + h is half h of walk k.
        __m128d x[kShapeChunk + 1][kChannels * 4], plainIntegral[kShapeChunk + 1][kChannels * 4];
        // Shrinks to one unused row when there is no second table.
        __m128d halfIntegral[even ? kShapeChunk + 1 : 1][kChannels * 4];
        __m128d delta[kShapeChunk][kChannels * 4];
        // Two table offsets for each pair, one per double lane.
        alignas (16) unsigned cellBytes[kShapeChunk][kChannels * 4][2];

        // Opaque to the compiler, the constants stay in registers or come from the stack whole;
        // as constants, GCC rebuilds them from scalars at every use where registers run short.
        auto scale = ShapeTable::scale();
        auto sign4 = _mm_set1_ps (-0.0f), range4 = _mm_set1_ps (kRange);
        asm ("" : "+x" (scale.range), "+x" (scale.perStep), "+x" (scale.last), "+x" (scale.step), "+x" (sign4), "+x" (range4));
        static_assert (kShapeChunk * kChannels * 4 <= 128, "one bit of outside per input of a chunk");

        // A count of 40 runs as chunks of 16, 16 and 8.
        for (int start = 0; start < count; start += kShapeChunk)
        {
            const auto n = std::min (kShapeChunk, count - start);

            for (int k = 0; k < walks; ++k)
                for (int h = 0; h < 2; ++h)
                {
                    // Row 0 takes over the end of the chunk before, so the first mean of this
                    // chunk spans the boundary without a special case.
                    x[0][2 * k + h] = walk[k].previous[h];
                    plainIntegral[0][2 * k + h] = walk[k].plainIntegral[h];

                    if constexpr (even)
                        halfIntegral[0][2 * k + h] = walk[k].halfIntegral[h];
                }

            // As in shapeWide (): where the inputs fall, then the cells, then the inputs off the table.
            std::uint64_t outside[2] {};

            for (int i = 0; i < n; ++i)
            {
#pragma GCC unroll 4
                for (int k = 0; k < walks; ++k)
                {
                    const auto q = k % quads;
                    const auto s = _mm_load_ps (r.frames[k / quads][start + i].lane + kQuad * q);
                    // None of the shapes here reads the level, but the follower still has to
                    // advance: a later block set to Tube or Fuzz takes its offset from this
                    // envelope.
                    followLevel (walk[k].envelope, s, release[q]);

                    const auto driven = _mm_mul_ps (s, gain[q]);
                    // _mm_cvtps_pd widens only the lower two floats, so movehl brings the upper
                    // two down for the second pair.
                    const __m128d in[2] { _mm_cvtps_pd (driven), _mm_cvtps_pd (_mm_movehl_ps (driven, driven)) };
                    // Widening is exact, so the floats tell for both pairs whether they are inside.
                    const bool inside = _mm_movemask_ps (_mm_cmple_ps (_mm_andnot_ps (sign4, driven), range4)) == 0xf;

#pragma GCC unroll 2
                    for (int h = 0; h < 2; ++h)
                    {
                        const auto j = 2 * k + h;
                        x[i + 1][j] = in[h];

                        // One lane beyond the range sends the walk's whole quad the other way. A
                        // NaN fails the ordered comparison and goes there too, so it is never
                        // turned into a table offset.
                        if (inside)
                        {
                            ShapeTable::cellsOf (in[h], delta[i][j], cellBytes[i][j], scale);
                        }
                        else
                        {
                            // One bit per sample and pair, spread over two words. With 8 pairs,
                            // sample 10 of pair 3 is bit 83, which is bit 19 of word 1.
                            const auto bit = i * pairs + j;
                            outside[bit / 64] |= std::uint64_t { 1 } << (bit % 64);
                            // Cell 0 with no distance into it lets the next pass load without a
                            // branch. What it computes from this is a placeholder, overwritten
                            // before the means are taken.
                            delta[i][j] = _mm_setzero_pd();
                            cellBytes[i][j][0] = cellBytes[i][j][1] = 0;
                        }
                    }
                }
            }

            // This pass touches the tables with all offsets already in memory, so no load waits on
            // the arithmetic of the sample before it.
            for (int i = 0; i < n; ++i)
            {
#pragma GCC unroll 8
                for (int j = 0; j < pairs; ++j)
                {
                    plainIntegral[i + 1][j] = plain.cellIntegral (cellBytes[i][j], delta[i][j]);

                    if constexpr (even)
                        halfIntegral[i + 1][j] = half->cellIntegral (cellBytes[i][j], delta[i][j]);
                }
            }

            // Clearing the lowest set bit each round visits only the marked inputs. The loop
            // condition also keeps zero away from __builtin_ctzll, whose result is undefined
            // there.
            for (int word = 0; word < 2; ++word)
                for (auto bits = outside[word]; bits != 0; bits &= bits - 1)
                {
                    // Undoes the packing above: bit 19 of word 1 is 83, and with 8 pairs 83 / 8
                    // gives sample 10 and 83 % 8 gives pair 3.
                    const auto bit = 64 * word + __builtin_ctzll (bits);
                    const auto i = bit / pairs, j = bit % pairs;
                    plainIntegral[i + 1][j] = plain.integral (x[i + 1][j]);

                    if constexpr (even)
                        halfIntegral[i + 1][j] = half->integral (x[i + 1][j]);
                }

            // Has to come after the outside inputs are mended, since each integral serves two
            // means: its own sample's and the next one's.
            for (int i = 0; i < n; ++i)
            {
#pragma GCC unroll 4
                for (int k = 0; k < walks; ++k)
                {
                    __m128 out[2];

#pragma GCC unroll 2
                    for (int h = 0; h < 2; ++h)
                    {
                        const auto j = 2 * k + h;
                        // The output is the shape's mean between the previous input and this one,
                        // taken from the integrals at both ends, which tames aliasing better than
                        // shaping the sample alone.
                        auto y = plain.mean (x[i + 1][j], x[i][j], plainIntegral[i + 1][j], plainIntegral[i][j]);

                        // The even type adds the second shape, scaled by the bias, to 2.5 times
                        // the first. At zero bias halfGain is 0 and only the first remains.
                        if constexpr (even)
                            y = _mm_add_pd (_mm_mul_pd (halfGain, half->mean (x[i + 1][j], x[i][j], halfIntegral[i + 1][j], halfIntegral[i][j])),
                                            _mm_mul_pd (_mm_set1_pd (2.5), y));

                        out[h] = _mm_cvtpd_ps (y);
                    }

                    // Written over the input, which the first pass has already read for the whole
                    // chunk. movelh joins the two pairs back into one quad.
                    _mm_store_ps (r.frames[k / quads][start + i].lane + kQuad * (k % quads), _mm_movelh_ps (out[0], out[1]));
                }
            }

            // Takes row n, not the last row of the arrays, because the final chunk can be short:
            // after 40 samples the last input is in row 8, and rows 9 to 16 are left from the
            // chunk before.
            for (int j = 0; j < pairs; ++j)
            {
                walk[j / 2].previous[j % 2] = x[n][j];
                walk[j / 2].plainIntegral[j % 2] = plainIntegral[n][j];

                if constexpr (even)
                    walk[j / 2].halfIntegral[j % 2] = halfIntegral[n][j];
            }
        }

        // Only the envelopes and last inputs go back to the run; the integrals follow from the
        // inputs on the next entry.
        for (int k = 0; k < walks; ++k)
        {
            const auto c = k / quads, q = k % quads;
            _mm_storeu_ps (&r.envelope[c][kQuad * q], walk[k].envelope);

            for (int h = 0; h < 2; ++h)
                _mm_storeu_pd (&r.previous[c][kQuad * q + 2 * h], walk[k].previous[h]);
        }
    }

    // One channel's walk through one quad of voices: the level followers, the last input and its
    // integrals.
    struct WideWalk
    {
        // Used only with one quad. With two, shapeWide () keeps both quads' followers in one
        // register per channel and leaves this at its loaded value.
        __m128 envelope;
        __m256d previous, plainIntegral, halfIntegral;
    };

    // Both channels and both quads at once, in two passes over a chunk: the inputs and their
    // integrals first, then the means. Each sample's table walk and division hang off one long
    // chain of latencies; apart, the passes keep many samples' chains in flight.
    template <bool even, int quads>
    TESK_WIDE static void shapeWide (ShapeRun& r) noexcept
    {
        // Walks are ordered as in shapeNarrow (), channel first and then quad, but each holds four
        // doubles, so there are no pairs.
        constexpr int walks = kChannels * quads;
        const auto halfGain = _mm256_set1_pd (r.halfGain);
        const auto& plain = *r.plain;
        const auto* half = r.half;
        const auto count = r.count;
        WideWalk walk[kChannels * 2];
        __m128 gain[2], release[2];

        for (int q = 0; q < quads; ++q)
        {
            gain[q] = _mm_loadu_ps (&r.gains[kQuad * q]);
            release[q] = _mm_loadu_ps (&r.release[kQuad * q]);
        }

        for (int k = 0; k < walks; ++k)
        {
            const auto c = k / quads, q = k % quads;
            const auto* p = &r.previous[c][kQuad * q];
            walk[k].envelope = _mm_loadu_ps (&r.envelope[c][kQuad * q]);
            walk[k].previous = _mm256_loadu_pd (p);
            // The lanes' integrals give the scalar integral's bits, so the walk resumes on them.
            walk[k].plainIntegral = integralWide (plain, walk[k].previous);
            // even is a compile-time constant, so the null table of the other types is never
            // dereferenced.
            walk[k].halfIntegral = even ? integralWide (*half, walk[k].previous) : _mm256_setzero_pd();
        }

        // Both quads' level followers and drive gains a register each where there are two.
        __m256 envelope[kChannels], gains = _mm256_loadu_ps (r.gains), releases = _mm256_loadu_ps (r.release);

        for (int c = 0; c < kChannels; ++c)
            envelope[c] = _mm256_loadu_ps (r.envelope[c]);

        // Row 0 holds the sample before the chunk.
        __m256d x[kShapeChunk + 1][kChannels * 2], plainIntegral[kShapeChunk + 1][kChannels * 2];
        __m256d halfIntegral[even ? kShapeChunk + 1 : 1][kChannels * 2];
        __m256d delta[kShapeChunk][kChannels * 2];
        // Eight 32-bit values for each walk, as large and as aligned as the one register that is
        // stored over them.
        alignas (32) unsigned cellBytes[kShapeChunk][kChannels * 2][8];
        static_assert (kShapeChunk * kChannels * 2 <= 64, "one bit of outside per input of a chunk");

        for (int start = 0; start < count; start += kShapeChunk)
        {
            const auto n = std::min (kShapeChunk, count - start);

            for (int k = 0; k < walks; ++k)
            {
                // Carries the end of the previous chunk into row 0, as the narrow version does.
                x[0][k] = walk[k].previous;
                plainIntegral[0][k] = walk[k].plainIntegral;

                if constexpr (even)
                    halfIntegral[0][k] = walk[k].halfIntegral;
            }

            // The inputs and where they fall in the tables, then the cells: the loads' addresses
            // are all known before the first of them issues. A bit of outside marks an input
            // some lane of which is off the table, whose integrals come the scalar way.
            std::uint64_t outside = 0;

            for (int i = 0; i < n; ++i)
            {
                __m128 driven[kChannels * 2];
                bool inside[kChannels];

                // Widening is exact, so the floats tell for all their walks whether they are
                // inside the table.
                for (int c = 0; c < kChannels; ++c)
                {
                    const auto* lanes = r.frames[c][start + i].lane;

                    // With two quads one register covers a channel of all eight voices; with one
                    // quad the upper half would be wasted on spare lanes.
                    if constexpr (quads == 2)
                    {
                        const auto s = _mm256_load_ps (lanes);
                        followLevelEight (envelope[c], s, releases);
                        const auto d = _mm256_mul_ps (s, gains);
                        // The lower half becomes walk 2c and the upper half walk 2c + 1, which
                        // matches k = channel * quads + quad in the loop below.
                        driven[2 * c] = _mm256_castps256_ps128 (d);
                        driven[2 * c + 1] = _mm256_extractf128_ps (d, 1);
                        const auto magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), d);
                        // One test for all eight lanes: a single voice beyond the range, or a NaN,
                        // sends both quads of this channel to the slower integrals for this
                        // sample.
                        inside[c] = _mm256_movemask_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (kRange), _CMP_LE_OQ)) == 0xff;
                    }
                    else
                    {
                        const auto s = _mm_load_ps (lanes);
                        followLevelWide (walk[c].envelope, s, release[0]);
                        // With one quad the walk index equals the channel index, so driven[c] is
                        // already in walk order.
                        driven[c] = _mm_mul_ps (s, gain[0]);
                        inside[c] = _mm_movemask_ps (_mm_cmple_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), driven[c]), _mm_set1_ps (kRange))) == 0xf;
                    }
                }

#pragma GCC unroll 4
                for (int k = 0; k < walks; ++k)
                {
                    const auto in = _mm256_cvtps_pd (driven[k]);
                    x[i + 1][k] = in;
                    // Zero offsets name cell 0, which keeps the next pass's loads within the table
                    // for inputs that are off it.
                    __m256d offsets = _mm256_setzero_pd();

                    if (inside[k / quads])
                    {
                        cellsInside (in, delta[i][k], offsets);
                    }
                    else
                    {
                        // With 4 walks, sample 5 of walk 2 is bit 22; the repair loop gets them
                        // back as 22 / 4 and 22 % 4.
                        outside |= std::uint64_t { 1 } << (i * walks + k);
                        delta[i][k] = _mm256_setzero_pd();
                    }

                    // The register is typed as doubles but stored for its bits, which cellIntegral
                    // () reads as unsigned offsets.
                    _mm256_store_pd (reinterpret_cast<double*> (cellBytes[i][k]), offsets);
                }
            }

            for (int i = 0; i < n; ++i)
            {
#pragma GCC unroll 4
                for (int k = 0; k < walks; ++k)
                {
                    plainIntegral[i + 1][k] = cellIntegral (plain, cellBytes[i][k], delta[i][k]);

                    if constexpr (even)
                        halfIntegral[i + 1][k] = cellIntegral (*half, cellBytes[i][k], delta[i][k]);
                }
            }

            // Replaces the placeholder integrals of the marked inputs. It has to finish before the
            // means, which read each row twice.
            for (; outside != 0; outside &= outside - 1)
            {
                const auto bit = __builtin_ctzll (outside);
                const auto i = bit / walks, k = bit % walks;
                plainIntegral[i + 1][k] = integralWide (plain, x[i + 1][k]);

                if constexpr (even)
                    halfIntegral[i + 1][k] = integralWide (*half, x[i + 1][k]);
            }

            for (int i = 0; i < n; ++i)
            {
#pragma GCC unroll 4
                for (int k = 0; k < walks; ++k)
                {
                    auto y = meanWide (plain, x[i + 1][k], x[i][k], plainIntegral[i + 1][k], plainIntegral[i][k]);

                    // The same sum in the same order as in shapeNarrow (); regrouping it in one of
                    // them could round differently.
                    if constexpr (even)
                        y = _mm256_add_pd (_mm256_mul_pd (halfGain, meanWide (*half, x[i + 1][k], x[i][k], halfIntegral[i + 1][k], halfIntegral[i][k])),
                                           _mm256_mul_pd (_mm256_set1_pd (2.5), y));

                    _mm_store_ps (r.frames[k / quads][start + i].lane + kQuad * (k % quads), _mm256_cvtpd_ps (y));
                }
            }

            // Row n is the last one filled, also when the chunk is short.
            for (int k = 0; k < walks; ++k)
            {
                walk[k].previous = x[n][k];
                walk[k].plainIntegral = plainIntegral[n][k];

                if constexpr (even)
                    walk[k].halfIntegral = halfIntegral[n][k];
            }
        }

        for (int k = 0; k < walks; ++k)
        {
            const auto c = k / quads, q = k % quads;

            // With two quads walk[k].envelope was never advanced, so the joint registers are
            // stored below instead.
            if constexpr (quads == 1)
                _mm_storeu_ps (&r.envelope[c][kQuad * q], walk[k].envelope);

            _mm256_storeu_pd (&r.previous[c][kQuad * q], walk[k].previous);
        }

        if constexpr (quads == 2)
            for (int c = 0; c < kChannels; ++c)
                _mm256_storeu_ps (r.envelope[c], envelope[c]);
    }

    // Tube (tanh) or Fuzz (the rounded clip) on r.plain, whose offset follows the level: every
    // sample moves both ends of the mean, so each takes two integrals, and Tube's tanh of the
    // offset stays libm's, once per sounding lane.
    template <bool tube, int quads>
    TESK_WIDE static void shapeOffsetWide (ShapeRun& r) noexcept
    {
        const auto& table = *r.plain;
        const auto count = r.count;
        // Counts real voices, not lanes, and bounds the tanh calls below.
        const auto sounding = r.voices;

        for (int c = 0; c < kChannels; ++c)
        {
            auto* frames = r.frames[c];
            __m128 envelope[2], gain[2], release[2], offsetGain[2];
            __m256d previous[2];

            for (int q = 0; q < quads; ++q)
            {
                envelope[q] = _mm_loadu_ps (&r.envelope[c][kQuad * q]);
                gain[q] = _mm_loadu_ps (&r.gains[kQuad * q]);
                release[q] = _mm_loadu_ps (&r.release[kQuad * q]);
                offsetGain[q] = _mm_loadu_ps (&r.offsetGains[kQuad * q]);
                // The last driven input without its offset, because the offset it had then is not
                // the one the next mean needs.
                previous[q] = _mm256_loadu_pd (&r.previous[c][kQuad * q]);
            }

            for (int i = 0; i < count; ++i)
            {
                for (int q = 0; q < quads; ++q)
                {
                    auto* lanes = frames[i].lane + kQuad * q;
                    const auto s = _mm_load_ps (lanes);
                    followLevelWide (envelope[q], s, release[q]);

                    const auto x = _mm256_cvtps_pd (_mm_mul_ps (s, gain[q]));
                    // With a bias of 0.5, a drive gain of 4 and a level of 0.5, Tube's offset is
                    // 0.45 * (2 * 0.5) = 0.45. The grouping of the product matters for the bits,
                    // so keep it the same in the narrow version.
                    const auto offset = _mm_mul_ps (_mm_set1_ps (tube ? kTubeBias : kFuzzBias), _mm_mul_ps (offsetGain[q], envelope[q]));
                    const auto shift = _mm256_cvtps_pd (offset);
                    // Both ends get the present offset. Keeping the old offset on the previous
                    // input would mix the follower's movement into the step between the two
                    // samples.
                    const auto from = _mm256_add_pd (shift, x), to = _mm256_add_pd (shift, previous[q]);
                    const auto mean = meanWide (table, from, to, integralWide (table, from), integralWide (table, to));
                    __m256d rest;

                    if constexpr (tube)
                    {
                        // t starts at zero so that lanes without a voice load a defined value.
                        // With five voices the second quad calls tanh once, for lane 4, and leaves
                        // the other three at 0.
                        alignas (32) double e[4], t[4] {};
                        _mm256_store_pd (e, shift);

                        for (int k = 0; k < 4; ++k)
                            if (kQuad * q + k < sounding)
                                t[k] = std::tanh (e[k]);

                        rest = _mm256_load_pd (t);
                    }
                    else
                    {
                        // The clip of the offset is worked out in float and only then widened;
                        // working in double would change the last bits.
                        rest = _mm256_cvtps_pd (smoothHardClipWide (offset));
                    }

                    previous[q] = x;
                    // Takes off what the shape makes of the offset alone, so the offset bends the
                    // wave without adding its own level to the output.
                    _mm_store_ps (lanes, _mm256_cvtpd_ps (_mm256_sub_pd (mean, rest)));
                }
            }

            for (int q = 0; q < quads; ++q)
            {
                _mm_storeu_ps (&r.envelope[c][kQuad * q], envelope[q]);
                _mm256_storeu_pd (&r.previous[c][kQuad * q], previous[q]);
            }
        }
    }

    // shapeOffsetWide () in plain SSE, two lanes of doubles at a time.
    template <bool tube, int quads>
    static void shapeOffsetNarrow (ShapeRun& r) noexcept
    {
        const auto& table = *r.plain;
        const auto count = r.count;
        const auto sounding = r.voices;

        for (int c = 0; c < kChannels; ++c)
        {
            auto* frames = r.frames[c];
            __m128 envelope[2], gain[2], release[2], offsetGain[2];
            // Indexed by quad, then pair: previous[1][0] holds voices 4 and 5.
            __m128d previous[2][2];

            for (int q = 0; q < quads; ++q)
            {
                envelope[q] = _mm_loadu_ps (&r.envelope[c][kQuad * q]);
                gain[q] = _mm_loadu_ps (&r.gains[kQuad * q]);
                release[q] = _mm_loadu_ps (&r.release[kQuad * q]);
                offsetGain[q] = _mm_loadu_ps (&r.offsetGains[kQuad * q]);

                for (int h = 0; h < 2; ++h)
                    previous[q][h] = _mm_loadu_pd (&r.previous[c][kQuad * q + 2 * h]);
            }

            for (int i = 0; i < count; ++i)
            {
                for (int q = 0; q < quads; ++q)
                {
                    auto* lanes = frames[i].lane + kQuad * q;
                    const auto s = _mm_load_ps (lanes);
                    followLevel (envelope[q], s, release[q]);

                    const auto driven = _mm_mul_ps (s, gain[q]);
                    const auto offset = _mm_mul_ps (_mm_set1_ps (tube ? kTubeBias : kFuzzBias), _mm_mul_ps (offsetGain[q], envelope[q]));
                    const __m128d x[2] { _mm_cvtps_pd (driven), _mm_cvtps_pd (_mm_movehl_ps (driven, driven)) };
                    const __m128d shift[2] { _mm_cvtps_pd (offset), _mm_cvtps_pd (_mm_movehl_ps (offset, offset)) };
                    __m128d rest[2];

                    if constexpr (tube)
                    {
                        for (int h = 0; h < 2; ++h)
                        {
                            // Lane k of pair h in quad q is voice 4q + 2h + k. Those past the last
                            // voice keep the zero and cost no tanh call.
                            alignas (16) double e[2], t[2] {};
                            _mm_store_pd (e, shift[h]);

                            for (int k = 0; k < 2; ++k)
                                if (kQuad * q + 2 * h + k < sounding)
                                    t[k] = std::tanh (e[k]);

                            rest[h] = _mm_load_pd (t);
                        }
                    }
                    else
                    {
                        // Clips all four lanes in float first and widens after, in the same order
                        // as the wide version.
                        const auto clipped = smoothHardClipFour (offset);
                        rest[0] = _mm_cvtps_pd (clipped);
                        rest[1] = _mm_cvtps_pd (_mm_movehl_ps (clipped, clipped));
                    }

                    __m128 out[2];

                    for (int h = 0; h < 2; ++h)
                    {
                        const auto from = _mm_add_pd (shift[h], x[h]), to = _mm_add_pd (shift[h], previous[q][h]);
                        // A fresh integral for each sample: the offset has moved since the last
                        // one, so the integral found then belongs to another point.
                        auto integral = table.integral (to);
                        out[h] = _mm_cvtpd_ps (_mm_sub_pd (table.adaaStep (from, to, integral), rest[h]));
                        previous[q][h] = x[h];
                    }

                    // Both pairs are finished before the frame is written, since the input and the
                    // output share these lanes.
                    _mm_store_ps (lanes, _mm_movelh_ps (out[0], out[1]));
                }
            }

            for (int q = 0; q < quads; ++q)
            {
                _mm_storeu_ps (&r.envelope[c][kQuad * q], envelope[q]);

                for (int h = 0; h < 2; ++h)
                    _mm_storeu_pd (&r.previous[c][kQuad * q + 2 * h], previous[q][h]);
            }
        }
    }

    // Tube (else Fuzz) of the group.
    static void shapeOffset (ShapeRun& r, bool tube) noexcept
    {
        // The run-time choices are turned into template arguments here, once per block, so the
        // sample loops carry no branch on type or width.
        const bool two = r.quads > 1;

        // The wide kernels hold instructions that not every x86 processor has, and running them
        // there would stop the program, so they must only be reached through this test.
        if (wideLanes::available())
            tube ? (two ? shapeOffsetWide<true, 2> (r) : shapeOffsetWide<true, 1> (r))
                 : (two ? shapeOffsetWide<false, 2> (r) : shapeOffsetWide<false, 1> (r));
        else
            tube ? (two ? shapeOffsetNarrow<true, 2> (r) : shapeOffsetNarrow<true, 1> (r))
                 : (two ? shapeOffsetNarrow<false, 2> (r) : shapeOffsetNarrow<false, 1> (r));
    }

    static void shape (ShapeRun& r) noexcept
    {
        // The second table stands for the type here: processGroupBlock () sets it for the even
        // type and leaves it null for the others.
        const bool even = r.half != nullptr;

        const bool two = r.quads > 1;

        if (wideLanes::available())
            even ? (two ? shapeWide<true, 2> (r) : shapeWide<true, 1> (r)) : (two ? shapeWide<false, 2> (r) : shapeWide<false, 1> (r));
        else
            even ? (two ? shapeNarrow<true, 2> (r) : shapeNarrow<true, 1> (r))
                 : (two ? shapeNarrow<false, 2> (r) : shapeNarrow<false, 1> (r));
    }

    // The base-rate stage of the group, written back to each voice's own buffers.
    struct FinishRun
    {
        // Only borrowed pointers, valid for one block. plans, wet and dry point at arrays on
        // processGroupBlock ()'s stack.
        VoiceDrive* const* drives;
        int voices, n;
        const Plan* plans;
        // The shaped signal back at the base rate, and below it the untouched input, both indexed
        // by channel and then sample.
        const Frame* wet[kChannels];
        const Frame* dry[kChannels];
        // Also the buffers the input came from; they are overwritten at the very end.
        float* const* lefts;
        float* const* rights;
    };

    // Gathers the coefficients and filter states of all voices into lanes, runs the base-rate
    // chain sample by sample and scatters the states again. V sets the number of lanes. Tone and
    // low keep are template arguments, so all voices must share them. It is always inlined so that
    // the code takes on the instruction set of its caller.
    template <typename V, Tone tone, bool keepLows>
    [[gnu::always_inline]] static void finish (const FinishRun& r) noexcept
    {
        const auto voices = r.voices;
        const auto* drives = r.drives;
        const auto finishOf = [&] (int v) -> const Finish& { return r.plans[v].finish; };

        const auto dcCoefficient = driveLanes::gather<V> (voices, [&] (int v) { return finishOf (v).dcCoefficient; });
        const auto toneG = driveLanes::gather<V> (voices, [&] (int v) { return finishOf (v).toneG; });
        const auto toneA = driveLanes::gather<V> (voices, [&] (int v) { return finishOf (v).toneA; });
        const auto shelfPole = driveLanes::gather<V> (voices, [&] (int v) { return finishOf (v).shelfPole; });
        const auto shelfGain = driveLanes::gather<V> (voices, [&] (int v) { return finishOf (v).shelfGain; });
        const auto mix = driveLanes::gather<V> (voices, [&] (int v) { return finishOf (v).mix; });
        const auto outFactor = driveLanes::gather<V> (voices, [&] (int v) { return finishOf (v).outFactor; });
        // The crossover's coefficients come from the drives and not from the plans, so they have
        // to be up to date for this block before finish () runs.
        const auto g = driveLanes::gather<V> (voices, [&] (int v) { return drives[v]->crossover.g; });
        const auto r2 = driveLanes::gather<V> (voices, [&] (int v) { return drives[v]->crossover.r2; });
        const auto h = driveLanes::gather<V> (voices, [&] (int v) { return drives[v]->crossover.h; });
        // Added once per voice here instead of once per sample; both stages of the crossover use
        // the sum.
        const auto r2g = driveLanes::gather<V> (voices, [&] (int v) { return drives[v]->crossover.r2 + drives[v]->crossover.g; });

        V dcInput[kChannels], dcOutput[kChannels], shelf[kChannels], toneState1[kChannels], toneState2[kChannels];

        for (int c = 0; c < kChannels; ++c)
        {
            const auto channel = [&] (int v) -> const Channel& { return drives[v]->channels[static_cast<size_t> (c)]; };
            dcInput[c] = driveLanes::gather<V> (voices, [&] (int v) { return channel (v).dcInput; });
            dcOutput[c] = driveLanes::gather<V> (voices, [&] (int v) { return channel (v).dcOutput; });
            shelf[c] = driveLanes::gather<V> (voices, [&] (int v) { return channel (v).shelf; });
            toneState1[c] = driveLanes::gather<V> (voices, [&] (int v) { return channel (v).toneState1; });
            toneState2[c] = driveLanes::gather<V> (voices, [&] (int v) { return channel (v).toneState2; });
        }

        // The crossovers' lanes: wet left, wet right, dry left, dry right.
        V s1[4], s2[4], s3[4], s4[4];

        // Turns the layout round. A voice keeps one register with four signals in it; here each
        // signal gets a register with one voice per lane.
        for (int k = 0; k < 4; ++k)
        {
            s1[k] = driveLanes::gather<V> (voices, [&] (int v) { return laneOf (drives[v]->crossover.s1, k); });
            s2[k] = driveLanes::gather<V> (voices, [&] (int v) { return laneOf (drives[v]->crossover.s2, k); });
            s3[k] = driveLanes::gather<V> (voices, [&] (int v) { return laneOf (drives[v]->crossover.s3, k); });
            s4[k] = driveLanes::gather<V> (voices, [&] (int v) { return laneOf (drives[v]->crossover.s4, k); });
        }

        // Results are collected in frames first, since each voice's own buffer is a separate run
        // of memory.
        Frame out[kChannels][kMaxBlock];

        for (int i = 0; i < r.n; ++i)
        {
            V y[kChannels], d[kChannels];

            for (int c = 0; c < kChannels; ++c)
            {
                const auto x = driveLanes::load<V> (r.wet[c][i]);
                d[c] = driveLanes::load<V> (r.dry[c][i]);

                // A constant input dies away: with a coefficient of 0.5, a jump from 0 to 1 gives
                // 1, 0.5, 0.25 and so on. This takes out the offset an uneven shape leaves behind.
                auto v = (x - dcInput[c]) + dcCoefficient * dcOutput[c];
                dcInput[c] = x;
                // Holds the blocker's output before the tone stage changes v; feeding the toned
                // value back would make a different filter.
                dcOutput[c] = v;

                if constexpr (tone == Tone::darker)
                {
                    // A second-order low-pass of two trapezoidal integrators, with t the band-pass
                    // value and w the low-pass. Each state becomes twice its new output less its
                    // old value, so t and w must be computed before their state is replaced. A
                    // settled constant gives t = 0 and w = v, hence unity gain at the bottom.
                    const auto t = ((v - toneState2[c]) * toneG + toneState1[c]) * toneA;
                    toneState1[c] = 2.0f * t - toneState1[c];
                    const auto w = t * toneG + toneState2[c];
                    toneState2[c] = 2.0f * w - toneState2[c];
                    v = w;
                }
                else if constexpr (tone == Tone::brighter)
                {
                    // shelf follows v as a one-pole low-pass, and the gain applies only to what
                    // lies above it. With a low part of 0.2, an input of 0.6 and a gain of 2, the
                    // result is 0.2 + 0.4 * 2 = 1.0.
                    shelf[c] = v + (shelf[c] - v) * shelfPole;
                    v = shelf[c] + (v - shelf[c]) * shelfGain;
                }

                y[c] = v;
            }

            // Without the low keep the toned wet signal goes straight to the mix.
            V result[kChannels] { y[0], y[1] };

            if constexpr (keepLows)
            {
                // The order must match the lanes the states were gathered from; swapping two
                // entries would run a signal on another one's filter history.
                const V in[4] { y[0], y[1], d[0], d[1] };
                V high[4], low[4];

                for (int k = 0; k < 4; ++k)
                {
                    // The first state-variable stage yields the high, band and low parts of one
                    // signal. Each state is updated as soon as its output is known, and yL still
                    // has to see the old s2.
                    const auto yH = ((in[k] - r2g * s1[k]) - s2[k]) * h;
                    const auto yB = g * yH + s1[k];
                    s1[k] = g * yH + yB;
                    const auto yL = g * yB + s2[k];
                    s2[k] = g * yB + yL;
                    // The second stage filters the first one's low part again, which makes the
                    // fourth-order low-pass of a Linkwitz-Riley crossover.
                    const auto yH2 = ((yL - r2g * s3[k]) - s4[k]) * h;
                    const auto yB2 = g * yH2 + s3[k];
                    s3[k] = g * yH2 + yB2;
                    const auto yL2 = g * yB2 + s4[k];
                    s4[k] = g * yB2 + yL2;
                    // The first stage's parts combine to an all-pass, and subtracting the low-pass
                    // leaves the matching high-pass. Low and high of one signal therefore add up
                    // to that all-pass, with no dip in level at the crossover.
                    high[k] = ((yL - r2 * yB) + yH) - yL2;
                    low[k] = yL2;
                }

                // Entries 0 and 1 are wet, 2 and 3 dry, so the left output is the wet left's highs
                // plus the dry left's lows. The drive then leaves the bass below the crossover
                // alone.
                result[0] = high[0] + low[2]; // the wet highs and the dry lows
                result[1] = high[1] + low[3];
            }

            // A result of 0.8 over a dry 0.4 at a mix of 0.25 gives 0.4 * 0.25 + 0.4 = 0.5. The
            // output level comes last and scales the dry part too.
            for (int c = 0; c < kChannels; ++c)
                driveLanes::store (out[c][i], ((result[c] - d[c]) * mix + d[c]) * outFactor);
        }

        // Hands the states back to the real voices only; spare lanes are dropped.
        for (int v = 0; v < voices; ++v)
        {
            auto& drive = *drives[v];

            for (int c = 0; c < kChannels; ++c)
            {
                auto& channel = drive.channels[static_cast<size_t> (c)];
                channel.dcInput = dcInput[c][v];
                channel.dcOutput = dcOutput[c][v];

                // Writes back only the states this tone has moved. The filters of the other tones
                // keep what they last held.
                if constexpr (tone == Tone::darker)
                {
                    channel.toneState1 = toneState1[c][v];
                    channel.toneState2 = toneState2[c][v];
                }
                else if constexpr (tone == Tone::brighter)
                {
                    channel.shelf = shelf[c][v];
                }
            }

            if constexpr (keepLows)
            {
                // Turns the layout back into wet left, wet right, dry left, dry right within one
                // register per voice, the order the gathering above reads.
                drive.crossover.s1 = _mm_setr_ps (s1[0][v], s1[1][v], s1[2][v], s1[3][v]);
                drive.crossover.s2 = _mm_setr_ps (s2[0][v], s2[1][v], s2[2][v], s2[3][v]);
                drive.crossover.s3 = _mm_setr_ps (s3[0][v], s3[1][v], s3[2][v], s3[3][v]);
                drive.crossover.s4 = _mm_setr_ps (s4[0][v], s4[1][v], s4[2][v], s4[3][v]);
            }
        }

        // The callers' buffers are not written before this point, and the dry signal was read from
        // a copy, so working in place loses no input.
        driveLanes::fromFrames (out[0], voices, r.n, r.lefts);
        driveLanes::fromFrames (out[1], voices, r.n, r.rights);
    }

    // Together with finishAny () this turns two run-time choices into template arguments, so tone
    // and low keep cost one branch per block.
    template <typename V, Tone tone>
    [[gnu::always_inline]] static void finishTone (const FinishRun& r, bool keepLows) noexcept
    {
        if (keepLows)
            finish<V, tone, true> (r);
        else
            finish<V, tone, false> (r);
    }

    template <typename V>
    [[gnu::always_inline]] static void finishAny (const FinishRun& r, Tone tone, bool keepLows) noexcept
    {
        // Covers all three tones without a default, so the compiler can warn if one is added to
        // the enum and forgotten here.
        switch (tone)
        {
            case Tone::darker: finishTone<V, Tone::darker> (r, keepLows); break;
            case Tone::brighter: finishTone<V, Tone::brighter> (r, keepLows); break;
            case Tone::flat: finishTone<V, Tone::flat> (r, keepLows); break;
        }
    }

    static void finishFour (const FinishRun& r, Tone tone, bool keepLows) noexcept { finishAny<driveLanes::Four> (r, tone, keepLows); }
    // Eight lanes without the wide instruction set, for processors that lack it.
    static void finishEight (const FinishRun& r, Tone tone, bool keepLows) noexcept { finishAny<driveLanes::Eight> (r, tone, keepLows); }

    // The same template as finishEight (), but since it is inlined here it is compiled for the
    // wide instruction set. Call it only after wideLanes::available () has said yes.
    TESK_WIDE static void finishEightWide (const FinishRun& r, Tone tone, bool keepLows) noexcept
    {
        finishAny<driveLanes::Eight> (r, tone, keepLows);
    }
};


void VoiceDrive::processGroup (VoiceDrive* const* drives, float* const* lefts, float* const* rights, const DriveSettings* settings,
                               int voices, int count, int quality) noexcept
{
    // Peels off full groups while more than one group's worth remains. The inner call gets exactly
    // kMaxGroup voices, so its own loop does not run and the recursion goes one level deep.
    for (int done = 0; done + kMaxGroup < voices; done += kMaxGroup)
        processGroup (drives + done, lefts + done, rights + done, settings + done, kMaxGroup, count, quality);

    // Skips what the loop has done. 20 voices ran as 8 and 8, and 19 / 8 * 8 = 16 leaves 4; of 16
    // voices the loop takes 8, and 15 / 8 * 8 = 8 leaves a full group of 8.
    const auto rest = voices > kMaxGroup ? (voices - 1) / kMaxGroup * kMaxGroup : 0;
    drives += rest;
    lefts += rest;
    rights += rest;
    settings += rest;
    voices -= rest;

    // Compacted copies of the arguments, so that the voices in use fill the lanes from 0 without
    // gaps when one is skipped.
    VoiceDrive* group[kMaxGroup];
    float* left[kMaxGroup];
    float* right[kMaxGroup];
    DriveSettings shared[kMaxGroup];
    int size = 0;

    for (int v = 0; v < voices; ++v)
    {
        // Such a voice's buffers stay as they came in.
        if (drives[v]->tables == nullptr)
            continue; // never prepared: nothing to oversample with

        group[size] = drives[v];
        left[size] = lefts[v];
        right[size] = rights[v];
        shared[size++] = settings[v];
    }

    // A single voice gains nothing from the lanes and takes its own process (). With no voices
    // left, the fallback loop below does nothing.
    bool together = size > 1;

    for (int v = 1; v < size; ++v)
        together = together && sameShared (shared[0], shared[v]);

    // Comparing each voice with the first is enough, because equality to the bit carries over from
    // one to the next.
    if (! together)
    {
        for (int v = 0; v < size; ++v)
            group[v]->process (left[v], right[v], count, shared[v], quality);

        return;
    }

    // The frame arrays in processGroupBlock () have room for kMaxBlock samples. Filter states pass
    // from block to block through the drives.
    for (int start = 0; start < count; start += kMaxBlock)
    {
        float* blockLeft[kMaxGroup];
        float* blockRight[kMaxGroup];

        for (int v = 0; v < size; ++v)
        {
            blockLeft[v] = left[v] + start;
            blockRight[v] = right[v] + start;
        }

        processGroupBlock (group, blockLeft, blockRight, shared, size, std::min (kMaxBlock, count - start), quality);
    }
}

// Expects 1 to kMaxGroup prepared voices with the same shared settings and at most kMaxBlock
// samples; processGroup () sees to all of these.
void VoiceDrive::processGroupBlock (VoiceDrive* const* drives, float* const* lefts, float* const* rights, const DriveSettings* settings,
                                    int voices, int n, int quality) noexcept
{
    if (n < 1)
        return;

    Plan plans[kMaxGroup];
    HalfBandOversampler* oversamplers[kMaxGroup];

    for (int v = 0; v < voices; ++v)
    {
        // Each voice needs its own plan, since drive and mix differ between them. plan () is not
        // const, so it must be called on the drive itself and before the kernels read that drive's
        // state.
        plans[v] = drives[v]->plan (settings[v], quality);
        oversamplers[v] = quality == 2 ? &drives[v]->fourTimes : &drives[v]->twice;
    }

    // Four lanes where four voices or fewer play, else eight.
    const auto quads = voices <= kQuad ? 1 : 2;
    const auto lanes = kQuad * quads;
    // The input is kept for the dry side of the mix and for the dry crossover, both of which come
    // after the shapers have overwritten the oversampled frames.
    Frame dry[Lanes::kChannels][kMaxBlock];

    driveLanes::toFrames (lefts, voices, lanes, n, dry[0]);
    driveLanes::toFrames (rights, voices, lanes, n, dry[1]);

    // Sized for the larger factor, four; at twice the rate half of it stays unused.
    Frame up[Lanes::kChannels][4 * kMaxBlock];
    // Takes each voice's own oversampler, as the filter history belongs to the voice.
    HalfBandOversampler::upLanes (oversamplers, voices, dry[0], dry[1], n, up[0], up[1]);
    // The factor of the first serves all, since one quality chose the oversamplers. A block of 32
    // samples becomes 128 at four times the rate and 64 at twice.
    const auto upCount = n * oversamplers[0]->factor();
    const auto& first = plans[0];
    // One voice's tables serve every lane.
    const auto& shapes = *drives[0]->tables;

    Lanes::ShapeRun shaping;
    shaping.frames[0] = up[0];
    shaping.frames[1] = up[1];
    shaping.count = upCount;
    shaping.quads = quads;
    // Stays null except for the even type, which is how shape () tells them apart.
    shaping.half = nullptr;
    shaping.halfGain = 0.0;

    switch (first.type)
    {
        case tube:
        case fuzz:
            // Fuzz uses the same table as Hard; the offset that follows the level is what sets it
            // apart.
            shaping.plain = &shapes[static_cast<size_t> (first.type == tube ? DriveShape::tanh : DriveShape::hard)];
            // Loading has to follow the last block's store and precede the kernel, which works
            // only on the copies in shaping.
            Lanes::loadShapeRun (shaping, drives, voices, plans);
            Lanes::shapeOffset (shaping, first.type == tube);
            Lanes::storeShapeRun (shaping, drives, voices);
            break;
        default:
        {
            // Soft, and any type number not named here, ends up with the plain tanh.
            const auto plain = first.type == hard ? DriveShape::hard
                                                  : (first.type == fold ? DriveShape::fold : (first.type == even ? DriveShape::wideTanh : DriveShape::tanh));
            shaping.plain = &shapes[static_cast<size_t> (plain)];
            shaping.half = first.type == even ? &shapes[static_cast<size_t> (DriveShape::halfTanh)] : nullptr;
            // Taken from the first voice, which is right only because the group shares its bias:
            // 0.5 gives 0.45 for all lanes.
            shaping.halfGain = 0.9 * first.bias;
            Lanes::loadShapeRun (shaping, drives, voices, plans);
            Lanes::shape (shaping);
            Lanes::storeShapeRun (shaping, drives, voices);
            break;
        }
    }

    Frame wet[Lanes::kChannels][kMaxBlock];
    // Reads up after the shapers have written their output there.
    HalfBandOversampler::downLanes (oversamplers, voices, up[0], up[1], n, wet[0], wet[1]);

    const Lanes::FinishRun run { drives, voices, n, plans, { wet[0], wet[1] }, { dry[0], dry[1] }, lefts, rights };

    // A quad fits a plain SSE register, so only the eight-lane version has to ask for the wide
    // instructions.
    if (quads == 1)
        Lanes::finishFour (run, first.tone, first.keepLows);
    else if (wideLanes::available())
        Lanes::finishEightWide (run, first.tone, first.keepLows);
    else
        Lanes::finishEight (run, first.tone, first.keepLows);
}
} // namespace tesk
