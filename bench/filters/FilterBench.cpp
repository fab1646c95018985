/*
 * Times voice filters and voice drives on fixed noise, one voice at a time and in groups. The
 * filter rows move the cutoff for each 32-sample sub-block and update the filter before processing
 * it; the drive rows hold their settings and share driveRow or driveGroupRow, the functions above
 * those only filling in settings. Timed bodies restore the noise first, as processing is in place,
 * while the filters and drives carry on from one iteration to the next. Rows that choose a kernel
 * width allow the wide kernels again at the end.
 */
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchTiming.h"
#include "engine/Random.h"
#include "engine/drive/VoiceDrive.h"
#include "engine/WideLanes.h"
#include "engine/filters/VoiceFilter.h"

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kSubBlock = 32;
constexpr int kSamplesPerIteration = 512;

// One iteration's worth of noise at half level. A seed gives the same samples on each call, so
// rows compare on equal input; different seeds keep the channels of a voice apart.
std::vector<float> noise (std::uint64_t seed)
{
    tesk::SplitMix64 stream (seed);
    std::vector<float> out (kSamplesPerIteration);
    for (auto& sample : out)
        sample = 0.5f * stream.nextNoise();
    return out;
}

// One stereo voice filter as the voice runs it: an update with a moving cutoff every sub-block,
// then the sub-block's samples.
void filterModel (benchmark::State& state, int model, bool slope24, float drive, int glassModes)
{
    tesk::FilterSettings settings;
    settings.on = true;
    settings.model = model;
    settings.resonance = 0.6f;
    settings.morph = 0.3f;
    settings.slope24 = slope24;
    settings.drive = drive;
    settings.glassModes = glassModes;

    tesk::VoiceFilter filter;
    filter.init();
    auto left = noise (1), right = noise (2);
    const auto sourceLeft = left, sourceRight = right;
    // Counts sub-blocks across iterations and is not reset, so the cutoff sweep continues where
    // the last iteration left it.
    int block = 0;

    tesk::bench::timePerVoiceSample (state, kSamplesPerIteration, [&] {
        left = sourceLeft;
        right = sourceRight;
        for (int offset = 0; offset < kSamplesPerIteration; offset += kSubBlock, ++block)
        {
            // Climbs from 400 in steps of 20 to 1660, then starts over. The cycle is 64
            // sub-blocks, which is four iterations of 16, so the figure averages over the sweep
            // once a few iterations have run.
            settings.cutoff = 400.0f + 20.0f * static_cast<float> (block % 64);
            // Comes before process, so that the samples of this sub-block are filtered at the
            // cutoff just set.
            filter.update (settings, 220.0, 57.0, kSampleRate);
            filter.process (left.data() + offset, right.data() + offset, kSubBlock, settings);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    });
}

// The values after the name are the model, slope24, the drive and glassModes, the last of them
// non-zero for the glass rows alone.
BENCHMARK_CAPTURE (filterModel, svf12, tesk::VoiceFilter::svf, false, 0.0f, 0);
BENCHMARK_CAPTURE (filterModel, svf24, tesk::VoiceFilter::svf, true, 0.0f, 0);
BENCHMARK_CAPTURE (filterModel, ladder, tesk::VoiceFilter::ladder, false, 0.0f, 0);
BENCHMARK_CAPTURE (filterModel, ladderDriven, tesk::VoiceFilter::ladder, false, 12.0f, 0);
BENCHMARK_CAPTURE (filterModel, comb, tesk::VoiceFilter::comb, false, 0.0f, 0);
BENCHMARK_CAPTURE (filterModel, formant, tesk::VoiceFilter::formant, false, 0.0f, 0);
BENCHMARK_CAPTURE (filterModel, glass24, tesk::VoiceFilter::glass, false, 0.0f, 24);
BENCHMARK_CAPTURE (filterModel, glass64, tesk::VoiceFilter::glass, false, 0.0f, 64);

// Eight voices' filters through one group call, as the voice runs them (see Voice::filterVoices),
// each voice at its own cutoff, with the eight-float kernels allowed or not.
void filterGroup (benchmark::State& state, int model, bool slope24, float morph, float drive)
{
    constexpr int voices = tesk::VoiceFilter::kMaxGroup;
    // A wide row on a processor without AVX2 has to leave before the timed loop. Nothing needs
    // restoring on this path, since the kernel setting is changed only when the choice succeeds.
    if (! tesk::bench::chooseKernels (state, state.range (0) != 0))
        return;

    // Sized once and never grown, so the pointers into both vectors collected below stay valid for
    // the whole row.
    std::vector<tesk::VoiceFilter> filters (voices);
    std::vector<tesk::FilterSettings> settings (voices);
    std::vector<std::vector<float>> sources, buffers;
    tesk::VoiceFilter* filterPointers[voices];
    const tesk::FilterSettings* settingPointers[voices];
    float* lefts[voices];
    float* rights[voices];

    // Two buffers per voice, left at 2v and right at 2v + 1. Voice 3 therefore uses buffers 6 and
    // 7, made from seeds 16 and 17.
    for (int v = 0; v < 2 * voices; ++v)
        sources.push_back (noise (static_cast<std::uint64_t> (10 + v)));
    buffers = sources;

    for (int v = 0; v < voices; ++v)
    {
        auto& s = settings[static_cast<size_t> (v)];
        s.on = true;
        s.model = model;
        s.resonance = 0.6f;
        s.morph = morph;
        s.slope24 = slope24;
        s.drive = drive;
        filters[static_cast<size_t> (v)].init();
        filterPointers[v] = &filters[static_cast<size_t> (v)];
        settingPointers[v] = &s;
    }

    int block = 0;

    // Each iteration counts its samples once per voice, so the figure stays per voice and can be
    // set beside filterModel's single voice.
    tesk::bench::timePerVoiceSample (state, static_cast<double> (kSamplesPerIteration) * voices, [&] {
        buffers = sources;
        for (int offset = 0; offset < kSamplesPerIteration; offset += kSubBlock, ++block)
        {
            for (int v = 0; v < voices; ++v)
            {
                auto& s = settings[static_cast<size_t> (v)];
                // Each voice runs 7 steps ahead of the one before it: at block 0, voices 0, 1 and
                // 2 stand at 400, 540 and 680. The group call thus never gets one cutoff shared by
                // all its voices.
                s.cutoff = 400.0f + 20.0f * static_cast<float> ((block + 7 * v) % 64);
                filters[static_cast<size_t> (v)].update (s, 220.0, 57.0, kSampleRate);
                // The pointers move with the offset, so they are taken again for each sub-block
                // before the group call.
                lefts[v] = buffers[static_cast<size_t> (2 * v)].data() + offset;
                rights[v] = buffers[static_cast<size_t> (2 * v + 1)].data() + offset;
            }
            tesk::VoiceFilter::processGroup (filterPointers, lefts, rights, settingPointers, voices, kSubBlock);
        }
        benchmark::DoNotOptimize (buffers.data());
    });
    // The kernel setting outlives the row, and rows such as filterModel and voiceDrive don't set
    // it themselves, so it must not stay narrow.
    tesk::wideLanes::setAllowed (true);
}

BENCHMARK_CAPTURE (filterGroup, svf24Low, tesk::VoiceFilter::svf, true, 0.0f, 0.0f)->ArgName ("wide")->Arg (1)->Arg (0);
BENCHMARK_CAPTURE (filterGroup, svf12, tesk::VoiceFilter::svf, false, 0.3f, 0.0f)->ArgName ("wide")->Arg (1)->Arg (0);
BENCHMARK_CAPTURE (filterGroup, ladder, tesk::VoiceFilter::ladder, false, 0.0f, 0.0f)->ArgName ("wide")->Arg (1)->Arg (0);
BENCHMARK_CAPTURE (filterGroup, ladderDriven, tesk::VoiceFilter::ladder, false, 0.0f, 12.0f)->ArgName ("wide")->Arg (1)->Arg (0);

// The timed part shared by the single-voice drive rows. It reads the quality from the row's first
// argument, so a benchmark that calls it must register the quality first.
void driveRow (benchmark::State& state, const tesk::DriveSettings& settings)
{
    const auto quality = static_cast<int> (state.range (0));

    tesk::VoiceDrive drive;
    // Done once, outside the timing; the drive then keeps its state across sub-blocks and
    // iterations, as it would under a held note.
    drive.prepare (kSampleRate);
    auto left = noise (3), right = noise (4);
    const auto sourceLeft = left, sourceRight = right;

    tesk::bench::timePerVoiceSample (state, kSamplesPerIteration, [&] {
        left = sourceLeft;
        right = sourceRight;
        for (int offset = 0; offset < kSamplesPerIteration; offset += kSubBlock)
            drive.process (left.data() + offset, right.data() + offset, kSubBlock, settings, quality);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    });
}

// The voice drive on a stereo voice, per quality and shaper, with tone and low keep engaged.
void voiceDrive (benchmark::State& state)
{
    tesk::DriveSettings settings;
    settings.on = true;
    settings.type = static_cast<int> (state.range (1));
    settings.drive = 18.0f;
    settings.bias = 0.4f;
    settings.tone = -0.3f;
    settings.lowKeep = 120.0f;
    settings.mix = 0.8f;
    driveRow (state, settings);
}

// The drive as a patch that only turns it on has it (Soft, flat tone, no low keep, fully wet),
// with its eight-float kernels allowed or not.
void voiceDrivePlain (benchmark::State& state)
{
    tesk::DriveSettings settings;
    settings.on = true;
    // The width is this row's second argument, because driveRow takes the first as the quality.
    tesk::wideLanes::setAllowed (state.range (1) != 0);
    driveRow (state, settings);
    tesk::wideLanes::setAllowed (true);
}

// The timed part shared by the group rows. The first argument is the voice count and the second
// the kernel width; anything further, such as the type, is read by the caller into the settings.
void driveGroupRow (benchmark::State& state, const tesk::DriveSettings& settings)
{
    const auto voices = static_cast<int> (state.range (0));
    if (! tesk::bench::chooseKernels (state, state.range (1) != 0))
        return;

    std::vector<tesk::VoiceDrive> drives (static_cast<size_t> (voices));
    std::vector<std::vector<float>> sources, lefts, rights;

    for (int v = 0; v < voices; ++v)
    {
        drives[static_cast<size_t> (v)].prepare (kSampleRate);
        sources.push_back (noise (static_cast<std::uint64_t> (10 + v)));
    }

    // Both channels of a voice start from the same noise, unlike in filterGroup, but in separate
    // buffers, as each is processed in place.
    lefts = rights = sources;
    std::vector<tesk::VoiceDrive*> group;
    // The group call takes an array with one settings entry per voice, so the row's settings are
    // copied for each.
    std::vector<tesk::DriveSettings> each (static_cast<size_t> (voices), settings);

    for (auto& drive : drives)
        group.push_back (&drive);

    // With 8 voices an iteration counts 512 * 8 = 4096 voice-samples, with 4 it counts 2048, so
    // rows of both sizes compare directly.
    tesk::bench::timePerVoiceSample (state, kSamplesPerIteration * voices, [&] {
        lefts = sources;
        rights = sources;
        for (int offset = 0; offset < kSamplesPerIteration; offset += kSubBlock)
        {
            // One entry is written per voice, so a registered voice count must not exceed
            // kMaxGroup.
            float* left[tesk::VoiceDrive::kMaxGroup];
            float* right[tesk::VoiceDrive::kMaxGroup];
            for (size_t v = 0; v < group.size(); ++v)
            {
                left[v] = lefts[v].data() + offset;
                right[v] = rights[v].data() + offset;
            }
            tesk::VoiceDrive::processGroup (group.data(), left, right, each.data(), voices, kSubBlock, 1);
        }
        benchmark::DoNotOptimize (lefts.data());
        benchmark::DoNotOptimize (rights.data());
    });
    tesk::wideLanes::setAllowed (true);
}

// The plain drive of a group of voices run side by side, as the engine runs a group: ns per
// voice-sample, against voiceDrivePlain's one voice at a time.
void voiceDriveGroup (benchmark::State& state)
{
    tesk::DriveSettings settings;
    settings.on = true;
    driveGroupRow (state, settings);
}

// A group on Tube or Fuzz with a bias, whose offset follows each voice's level.
void voiceDriveGroupBiased (benchmark::State& state)
{
    tesk::DriveSettings settings;
    settings.on = true;
    // The third argument, after the two that driveGroupRow reads.
    settings.type = static_cast<int> (state.range (2));
    settings.bias = 0.4f;
    driveGroupRow (state, settings);
}

BENCHMARK (voiceDrive)->ArgNames ({ "quality", "type" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3, 4, 5 } });
BENCHMARK (voiceDrivePlain)->ArgNames ({ "quality", "wide" })->ArgsProduct ({ { 1, 2 }, { 0, 1 } });
BENCHMARK (voiceDriveGroup)->ArgNames ({ "voices", "wide" })->ArgsProduct ({ { 4, 8 }, { 0, 1 } });
BENCHMARK (voiceDriveGroupBiased)->ArgNames ({ "voices", "wide", "type" })->ArgsProduct ({ { 8 }, { 0, 1 }, { tesk::VoiceDrive::tube, tesk::VoiceDrive::fuzz } });
} // namespace
