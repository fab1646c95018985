#include "engine/effects/Reverb.h"

#include <algorithm>
#include <cmath>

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
constexpr float kLengthGlide = 0.02f; // samples per sample
constexpr float kTiny = 1.0e-20f;
constexpr std::array<float, 8> kLeftSigns { 1, -1, -1, 1, 1, -1, -1, 1 };
constexpr std::array<float, 8> kRightSigns { 1, 1, -1, -1, -1, -1, 1, 1 };

float snapped (float x) noexcept
{
    return std::abs (x) < kTiny ? 0.0f : x;
}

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

ReverbRoom ReverbRoom::start() noexcept
{
    auto r = hall();
    r.reflectionSpreadMs = 80.0;
    r.reflectionOffsetMs = 12.0;
    r.reflectionExponent = 1.4;
    r.seed = 0x2B7D9501u;
    return r;
}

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
    const auto z = line.at (line.writeIndex - (delay + 1));
    const auto w = x + gain * z;
    line.write (w);
    return z - gain * w;
}

int Reverb::oddLength (double ms) const noexcept
{
    return std::max (3, static_cast<int> (std::lround (ms * 0.001 * sampleRate)) | 1);
}

void Reverb::allocate (double newSampleRate, const ReverbRoom& newRoom)
{
    sampleRate = newSampleRate;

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
    crossfadeStep = static_cast<float> (1.0 / (0.02 * sampleRate));
    fadeStep = static_cast<float> (1.0 / (0.06 * sampleRate));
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
        modPhase[i] = 0.125f * static_cast<float> (i);
        modIncrement[i] = static_cast<float> ((1.0 + 0.11 * static_cast<double> (i)) * room.modulationHz / sampleRate);
        dirty[i] = pending[i] = false;
    }
    modDepth = static_cast<float> (room.modulationDepth * sampleRate / 48000.0);
    diffuserDecay = -1.0;
    designedOnce = false;
    lastRt.fill (-1.0f);
    clear();
}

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

void Reverb::reset() noexcept
{
    clear();
    tankAverage = 0.0f;
}

void Reverb::updateParameters (const ReverbSettings& newSettings, int count) noexcept
{
    settings = newSettings;
    const auto& s = settings;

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
    mean /= kLines * sampleRate;
    const auto decay = std::max (static_cast<double> (s.rt[2]), 0.05);
    scale = static_cast<float> (std::max (0.35, std::min (static_cast<double> (s.sizeScale), decay / (4.0 * std::max (mean, 0.001)))));

    for (size_t i = 0; i < kLines; ++i)
    {
        const auto length = std::max (nominalLength[i] * scale, 4.0f);
        if (fadePosition[i] >= 1.0f && std::abs (length - targetLength[i]) > 0.25f)
        {
            targetLength[i] = length;
            // A big jump crossfades; a small one glides in process().
            if (std::abs (length - currentLength[i]) > 32.0f)
            {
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
    lineGain = { 1.15f - 0.35f * t, 1.1f - 0.25f * t, 1.05f - 0.15f * t, 1.0f - 0.05f * t,
                 0.95f + 0.05f * t, 0.9f + 0.15f * t, 0.85f + 0.25f * t, 0.8f + 0.35f * t };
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
            crossfadeTarget = std::sqrt (std::clamp (s.shimmer, 0.0f, 1.0f));
            // The tail's own decay over the shifter's latency.
            loopGain = static_cast<float> (std::pow (10.0, -3.0 * (spectralShifter.frameSize + spectralShifter.hop) / (sampleRate * decay)));
        }
        else
        {
            crossfadeTarget = 0.0f;
            shimmerFeedbackGain = 0.0f;
        }
    }
    else
    {
        legacyMode = true;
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

float Reverb::filteredShimmer (float x) noexcept
{
    return shimmerDc.process (shimmerLowPass.process (shimmerHighPass.process (x)));
}

void Reverb::process (float inL, float inR, float& outL, float& outR) noexcept
{
    const auto y1 = inputAllPasses[0].process (0.5f * (inL + inR));
    const auto y2 = inputAllPasses[1].process (y1);

    const auto d = diffusionMix;
    const auto iL = (1.0f - d) * inL + d * y2;
    const auto iR = (1.0f - d) * inR + d * y2;
    const std::array<float, kLines> lineInput { iL, -iL, iL, -iL, iR, iR, -iR, -iR };

    auto injection = 0.0f;
    if (legacyMode && (legacySend > 0.0001f || shimmerFeedbackGain > 0.0001f))
    {
        const auto y = filteredShimmer (grainShifter.process (legacySend * tankAverage + shimmerFeedbackGain * shimmerState));
        shimmerState = snapped (y);
        injection = 0.7f * y;
    }

    std::array<float, kLines> reads {};
    float sum = 0.0f, wetL = 0.0f, wetR = 0.0f;
    for (size_t i = 0; i < kLines; ++i)
    {
        const auto m = modDepth * std::sin (kTwoPiF * modPhase[i]);
        modPhase[i] += modIncrement[i];
        if (modPhase[i] >= 1.0f)
            modPhase[i] -= 1.0f;

        float r;
        if (fadePosition[i] >= 1.0f)
        {
            currentLength[i] = towards (currentLength[i], targetLength[i], kLengthGlide);
            r = lines[i].readCubic (std::max (currentLength[i] + m, 1.0f));
        }
        else
        {
            // A smoothstep over 60 ms that starts exactly on the old length.
            const auto f = fadePosition[i];
            fadePosition[i] = std::min (f + fadeStep, 1.0f);
            const auto a = lines[i].readCubic (std::max (currentLength[i] + m, 1.0f));
            const auto b = lines[i].readCubic (std::max (oldLength[i] + m, 1.0f));
            r = b + (a - b) * f * f * (3.0f - 2.0f * f);
        }

        reads[i] = r;
        sum += r;
        wetL += r * lineGain[i] * kLeftSigns[i];
        wetR += r * lineGain[i] * kRightSigns[i];
    }
    tankAverage = sum / kLines;

    // Sylvester-Hadamard in natural order, as three butterfly stages.
    auto f = reads;
    for (size_t span = 1; span < kLines; span <<= 1)
        for (size_t start = 0; start < kLines; start += span << 1)
            for (size_t j = start; j < start + span; ++j)
            {
                const auto a = f[j], b = f[j + span];
                f[j] = a + b;
                f[j + span] = a - b;
            }
    for (auto& v : f)
        v *= kHadamardScale;

    crossfade = towards (crossfade, crossfadeTarget, crossfadeStep);
    crossfadeDry = std::sqrt (std::max (1.0f - crossfade * crossfade, 0.0f));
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
        const auto o = spectralShifter.process (shimmerFeedbackGain * shimmerState + f[0]);
        const auto y = filteredShimmer (o) * loopGain;
        shimmerState = snapped (y);
        f[0] = f[0] * crossfadeDry + y * crossfade;
    }
    else
    {
        spectralActive = false;
    }

    for (size_t i = 0; i < kLines; ++i)
    {
        diffuserCurrent[i] = towards (diffuserCurrent[i], diffuserTarget[i], kLengthGlide);
        auto x = kInputGain * lineInput[i] + f[i];
        if (legacyMode)
            x += injection * (i % 2 == 0 ? kInputGain : -kInputGain);

        auto& diffuser = diffusers[i];
        const auto z = diffuser.line.readCubic (diffuserCurrent[i]);
        const auto v = x + diffuser.gain * z;
        diffuser.line.write (v);
        const auto y = z - diffuser.gain * v;

        lines[i].write (snapped (decayEq[i].process (y)));
    }

    outL = wetL * kOutputGain;
    outR = wetR * kOutputGain;
    if (std::abs (outL) > kRunaway || std::abs (outR) > kRunaway)
    {
        reset();
        outL = outR = 0.0f;
    }
}
} // namespace tesk
