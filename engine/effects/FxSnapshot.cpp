/*
 * Gathers the effects' settings for one block out of the shared engine parameters into a plain
 * struct, and unpacks the rack order from a 64-bit word. The order word and the tempo come in as
 * arguments; the rest is read from the parameters. The block's quality is not set here and keeps
 * the struct's initial value.
 */
#include "engine/effects/FxSnapshot.h"

#include <cstddef>

namespace tesk
{
std::array<std::int32_t, kNumEffects> decodeFxOrder (std::int64_t orderWord) noexcept
{
    // This order stands for any word without the mark bit. A plain zero would otherwise decode to
    // effect 0 in every position.
    std::array<std::int32_t, kNumEffects> order { 0, 1, 2, 3, 4, 5, 6, 7, 8 };

    // Bit 63 is the sign bit, so a marked word is negative. The nine nibbles fill bits 0 to 35: a
    // low byte of 0x10 puts effect 0 first and effect 1 second. Nibbles are neither range-checked
    // nor compared, so 9 to 15 pass through for the rack to skip, and an effect named twice runs
    // twice.
    if (orderWord < 0)
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = static_cast<std::int32_t> ((static_cast<std::uint64_t> (orderWord) >> (4 * k)) & 0xfu);

    return order;
}

FxSnapshot takeFxSnapshot (const EngineParams& params, std::int64_t orderWord, double tempo) noexcept
{
    FxSnapshot fx;
    const auto& g = params.globals;
    // The named fields below pass themselves as the fallback, so their defaults are written once,
    // as the struct's initialisers.
    const auto value = [&g] (int index, float fallback) { return readValue (g[static_cast<std::size_t> (index)], fallback); };
    const auto choice = [&g] (int index, std::int32_t fallback) { return readChoice (g[static_cast<std::size_t> (index)], fallback); };
    const auto on = [&g] (int index, bool fallback) { return readSwitch (g[static_cast<std::size_t> (index)], fallback); };

    fx.order = decodeFxOrder (orderWord);

    // The switches lie in a row from global::fxOn in EffectId order, so one index serves as both
    // the parameter offset and the effect number. Reordering either would switch the wrong
    // effects.
    for (int e = 0; e < kNumEffects; ++e)
        fx.on[static_cast<std::size_t> (e)] = on (global::fxOn + e, false);

    fx.softClipOn = on (global::softClipOn, fx.softClipOn);
    // The parameter marks the old behaviour and the field the new one, hence the inversion.
    fx.modernSoftClip = ! readFlag (params.engineLegacy);
    fx.tempo = tempo;

    fx.revSize = value (global::revSize, fx.revSize);
    fx.revDecay = value (global::revDecay, fx.revDecay);
    fx.revDamp = value (global::revDamp, fx.revDamp);
    fx.revPreDelay = value (global::revPreDelay, fx.revPreDelay);
    fx.revShimmer = value (global::revShimmer, fx.revShimmer);
    fx.revShimmerInt = choice (global::revShimmerInt, fx.revShimmerInt);
    // Revision 0 selects the legacy reverb, 1 and up the current one. The acquire load also keeps
    // the parameter reads below it from being moved ahead of it.
    fx.legacyReverb = params.reverbDspRev.load (std::memory_order_acquire) < 1;
    fx.revWidth = value (global::revWidth, fx.revWidth);
    fx.revMix = value (global::revMix, fx.revMix);

    fx.dlyTimeL = value (global::dlyTimeL, fx.dlyTimeL);
    fx.dlyTimeR = value (global::dlyTimeR, fx.dlyTimeR);
    fx.dlySync = on (global::dlySync, fx.dlySync);
    fx.dlyDivL = choice (global::dlyDivL, fx.dlyDivL);
    fx.dlyDivR = choice (global::dlyDivR, fx.dlyDivR);
    fx.dlyFeedback = value (global::dlyFeedback, fx.dlyFeedback);
    fx.dlyPingPong = value (global::dlyPingPong, fx.dlyPingPong);
    fx.dlyWow = value (global::dlyWow, fx.dlyWow);
    fx.dlyDiffuse = value (global::dlyDiffuse, fx.dlyDiffuse);
    fx.dlyHp = value (global::dlyHp, fx.dlyHp);
    fx.dlyLp = value (global::dlyLp, fx.dlyLp);
    fx.dlyMix = value (global::dlyMix, fx.dlyMix);

    fx.cmpMode = choice (global::cmpMode, fx.cmpMode);
    fx.cmpThreshold = value (global::cmpThreshold, fx.cmpThreshold);
    fx.cmpRatio = value (global::cmpRatio, fx.cmpRatio);
    fx.cmpAttack = value (global::cmpAttack, fx.cmpAttack);
    fx.cmpRelease = value (global::cmpRelease, fx.cmpRelease);
    fx.cmpUpAmt = value (global::cmpUpAmt, fx.cmpUpAmt);
    fx.cmpDownAmt = value (global::cmpDownAmt, fx.cmpDownAmt);
    fx.cmpMix = value (global::cmpMix, fx.cmpMix);

    fx.eqLowGain = value (global::eqLowGain, fx.eqLowGain);
    fx.eqMidGain = value (global::eqMidGain, fx.eqMidGain);
    fx.eqMidFreq = value (global::eqMidFreq, fx.eqMidFreq);
    fx.eqHighGain = value (global::eqHighGain, fx.eqHighGain);
    fx.eqTilt = value (global::eqTilt, fx.eqTilt);

    fx.satType = choice (global::satType, fx.satType);
    fx.satDrive = value (global::satDrive, fx.satDrive);
    fx.satTone = value (global::satTone, fx.satTone);
    fx.satMix = value (global::satMix, fx.satMix);
    fx.satMixLegacy = readFlag (params.satMixLegacy);

    fx.choRate = value (global::choRate, fx.choRate);
    fx.choDepth = value (global::choDepth, fx.choDepth);
    fx.choVoices = choice (global::choVoices, fx.choVoices);
    fx.choMix = value (global::choMix, fx.choMix);

    fx.phsRate = value (global::phsRate, fx.phsRate);
    fx.phsDepth = value (global::phsDepth, fx.phsDepth);
    fx.phsStages = choice (global::phsStages, fx.phsStages);
    fx.phsFeedback = value (global::phsFeedback, fx.phsFeedback);
    fx.phsMix = value (global::phsMix, fx.phsMix);

    fx.flgRate = value (global::flgRate, fx.flgRate);
    fx.flgDepth = value (global::flgDepth, fx.flgDepth);
    fx.flgFeedback = value (global::flgFeedback, fx.flgFeedback);
    fx.flgMix = value (global::flgMix, fx.flgMix);

    fx.utlWidth = value (global::utlWidth, fx.utlWidth);
    fx.utlPan = value (global::utlPan, fx.utlPan);
    fx.utlGain = value (global::utlGain, fx.utlGain);
    fx.utlDc = on (global::utlDc, fx.utlDc);
    fx.engine10Legacy = readFlag (params.engine10Legacy);

    fx.bassMonoHz = value (global::bassMonoHz, fx.bassMonoHz);
    fx.clipOn = on (global::clipOn, fx.clipOn);
    fx.clipDrive = value (global::clipDrive, fx.clipDrive);
    fx.clipSoft = value (global::clipSoft, fx.clipSoft);
    return fx;
}
} // namespace tesk
