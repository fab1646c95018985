#pragma once

#include <array>
#include <cstdint>

#include "engine/EngineParams.h"

namespace tesk
{
// Rack numbering of the nine effects: the default order, and the order of their switches.
enum EffectId
{
    fxEq = 0, fxCompressor = 1, fxSaturation = 2, fxChorus = 3, fxPhaser = 4, fxFlanger = 5,
    fxDelay = 6, fxReverb = 7, fxUtility = 8
};

// The effects' settings for one block, in the parameters' own units, the layout's defaults until read. The rack reads nothing else,
// so a change lands at a block boundary.
struct FxSnapshot
{
    std::array<std::int32_t, kNumEffects> order { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
    std::array<bool, kNumEffects> on {};
    bool softClipOn = true;
    bool modernSoftClip = true;
    double tempo = 120.0;

    float revSize = 0.5f, revDecay = 2.2f, revDamp = 0.4f, revPreDelay = 12.0f, revShimmer = 0.0f;
    std::int32_t revShimmerInt = 0;
    bool legacyReverb = false;
    float revWidth = 1.0f, revMix = 0.25f;

    float dlyTimeL = 350.0f, dlyTimeR = 500.0f;
    bool dlySync = true;
    std::int32_t dlyDivL = 8, dlyDivR = 6;
    float dlyFeedback = 0.45f, dlyPingPong = 0.0f, dlyWow = 0.15f, dlyDiffuse = 0.0f;
    float dlyHp = 120.0f, dlyLp = 9000.0f, dlyMix = 0.25f;

    std::int32_t cmpMode = 0;
    float cmpThreshold = -18.0f, cmpRatio = 3.0f, cmpAttack = 12.0f, cmpRelease = 140.0f;
    float cmpUpAmt = 0.5f, cmpDownAmt = 0.5f, cmpMix = 1.0f;

    float eqLowGain = 0.0f, eqMidGain = 0.0f, eqMidFreq = 900.0f, eqHighGain = 0.0f, eqTilt = 0.0f;

    std::int32_t satType = 0;
    float satDrive = 6.0f, satTone = 0.0f, satMix = 1.0f;
    bool satMixLegacy = false;

    float choRate = 0.4f, choDepth = 0.5f;
    std::int32_t choVoices = 3;
    float choMix = 0.5f;

    float phsRate = 0.3f, phsDepth = 0.7f;
    std::int32_t phsStages = 6;
    float phsFeedback = 0.3f, phsMix = 0.5f;

    float flgRate = 0.25f, flgDepth = 0.6f, flgFeedback = 0.5f, flgMix = 0.5f;

    float utlWidth = 1.0f, utlPan = 0.0f, utlGain = 0.0f;
    bool utlDc = true;
    bool engine10Legacy = false;

    float bassMonoHz = 0.0f;
    bool clipOn = false;
    float clipDrive = 0.0f, clipSoft = 0.3f;

    // 1 from the snapshot; the block render writes the block's quality (0 Eco, 1 Standard, 2 Ultra).
    std::int32_t quality = 1;
};

// Decodes the rack order word: bit 63 set marks a stored order, nibble k holding the effect at
// position k. Any other word is the default order. A nibble above 8 leaves its position empty.
std::array<std::int32_t, kNumEffects> decodeFxOrder (std::int64_t orderWord) noexcept;

FxSnapshot takeFxSnapshot (const EngineParams& params, std::int64_t orderWord, double tempo) noexcept;
} // namespace tesk
