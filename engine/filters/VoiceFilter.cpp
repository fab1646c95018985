/*
 * Turns a voice's filter settings into coefficients for one of five models (state-variable,
 * ladder, comb, formant, glass) and runs that model in place on left and right buffers. update
 * comes first: it works out the coefficients and notes the model in cachedModel, and process and
 * processGroup choose their loop by that note rather than by the settings they are given. process
 * renders one voice; processGroup sorts several voices by kind, lets those of one kind share a
 * SIMD loop and hands the others to process. Filter state stays in each VoiceFilter's own sections
 * in both cases, so a voice may move between the two from block to block.
 */
#include "engine/filters/VoiceFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/filters/QuadSections.h"
#include "engine/filters/StereoSections.h"
#include "engine/filters/WideSections.h"

namespace tesk
{
// Scales the cutoff by 2^(distance from kKeytrackCentre × keytrack / 12). With keytrack 1, a pitch
// 12 above the centre takes 1000 Hz to 2000 Hz; with keytrack 0.5 the same pitch gives about 1414
// Hz.
float VoiceFilter::keyedCutoff (float cutoff, float keytrack, double pitch) noexcept
{
    if (keytrack == 0.0f)
        return cutoff; // what the exponential gives, without it

    const auto fromCentre = static_cast<float> (pitch) - static_cast<float> (kKeytrackCentre);
    return cutoff * std::exp2 (fromCentre * keytrack / 12.0f);
}

void VoiceFilter::init()
{
    for (auto& line : combs)
        line.allocate();

    // Lowered before reset runs, so that reset skips its comb branch for rings that have only just
    // been allocated.
    combsTouched = false;
    reset (0);
}

void VoiceFilter::reset (std::uint64_t seed) noexcept
{
    for (auto& section : svfs)
        section.clear();

    for (auto& section : ladders)
        section.clear();

    // Clearing 64 KB per filter at every note start would be wasted on rings nothing has written.
    if (combsTouched)
    {
        for (auto& line : combs)
            line.clear();

        combsTouched = false;
    }

    for (auto& section : formants)
        section.clear();

    glassResonators.reset (seed);
    // Makes the next update see a change of model. Until then process finds no model to run and
    // leaves the signal as it is.
    cachedModel = kNoModel;
}

// Call this before process or processGroup for each stretch of samples. pitch acts only through
// the keyed cutoff, while frequency and samples matter to Glass alone.
void VoiceFilter::update (const FilterSettings& settings, double frequency, double pitch, double sampleRate,
                          int samples) noexcept
{
    if (settings.model != cachedModel)
    {
        // States left from an earlier run of the new model must not sound again. reset also sets
        // cachedModel to kNoModel, so the new model has to be stored after it, or every update
        // would clear the filter.
        reset (0);
        cachedModel = settings.model;
    }

    mix = settings.mix;

    // A filter that is off is not heard until an update that finds it on sets every coefficient
    // again; only the Glass shimmer keeps time meanwhile.
    if (! settings.on)
    {
        if (settings.model == glass)
            glassResonators.advanceShimmer (settings, sampleRate, samples);

        return;
    }

    // The keyed cutoff serves as cutoff for svf and ladder, as pitch for comb and as an input to
    // the formants' vowel. Glass gets the settings and the frequency instead.
    const auto c = keyedCutoff (settings.cutoff, settings.keytrack, pitch);
    const auto sr = static_cast<float> (sampleRate);

    switch (settings.model)
    {
        case svf:
        {
            // Both sides share their coefficients: worked out once, and again only when they move
            // (the cutoff on its own, as a drifting voice's does).
            if (c != svfMemo.cutoff || sampleRate != svfMemo.sampleRate)
            {
                // gainFor costs a tangent and dampingFor an exponential, so each has its own key
                // and a moving cutoff leaves the damping alone. A cutoff of 12000 Hz at 48000 Hz
                // gives a gain of tan(pi/4) = 1; a resonance of 0.5 gives a damping of 1 / (0.5 ×
                // 2^2.65), about 0.32.
                svfMemo.cutoff = c;
                svfMemo.sampleRate = sampleRate;
                svfMemo.gain = Svf::gainFor (c, sampleRate);
            }

            if (settings.resonance != svfMemo.resonance)
            {
                svfMemo.resonance = settings.resonance;
                svfMemo.damping = Svf::dampingFor (settings.resonance);
            }

            const auto gain = svfMemo.gain;
            const auto damping = svfMemo.damping;

            // Both sections must get the same values: runSvf takes its coefficients from section 0
            // alone, and process reads the slope and the morph weights there too.
            for (auto& section : svfs)
            {
                section.setGainAndDamping (gain, damping);
                section.setMorph (settings.morph);
                // Only selects the path. The second stage's states are not cleared when the slope
                // changes.
                section.secondStage = settings.slope24;
            }
            break;
        }

        case ladder:
            if (c != ladderMemo.cutoff || settings.resonance != ladderMemo.resonance || settings.drive != ladderMemo.drive
                || sampleRate != ladderMemo.sampleRate)
            {
                // Loop and drive are recomputed separately, so turning one knob does not pay for
                // the other. The memo stands for what ladders[0] holds, so code that changes those
                // coefficients elsewhere must invalidate it as well.
                if (c != ladderMemo.cutoff || settings.resonance != ladderMemo.resonance || sampleRate != ladderMemo.sampleRate)
                    ladders[0].setLoop (c, settings.resonance, sampleRate);

                if (settings.drive != ladderMemo.drive)
                    ladders[0].setDrive (settings.drive);

                ladders[1].copyCoefficients (ladders[0]);
                // Stored last, since the comparisons above still need the old values.
                ladderMemo = { c, settings.resonance, settings.drive, sampleRate };
            }

            // antiAlias is not part of the memo, so it is set on every update, even when no
            // coefficient moved.
            for (auto& section : ladders)
                section.antiAlias = settings.antiAlias;
            break;

        case comb:
        {
            // The delay is one period of the keyed cutoff in samples: 480 Hz at 48000 Hz gives
            // 100, if the limits allow it. The second clamp keeps the result within what a
            // CombLine accepts, whatever the sample rate.
            const auto pitchHz = std::clamp (c, kMinCombFrequency, kMaxCombFrequencyRatio * sr);
            const auto delay = std::clamp (sr / pitchHz, CombLine::kMinDelay, CombLine::kMaxDelay);
            // Resonance 0 to 1 maps to feedback 0 to kMaxCombFeedback, and values outside that
            // range are held at the ends.
            const auto feedback = std::clamp (settings.resonance * kMaxCombFeedback, 0.0f, kMaxCombFeedback);

            for (auto& line : combs)
            {
                line.delay = delay;
                line.feedback = feedback;
            }
            break;
        }

        case formant:
            for (auto& section : formants)
                section.setVowel (c, settings.resonance, settings.morph, sampleRate);
            break;

        case glass:
            glassResonators.update (settings, frequency, sampleRate, samples);
            break;

        default:
            break;
    }
}

template <typename Step>
void VoiceFilter::runModel (float* left, float* right, int count, Step&& step) noexcept
{
    const auto wet = mix;

    // Both sides in one pass: their recursions are independent, so the processor overlaps them.
    for (int s = 0; s < count; ++s)
    {
        const auto xl = left[s];
        const auto xr = right[s];
        // Blends from dry to wet: with input 0.5, filter output 0.1 and wet 0.25 the result is 0.5
        // - 0.4 × 0.25 = 0.4. The input is read into a local first because the output overwrites
        // it.
        left[s] = xl + (step (0, xl) - xl) * wet;
        right[s] = xr + (step (1, xr) - xr) * wet;
    }
}

namespace
{
// Exact comparison works because setMorph gives exactly 1, 0, 0 at morph 0. All the weights count:
// at a morph of 1e-9 the low weight still rounds to 1, but the band weight is not 0, so the full
// path runs.
bool svfLowOnly (const Svf& section) noexcept
{
    return section.lowWeight == 1.0f && section.bandWeight == 0.0f && section.highWeight == 0.0f;
}

// The pair's states live in locals for the loop: held in the members, every sample would store
// them and load them back, since the compiler cannot rule out that the buffers alias them.
template <typename Section, typename Step>
void runPair (std::array<Section, 2>& sections, float* left, float* right, int count, float wet, Step&& step) noexcept
{
    auto l = sections[0];
    auto r = sections[1];

    for (int s = 0; s < count; ++s)
    {
        const auto xl = left[s];
        const auto xr = right[s];
        left[s] = xl + (step (l, xl) - xl) * wet;
        right[s] = xr + (step (r, xr) - xr) * wet;
    }

    // Without this copy back the next block would start from the states this one began with.
    sections[0] = l;
    sections[1] = r;
}
} // namespace

// Filters the buffers in place. Of the settings only the on switch is read here; the rest took
// effect in the last update.
void VoiceFilter::process (float* left, float* right, int count, const FilterSettings& settings) noexcept
{
    if (! settings.on || count < 1)
        return;

    // The coefficients belong to the model the last update saw, so that is the one that runs.
    switch (cachedModel)
    {
        case svf:
        {
            const bool lowOnly = svfLowOnly (svfs[0]);

            // Slope and morph are settled once per block and become template arguments, so the
            // sample loop does not test them.
            if (svfs[0].secondStage)
            {
                if (lowOnly)
                    stereoSections::runSvf<true, true> (svfs, left, right, count, mix);
                else
                    stereoSections::runSvf<true, false> (svfs, left, right, count, mix);
            }
            else
            {
                if (lowOnly)
                    stereoSections::runSvf<false, true> (svfs, left, right, count, mix);
                else
                    stereoSections::runSvf<false, false> (svfs, left, right, count, mix);
            }
            break;
        }

        case ladder:
            // The left section answers for both, since update gives the two the same coefficients
            // and antiAlias flag.
            switch (ladders[0].driveStage())
            {
                case Ladder::DriveStage::antiAliased:
                    // The first sample's quotient reads previousInput and previousLogCosh from the
                    // section, so priming has to come before the run.
                    for (auto& section : ladders)
                        section.primeDrive();

                    stereoSections::runLadder<Ladder::DriveStage::antiAliased> (ladders, left, right, count, mix);
                    break;
                // The loop is fed the plain input here, but each run still stores its last sample
                // in previousInput, so that the record of the input stays current.
                case Ladder::DriveStage::trackOnly:
                    stereoSections::runLadder<Ladder::DriveStage::trackOnly> (ladders, left, right, count, mix);
                    break;
                case Ladder::DriveStage::plain:
                    stereoSections::runLadder<Ladder::DriveStage::plain> (ladders, left, right, count, mix);
                    break;
                case Ladder::DriveStage::none:
                    stereoSections::runLadder<Ladder::DriveStage::none> (ladders, left, right, count, mix);
                    break;
            }
            break;

        case comb:
            // Without allocated rings the signal passes unchanged.
            if (combs[0].isAllocated())
            {
                // Tells the next reset that the rings hold sound. If it were not set, a new note
                // would start with the echoes of the last one.
                combsTouched = true;
                runModel (left, right, count, [this] (int c, float x) { return combs[static_cast<size_t> (c)].tick (x); });
            }
            break;

        case formant:
            runPair (formants, left, right, count, mix, [] (Formant& f, float x) { return f.process (x); });
            break;

        case glass:
            // Takes no mix here, unlike the other models; the resonators were handed the settings
            // in update.
            glassResonators.process (left, right, count);
            break;

        default:
            break; // an unknown model passes the signal
    }
}
namespace
{
// What a voice's filter runs this sub-block, so that voices running the same sections share a loop.
enum class Kind { silent, alone, svf12, svf12Low, svf24, svf24Low, ladderNone, ladderTrack, ladderAntiAliased, ladderPlain, formant };

// Binds the two flags and leaves the quad count K as the only open parameter, since the runner
// takes a template over K alone. The nested At is what gets passed.
template <bool twoStages, bool lowOnly>
struct SvfKernel
{
    template <std::size_t K>
    struct At
    {
        static void run (const quadSections::Quad<Svf>* quads, int count) noexcept { quadSections::runSvfs<K, twoStages, lowOnly> (quads, count); }
    };
};

template <Ladder::DriveStage stage>
struct LadderKernel
{
    template <std::size_t K>
    struct At
    {
        static void run (const quadSections::Quad<Ladder>* quads, int count) noexcept { quadSections::runLadders<K, stage> (quads, count); }
    };
};

template <bool twoStages, bool lowOnly>
struct SvfWideKernel
{
    template <std::size_t K>
    struct At
    {
        TESK_WIDE static void run (const wideSections::Oct<Svf>* octs, int count) noexcept { wideSections::runSvfs<K, twoStages, lowOnly> (octs, count); }
    };
};

template <Ladder::DriveStage stage>
struct LadderWideKernel
{
    template <std::size_t K>
    struct At
    {
        TESK_WIDE static void run (const wideSections::Oct<Ladder>* octs, int count) noexcept { wideSections::runLadders<K, stage> (octs, count); }
    };
};

// Has no flags to bind, but keeps the nested At because runWide looks for that name in whatever
// kernel it is given.
struct FormantWideKernel
{
    template <std::size_t K>
    struct At
    {
        TESK_WIDE static void run (const wideSections::Oct<Formant>* octs, int count) noexcept { wideSections::runFormants<K> (octs, count); }
    };
};

// Up to kMaxOcts groups of four voices in one loop.
template <typename Section, template <std::size_t> class Kernel>
void runOcts (const wideSections::Oct<Section>* octs, std::size_t octCount, int count) noexcept
{
    // Ensures that a full group of voices, all of one kind, fits the array of octs, so octsOf
    // cannot index past its end.
    static_assert (wideSections::kMaxOcts * wideSections::kVoices == VoiceFilter::kMaxGroup);

    // Turns the run-time count into a template argument. A larger kMaxOcts needs further cases
    // here, or the default would leave those voices unfiltered.
    switch (octCount)
    {
        case 4: Kernel<4>::run (octs, count); break;
        case 3: Kernel<3>::run (octs, count); break;
        case 2: Kernel<2>::run (octs, count); break;
        case 1: Kernel<1>::run (octs, count); break;
        default: break;
    }
}
} // namespace

// The four arrays run in parallel, one entry per voice. Each voice needs its own filter and
// buffers, because voices are rendered in order of kind, not of index, and their states are
// updated through pointers.
void VoiceFilter::processGroup (VoiceFilter* const* filters, float* const* lefts, float* const* rights,
                                const FilterSettings* const* settings, int voices, int count) noexcept
{
    // kinds and the section groups have room for kMaxGroup voices; entries beyond that are not
    // processed, so a caller with more must split them.
    voices = std::min (voices, kMaxGroup);
    Kind kinds[kMaxGroup];

    for (int v = 0; v < voices; ++v)
    {
        const auto& f = *filters[v];
        auto& kind = kinds[v];

        // No loop below picks up a silent voice, so its buffers stay as they are, just as process
        // returns early for it.
        if (! settings[v]->on || count < 1)
            kind = Kind::silent;
        else if (f.cachedModel == svf)
        {
            // The same test as in process, so a voice takes the same path alone or in company.
            const auto low = svfLowOnly (f.svfs[0]);
            kind = f.svfs[0].secondStage ? (low ? Kind::svf24Low : Kind::svf24) : (low ? Kind::svf12Low : Kind::svf12);
        }
        else if (f.cachedModel == ladder)
        {
            switch (f.ladders[0].driveStage())
            {
                case Ladder::DriveStage::none: kind = Kind::ladderNone; break;
                case Ladder::DriveStage::trackOnly: kind = Kind::ladderTrack; break;
                case Ladder::DriveStage::antiAliased: kind = Kind::ladderAntiAliased; break;
                case Ladder::DriveStage::plain: kind = Kind::ladderPlain; break;
            }
        }
        else if (f.cachedModel == formant)
            kind = Kind::formant;
        else
            kind = Kind::alone;
    }

    // One bit per kind: voices of svf12 (2) and ladderNone (6) give 4 + 64 = 68. The mask lets
    // absent kinds be skipped without another walk over the voices.
    unsigned present = 0;
    for (int v = 0; v < voices; ++v)
        present |= 1u << static_cast<unsigned> (kinds[v]);

    const auto has = [present] (Kind kind) { return (present & (1u << static_cast<unsigned> (kind))) != 0; };

    // Pairs of voices of one kind make the quads; a voice left without a partner runs alone.
    const auto quadsOf = [&] (Kind kind, auto& quads, auto member) {
        std::size_t quadCount = 0;
        // Index of the voice still looking for a partner, or -1. If voices 0, 2 and 5 share a
        // kind, 0 and 2 form a quad and 5 is left waiting at the end.
        int waiting = -1;

        for (int v = 0; v < voices; ++v)
        {
            if (kinds[v] != kind)
                continue;

            if (waiting < 0)
            {
                waiting = v;
                continue;
            }

            auto& quad = quads[quadCount++];
            // The quad points at the filters' own section pairs, so the shared loop reads and
            // writes their states directly. io lists the first voice's two sides, then the
            // second's.
            quad.first = &(filters[waiting]->*member);
            quad.second = &(filters[v]->*member);
            quad.io = { { lefts[waiting], rights[waiting], lefts[v], rights[v] } };
            quad.firstWet = filters[waiting]->mix;
            quad.secondWet = filters[v]->mix;
            waiting = -1;
        }

        // Runs at once, before the quads do; the order is free because voices share neither state
        // nor buffers.
        if (waiting >= 0)
            filters[waiting]->process (lefts[waiting], rights[waiting], count, *settings[waiting]);

        return quadCount;
    };

    // Where AVX2 may run, four voices of a kind to a group of eight lanes, a group short of four
    // filled with spare sections (copies of the kind's first voice's, cleared) on silence; a
    // voice that is the only one of its kind runs alone. In pieces of at most wideSections::kRun
    // samples.
    const bool wide = wideLanes::available();
    alignas (32) float silence[wideSections::kRun];
    bool silenceCleared = false;

    const auto sharesWide = [&] (Kind kind) {
        return wide && std::count (kinds, kinds + voices, kind) > 1;
    };

    // Slot n of a group owns channels 2n and 2n + 1. Six voices of a kind make two groups: one
    // with four voices, one with two voices and two spares.
    const auto octsOf = [&] (Kind kind, auto& octs, auto& spare, auto member, int start) {
        std::size_t octCount = 0;
        int filled = 0;

        for (int v = 0; v < voices; ++v)
        {
            if (kinds[v] != kind)
                continue;

            auto& oct = octs[octCount];
            oct.voices[filled] = &(filters[v]->*member);
            oct.io.data[2 * filled] = lefts[v] + start;
            oct.io.data[2 * filled + 1] = rights[v] + start;
            oct.wet[filled] = filters[v]->mix;
            // Counted up with each voice and untouched by the padding below, so real ends as the
            // number of slots that hold a voice.
            oct.real = ++filled;

            if (filled == wideSections::kVoices)
            {
                ++octCount;
                filled = 0;
            }
        }

        if (filled > 0)
        {
            auto& oct = octs[octCount++];

            // Only a short group needs the silent buffer, so it is filled on first use and then
            // kept for the rest of the call.
            if (! silenceCleared)
            {
                std::fill (silence, silence + wideSections::kRun, 0.0f);
                silenceCleared = true;
            }

            for (; filled < wideSections::kVoices; ++filled)
            {
                oct.voices[filled] = &spare;
                oct.io.data[2 * filled] = silence;
                oct.io.data[2 * filled + 1] = silence;
                // Slot 0 is known to be set, as padding happens only when at least one voice is in
                // the group.
                oct.wet[filled] = oct.wet[0];
            }
        }

        return octCount;
    };

    // The kind must be present, since the search for its first voice is not checked. Callers make
    // sure through sharesWide, which asks for at least two.
    const auto runWide = [&] (Kind kind, auto member, auto kernel) {
        using Sections = std::remove_reference_t<decltype (filters[0]->*member)>;
        using Section = typename Sections::value_type;
        std::array<wideSections::Oct<Section>, wideSections::kMaxOcts> octs;
        // A copy, so clearing it leaves the voice's own states alone while the coefficients come
        // from a real section of this kind.
        auto spare = filters[std::find (kinds, kinds + voices, kind) - kinds]->*member;

        for (auto& section : spare)
            section.clear();

        for (int start = 0; start < count; start += wideSections::kRun)
        {
            // Groups are rebuilt for each piece because their buffer pointers include start. The
            // last piece may be shorter: if kRun were 64, 150 samples would go as 64, 64 and 22.
            const auto octCount = octsOf (kind, octs, spare, member, start);
            runOcts<Section, decltype (kernel)::template At> (octs.data(), octCount, std::min (wideSections::kRun, count - start));
        }
    };

    // The flags arrive as types such as std::true_type and are read through decltype, because a
    // function parameter's value cannot serve as a template argument.
    const auto svfKind = [&] (Kind kind, auto twoStages, auto lowOnly) {
        if (! has (kind))
            return;

        if (sharesWide (kind))
        {
            runWide (kind, &VoiceFilter::svfs, SvfWideKernel<decltype (twoStages)::value, decltype (lowOnly)::value> {});
            return;
        }

        // Two voices to a quad, so half of kMaxGroup is enough even if all voices are of one kind.
        // For a single voice the count comes back 0, as quadsOf has already run it.
        std::array<quadSections::Quad<Svf>, kMaxGroup / 2> quads;
        const auto quadCount = quadsOf (kind, quads, &VoiceFilter::svfs);
        quadSections::runAll<Svf, SvfKernel<decltype (twoStages)::value, decltype (lowOnly)::value>::template At> (quads.data(), quadCount, count);
    };

    const auto ladderKind = [&] (Kind kind, auto stage) {
        if (! has (kind))
            return;

        constexpr auto driveStage = decltype (stage)::value;

        // The shared loops take the sections as they are, so every voice is primed first. A voice
        // left without a partner is primed again in process, so primeDrive has to bear being
        // called twice in a row.
        if constexpr (driveStage == Ladder::DriveStage::antiAliased)
            for (int v = 0; v < voices; ++v)
                if (kinds[v] == kind)
                    for (auto& section : filters[v]->ladders)
                        section.primeDrive();

        if (sharesWide (kind))
        {
            runWide (kind, &VoiceFilter::ladders, LadderWideKernel<driveStage> {});
            return;
        }

        std::array<quadSections::Quad<Ladder>, kMaxGroup / 2> quads;
        const auto quadCount = quadsOf (kind, quads, &VoiceFilter::ladders);
        quadSections::runAll<Ladder, LadderKernel<driveStage>::template At, quadSections::kMaxLadderQuads> (quads.data(), quadCount, count);
    };

    using yes = std::true_type;
    using no = std::false_type;
    using Stage = Ladder::DriveStage;
    // The flags must agree with how kinds were assigned above: svf24Low means two stages and low
    // only, hence yes, yes. Each voice has exactly one kind, so no voice runs twice and the order
    // of these calls does not matter.
    svfKind (Kind::svf12, no {}, no {});
    svfKind (Kind::svf12Low, no {}, yes {});
    svfKind (Kind::svf24, yes {}, no {});
    svfKind (Kind::svf24Low, yes {}, yes {});
    ladderKind (Kind::ladderNone, std::integral_constant<Stage, Stage::none> {});
    ladderKind (Kind::ladderTrack, std::integral_constant<Stage, Stage::trackOnly> {});
    ladderKind (Kind::ladderAntiAliased, std::integral_constant<Stage, Stage::antiAliased> {});
    ladderKind (Kind::ladderPlain, std::integral_constant<Stage, Stage::plain> {});

    // Formant voices share eight-lane loops only; in four lanes each runs alone.
    const bool formantsAlone = has (Kind::formant) && ! sharesWide (Kind::formant);

    if (has (Kind::formant) && ! formantsAlone)
        runWide (Kind::formant, &VoiceFilter::formants, FormantWideKernel {});

    // Comb, glass and unknown models end here, along with formant voices that found no wide loop
    // to share.
    if (has (Kind::alone) || formantsAlone)
        for (int v = 0; v < voices; ++v)
            if (kinds[v] == Kind::alone || (formantsAlone && kinds[v] == Kind::formant))
                filters[v]->process (lefts[v], rights[v], count, *settings[v]);
}
} // namespace tesk
