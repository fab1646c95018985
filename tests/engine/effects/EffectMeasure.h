#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "tests/engine/effects/RackSignalRig.h"

namespace tesk::test
{
constexpr double kTwoPi = 6.283185307179586;

// A stored order word from the effect ids of positions 0, 1, ...; the rest stay empty.
inline std::int64_t orderOf (std::initializer_list<int> effects)
{
    std::uint64_t word = 1ull << 63;
    for (int k = 0; k < kNumEffects; ++k)
        word |= 0xfull << (4 * k);
    int k = 0;
    for (const auto e : effects)
    {
        word &= ~(0xfull << (4 * k));
        word |= static_cast<std::uint64_t> (e) << (4 * k++);
    }
    return static_cast<std::int64_t> (word);
}

// The rack signal rig with the effect under test fed directly: the utility runs first and its
// output is replaced by the test signal, then `effect` runs and nothing else.
struct EffectRig : RackSignalRig
{
    explicit EffectRig (int effect, double sampleRate = kRate) : RackSignalRig (sampleRate)
    {
        static const char* const switches[] { "fxEqOn", "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" };
        set ("fxEqOn", 0.0f);
        set ("fxUtlOn", 1.0f);
        set (switches[effect], 1.0f);
        engine().fxOrder.store (orderOf ({ fxUtility, effect }));
        engine().getEffects().probe = { &injectAfterUtility, this };
    }

    // Renders in real time at a fixed quality (offline renders always run at Ultra).
    void setQuality (int quality)
    {
        processor->setNonRealtime (false);
        set ("governorOn", 0.0f);
        set ("quality", static_cast<float> (quality));
    }

    static void injectAfterUtility (void* context, int position, int, float* l, float* r, int count, const FxSnapshot&)
    {
        auto& rig = *static_cast<EffectRig*> (context);
        if (position != 0)
            return;
        for (int i = 0; i < count; ++i)
            rig.signal (rig.t + i, l[i], r[i]);
        rig.t += count;
    }
};

// Amplitude of the component at hz in x[from, from + length), Hann-windowed.
inline double toneAmplitude (const std::vector<float>& x, double hz, double rate, size_t from, size_t length)
{
    std::complex<double> sum;
    double weights = 0.0;
    for (size_t i = 0; i < length && from + i < x.size(); ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (kTwoPi * static_cast<double> (i) / static_cast<double> (length));
        sum += w * static_cast<double> (x[from + i]) * std::polar (1.0, -kTwoPi * hz * static_cast<double> (i) / rate);
        weights += w;
    }
    return 2.0 * std::abs (sum) / weights;
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }
} // namespace tesk::test
