/*
 * Checks the built-in wavetables numerically: the recipe list, the stored layout, the spectrum of
 * each mip level, the choice of level for a pitch, and the interpolated reads. Spectral tests pass
 * stored frames through harmonicAmplitudes and compare them with a series or with level 0, while
 * reproducibility tests compare raw bytes with sameSamples. Tests on the BuiltInTables fixture
 * share one set of tables, built once in recipe order, so a test must not change them; the others
 * build what they need. The literal sample indexes and levels assume 2048-sample frames and eleven
 * mip levels.
 */
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "engine/oscillators/FrameRead.h"
#include "engine/oscillators/Wavetable.h"
#include "engine/oscillators/WavetableFactory.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>

using tesk::Wavetable;
using tesk::WavetableFactory;

namespace
{
constexpr int kSize = Wavetable::kFrameSize;

// Peak amplitude of every harmonic 0..1024 of one stored frame, measured with a forward FFT.
std::vector<double> harmonicAmplitudes (const float* frame)
{
    const juce::dsp::FFT fft (Wavetable::kFftOrder);
    // The transform writes kSize complex bins, so both buffers need the full frame length although
    // just the lower half is read afterwards.
    std::vector<std::complex<float>> in (kSize), out (kSize);

    for (int i = 0; i < kSize; ++i)
        in[(size_t) i] = { frame[i], 0.0f };

    fft.perform (in.data(), out.data(), false);

    std::vector<double> amplitudes (kSize / 2 + 1);
    for (int k = 0; k <= kSize / 2; ++k)
    {
        // A real signal splits a partial between bin k and its mirror bin, so the inner bins count
        // twice. Bins 0 and kSize / 2 have no mirror. A sine of peak 1 gives a bin magnitude of
        // 1024, and 2 * 1024 / 2048 is 1 again.
        const double edge = (k == 0 || k == kSize / 2) ? 1.0 : 2.0;
        amplitudes[(size_t) k] = edge * std::abs (out[(size_t) k]) / kSize;
    }

    return amplitudes;
}

bool sameSamples (const Wavetable& a, const Wavetable& b)
{
    if (a.name != b.name || a.frameCount != b.frameCount || a.revised != b.revised)
        return false;

    for (int level = 0; level < Wavetable::kMipLevels; ++level)
    {
        const auto& x = a.mips[(size_t) level];
        const auto& y = b.mips[(size_t) level];
        // The sizes go first because memcmp reads x.size() floats from both buffers.
        if (x.size() != y.size() || std::memcmp (x.data(), y.data(), x.size() * sizeof (float)) != 0)
            return false;
    }

    return true;
}

// Float transforms leave residue around -120 dB; a partial that leaked through would be far above.
constexpr double kLeakFloor = 1.0e-5;

// The tables sit in a static pointer because the suite hooks are static and run once around all
// the tests, whereas a new fixture object is made for each test.
class BuiltInTables : public ::testing::Test
{
protected:
    // Revision is allowed for each recipe, so a table that has a revised form is stored revised
    // here; a test that needs the legacy form builds it itself. Position i matches recipe i, which
    // EveryRecipeBuildsWithItsShape relies on.
    static void SetUpTestSuite()
    {
        tables = std::make_unique<std::vector<Wavetable>>();
        for (const auto& recipe : WavetableFactory::recipes())
            tables->push_back (WavetableFactory::makeTable (recipe.name, true));
    }

    static void TearDownTestSuite() { tables.reset(); }

    // A miss is recorded as a failure and answered with the first table, so the caller still holds
    // a valid reference and the test runs on. This needs at least one table to exist.
    static const Wavetable& table (const char* name)
    {
        for (const auto& t : *tables)
            if (t.name == name)
                return t;

        ADD_FAILURE() << "no table " << name;
        return tables->front();
    }

    static std::unique_ptr<std::vector<Wavetable>> tables;
};

std::unique_ptr<std::vector<Wavetable>> BuiltInTables::tables;
} // namespace

// Order matters as well as content: 36 fixed names come first, then 44 generated ones in which
// four families take turns. Index 57 is 21 past 36, and 21 / 4 is 5 remainder 1, hence the sixth
// table of the second family, Anneal 6.
TEST (WavetableFactory, ListsTheEightyRecipesInOrder)
{
    const char* const named[] = {
        "Init Saw", "Warm Saw", "Bright Saw", "Square Law", "Hollow", "Even Keel", "Fifth Stack", "Organ Flue",
        "Comb Teeth", "Tine", "Bend Low", "Bend High", "S-Fold", "Knee", "FM Glass", "FM Bell", "FM Reed",
        "FM Growl", "FM Chime", "FM Wire", "Vowel Ah", "Vowel Oh", "Vowel Eh", "Vowel Ee", "Shard 1", "Shard 2",
        "Shard 3", "Shard 4", "Grit 1", "Grit 2", "Grit 3", "Grit 4", "PWM Sweep", "Sync Sweep", "Saw Stack",
        "Octave Pump"
    };

    const struct { int index; const char* name; } generated[] = {
        { 36, "Ember 1" }, { 37, "Anneal 1" }, { 38, "Crucible 1" }, { 39, "Morvane 1" }, { 40, "Ember 2" },
        { 57, "Anneal 6" }, { 76, "Ember 11" }, { 78, "Crucible 11" }, { 79, "Morvane 11" }
    };

    const auto& recipes = WavetableFactory::recipes();
    ASSERT_EQ (recipes.size(), 80u);
    // The same address on both calls shows that the list is one shared object and not a fresh
    // copy, so references into it outlive the call.
    EXPECT_EQ (&recipes, &WavetableFactory::recipes());

    for (size_t i = 0; i < std::size (named); ++i)
        EXPECT_STREQ (recipes[i].name, named[i]) << i;

    for (const auto& g : generated)
        EXPECT_STREQ (recipes[(size_t) g.index].name, g.name);

    for (size_t i = 0; i < recipes.size(); ++i)
    {
        // Indexes 24 to 31 are the Shard and Grit tables. These and the generated ones have four
        // frames, the rest eight.
        const bool fourFrames = (i >= 24 && i < 32) || i >= 36;
        EXPECT_EQ (recipes[i].frames, fourFrames ? 4 : 8) << recipes[i].name;
    }
}

// The near misses differ by letter case, a trailing space or a number just outside a family's
// range (Ember 0, Morvane 12), so a lookup that trims, folds case or builds names from numbers
// fails here. hasRevisedForm has to answer false for unknown names as well.
TEST (WavetableFactory, NamesAreMatchedExactly)
{
    const struct { const char* name; bool contained; bool revisedForm; } cases[] = {
        { "Init Saw", true, false },     { "init saw", false, false },  { "Morvane 11", true, false },
        { "Morvane 12", false, false },  { "", false, false },          { "Knee", true, true },
        { "Knee ", false, false },       { "PWM Sweep", true, true },   { "Sync Sweep", true, true },
        { "Bend Low", true, true },      { "Bend High", true, true },   { "S-Fold", true, true },
        { "Saw Stack", true, false },    { "Grit 4", true, false },     { "Ember 0", false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (WavetableFactory::contains (c.name), c.contained) << c.name;
        EXPECT_EQ (WavetableFactory::hasRevisedForm (c.name), c.revisedForm) << c.name;
    }
}

TEST_F (BuiltInTables, EveryRecipeBuildsWithItsShape)
{
    const auto& recipes = WavetableFactory::recipes();
    ASSERT_EQ (tables->size(), recipes.size());

    for (size_t i = 0; i < recipes.size(); ++i)
    {
        const auto& t = (*tables)[i];
        SCOPED_TRACE (recipes[i].name);

        EXPECT_EQ (t.name, juce::String (recipes[i].name));
        EXPECT_EQ (t.frameCount, recipes[i].frames);
        EXPECT_EQ (t.revised, WavetableFactory::hasRevisedForm (recipes[i].name));

        for (const auto& level : t.mips)
        {
            // A level is one flat array with its frames kFrameStride floats apart. This must hold
            // before the frame pointers below are read, hence ASSERT.
            ASSERT_EQ (level.size(), (size_t) t.frameCount * Wavetable::kFrameStride);
            for (const auto x : level)
                ASSERT_TRUE (std::isfinite (x));
        }

        // Each frame's copies across the wrap hold its other end, so reads need no index mask.
        for (int level = 0; level < Wavetable::kMipLevels; ++level)
            for (int f = 0; f < t.frameCount; ++f)
            {
                // The pointer addresses sample 0 of the frame, with one stored copy before it and
                // kFrameTail copies after its end, so index -1 still lies within the array. They
                // are plain copies, so equality is exact.
                const auto* frame = t.frame (level, f);
                ASSERT_EQ (frame[-1], frame[kSize - 1]) << "level " << level << " frame " << f;
                for (int s = 0; s < Wavetable::kFrameTail; ++s)
                    ASSERT_EQ (frame[kSize + s], frame[s]) << "level " << level << " frame " << f;
            }
    }
}

TEST_F (BuiltInTables, EveryMipLevelStopsAtItsHarmonicLimit)
{
    for (const auto& t : *tables)
    {
        SCOPED_TRACE (t.name);

        for (int f = 0; f < t.frameCount; ++f)
        {
            // Level 0 serves as the reference for what each higher level has to keep.
            const auto full = harmonicAmplitudes (t.frame (0, f));

            for (int level = 0; level < Wavetable::kMipLevels; ++level)
            {
                const auto limit = Wavetable::harmonicLimit (level);
                const auto measured = harmonicAmplitudes (t.frame (level, f));

                double leaked = 0.0, keptError = 0.0;
                for (int k = limit + 1; k <= kSize / 2; ++k)
                    leaked = std::max (leaked, measured[(size_t) k]);
                // Bin 0 is left out because the offset follows its own rule below.
                for (int k = 1; k <= limit; ++k)
                    keptError = std::max (keptError, std::abs (measured[(size_t) k] - full[(size_t) k]));

                EXPECT_LT (leaked, kLeakFloor) << "frame " << f << " level " << level;
                EXPECT_LT (keptError, kLeakFloor) << "frame " << f << " level " << level;
                // Band limiting leaves the offset alone: an unrevised frame has the same mean at
                // each level, and a revised one has none.
                EXPECT_NEAR (measured[0], t.revised ? 0.0 : full[0], kLeakFloor) << "frame " << f << " level " << level;
            }
        }
    }
}

TEST_F (BuiltInTables, UnrevisedTablesPeakAtOneBeforeBandLimiting)
{
    // Level 0 keeps every bin, so it gives back the normalised frames.
    for (const auto& t : *tables)
    {
        // Taking out the mean shifts a frame's extremes, so the peak of a revised table need not
        // be 1.
        if (t.revised)
            continue;

        // There is one peak for the whole table, so a single frame may stay below 1. The wrap
        // copies in the array repeat existing samples and cannot raise it.
        float peak = 0.0f;
        for (const auto x : t.mips[0])
            peak = std::max (peak, std::abs (x));

        EXPECT_NEAR (peak, 1.0f, 1.0e-5f) << t.name;
    }
}

TEST_F (BuiltInTables, RecipesHaveTheirPartials)
{
    // Relative amplitude of one harmonic to the fundamental, at level 0.
    const struct { const char* name; int frame; int harmonic; double relative; } partials[] = {
        { "Tine", 0, 4, 0.5 },         { "Tine", 0, 10, 0.25 },       { "Tine", 0, 2, 0.0 },
        { "Square Law", 0, 3, 1.0 / 3 }, { "Square Law", 0, 2, 0.0 }, { "Hollow", 0, 5, 1.0 / 25 },
        { "Organ Flue", 7, 2, 0.846745 }, { "Organ Flue", 7, 8, 0.312082 }, { "Organ Flue", 7, 3, 0.0 },
        { "Even Keel", 0, 2, 0.4 },     { "Even Keel", 0, 3, 0.0 },    { "Fifth Stack", 0, 12, 0.288675 },
        { "Bright Saw", 0, 9, 1.6 / 9 }, { "Bright Saw", 0, 8, 1.0 / 8 }, { "Bend Low", 0, 2, 0.0 },
    };

    for (const auto& p : partials)
    {
        // Dividing by harmonic 1 cancels the table's normalising gain, so the rows can hold plain
        // series values: 1/3 for the third harmonic of Square Law, 1/25 (one over n squared) for
        // the fifth of Hollow, 0.288675 (one over the root of 12) for the twelfth of Fifth Stack.
        const auto a = harmonicAmplitudes (table (p.name).frame (0, p.frame));
        EXPECT_NEAR (a[(size_t) p.harmonic] / a[1], p.relative, 1.0e-4) << p.name << " harmonic " << p.harmonic;
    }

    // Highest partial of the first frame; the generated phase drift only starts after it.
    const struct { const char* name; int highest; } tops[] = {
        { "Ember 1", 12 }, { "Anneal 1", 19 }, { "Crucible 8", 14 }, { "Morvane 11", 53 }, { "Ember 11", 32 },
    };

    for (const auto& top : tops)
    {
        const auto a = harmonicAmplitudes (table (top.name).frame (0, 0));
        // The named harmonic must stand at least ten times above the leak floor and everything
        // beyond it must lie below, which pins the top partial from both sides.
        EXPECT_GT (a[(size_t) top.highest], 1.0e-4) << top.name;
        for (int k = top.highest + 1; k <= kSize / 2; ++k)
            ASSERT_LT (a[(size_t) k], kLeakFloor) << top.name << " harmonic " << k;
    }

    const auto& pwm = table ("PWM Sweep");
    EXPECT_TRUE (pwm.revised);
    const auto& knee = table ("Knee");
    // Sample 512 is a quarter of the way through the 2048-sample cycle, where a sine peaks.
    EXPECT_NEAR (knee.frame (0, 0)[512], 1.0f, 1.0e-4f); // frame 0 of the phase-power tables is a sine
}

// Builds one recipe both ways and shows that legacy minus revised is a single constant per frame,
// equal to the legacy mean. Apart from that shift the waveform must be the same at each mip level.
TEST (WavetableFactory, RevisedFormDiffersOnlyByEachFramesMean)
{
    const auto revised = WavetableFactory::makeTable ("Knee", true);
    const auto legacy = WavetableFactory::makeTable ("Knee", false);
    EXPECT_TRUE (revised.revised);
    EXPECT_FALSE (legacy.revised);
    ASSERT_EQ (revised.frameCount, legacy.frameCount);

    for (int level = 0; level < Wavetable::kMipLevels; ++level)
    {
        for (int f = 0; f < legacy.frameCount; ++f)
        {
            const auto* r = revised.frame (level, f);
            const auto* l = legacy.frame (level, f);

            // The sums over 2048 samples are kept in double, so that rounding in the sum stays far
            // below the 1.0e-6 tolerance.
            double mean = 0.0, revisedMean = 0.0;
            for (int i = 0; i < kSize; ++i)
            {
                mean += l[i];
                revisedMean += r[i];
            }
            mean /= kSize;
            revisedMean /= kSize;

            if (f > 0) // frame 0 is a plain sine
            {
                EXPECT_GT (std::abs (mean), 1.0e-3) << "the legacy Knee carries an offset";
            }
            EXPECT_NEAR (revisedMean, 0.0, 1.0e-6);
            // The step of 97 takes 22 spread-out samples from each frame, at indexes 0, 97 and so
            // on up to 2037.
            for (int i = 0; i < kSize; i += 97)
                EXPECT_NEAR (l[i] - r[i], mean, 1.0e-5) << "level " << level << " frame " << f << " sample " << i;
        }
    }

    // "Init Saw" has no revised form, so asking for one changes nothing.
    EXPECT_TRUE (sameSamples (WavetableFactory::makeTable ("Init Saw", true), WavetableFactory::makeTable ("Init Saw", false)));
    // The flag tells what was built, not what was asked for.
    EXPECT_FALSE (WavetableFactory::makeTable ("Init Saw", true).revised);
}

// Compares a fresh build with the fixture's earlier one, so state carried over between builds,
// such as a random generator that keeps running, would show up as a difference.
TEST_F (BuiltInTables, RebuildingGivesBitIdenticalTables)
{
    // The random families included: they are seeded from recipe and frame numbers alone.
    for (const auto* name : { "Shard 1", "Grit 4", "Ember 1", "Anneal 6", "Crucible 11", "Morvane 11", "FM Wire", "Knee" })
        EXPECT_TRUE (sameSamples (WavetableFactory::makeTable (name, true), table (name))) << name;

    EXPECT_TRUE (sameSamples (Wavetable::makeInitSaw(), Wavetable::makeInitSaw()));
}

// sameSamples compares the name too, so an unknown request comes back labelled as the default saw
// and not under the name asked for. allowRevised makes no difference on this path.
TEST (WavetableFactory, UnknownNamesGetTheDefaultSaw)
{
    const auto reference = Wavetable::makeInitSaw();

    for (const auto* name : { "", "init saw", "Morvane 12", "Knee ", "No Such Table" })
    {
        for (const bool allowRevised : { false, true })
        {
            const auto t = WavetableFactory::makeTable (name, allowRevised);
            EXPECT_EQ (t.frameCount, 1) << name;
            EXPECT_TRUE (sameSamples (t, reference)) << name;
        }
    }

    // The recipe of the same name is the darkening 8-frame table, not the default saw.
    EXPECT_EQ (WavetableFactory::makeTable ("Init Saw", false).frameCount, 8);
}

// The expected amplitudes are Fourier series terms: 2 / (pi * n) for the saw, so 0.02 / pi at n =
// 100, and 8 / (pi * pi * n * n) on odd n for the triangle, so 8 / (9 * pi * pi) at n = 3.
TEST (Wavetable, FixedTablesHaveTheirSeries)
{
    constexpr double pi = juce::MathConstants<double>::pi;

    const auto saw = Wavetable::makeInitSaw();
    const auto tri = Wavetable::makeTri();
    const auto sine = Wavetable::makeSine();

    const struct { const Wavetable* table; const char* name; int harmonic; double amplitude; } cases[] = {
        { &saw, "Init Saw", 1, 2.0 / pi },  { &saw, "Init Saw", 2, 1.0 / pi },  { &saw, "Init Saw", 100, 0.02 / pi },
        { &tri, "Tri", 1, 8.0 / (pi * pi) }, { &tri, "Tri", 3, 8.0 / (9 * pi * pi) }, { &tri, "Tri", 2, 0.0 },
        { &sine, "Sine", 1, 1.0 },          { &sine, "Sine", 2, 0.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.table->name, juce::String (c.name));
        EXPECT_EQ (c.table->frameCount, 1);
        EXPECT_FALSE (c.table->revised);
        EXPECT_NEAR (harmonicAmplitudes (c.table->frame (0, 0))[(size_t) c.harmonic], c.amplitude, 1.0e-5) << c.name;
    }

    // The saw falls from about +1 just after phase 0 to about -1 at the end of the cycle.
    EXPECT_GT (saw.frame (0, 0)[1], 0.9f);
    EXPECT_LT (saw.frame (0, 0)[kSize - 1], -0.9f);
    // A triangle made of finitely many harmonics has a slightly rounded tip, so it gets a wider
    // tolerance than the sine, which is read at its trough three quarters through the cycle.
    EXPECT_NEAR (tri.frame (0, 0)[512], 1.0f, 1.0e-3f);
    EXPECT_NEAR (sine.frame (0, 0)[1536], -1.0f, 1.0e-6f);
}

// A frame count of 0 is raised to 1, so the data pointer must always offer at least one full
// frame.
TEST (Wavetable, BuildClampsTheFrameCountAndMovesOut)
{
    std::vector<float> data ((size_t) kSize * 2, 0.25f);
    auto t = Wavetable::build (data.data(), 0, "Flat", false);
    EXPECT_EQ (t.frameCount, 1);
    // Level 10 keeps the fewest harmonics, yet the constant 0.25 survives there, since the offset
    // is not cut with them.
    EXPECT_NEAR (t.frame (10, 0)[77], 0.25f, 1.0e-6f);

    // Reading t after the move is intended. A plain memberwise move would leave its frameCount at
    // 1 beside empty levels, and a loop over its frames would then read past the data.
    auto moved = std::move (t);
    EXPECT_EQ (moved.name, "Flat");
    EXPECT_EQ (t.frameCount, 0);
    EXPECT_TRUE (t.name.isEmpty());
    for (const auto& level : t.mips)
        EXPECT_TRUE (level.empty());

    // DC is all there is, so the revised form is silent.
    const auto revised = Wavetable::build (data.data(), 2, "Flat", true);
    EXPECT_EQ (revised.frameCount, 2);
    EXPECT_NEAR (revised.frame (0, 1)[5], 0.0f, 1.0e-7f);
}

// The increment is in cycles per sample, so 0.5 / increment harmonics fit below Nyquist, and the
// level is the first whose limit does not exceed that. At 440 / 48000 about 54.5 fit: 64 is too
// many, so level 5 with 32 is chosen. An exact fit counts, so 0.5 / 1024 gives level 0 but 0.5 /
// 1023.9 gives level 1. Zero and negative increments give level 0, very large ones the last level.
TEST (Wavetable, MipLevelForCountsTheHarmonicsBelowNyquist)
{
    const struct { double increment; int level; } cases[] = {
        { 440.0 / 48000.0, 5 }, { 1.0e-12, 0 }, { 0.3, 10 },      { 0.0, 0 },           { -1.0, 0 },
        { 0.5 / 1024.0, 0 },    { 0.5 / 1023.9, 1 }, { 0.5 / 512.0, 1 }, { 0.5 / 511.9, 2 }, { 0.25, 9 },
        { 0.2500001, 10 },      { 0.125, 8 },   { 1.0, 10 },      { 20000.0 / 44100.0, 10 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Wavetable::mipLevelFor (c.increment), c.level) << c.increment;
}

// A retune keeps a lane's level while its increment stays inside the level's bounds, so the
// bounds must hold exactly the increments mipLevelFor gives that level, at every threshold.
TEST (Wavetable, MipLevelBoundsHoldExactlyTheirLevelsIncrements)
{
    std::vector<double> increments { 0.0, -1.0, 1.0e-12, 1.0e-9, 1.0, 1.0e9, std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN() };

    for (int limit = 2; limit <= Wavetable::kMaxHarmonics; limit <<= 1)
    {
        const double threshold = 0.5 / limit;
        // 0.5 over a power of two is exact in double. The neighbours one rounding step to either
        // side catch a bound that uses < where mipLevelFor uses <=.
        increments.insert (increments.end(), { threshold, std::nextafter (threshold, 0.0), std::nextafter (threshold, 1.0) });
    }

    for (const auto x : increments)
    {
        for (int level = 0; level < Wavetable::kMipLevels; ++level)
        {
            double low = 0.0, high = 0.0;
            Wavetable::mipLevelBounds (level, low, high);
            // The lower bound is excluded and the upper included, so adjacent levels cannot both
            // claim a threshold. For the listed extremes to fit, level 0 has to reach below -1 and
            // the last level up to infinity.
            const bool inside = x > low && x <= high;
            // NaN fails both comparisons and so lies in no level. The isnan test comes first,
            // which keeps NaN away from mipLevelFor.
            EXPECT_EQ (inside, ! std::isnan (x) && Wavetable::mipLevelFor (x) == level) << x << " level " << level;
        }
    }
}

TEST (FrameRead, CubicAndLinearReadsFollowTheirFormulas)
{
    // Cubes of 0..4 laid across the wrap of the frame: index -1 is the last sample.
    std::vector<float> frame ((size_t) kSize, 0.0f);
    frame[0] = 1.0f;
    frame[1] = 8.0f;
    frame[2] = 27.0f;
    frame[3] = 64.0f;

    const struct { double position; float cubic; float linear; } cases[] = {
        { 0.0, 1.0f, 1.0f },         { 0.25, 2.046875f, 2.75f }, { 0.5, 3.375f, 4.5f },
        { 1.5, 15.625f, 17.5f },     { 2047.5, 0.0625f, 0.5f },  { 2048.0, 1.0f, 1.0f },
        { 2046.0, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tesk::hermiteFrame (frame.data(), c.position), c.cubic) << c.position;
        EXPECT_EQ (tesk::linearFrame (frame.data(), c.position), c.linear) << c.position;
        // The cycle reads take a phase in cycles. Dividing by 2048 is exact, so both forms must
        // agree fully; position 2048 becomes phase 1.0 and reads sample 0.
        EXPECT_EQ (tesk::hermiteCycle (frame.data(), c.position / kSize), c.cubic) << c.position;
        EXPECT_EQ (tesk::linearCycle (frame.data(), c.position / kSize), c.linear) << c.position;
        EXPECT_EQ (tesk::readFrame<tesk::FrameRead::cubic> (frame.data(), c.position), c.cubic);
        EXPECT_EQ (tesk::readFrame<tesk::FrameRead::linear> (frame.data(), c.position), c.linear);
        EXPECT_EQ (tesk::readBetweenFrames<tesk::FrameRead::cubic> (frame.data(), frame.data(), 0.7f, c.position), c.cubic);
    }

    std::vector<float> flat ((size_t) kSize, 2.0f);
    // The blend runs from the first frame towards the second: 4.5 moves a quarter of the way to 2,
    // giving 3.875.
    EXPECT_EQ (tesk::readBetweenFrames<tesk::FrameRead::linear> (frame.data(), flat.data(), 0.25f, 0.5), 4.5f + (2.0f - 4.5f) * 0.25f);

    // The clamped read holds the outer indexes at the ends of the data.
    const float data[] = { 1.0f, 8.0f, 27.0f, 64.0f };
    const struct { int index; float fraction; float value; } clamped[] = {
        { 0, 0.5f, 3.3125f }, { 1, 0.5f, 15.625f }, { 3, 0.5f, 66.3125f }, { 2, 0.0f, 27.0f },
    };

    // Index 0 repeats the first value, so its midpoint uses 1, 1, 8, 27: (-1 + 9 + 72 - 27) / 16 =
    // 3.3125. Index 3 repeats the last one, and 27, 64, 64, 64 gives 66.3125, an overshoot beyond
    // the data.
    for (const auto& c : clamped)
        EXPECT_EQ (tesk::hermiteClamped (data, c.index, c.fraction, 4), c.value) << c.index;
}
