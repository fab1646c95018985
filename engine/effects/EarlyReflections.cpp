/*
 * Produces the first echoes of a room: each channel sums kTaps signed, cubic-interpolated reads of
 * its own input ring and passes the sum through one all-pass. build turns a room into tap targets
 * and gains, and processing then glides the tap positions towards those targets while the gains
 * apply at once. The per-sample and block forms of process share the rings, positions and all-pass
 * lines, so their arithmetic has to be changed together. prepare comes first, and kTaps must be a
 * multiple of four because taps are loaded and stored in fours.
 */
#include "engine/effects/EarlyReflections.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
// Moves four taps a glide step toward their targets, landing exactly on a target within a step.
inline __m128 glideFour (float* positions, const float* targets) noexcept
{
    // A tap moves by at most kGlide per sample, which bounds the pitch bend while a room changes.
    const auto glide = _mm_set1_ps (EarlyReflections::kGlide);
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
    const auto t = _mm_loadu_ps (targets);
    const auto p = _mm_loadu_ps (positions);
    // Lanes within one step take the target itself. Without this they would hover around it, and
    // processRun's equality test for still taps would not come true.
    const auto near = _mm_cmple_ps (_mm_and_ps (_mm_sub_ps (t, p), absMask), glide);
    const auto up = _mm_cmpgt_ps (t, p);
    const auto step = _mm_or_ps (_mm_and_ps (up, glide), _mm_andnot_ps (up, _mm_set1_ps (-EarlyReflections::kGlide)));
    const auto moved = _mm_or_ps (_mm_and_ps (near, t), _mm_andnot_ps (near, _mm_add_ps (p, step)));
    _mm_storeu_ps (positions, moved);
    return moved;
}
} // namespace

void EarlyReflections::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& ring : rings)
        ring.prepare (static_cast<int> (0.29 * sampleRate) + 64);

    const auto rounded = static_cast<int> (std::lround (0.0053 * sampleRate));
    for (auto& line : allPass)
        line.prepare ((rounded & ~1) + 9);
    // The reads go one sample further back than allPassDelay, so the minimum of 3 means at least 4
    // samples, which the four-wide all-pass in processRun needs. At 48 kHz, 254.4 rounds to 254,
    // giving an allPassDelay of 255 and a read 256 back.
    allPassDelay = std::max (3, rounded | 1);

    // The positions are put straight on the start room's targets before the hall's targets replace
    // them, so the first samples glide from one room to the other.
    build (ReverbRoom::start(), 1.0);
    positions = targets;
    build (ReverbRoom::hall(), 1.0);
}

void EarlyReflections::build (const ReverbRoom& room, double scale) noexcept
{
    const auto seed = room.seed * 0x9E3779B9u + 0x7F4A7C15u;
    for (size_t c = 0; c < 2; ++c)
    {
        // The same room seed repeats the same pattern, while the second channel starts from a
        // different word, so the two sides get different taps.
        auto s = c == 0 ? seed : seed ^ 0x5851F42Du;
        double squares = 0.0;
        for (size_t k = 0; k < kTaps; ++k)
        {
            // One xorshift step per tap: the low 16 bits give the position and bit 20 the sign.
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const auto u = static_cast<double> (s & 0xFFFFu) / 65535.0;
            // Tap k falls between k + 0.7 and k + 1.3 before scaling, so neighbouring ranges never
            // overlap. The power widens the gaps as k grows. With k = 5 and u = 0.5 the base is 6
            // / 12 and x is about 0.33.
            const auto x = std::pow ((0.6 * u + 0.7 + static_cast<double> (k)) / 12.0, 1.6);
            // The spread and offset are in milliseconds and scale stretches both. The minimum of 2
            // samples stays clear of the 1-sample limit applied when reading.
            targets[c][k] = static_cast<float> (std::max (2.0, (x * room.reflectionSpreadMs + room.reflectionOffsetMs) * scale * 0.001 * sampleRate));
            auto g = std::pow (1.0 - 0.85 * x, room.reflectionExponent);
            if ((s >> 20) & 1u)
                g = -g;
            gains[c][k] = static_cast<float> (g);
            squares += g * g;
        }
        if (squares > 0.0)
        {
            // Scaling the squares to add up to 1 keeps a room's decay exponent from changing the
            // overall energy of the taps; a sum of 4 halves every gain.
            const auto norm = 1.0 / std::sqrt (squares);
            for (auto& g : gains[c])
                g = static_cast<float> (g * norm);
        }
    }
}

void EarlyReflections::process (float inL, float inR, float& outL, float& outR) noexcept
{
    rings[0].write (inL);
    rings[1].write (inR);

    std::array<float, 2> out {};
    for (size_t c = 0; c < 2; ++c)
    {
        // The taps four at a time; their sum stays in tap order.
        const RingDelay* const ring[] { &rings[c], &rings[c], &rings[c], &rings[c] };
        alignas (16) std::array<float, kTaps> taps;
        for (size_t k = 0; k < kTaps; k += 4)
        {
            const auto moved = glideFour (positions[c].data() + k, targets[c].data() + k);
            // The cubic needs a neighbour one sample newer than its read point, so a delay under 1
            // would reach past the input just written.
            const auto read = readCubicFour (ring, _mm_max_ps (_mm_set1_ps (1.0f), moved));
            _mm_store_ps (taps.data() + k, _mm_mul_ps (read, _mm_loadu_ps (gains[c].data() + k)));
        }
        float sum = 0.0f;
        for (const auto tap : taps)
            sum += tap;

        auto& line = allPass[c];
        const auto g = kAllPassGain[c];
        // The all-pass thickens the echoes without changing their spectrum: v carries the feedback
        // into the line and the output takes it off again with the opposite sign.
        const auto z = line.at (line.writeIndex - (allPassDelay + 1));
        const auto v = sum + g * z;
        line.write (v);
        out[c] = z - g * v;
    }
    outL = out[0];
    outR = out[1];
}

void EarlyReflections::process (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    // Runs are capped at kRun, the width of processRun's position table. Left is finished before
    // right starts, so outL must not overlap inR, though each channel may be processed in place.
    for (int start = 0; start < count; start += kRun)
    {
        const auto n = std::min (kRun, count - start);
        processRun (0, inL + start, outL + start, n);
        processRun (1, inR + start, outR + start, n);
    }
}

// The channels are independent, so each takes a whole run: the run's input first (no read reaches
// further forward than its own sample), then the taps four samples at a time.
void EarlyReflections::processRun (size_t c, const float* in, float* out, int count) noexcept
{
    auto& ring = rings[c];
    // The index is taken before the writes move it, so sample i of the run sits at first + i. With
    // the whole run written ahead, the ring has to hold the longest tap plus a run and the cubic's
    // neighbours.
    const auto first = ring.writeIndex;
    for (int i = 0; i < count; ++i)
        ring.write (in[i]);

    // Every sample's tap positions, tap by tap; a tap that has arrived stays where it is.
    alignas (16) float moved[kTaps][kRun];
    std::array<bool, kTaps> still {};
    bool settled = true;
    for (size_t k = 0; k < kTaps; ++k)
    {
        // Stillness is judged once, before gliding. A tap that arrives in mid-run keeps using its
        // table row until the run ends.
        still[k] = positions[c][k] == targets[c][k];
        settled = settled && still[k];
    }
    // When every tap has arrived the table is left unfilled; the loops below read it only for taps
    // that are not still.
    if (! settled)
    {
        for (int i = 0; i < count; ++i)
            for (size_t k = 0; k < kTaps; k += 4)
            {
                const auto m = glideFour (positions[c].data() + k, targets[c].data() + k);
                alignas (16) float lanes[4];
                _mm_store_ps (lanes, m);
                for (size_t j = 0; j < 4; ++j)
                    moved[k + j][i] = lanes[j];
            }
    }

    const auto* const buffer = ring.buffer.data();
    const auto one = _mm_set1_ps (1.0f);
    const auto half = _mm_set1_ps (0.5f);
    auto& line = allPass[c];
    const auto g = _mm_set1_ps (kAllPassGain[c]);

    // A still tap's whole delay and fraction, as every lane would work them out.
    std::array<std::int32_t, kTaps> stillWhole {};
    std::array<float, kTaps> stillFraction {};
    for (size_t k = 0; k < kTaps; ++k)
    {
        const auto d = std::max (std::max (1.0f, targets[c][k]), 1.0f);
        stillWhole[k] = static_cast<std::int32_t> (d);
        stillFraction[k] = d - static_cast<float> (stillWhole[k]);
    }

    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        auto sum = _mm_setzero_ps();
        for (size_t k = 0; k < kTaps; ++k)
        {
            // readCubicFour's operations, the lanes four samples of one tap.
            __m128 f;
            alignas (16) std::int32_t wholes[4];
            bool oneWhole;
            if (still[k])
            {
                f = _mm_set1_ps (stillFraction[k]);
                wholes[0] = stillWhole[k];
                oneWhole = true;
            }
            else
            {
                const auto d = _mm_max_ps (_mm_max_ps (one, _mm_load_ps (moved[k] + i)), one);
                // Truncation equals rounding down here because the delay is at least 1.
                const auto whole = _mm_cvttps_epi32 (d);
                f = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
                _mm_store_si128 (reinterpret_cast<__m128i*> (wholes), whole);
                oneWhole = wholes[0] == wholes[1] && wholes[1] == wholes[2] && wholes[2] == wholes[3];
            }

            // Lane j's newest sample is first + i + j, its oldest neighbour two before y0.
            const auto start = (first + i - wholes[0] - 2) & ring.mask;
            __m128 y2, y1, y0, ym;
            // The four loads cover start to start + 6, so this bound keeps them short of the wrap.
            // With first + i = 100 and a whole delay of 10, start is 88 and lane 0 takes samples
            // 88, 89, 90 and 91.
            if (oneWhole && start <= ring.size - 7)
            {
                // One whole delay across the four samples: each neighbour is a run of the buffer.
                y2 = _mm_loadu_ps (buffer + start);
                y1 = _mm_loadu_ps (buffer + start + 1);
                y0 = _mm_loadu_ps (buffer + start + 2);
                ym = _mm_loadu_ps (buffer + start + 3);
            }
            else
            {
                __m128 taps[4];
                for (int j = 0; j < 4; ++j)
                {
                    // A still tap fills in only wholes[0], so the other entries must not be read
                    // when oneWhole is set.
                    const auto at = first + i + j - (oneWhole ? wholes[0] : wholes[j]);
                    taps[j] = _mm_setr_ps (ring.at (at - 2), ring.at (at - 1), ring.at (at), ring.at (at + 1));
                }
                // Each row held one sample's four neighbours; after the transpose each holds one
                // neighbour for all four samples, as the loads above give.
                _MM_TRANSPOSE4_PS (taps[0], taps[1], taps[2], taps[3]);
                y2 = taps[0];
                y1 = taps[1];
                y0 = taps[2];
                ym = taps[3];
            }
            // These are Catmull-Rom coefficients running from newer to older: a fraction of 0
            // returns y0 and 1 returns y1.
            const auto c1 = _mm_mul_ps (half, _mm_sub_ps (y1, ym));
            const auto c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym, _mm_mul_ps (_mm_set1_ps (2.5f), y0)), _mm_mul_ps (_mm_set1_ps (2.0f), y1)),
                                        _mm_mul_ps (half, y2));
            const auto c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y2, ym)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y0, y1)));
            const auto read = _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c3, f), c2), f), c1), f), y0);
            sum = _mm_add_ps (sum, _mm_mul_ps (read, _mm_set1_ps (gains[c][k])));
        }

        // The all-pass is at least four samples long, so four samples never read each other.
        alignas (16) float zs[4], vs[4];
        // All four reads come before the writes. With the smallest allPassDelay of 3, lane 3 reads
        // writeIndex - 1, the newest value already stored.
        for (int j = 0; j < 4; ++j)
            zs[j] = line.at (line.writeIndex + j - (allPassDelay + 1));
        const auto z = _mm_load_ps (zs);
        const auto v = _mm_add_ps (sum, _mm_mul_ps (g, z));
        _mm_store_ps (vs, v);
        for (const auto x : vs)
            line.write (x);
        _mm_storeu_ps (out + i, _mm_sub_ps (z, _mm_mul_ps (g, v)));
    }
    // The up to three samples left over take the same steps in scalar form, adding the taps in the
    // same order, so a change to the cubic or the all-pass above belongs here too.
    for (; i < count; ++i)
    {
        float sum = 0.0f;
        for (size_t k = 0; k < kTaps; ++k)
        {
            const auto d = std::max (std::max (1.0f, still[k] ? targets[c][k] : moved[k][i]), 1.0f);
            const auto whole = static_cast<std::int32_t> (d);
            const auto f = d - static_cast<float> (whole);
            const auto at = first + i - whole;
            const auto y2 = ring.at (at - 2), y1 = ring.at (at - 1), y0 = ring.at (at), ym = ring.at (at + 1);
            const auto c1 = 0.5f * (y1 - ym);
            const auto c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const auto c3 = 0.5f * (y2 - ym) + 1.5f * (y0 - y1);
            sum += (((c3 * f + c2) * f + c1) * f + y0) * gains[c][k];
        }
        const auto gain = kAllPassGain[c];
        const auto z = line.at (line.writeIndex - (allPassDelay + 1));
        const auto v = sum + gain * z;
        line.write (v);
        out[i] = z - gain * v;
    }
}
} // namespace tesk
