#pragma once

#include <functional>
#include <vector>

#include "tests/engine/EngineTestRig.h"

namespace tesk::test
{
// Feeds a known stereo signal into the real engine's rack: the EQ position (first in the default
// order) is switched on and its output replaced by the signal, so everything after it, the later
// rack positions and the master stage, processes exactly what the test wrote.
struct RackSignalRig : EngineTestRig
{
    using Signal = std::function<void (std::int64_t t, float& left, float& right)>;

    Signal signal = [] (std::int64_t, float& l, float& r) { l = r = 0.0f; };
    std::int64_t t = 0;
    double rate;
    std::vector<float> left, right;

    explicit RackSignalRig (double sampleRate = kRate) : EngineTestRig (true), rate (sampleRate)
    {
        for (const auto* id : { "fxCmpOn", "fxSatOn", "fxChoOn", "fxPhsOn", "fxFlgOn", "fxDlyOn", "fxRevOn", "fxUtlOn" })
            set (id, 0.0f);
        set ("fxEqOn", 1.0f);
        set ("bassMonoHz", 0.0f);
        set ("clipOn", 0.0f);
        set ("softClipOn", 0.0f);
        if (sampleRate != kRate)
            processor->prepareToPlay (sampleRate, kBlock);
        engine().getEffects().probe = { &inject, this };
    }

    static void inject (void* context, int, int effect, float* l, float* r, int count, const FxSnapshot&)
    {
        auto& rig = *static_cast<RackSignalRig*> (context);
        if (effect != fxEq)
            return;
        for (int i = 0; i < count; ++i)
            rig.signal (rig.t + i, l[i], r[i]);
        rig.t += count;
    }

    // Renders whole blocks covering the duration and keeps what left the processor.
    void run (double seconds)
    {
        left.clear();
        right.clear();
        const auto blocks = static_cast<int> (std::ceil (seconds * rate / kBlock));
        for (int b = 0; b < blocks; ++b)
        {
            render();
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + kBlock);
        }
    }

    static Signal sine (double hz, double rate, float leftGain, float rightGain)
    {
        return [=] (std::int64_t t, float& l, float& r) {
            const auto s = static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * static_cast<double> (t) / rate));
            l = leftGain * s;
            r = rightGain * s;
        };
    }
};

// RMS of a stretch of a signal, from sample `from` on.
inline double rms (const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return x.size() > from ? std::sqrt (sum / static_cast<double> (x.size() - from)) : 0.0;
}

inline float peak (const std::vector<float>& x, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace tesk::test
