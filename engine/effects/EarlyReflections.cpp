#include "engine/effects/EarlyReflections.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
void EarlyReflections::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& ring : rings)
        ring.prepare (static_cast<int> (0.29 * sampleRate) + 64);

    const auto rounded = static_cast<int> (std::lround (0.0053 * sampleRate));
    for (auto& line : allPass)
        line.prepare ((rounded & ~1) + 9);
    allPassDelay = std::max (3, rounded | 1);

    build (ReverbRoom::start(), 1.0);
    positions = targets;
    build (ReverbRoom::hall(), 1.0);
}

void EarlyReflections::build (const ReverbRoom& room, double scale) noexcept
{
    const auto seed = room.seed * 0x9E3779B9u + 0x7F4A7C15u;
    for (size_t c = 0; c < 2; ++c)
    {
        auto s = c == 0 ? seed : seed ^ 0x5851F42Du;
        double squares = 0.0;
        for (size_t k = 0; k < kTaps; ++k)
        {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const auto u = static_cast<double> (s & 0xFFFFu) / 65535.0;
            const auto x = std::pow ((0.6 * u + 0.7 + static_cast<double> (k)) / 12.0, 1.6);
            targets[c][k] = static_cast<float> (std::max (2.0, (x * room.reflectionSpreadMs + room.reflectionOffsetMs) * scale * 0.001 * sampleRate));
            auto g = std::pow (1.0 - 0.85 * x, room.reflectionExponent);
            if ((s >> 20) & 1u)
                g = -g;
            gains[c][k] = static_cast<float> (g);
            squares += g * g;
        }
        if (squares > 0.0)
        {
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

    const auto glide = _mm_set1_ps (kGlide);
    const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
    std::array<float, 2> out {};
    for (size_t c = 0; c < 2; ++c)
    {
        // The taps four at a time; their sum stays in tap order.
        const RingDelay* const ring[] { &rings[c], &rings[c], &rings[c], &rings[c] };
        alignas (16) std::array<float, kTaps> taps;
        for (size_t k = 0; k < kTaps; k += 4)
        {
            const auto t = _mm_loadu_ps (targets[c].data() + k);
            const auto p = _mm_loadu_ps (positions[c].data() + k);
            const auto near = _mm_cmple_ps (_mm_and_ps (_mm_sub_ps (t, p), absMask), glide);
            const auto up = _mm_cmpgt_ps (t, p);
            const auto step = _mm_or_ps (_mm_and_ps (up, glide), _mm_andnot_ps (up, _mm_set1_ps (-kGlide)));
            const auto moved = _mm_or_ps (_mm_and_ps (near, t), _mm_andnot_ps (near, _mm_add_ps (p, step)));
            _mm_storeu_ps (positions[c].data() + k, moved);
            const auto read = readCubicFour (ring, _mm_max_ps (_mm_set1_ps (1.0f), moved));
            _mm_store_ps (taps.data() + k, _mm_mul_ps (read, _mm_loadu_ps (gains[c].data() + k)));
        }
        float sum = 0.0f;
        for (const auto tap : taps)
            sum += tap;

        auto& line = allPass[c];
        const auto g = kAllPassGain[c];
        const auto z = line.at (line.writeIndex - (allPassDelay + 1));
        const auto v = sum + g * z;
        line.write (v);
        out[c] = z - g * v;
    }
    outL = out[0];
    outR = out[1];
}
} // namespace tesk
