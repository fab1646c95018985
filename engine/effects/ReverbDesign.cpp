#include <algorithm>
#include <cmath>

#include "engine/effects/Reverb.h"

// When and how the eight decay equalisers are designed and applied. A design runs only when the
// decay times or the room scale have moved; the designs are paid for from a budget that grows with
// the samples processed, so a small host block does not pay for a full set of designs every time.
namespace tesk
{
namespace
{
constexpr float kScaleChange = 0.002f;
constexpr float kRtChange = 0.002f; // relative
constexpr float kGlide = 0.35f;     // per sub-block
constexpr int kRestAfterFullSolve = 3;
constexpr double kGuardCeiling = -0.001; // dB
} // namespace

ReverbDecayEq::Targets Reverb::decayTargets (int line) const noexcept
{
    // The attenuation per pass through the line that each band's decay time implies.
    const auto i = static_cast<size_t> (line);
    const auto pass = static_cast<double> (nominalLength[i]) * lastScale + diffuserTarget[i];
    ReverbDecayEq::Targets t {};
    for (size_t b = 0; b < t.size(); ++b)
        t[b] = -60.0 * pass / (std::max (static_cast<double> (lastRt[b]), 0.05) * sampleRate);
    return t;
}

void Reverb::updateDecayEq (int count) noexcept
{
    const auto firstUpdate = ! designedOnce;

    bool changed = firstUpdate || std::abs (scale - lastScale) > kScaleChange;
    for (size_t b = 0; b < lastRt.size() && ! changed; ++b)
        changed = std::abs (settings.rt[b] - lastRt[b]) > kRtChange * lastRt[b];
    if (changed)
    {
        lastRt = settings.rt;
        lastScale = scale;
        designedOnce = true;
        dirty.fill (true);
        pending.fill (false);
    }

    designCredit = std::min (designCredit + count * kDesignsPerSample, kDesignCreditCap);

    bool fullRan = false;
    const auto start = cursor;
    for (int visit = 0; visit < kLines; ++visit)
    {
        const auto line = (start + visit) % kLines;
        const auto i = static_cast<size_t> (line);
        const auto wasBusy = busy[i] > 0;
        const auto fullAllowed = firstUpdate || (! fullRan && ! wasBusy);
        const auto designs = dirty[i] && (! pending[i] || fullAllowed);

        // Out of budget: the next update carries on from this line.
        if (designs && ! firstUpdate && designCredit < 1.0)
        {
            cursor = line;
            break;
        }
        if (wasBusy)
            --busy[i];
        if (! designs)
            continue;

        ReverbDecayEq::Gains gains {};
        double peak = 0.0;
        const auto result = decayEq[i].design (decayTargets (line), gains, fullAllowed, &peak);
        designCredit -= result == ReverbDecayEq::solvedFully ? kFullSolveCost : 1.0;

        if (result == ReverbDecayEq::needsFullSolve)
        {
            pending[i] = true;
            continue;
        }

        for (size_t k = 0; k < gains.size(); ++k)
            designedGains[i][k] = static_cast<float> (gains[k]);
        designedPeak[i] = peak;
        dirty[i] = false;
        pending[i] = false;
        if (result == ReverbDecayEq::solvedFully)
        {
            busy[i] = kRestAfterFullSolve;
            fullRan = true;
            cursor = (line + 1) % kLines;
        }
    }
    if (firstUpdate)
        designCredit = 0.0;

    for (size_t i = 0; i < kLines; ++i)
    {
        auto& smoothed = smoothedGains[i];
        for (size_t k = 0; k < smoothed.size(); ++k)
            smoothed[k] = snapToDesign ? designedGains[i][k] : smoothed[k] + kGlide * (designedGains[i][k] - smoothed[k]);

        if (smoothed == appliedGains[i])
            continue;
        appliedGains[i] = smoothed;

        // The peak guard: while the gains glide between two designs, the loop gain must stay below
        // unity at every frequency.
        ReverbDecayEq::Gains a {};
        for (size_t k = 0; k < a.size(); ++k)
            a[k] = static_cast<double> (smoothed[k]);
        double over = 0.0;
        if (decayEq[i].peakBound (a) >= 0.0)
        {
            const auto peaks = decayEq[i].bandPeaks (a);
            const auto peak = *std::max_element (peaks.begin(), peaks.end());
            if (peak >= 0.0)
                over = peak - std::min (designedPeak[i], kGuardCeiling);
        }
        excess[i] = static_cast<float> (over);
        decayEq[i].apply (smoothed, over);
    }
    snapToDesign = false;
}
} // namespace tesk
