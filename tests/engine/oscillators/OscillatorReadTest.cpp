/*
 * Holds the block renders of the wavetable and analog oscillators against plain loops that work
 * one lane and one sample at a time, to the bit. A test gives renderer and reference the same
 * settings, starting phases and outputs, often runs two sub-blocks so that the phases carry over,
 * and compares the results. The renders are repeated for the kernel widths the machine offers,
 * chosen through a process-wide switch that a scope guard sets and puts back. Other tests cover
 * what is kept between renders: a table's cubic terms and the lane groups.
 */
#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/WideLanes.h"
#include "engine/oscillators/AnalogOscillator.h"
#include "engine/oscillators/WavetableOscillator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using tesk::FrameRead;
using tesk::OscillatorSettings;
using tesk::Wavetable;
using tesk::WavetableOscillator;

// Four frames of uneven, full-band content, so that every point of a cubic read matters.
const Wavetable& unevenTable()
{
    static const Wavetable table = [] {
        std::vector<float> data (4 * static_cast<size_t> (Wavetable::kFrameSize));
        // A fixed seed gives the same noise on each run, so a failure can be repeated.
        std::uint32_t state = 12345u;
        for (auto& x : data)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly, so x covers -1 up to just below 1 without
            // rounding; 8388608 gives 0.
            x = static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
        }
        return Wavetable::build (data.data(), 4, "Uneven", false);
    }();
    return table;
}

// The one-lane read bent by a warp, one lane and one sample at a time.
template <int warp>
double referenceWarp (double phi, double amount, float sibling)
{
    // The warp is a template argument, while the tests pick it at run time. This wrapper gives the
    // warps one plain signature, so that they can stand in a table of function pointers.
    return WavetableOscillator::warpPhase<warp> (phi, amount, sibling);
}

using WarpFunction = double (*) (double, double, float);
// Indexed by the warp number, so the order must follow it.
constexpr WarpFunction kReferenceWarps[] = { referenceWarp<0>, referenceWarp<1>, referenceWarp<2>, referenceWarp<3>,
                                             referenceWarp<4>, referenceWarp<5>, referenceWarp<6>, referenceWarp<7> };

// The plain read one lane and one sample at a time, the form every faster path must match; with a
// warp (and the warp amount and sibling input it reads) or the formant spread, bent as the
// one-lane loop bends it.
void referenceWavetable (double* phases, float* left, float* right, int count, double increment,
                         const OscillatorSettings& settings, const float* fm, float fmDepth, int warp = 0,
                         const float* sibling = nullptr, const Wavetable& table = unevenTable())
{
    // Lanes are added to the output one after another, starting with lane 0. Float addition
    // depends on its order, so a faster path has to sum in a way that rounds the same.
    for (int i = 0; i < tesk::unisonCount (settings); ++i)
    {
        const auto unison = tesk::UnisonVoice::make (i, settings);
        const auto u = increment * unison.ratio;
        // The mip level is chosen from the lane's own detuned increment, so two lanes of one note
        // can read different levels.
        const auto lane = WavetableOscillator::laneFor (table, Wavetable::mipLevelFor (u), u, unison, settings.tablePosition);
        const auto offset = static_cast<double> (settings.phase) + unison.phaseOffset;

        for (int j = 0; j < count; ++j)
        {
            // The order counts: offset, then FM, then the formant bend, then the warp, with a wrap
            // after each of the first three so that the next one starts from a phase within one
            // cycle.
            auto phi = tesk::wrapPhase (offset + phases[i]);
            // The product is formed in float and widened afterwards. Multiplying in double would
            // round differently and break the comparison to the bit.
            if (fm != nullptr)
                phi = tesk::wrapPhase (phi + static_cast<double> (fmDepth * fm[j]));
            if (settings.spreadMode == 3)
                phi = tesk::wrapPhase (phi + static_cast<double> (unison.formantDepth) * std::sin (6.283185307179586 * phi));
            // Without a sibling input the warp is given 0. Mode 0 goes through the table as well,
            // so the reference has one path for all modes.
            phi = kReferenceWarps[warp] (phi, static_cast<double> (settings.warpAmount), sibling != nullptr ? sibling[j] : 0.0f);

            const auto position = phi * Wavetable::kFrameSize;
            const float y = settings.linearRead ? tesk::readBetweenFrames<FrameRead::linear> (lane.frameA, lane.frameB, lane.weight, position)
                                                : tesk::readBetweenFrames<FrameRead::cubic> (lane.frameA, lane.frameB, lane.weight, position);
            left[j] += y * unison.leftGain;
            right[j] += y * unison.rightGain;
            // Moves by the plain increment: FM and warp bend only where the sample is read, never
            // the running phase. The caller's array is updated, so a second call carries on from
            // here.
            phases[i] = tesk::advancePhase (phases[i], u);
        }
    }
}
} // namespace

namespace
{
// The forms a render can take on this machine: the four-float kernels, and the eight-float ones
// where the processor has them. Leaves the wide forms allowed, as a render finds them.
std::vector<bool> kernelForms()
{
    return tesk::wideLanes::supported() ? std::vector<bool> { false, true } : std::vector<bool> { false };
}

// Sets the process-wide switch for one scope. The destructor puts back true, not the value found
// before, so a guard nested in another would end the outer one's effect early.
struct WideFormsAllowed
{
    explicit WideFormsAllowed (bool allowed) { tesk::wideLanes::setAllowed (allowed); }
    ~WideFormsAllowed() { tesk::wideLanes::setAllowed (true); }
};
} // namespace

// The voice counts cover a lone lane, part-filled groups, full groups of four and 16 lanes, with
// both read kinds, FM on and off, and table positions at the ends and between frames.
TEST (WavetableRead, EveryLaneCountReadsAsThePlainOneLaneLoopToTheBit)
{
    for (const bool wideForm : kernelForms())
    {
        const WideFormsAllowed forms (wideForm);

        const struct { int voices; bool linear; bool fm; float position; int spreadMode; } cases[] = {
            { 1, false, false, 0.0f, 0 },   { 1, true, false, 0.4f, 0 },    { 1, false, true, 0.7f, 0 },
            { 2, false, false, 0.2f, 0 },   { 3, true, true, 0.0f, 1 },     { 4, false, false, 0.5f, 2 },
            { 5, false, true, 1.0f, 0 },    { 8, true, false, 0.33f, 1 },   { 16, false, true, 0.9f, 2 },
            { 4, false, false, 0.0f, 0 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << (wideForm ? "eight-float" : "four-float") << ", " << c.voices
                                             << " voices, linear " << c.linear << ", fm " << c.fm << ", position "
                                             << c.position << ", spread mode " << c.spreadMode);
            OscillatorSettings settings;
            settings.voices = c.voices;
            settings.detune = 37.0f;
            settings.linearRead = c.linear;
            settings.tablePosition = c.position;
            settings.spreadMode = c.spreadMode;
            settings.phase = 0.3f;

            WavetableOscillator oscillator;
            oscillator.table = &unevenTable();
            std::vector<double> expectedPhases (tesk::kMaxUnison);
            // Steps of 0.061 put the lanes at different places in the cycle, from 0.999 down to
            // 0.084 for lane 15, so they do not wrap on the same sample.
            for (int i = 0; i < tesk::kMaxUnison; ++i)
                oscillator.phases[i] = expectedPhases[static_cast<size_t> (i)] = 0.999 - 0.061 * i; // some wrap at once

            // Odd counts leave a tail after the four-sample steps; FM pushes read phases across the wrap.
            constexpr int count = 61;
            std::vector<float> fm (count);
            for (int j = 0; j < count; ++j)
                fm[static_cast<size_t> (j)] = static_cast<float> (std::sin (0.37 * j));

            const float* fmInput = c.fm ? fm.data() : nullptr;
            // The outputs start with a signal, since a render adds to them; one that overwrote
            // would lose the 0.125 and -0.25.
            std::vector<float> left (count, 0.125f), right (count, -0.25f);
            auto expectedLeft = left, expectedRight = right;

            // Low and high mip levels; the unison settings move between the sub-blocks, as modulation moves them.
            for (const double increment : { 0.0113, 0.23 })
            {
                if (increment > 0.1)
                {
                    settings.detune = 4.0f;
                    settings.spread = 0.9f;
                    settings.level = 0.4f;
                }

                oscillator.render (left.data(), right.data(), count, increment, settings, fmInput, 1.7f, 0.0, nullptr);
                referenceWavetable (expectedPhases.data(), expectedLeft.data(), expectedRight.data(), count, increment, settings,
                                 fmInput, 1.7f);
            }

            // memcmp looks at the bits, so unlike == it also tells -0 from 0, and equal NaNs would
            // match.
            EXPECT_EQ (0, std::memcmp (left.data(), expectedLeft.data(), count * sizeof (float)));
            EXPECT_EQ (0, std::memcmp (right.data(), expectedRight.data(), count * sizeof (float)));
            // Lanes beyond the voice count are compared too: the reference never moves them, so
            // the render must not either.
            for (int i = 0; i < tesk::kMaxUnison; ++i)
                EXPECT_EQ (oscillator.phases[i], expectedPhases[static_cast<size_t> (i)]) << "lane " << i;
        }
    }
}

// Warps 0 to 7 and the formant spread, alone and together, with and without FM. Five, six and
// seven voices leave part-filled groups after a full one, where the kernels could take another
// path.
TEST (WavetableRead, EveryWarpAndTheFormantSpreadReadAsTheOneLaneLoopToTheBit)
{
    for (const bool wideForm : kernelForms())
    {
        const WideFormsAllowed forms (wideForm);

        const struct { int warp; int voices; bool fm; bool formant; bool sibling; } cases[] = {
            { 1, 4, false, false, false }, { 2, 3, true, false, false }, { 3, 5, false, false, false },
            { 4, 8, true, false, false },  { 5, 1, false, false, false }, { 6, 6, false, false, false },
            { 7, 4, false, false, true },  { 7, 2, true, false, false },  { 0, 4, false, true, false },
            { 0, 7, true, true, false },   { 1, 4, false, true, false },  { 5, 16, true, true, false },
            { 5, 7, true, false, false },  { 3, 8, true, false, false },  { 1, 6, true, false, false },
            { 6, 7, true, false, false },  { 6, 16, false, false, false },
            // A lone lane under a sine bend, alone or after full groups.
            { 4, 1, false, false, false }, { 1, 5, true, false, false },  { 7, 5, false, false, true },
            { 0, 9, true, true, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << (wideForm ? "eight-float" : "four-float") << ", warp " << c.warp << ", "
                                             << c.voices << " voices, fm " << c.fm << ", formant " << c.formant
                                             << ", sibling " << c.sibling);
            OscillatorSettings settings;
            settings.voices = c.voices;
            settings.detune = 23.0f;
            settings.spread = 0.8f;
            // Mode 3 is the formant spread, the one the reference bends with a sine before the
            // warp.
            settings.spreadMode = c.formant ? 3 : 0;
            settings.tablePosition = 0.45f;
            settings.phase = 0.6f;
            settings.warpMode = c.warp;
            settings.warpAmount = c.warp == 0 ? 0.0f : 0.63f;

            WavetableOscillator oscillator;
            oscillator.table = &unevenTable();
            std::vector<double> expectedPhases (tesk::kMaxUnison);
            for (int i = 0; i < tesk::kMaxUnison; ++i)
                oscillator.phases[i] = expectedPhases[static_cast<size_t> (i)] = 0.97 - 0.057 * i;

            constexpr int count = 45;
            std::vector<float> fm (count), sibling (count);
            for (int j = 0; j < count; ++j)
            {
                fm[static_cast<size_t> (j)] = static_cast<float> (std::sin (0.41 * j));
                // Every ninth value is exactly 0, so the zero branch and the other one fall into
                // the same group of samples.
                sibling[static_cast<size_t> (j)] = j % 9 == 0 ? 0.0f : static_cast<float> (std::cos (0.29 * j)); // 0 reads the sine
            }

            const float* fmInput = c.fm ? fm.data() : nullptr;
            const float* siblingInput = c.sibling ? sibling.data() : nullptr;
            std::vector<float> left (count, 0.125f), right (count, -0.25f);
            auto expectedLeft = left, expectedRight = right;

            for (const double increment : { 0.0097, 0.19 })
            {
                oscillator.render (left.data(), right.data(), count, increment, settings, fmInput, 0.9f, 0.0, siblingInput);
                // The reference does not look at settings.warpMode; it gets the warp as an
                // argument, and the two must name the same mode.
                referenceWavetable (expectedPhases.data(), expectedLeft.data(), expectedRight.data(), count, increment, settings,
                                    fmInput, 0.9f, c.warp, siblingInput);
            }

            EXPECT_EQ (0, std::memcmp (left.data(), expectedLeft.data(), count * sizeof (float)));
            EXPECT_EQ (0, std::memcmp (right.data(), expectedRight.data(), count * sizeof (float)));
            for (int i = 0; i < tesk::kMaxUnison; ++i)
                EXPECT_EQ (oscillator.phases[i], expectedPhases[static_cast<size_t> (i)]) << "lane " << i;
        }
    }
}

// The cubic's stored terms were worked out with subnormals kept; where a term meets one, a read
// that flushes them would work it out otherwise, so such a table keeps no terms.
TEST (WavetableRead, ATableOfTinyValuesReadsAsTheOneLaneLoopWhileSubnormalsFlush)
{
    // Shows first that a table of ordinary values does keep terms; otherwise the empty terms of
    // the tiny one would prove nothing.
    ASSERT_FALSE (unevenTable().terms.empty());

    std::vector<float> data (static_cast<size_t> (Wavetable::kFrameSize));
    // Values up to 1e-36 are still normal floats, whose smallest is about 1.2e-38, but near the
    // zero crossings the samples and the differences between them fall below that.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = 1.0e-36f * static_cast<float> (std::sin (6.283185307179586 * 5.0 * static_cast<double> (i) / Wavetable::kFrameSize));
    const auto tiny = Wavetable::build (data.data(), 1, "Tiny", false);
    EXPECT_TRUE (tiny.terms.empty());

    for (const bool wideForm : kernelForms())
    {
        SCOPED_TRACE (wideForm ? "eight-float" : "four-float");
        const WideFormsAllowed forms (wideForm);
        // Set only after the table was built, so building keeps subnormals while the renderer and
        // the reference both flush them. The former mode returns at the end of each pass.
        const juce::ScopedNoDenormals flushed;

        OscillatorSettings settings;
        settings.voices = 4;
        settings.detune = 30.0f;
        WavetableOscillator oscillator;
        oscillator.table = &tiny;
        std::vector<double> expectedPhases (tesk::kMaxUnison, 0.0);

        constexpr int count = 64;
        std::vector<float> left (count), right (count), expectedLeft (count), expectedRight (count);
        oscillator.render (left.data(), right.data(), count, 0.0113, settings, nullptr, 0.0f, 0.0, nullptr);
        referenceWavetable (expectedPhases.data(), expectedLeft.data(), expectedRight.data(), count, 0.0113, settings,
                            nullptr, 0.0f, 0, nullptr, tiny);

        EXPECT_EQ (0, std::memcmp (left.data(), expectedLeft.data(), count * sizeof (float)));
        EXPECT_EQ (0, std::memcmp (right.data(), expectedRight.data(), count * sizeof (float)));
    }
}

// Terms cost four times a table's memory, so a big imported table goes without them and still
// reads as the one-lane loop does.
TEST (WavetableRead, OnlyTablesUpToTheTermCapKeepCubicTerms)
{
    // The cap itself and one frame more, so that an off-by-one in the comparison fails on one of
    // the two.
    for (const int frames : { Wavetable::kMaxTermFrames, Wavetable::kMaxTermFrames + 1 })
    {
        SCOPED_TRACE (frames);
        // Both factors are widened first, so that the product is formed in size_t and not in int.
        std::vector<float> data (static_cast<size_t> (frames) * static_cast<size_t> (Wavetable::kFrameSize));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<float> (std::sin (6.283185307179586 * 3.0 * static_cast<double> (i) / Wavetable::kFrameSize));
        const auto table = Wavetable::build (data.data(), frames, "Big", false);
        // Terms must be there at the cap and missing above it. The renders that follow take the
        // stored terms in one case and have to manage without them in the other, and both must
        // give the reference's bits.
        EXPECT_EQ (frames > Wavetable::kMaxTermFrames, table.terms.empty());

        for (const bool wideForm : kernelForms())
        {
            SCOPED_TRACE (wideForm ? "eight-float" : "four-float");
            const WideFormsAllowed forms (wideForm);

            OscillatorSettings settings;
            settings.voices = 5;
            settings.detune = 25.0f;
            settings.tablePosition = 0.37f;
            WavetableOscillator oscillator;
            oscillator.table = &table;
            std::vector<double> expectedPhases (tesk::kMaxUnison, 0.0);

            constexpr int count = 64;
            std::vector<float> left (count), right (count), expectedLeft (count), expectedRight (count);
            oscillator.render (left.data(), right.data(), count, 0.0113, settings, nullptr, 0.0f, 0.0, nullptr);
            referenceWavetable (expectedPhases.data(), expectedLeft.data(), expectedRight.data(), count, 0.0113, settings,
                                nullptr, 0.0f, 0, nullptr, table);

            EXPECT_EQ (0, std::memcmp (left.data(), expectedLeft.data(), count * sizeof (float)));
            EXPECT_EQ (0, std::memcmp (right.data(), expectedRight.data(), count * sizeof (float)));
        }
    }
}

// An oscillator may keep what it worked out about a table between sub-blocks. Here the table
// changes under it while its address, frame count, pitch and settings stay the same, so the kept
// data has to be dropped on account of the new contents. A second oscillator that has never
// rendered shows what the right output is.
TEST (WavetableRead, ATableRebuiltInPlaceIsReadAfreshAtTheNextSubBlock)
{
    const auto frames = [] (float harmonic) {
        // The two frames hold whole cycles of the sine, so a rebuilt table differs only in its
        // harmonic.
        std::vector<float> data (2 * static_cast<size_t> (Wavetable::kFrameSize));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<float> (std::sin (6.283185307179586 * harmonic * static_cast<double> (i) / Wavetable::kFrameSize));
        return data;
    };
    const auto first = frames (1.0f), second = frames (3.0f);

    OscillatorSettings settings;
    settings.voices = 5; // a group of four and a lone lane
    settings.detune = 20.0f;
    settings.tablePosition = 0.5f;

    // The same Wavetable object, built again with the same frame count, as a slot that takes a
    // new table would be.
    Wavetable slot = Wavetable::build (first.data(), 2, "First", false);
    WavetableOscillator oscillator;
    oscillator.table = &slot;

    constexpr int count = 32;
    std::vector<float> left (count), right (count);
    // This render is not compared; it gives the oscillator the chance to keep lanes of the first
    // table.
    oscillator.render (left.data(), right.data(), count, 0.01, settings, nullptr, 0.0f, 0.0, nullptr);

    // Assigned to the same object, so oscillator.table still points at it and nothing tells the
    // oscillator directly.
    slot = Wavetable::build (second.data(), 2, "Second", false);
    WavetableOscillator fresh;
    fresh.table = &slot;
    // The first render has moved the phases, and both oscillators must start the second sub-block
    // from the same ones.
    std::copy (std::begin (oscillator.phases), std::end (oscillator.phases), std::begin (fresh.phases));

    std::vector<float> expectedLeft (count), expectedRight (count);
    // The outputs still hold the first table's sound, while the fresh oscillator adds to zeros.
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    oscillator.render (left.data(), right.data(), count, 0.01, settings, nullptr, 0.0f, 0.0, nullptr);
    fresh.render (expectedLeft.data(), expectedRight.data(), count, 0.01, settings, nullptr, 0.0f, 0.0, nullptr);

    EXPECT_EQ (0, std::memcmp (left.data(), expectedLeft.data(), count * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (right.data(), expectedRight.data(), count * sizeof (float)));
}

// Lane groups kept across a drifting pitch must hold what a fresh make() builds, including
// sub-blocks where a lane crosses into another mip level.
TEST (WavetableRead, KeptLaneGroupsFollowADriftingPitchAsFreshOnes)
{
    using Groups = WavetableOscillator::LaneGroups;
    // Stays the same throughout, because the table is never rebuilt in this test.
    constexpr unsigned revision = 1;
    // Around 0.5 / 64, where lanes detuned apart fall on either side of a mip boundary.
    const double pitches[] = { 0.0077, 0.0077, 0.00775, 0.0078, 0.00781, 0.00782, 0.0079, 0.0078, 0.0077 };

    for (const int voices : { 1, 3, 4, 5, 8, tesk::kMaxUnison })
    {
        for (const float position : { 0.0f, 0.4f })
        {
            SCOPED_TRACE (testing::Message() << voices << " voices, table position " << position);
            OscillatorSettings settings;
            settings.voices = voices;
            settings.detune = 40.0f;
            settings.tablePosition = position;
            settings.phase = 0.25f;

            // Made once, since these settings do not change; only the increment does.
            tesk::UnisonVoice unison[tesk::kMaxUnison];
            for (int i = 0; i < voices; ++i)
                unison[i] = tesk::UnisonVoice::make (i, settings);

            const auto& table = unevenTable();
            Groups kept;

            // The limit is 0.0078125. The pitch rises through it and comes back, so lanes change
            // level in both directions, and the second pitch repeats the first exactly.
            for (const double increment : pitches)
            {
                // The order runs from cheap to full: keep the groups if nothing changed, else
                // adjust them to the new pitch, else build them again. make() runs only when both
                // others return false, as they must for the empty groups of the first pitch.
                if (! kept.holdFor (table, voices, increment, settings, revision)
                    && ! kept.retune (table, unison, voices, increment, settings, revision))
                    kept.make (table, unison, voices, increment, settings, revision);

                Groups fresh;
                // Built from nothing at each pitch, so an error that retune() leaves behind is
                // seen at the step where it arises and not only at the end.
                fresh.make (table, unison, voices, increment, settings, revision);

                // Runs over the groups in use, rounding up: 5 voices in groups of four make two.
                for (int index = 0; index * tesk::WavetableLanes::kWidth < voices; ++index)
                {
                    const auto& a = kept.groups[index];
                    const auto& b = fresh.groups[index];
                    EXPECT_EQ (a.active, b.active);
                    EXPECT_EQ (kept.blend[index], fresh.blend[index]);

                    // Compares the whole width, so the idle lanes of a part-filled group must also
                    // hold what make() puts there, as a kernel may compute them along with the
                    // others.
                    for (int g = 0; g < tesk::WavetableLanes::kWidth; ++g)
                    {
                        EXPECT_EQ (a.frameA[g], b.frameA[g]);
                        EXPECT_EQ (a.frameB[g], b.frameB[g]);
                        EXPECT_EQ (a.weight[g], b.weight[g]);
                        EXPECT_EQ (a.leftGain[g], b.leftGain[g]);
                        EXPECT_EQ (a.rightGain[g], b.rightGain[g]);
                        EXPECT_EQ (a.increment[g], b.increment[g]);
                        EXPECT_EQ (a.offset[g], b.offset[g]);
                        EXPECT_EQ (a.formantDepth[g], b.formantDepth[g]);
                    }
                }
            }
        }
    }
}

namespace
{
// Built once and kept for the whole run, so the oscillators may hold the pointer. The order must
// agree with kSawTable, kTriTable and kSineTable, which index it.
const tesk::Wavetable* analogTables()
{
    static const Wavetable tables[] = { Wavetable::makeInitSaw(), Wavetable::makeTri(), Wavetable::makeSine() };
    return tables;
}

// The analog morph one lane and one sample at a time, with a lane restarting whenever its sync
// master wraps (the lane's own pitch, or syncIncrement's where that is above zero).
void referenceAnalog (double* phases, double* syncPhases, float* left, float* right, int count, double increment,
                      const OscillatorSettings& settings, const float* fm, float fmDepth, double syncIncrement)
{
    using tesk::AnalogOscillator;
    const float h = settings.shape;
    // The shape runs through three equal regions: sine to triangle, triangle to saw, and saw to
    // pulse. morph is the way through the current one, from 0 to 1: shape 0.5 is in region 1 and
    // gives 3 * (0.5 - 1/3) = 0.5.
    const int region = h < AnalogOscillator::kThird ? 0 : (h < AnalogOscillator::kTwoThirds ? 1 : 2);
    const float morph = 3.0f * (h - (region == 0 ? 0.0f : (region == 1 ? AnalogOscillator::kThird : AnalogOscillator::kTwoThirds)));
    const auto* tables = analogTables();

    for (int i = 0; i < tesk::unisonCount (settings); ++i)
    {
        const auto unison = tesk::UnisonVoice::make (i, settings);
        const auto u = increment * unison.ratio;
        const bool sync = settings.syncSemitones > 0.01f || syncIncrement > 0.0;
        // With sync the lane reads faster than its note while the master keeps the note's pitch:
        // 12 semitones double the increment, 19 make it about three times as large.
        const auto v = settings.syncSemitones > 0.01f ? u * std::exp2 (static_cast<double> (settings.syncSemitones) / 12.0) : u;
        // An outside master is the same for all lanes; without one, each lane is restarted at its
        // own detuned pitch.
        const auto master = syncIncrement > 0.0 ? syncIncrement : u;
        // Chosen from v, the speed at which the table is really read, and not from the note's u.
        const int level = Wavetable::mipLevelFor (v);
        const float* sine = tables[AnalogOscillator::kSineTable].frame (level, 0);
        const float* tri = tables[AnalogOscillator::kTriTable].frame (level, 0);
        const float* saw = tables[AnalogOscillator::kSawTable].frame (level, 0);
        const auto offset = static_cast<double> (settings.phase) + unison.phaseOffset;

        for (int j = 0; j < count; ++j)
        {
            auto phi = tesk::wrapPhase (offset + phases[i]);
            if (fm != nullptr)
                phi = tesk::wrapPhase (phi + static_cast<double> (fmDepth * fm[j]));

            float y;
            if (region == 2)
            {
                auto psi = phi + static_cast<double> (settings.pulseWidth);
                // One subtraction is enough, since phi is below 1 and the pulse width does not
                // reach past 1.
                psi -= psi >= 1.0 ? 1.0 : 0.0;
                const float w = tesk::hermiteCycle (saw, phi);
                // Taking a saw shifted by the width from the saw leaves a pulse, reached in full
                // at morph 1. In exact arithmetic this equals w minus the shifted saw times morph,
                // but that form rounds differently, so it must not be simplified.
                y = w + ((w - tesk::hermiteCycle (saw, psi)) - w) * morph;
            }
            else
            {
                const float a = tesk::hermiteCycle (region == 0 ? sine : tri, phi);
                y = a + (tesk::hermiteCycle (region == 0 ? tri : saw, phi) - a) * morph;
            }

            left[j] += y * unison.leftGain;
            right[j] += y * unison.rightGain;
            // The lane advances first and may then be restarted, so a wrap of the master overrides
            // this step.
            phases[i] = tesk::advancePhase (phases[i], v);

            if (sync)
            {
                syncPhases[i] += master;
                if (syncPhases[i] >= 1.0)
                {
                    // The master keeps its remainder, so 1.01 becomes 0.01 and its pitch stays
                    // exact. The lane restarts at 0 itself, without adding the fraction of a
                    // sample that has passed.
                    syncPhases[i] = tesk::wrapPhase (syncPhases[i]);
                    phases[i] = 0.0;
                }
            }
        }
    }
}
} // namespace

TEST (AnalogRead, TheMorphReadsAsThePlainPerSampleLoopToTheBit)
{
    // Counts past four run lanes in groups, with a lone last lane or a part-filled group; the sync
    // cases restart lanes from the oscillator's own sync pitch or from another oscillator.
    const struct { float shape; int voices; bool fm; float width; int spreadMode; float syncSemitones; double syncIncrement; } cases[] = {
        { 0.0f, 1, false, 0.5f, 1, 0.0f, 0.0 },   { 0.2f, 3, true, 0.5f, 1, 0.0f, 0.0 },
        { 0.5f, 1, true, 0.5f, 1, 0.0f, 0.0 },    { 0.6f, 4, false, 0.5f, 1, 0.0f, 0.0 },
        { 0.8f, 1, false, 0.1f, 1, 0.0f, 0.0 },   { 1.0f, 2, true, 0.99f, 1, 0.0f, 0.0 },
        { 0.3f, 5, false, 0.5f, 0, 0.0f, 0.0 },   { 0.69f, 8, false, 0.5f, 0, 0.0f, 0.0 },
        { 0.53f, 7, true, 0.5f, 0, 0.0f, 0.0 },   { 0.9f, 16, true, 0.3f, 2, 0.0f, 0.0 },
        { 0.1f, 6, false, 0.5f, 0, 7.5f, 0.0 },   { 0.75f, 9, true, 0.4f, 1, 19.0f, 0.0 },
        { 0.45f, 3, false, 0.5f, 0, 0.0f, 0.013 }, { 0.95f, 16, true, 0.6f, 0, 12.0f, 0.021 },
        { 0.55f, 1, true, 0.5f, 1, 5.0f, 0.0 },
    };

    for (const bool wideForm : kernelForms())
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (wideForm ? "eight" : "four") << " floats, shape " << c.shape << ", "
                                         << c.voices << " voices, fm " << c.fm << ", sync " << c.syncSemitones << " / "
                                         << c.syncIncrement);
        const WideFormsAllowed forms (wideForm);
        OscillatorSettings settings;
        settings.voices = c.voices;
        settings.shape = c.shape;
        settings.pulseWidth = c.width;
        settings.spreadMode = c.spreadMode;
        settings.syncSemitones = c.syncSemitones;
        settings.phase = 0.7f;

        tesk::AnalogOscillator oscillator;
        oscillator.tables = analogTables();
        std::vector<double> expectedPhases (tesk::kMaxUnison), expectedSyncPhases (tesk::kMaxUnison);
        for (int i = 0; i < tesk::kMaxUnison; ++i)
        {
            oscillator.phases[i] = expectedPhases[static_cast<size_t> (i)] = 0.998 - 0.07 * i;
            // Spread over 0 to 0.75 for 16 lanes, so the masters wrap on different samples and a
            // group has to restart its lanes one by one. Where sync is off these phases must come
            // out unchanged.
            oscillator.syncPhases[i] = expectedSyncPhases[static_cast<size_t> (i)] = 0.05 * i;
        }

        constexpr int count = 45;
        std::vector<float> fm (count);
        for (int j = 0; j < count; ++j)
            fm[static_cast<size_t> (j)] = static_cast<float> (std::cos (0.29 * j));

        const float* fmInput = c.fm ? fm.data() : nullptr;
        std::vector<float> left (count, 0.5f), right (count, 0.0f);
        auto expectedLeft = left, expectedRight = right;

        for (const double increment : { 0.0071, 0.19 })
        {
            // Detune and blend change along with the pitch, so the second sub-block needs new
            // ratios and gains while the phases run on.
            if (increment > 0.1)
            {
                settings.detune = 60.0f;
                settings.blend = 0.2f;
            }

            // With an outside increment of 0.013, lane 0's master covers 90 * 0.013 = 1.17 cycles
            // over both sub-blocks, so it restarts once, in the second.
            oscillator.render (left.data(), right.data(), count, increment, settings, fmInput, 1.3f, c.syncIncrement);
            referenceAnalog (expectedPhases.data(), expectedSyncPhases.data(), expectedLeft.data(), expectedRight.data(),
                             count, increment, settings, fmInput, 1.3f, c.syncIncrement);
        }

        EXPECT_EQ (0, std::memcmp (left.data(), expectedLeft.data(), count * sizeof (float)));
        EXPECT_EQ (0, std::memcmp (right.data(), expectedRight.data(), count * sizeof (float)));
        for (int i = 0; i < tesk::kMaxUnison; ++i)
        {
            EXPECT_EQ (oscillator.phases[i], expectedPhases[static_cast<size_t> (i)]) << "lane " << i;
            EXPECT_EQ (oscillator.syncPhases[i], expectedSyncPhases[static_cast<size_t> (i)]) << "lane " << i;
        }
    }
}

// renderSync() is held to another reference than warp 2 in render(): not one read at a bent phase,
// but two reads at neighbouring whole ratios, blended. The reference is written out in the test
// because it needs two table lanes for each voice.
TEST (WavetableRead, TheSyncWarpReadsAsTheOneLaneLoopToTheBit)
{
    for (const bool wideForm : kernelForms())
    {
        const WideFormsAllowed forms (wideForm);

        const struct { int voices; bool fm; bool linear; float amount; float tablePosition; } cases[] = {
            { 1, false, false, 0.3f, 0.45f }, { 3, true, false, 0.55f, 0.45f }, { 4, false, true, 0.3f, 0.0f },
            { 5, true, false, 1.0f, 0.7f },   { 8, false, false, 0.05f, 0.45f }, { 16, true, true, 0.8f, 0.2f },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << (wideForm ? "eight-float" : "four-float") << ", " << c.voices << " voices, fm "
                                             << c.fm << ", linear " << c.linear << ", amount " << c.amount);
            OscillatorSettings settings;
            settings.voices = c.voices;
            settings.detune = 23.0f;
            settings.spread = 0.8f;
            settings.spreadMode = 1; // phase spread: each lane starts elsewhere
            settings.tablePosition = c.tablePosition;
            settings.phase = 0.6f;
            settings.linearRead = c.linear;
            settings.warpMode = 2;
            settings.warpAmount = c.amount;

            WavetableOscillator oscillator;
            oscillator.table = &unevenTable();
            std::vector<double> expectedPhases (tesk::kMaxUnison);
            for (int i = 0; i < tesk::kMaxUnison; ++i)
                oscillator.phases[i] = expectedPhases[static_cast<size_t> (i)] = 0.97 - 0.057 * i;

            constexpr int count = 45;
            std::vector<float> fm (count);
            for (int j = 0; j < count; ++j)
                fm[static_cast<size_t> (j)] = static_cast<float> (std::sin (0.41 * j));
            const float* fmInput = c.fm ? fm.data() : nullptr;

            std::vector<float> left (count, 0.125f), right (count, -0.25f);
            auto expectedLeft = left, expectedRight = right;

            // The amount 0..1 covers ratios 1 to 8. An amount of 0.3 gives 3.1, so the reads run
            // at 3 and 4 times the phase, with about a tenth of the second mixed in. At 1 the
            // ratio is 8 and the cap keeps both at 8, with d = 0.
            const double ratio = static_cast<double> (c.amount) * 7.0 + 1.0;
            const double m = std::floor (ratio);
            const auto d = static_cast<float> (ratio - m);
            const double t = std::min (m + 1.0, 8.0);
            // Takes the lane as an argument, because both ratios read through it, each with its
            // own frames.
            const auto between = [&settings] (const WavetableOscillator::Lane& lane, double psi) {
                const auto position = psi * Wavetable::kFrameSize;
                return settings.linearRead ? tesk::readBetweenFrames<FrameRead::linear> (lane.frameA, lane.frameB, lane.weight, position)
                                           : tesk::readBetweenFrames<FrameRead::cubic> (lane.frameA, lane.frameB, lane.weight, position);
            };

            for (const double increment : { 0.0097, 0.031 })
            {
                oscillator.renderSync (left.data(), right.data(), count, increment, settings, fmInput, 0.9f, 0.0);

                for (int i = 0; i < c.voices; ++i)
                {
                    const auto unison = tesk::UnisonVoice::make (i, settings);
                    const auto u = increment * unison.ratio;
                    // The ratios read the table at different speeds, so each gets the mip level
                    // for its own. laneFor() is still handed u, the increment by which the phase
                    // moves.
                    const auto laneM = WavetableOscillator::laneFor (unevenTable(), Wavetable::mipLevelFor (u * m), u, unison, settings.tablePosition);
                    const auto laneT = WavetableOscillator::laneFor (unevenTable(), Wavetable::mipLevelFor (u * t), u, unison, settings.tablePosition);
                    auto& phase = expectedPhases[static_cast<size_t> (i)];

                    for (int j = 0; j < count; ++j)
                    {
                        // FM is added before the ratio is applied, so the ratio multiplies its
                        // push along with the phase.
                        auto phi = tesk::wrapPhase (static_cast<double> (settings.phase) + unison.phaseOffset + phase);
                        if (fmInput != nullptr)
                            phi = tesk::wrapPhase (phi + static_cast<double> (0.9f * fm[static_cast<size_t> (j)]));
                        // At a whole ratio a read finishes its last cycle just as phi wraps, so
                        // neither read jumps there; reading at 3.1 directly would break off in the
                        // middle of a cycle.
                        const float yM = between (laneM, tesk::wrapPhase (phi * m));
                        const float yT = between (laneT, tesk::wrapPhase (phi * t));
                        // The blend is kept in this form, in float, because the comparison needs
                        // the same rounding.
                        const float y = yM + (yT - yM) * d;
                        expectedLeft[static_cast<size_t> (j)] += y * unison.leftGain;
                        expectedRight[static_cast<size_t> (j)] += y * unison.rightGain;
                        phase = tesk::advancePhase (phase, u);
                    }
                }
            }

            EXPECT_EQ (0, std::memcmp (left.data(), expectedLeft.data(), count * sizeof (float)));
            EXPECT_EQ (0, std::memcmp (right.data(), expectedRight.data(), count * sizeof (float)));
            // Includes lanes past the voice count, which have to keep their starting phases.
            for (int i = 0; i < tesk::kMaxUnison; ++i)
                EXPECT_EQ (oscillator.phases[i], expectedPhases[static_cast<size_t> (i)]) << "lane " << i;
        }
    }
}
