/*
 * Checks that rendering several noise voices side by side in lanes gives the same bits as
 * rendering each voice alone. Both ways start from copies of the same voices, run over the same
 * sub-blocks and add into buffers that already hold a signal. After each sub-block outputs and
 * generator states are compared, so a state that drifts shows up even before it can be heard.
 */
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Random.h"
#include "engine/oscillators/NoiseLanes.h"

namespace
{
constexpr double kRate = 48000.0;

struct Lane
{
    tesk::NoiseOscillator noise;
    tesk::NoiseSettings settings;
    double noteFrequency = 440.0;
    std::vector<float> left, right;
};

// Four voices that differ in every setting a lane keeps apart: colour, level, cutoff, keytrack
// and stream, over outputs that already hold a signal.
std::array<Lane, tesk::NoiseLanes::kWidth> lanesFor (int filterType, int count)
{
    std::array<Lane, tesk::NoiseLanes::kWidth> lanes;
    // One colour for each lane, so the list has to be at least kWidth long.
    const float colours[] { -0.7f, 0.0f, 0.55f, 1.0f };

    for (int i = 0; i < tesk::NoiseLanes::kWidth; ++i)
    {
        auto& lane = lanes[static_cast<size_t> (i)];
        lane.noise.state = tesk::hashSeed (3, i, filterType);
        // Only lane 2 tracks the keyboard, at 330 Hz, so a keytrack flag shared between lanes
        // would change the others.
        lane.settings = { 0.2f + 0.2f * static_cast<float> (i), colours[i], filterType, 300.0f + 2500.0f * static_cast<float> (i), i == 2 };
        lane.noteFrequency = 110.0 * (i + 1);

        for (int j = 0; j < count; ++j)
        {
            // The ramps depend on the lane, so writing over the output instead of adding, or
            // adding to a neighbour's buffer, shows up in the comparison.
            lane.left.push_back (0.01f * static_cast<float> (j - i));
            lane.right.push_back (-0.02f * static_cast<float> (j + i));
        }
    }

    return lanes;
}

// Exact comparison on purpose: a filter or colour state that is off by one rounding would make a
// later sub-block differ.
bool sameState (const tesk::NoiseOscillator& a, const tesk::NoiseOscillator& b)
{
    return a.state == b.state && a.lowPassed == b.lowPassed && a.previousWhite == b.previousWhite
           && a.filterState1 == b.filterState1 && a.filterState2 == b.filterState2;
}
} // namespace

// Every lane count, filter type and length (a part run, one run, two runs and a remainder) over
// three sub-blocks in a row, against each voice's own render() to the bit, states included.
TEST (NoiseLanes, EachLaneRendersAsItsOwnSourceToTheBit)
{
    for (int filterType = 0; filterType <= 3; ++filterType)
    {
        for (int active = 1; active <= tesk::NoiseLanes::kWidth; ++active)
        {
            for (int count : { 7, 32, 64, 77 })
            {
                // Made once for the three sub-blocks, so that states and outputs carry on from one
                // to the next.
                auto lanes = lanesFor (filterType, count);
                auto expected = lanes;

                for (int subBlock = 0; subBlock < 3; ++subBlock)
                {
                    tesk::NoiseOscillator* sources[tesk::NoiseLanes::kWidth];
                    const tesk::NoiseSettings* settings[tesk::NoiseLanes::kWidth];
                    float* left[tesk::NoiseLanes::kWidth];
                    float* right[tesk::NoiseLanes::kWidth];
                    double rates[tesk::NoiseLanes::kWidth];
                    double frequencies[tesk::NoiseLanes::kWidth];

                    // Entries from active up stay unset, so render() must not read past the count
                    // it is given.
                    for (int i = 0; i < active; ++i)
                    {
                        auto& lane = lanes[static_cast<size_t> (i)];
                        sources[i] = &lane.noise;
                        settings[i] = &lane.settings;
                        left[i] = lane.left.data();
                        right[i] = lane.right.data();
                        rates[i] = kRate;
                        frequencies[i] = lane.noteFrequency;

                        auto& e = expected[static_cast<size_t> (i)];
                        e.noise.render (e.left.data(), e.right.data(), count, kRate, e.noteFrequency, e.settings);
                    }

                    // The template flag picks the loop with the filter and has to agree with the
                    // filter type, where 0 means none.
                    if (filterType != 0)
                        tesk::NoiseLanes::render<true> (sources, settings, left, right, active, count, rates, frequencies);
                    else
                        tesk::NoiseLanes::render<false> (sources, settings, left, right, active, count, rates, frequencies);

                    // Goes over all lanes, not just the active ones: the idle ones were rendered
                    // by neither side and must still equal their copies.
                    for (size_t i = 0; i < lanes.size(); ++i)
                    {
                        const auto& lane = lanes[i];
                        const auto& e = expected[i];
                        ASSERT_EQ (lane.left, e.left) << filterType << " " << active << " " << count << " lane " << i;
                        ASSERT_EQ (lane.right, e.right) << filterType << " " << active << " " << count << " lane " << i;
                        ASSERT_TRUE (sameState (lane.noise, e.noise)) << filterType << " " << active << " " << count << " lane " << i;
                    }
                }
            }
        }
    }
}
