#include <vector>

#include <gtest/gtest.h>

#include "processor/TeskAudioProcessor.h"

namespace
{
void set (TeskAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

// The tail follows what the patch can ring: the amp release, the delay's echoes down to -60 dB and
// the reverb's decay, bounded.
TEST (TailLength, FollowsTheEnabledDelayAndReverbAndTheirSettings)
{
    struct Setting { const char* id; float value; };
    struct Case { const char* name; std::vector<Setting> settings; double seconds; };
    const auto release = 0.12; // the amp release of the layout's defaults
    const std::vector<Case> cases {
        { "nothing rings but the release", {}, release },
        { "a short release still reports 0.1 s", { { "env1Release", 0.01f } }, 0.1 },
        { "a long release", { { "env1Release", 8.0f } }, 8.0 },
        { "settings of a switched-off reverb count for nothing", { { "revDecay", 20.0f } }, release },
        { "longest reverb", { { "fxRevOn", 1.0f }, { "revDecay", 20.0f }, { "revPreDelay", 200.0f } }, release + 20.2 },
        { "shimmer stretches the decay", { { "fxRevOn", 1.0f }, { "revDecay", 5.0f }, { "revPreDelay", 0.0f }, { "revShimmer", 1.0f } }, release + 10.0 },
        // 0.5^10 is the first echo below -60 dB.
        { "free delay", { { "fxDlyOn", 1.0f }, { "dlySync", 0.0f }, { "dlyTimeL", 1000.0f }, { "dlyTimeR", 250.0f }, { "dlyFeedback", 0.5f } }, release + 10.0 },
        // Synced at 120 BPM: "1/4" on the right is the longer side, one echo without feedback.
        { "synced delay", { { "fxDlyOn", 1.0f }, { "dlyFeedback", 0.0f } }, release + 0.5 },
        { "delay then reverb", { { "fxDlyOn", 1.0f }, { "dlyFeedback", 0.0f }, { "fxRevOn", 1.0f }, { "revDecay", 3.0f }, { "revPreDelay", 0.0f } }, release + 3.5 },
        { "near-endless feedback is bounded", { { "fxDlyOn", 1.0f }, { "dlySync", 0.0f }, { "dlyTimeL", 2000.0f }, { "dlyFeedback", 0.98f } }, 120.0 },
    };

    for (const auto& c : cases)
    {
        TeskAudioProcessor processor;
        for (const auto& s : c.settings)
            set (processor, s.id, s.value);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.seconds, 1.0e-3) << c.name;
    }
}
