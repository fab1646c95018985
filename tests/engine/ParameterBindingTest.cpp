#include <set>

#include <gtest/gtest.h>

#include "processor/ParameterBinding.h"
#include "processor/ParameterIds.h"
#include "tests/engine/EngineTestRig.h"

using namespace tesk;

namespace
{
// Every field of the binding with the id it must hold, in the record's order.
std::vector<std::pair<ParamValue, juce::String>> boundFields (const EngineParams& p)
{
    using namespace parameterBinding;
    std::vector<std::pair<ParamValue, juce::String>> fields;

    for (int n = 0; n < kNumOscillators; ++n)
        for (int k = 0; k < kOscFieldCount; ++k)
            fields.emplace_back (p.osc[static_cast<size_t> (n)][static_cast<size_t> (k)], oscParamId (n + 1, oscSuffixes[k]));

    for (int n = 0; n < kNumFilters; ++n)
        for (int k = 0; k < kFilterFieldCount; ++k)
            fields.emplace_back (p.flt[static_cast<size_t> (n)][static_cast<size_t> (k)], fltParamId (n + 1, filterSuffixes[k]));

    for (int n = 0; n < kNumEnvelopes; ++n)
        for (int k = 0; k < kEnvelopeFieldCount; ++k)
            fields.emplace_back (p.env[static_cast<size_t> (n)][static_cast<size_t> (k)], envParamId (n + 1, envelopeSuffixes[k]));

    for (int n = 0; n < kNumLfos; ++n)
        for (int k = 0; k < kLfoFieldCount; ++k)
            fields.emplace_back (p.lfo[static_cast<size_t> (n)][static_cast<size_t> (k)], lfoParamId (n + 1, lfoSuffixes[k]));

    for (int k = 0; k < kSingleFieldCount; ++k)
        fields.emplace_back (p.single[static_cast<size_t> (k)], singleIds[k]);

    for (int i = 0; i < global::count; ++i)
        fields.emplace_back (p.globals[static_cast<size_t> (i)], globalId (i));

    fields.emplace_back (p.polyGlide, "polyGlide");

    for (int n = 0; n < kNumLfos; ++n)
        fields.emplace_back (p.lfoFade[static_cast<size_t> (n)], lfoParamId (n + 1, "Fade"));

    return fields;
}
} // namespace

TEST (ParameterBinding, EveryParameterButTheOutputGainIsBoundToItsOwnValue)
{
    TeskAudioProcessor processor;
    auto& engine = processor.engine;
    EXPECT_TRUE (engine.parametersBound.load());

    const auto fields = boundFields (engine.params);
    std::set<ParamValue> distinct;

    for (const auto& [pointer, id] : fields)
    {
        EXPECT_NE (pointer, nullptr) << id;
        EXPECT_EQ (pointer, processor.parameters.getRawParameterValue (id)) << id;
        distinct.insert (pointer);
    }

    // 380 of the 381 parameters; the processor applies "outGain" itself.
    EXPECT_EQ (fields.size(), 380u);
    EXPECT_EQ (distinct.size(), 380u);
    EXPECT_EQ (distinct.count (processor.parameters.getRawParameterValue ("outGain")), 0u);
    EXPECT_EQ (processor.getParameters().size(), 381);
}

TEST (ParameterBinding, GlobalIndicesAndValuesReadInTheirOwnUnits)
{
    TeskAudioProcessor processor;
    const auto& p = processor.engine.params;

    struct Case { int index; const char* id; };
    for (const auto& c : { Case { 0, "mod1Depth" }, Case { 47, "mod48Depth" }, Case { 48, "macro1" },
                           Case { 60, "fxEqOn" }, Case { 68, "fxUtlOn" }, Case { 69, "softClipOn" },
                           Case { 124, "drvOn" }, Case { 141, "clipSoft" } })
        EXPECT_EQ (p.globals[static_cast<size_t> (c.index)], processor.parameters.getRawParameterValue (c.id)) << c.index;

    // A choice holds its index, a switch 0 or 1, a float its own units.
    EXPECT_EQ (readChoice (p.flt[0][fltSlope], -1), 1);
    EXPECT_TRUE (readSwitch (p.osc[0][oscOn], false));
    EXPECT_FALSE (readSwitch (p.osc[1][oscOn], true));
    EXPECT_FLOAT_EQ (readValue (p.flt[0][fltCutoff], 0.0f), 20000.0f);
    EXPECT_EQ (readChoice (p.single[polyMax], 0), 16);
}

TEST (ParameterBinding, AnEngineThatIsNotBoundOrNotPreparedStaysSilentAndPublishesNothing)
{
    struct Case { bool prepare; bool bind; int channels; };

    for (const auto& c : { Case { false, true, 2 }, Case { true, false, 2 }, Case { true, true, 1 } })
    {
        TeskAudioProcessor processor;
        auto engine = std::make_unique<Engine>();
        if (c.bind)
            bindParameters (*engine, processor.parameters);
        if (c.prepare)
            engine->prepare (48000.0, 256);

        juce::AudioBuffer<float> buffer (c.channels, 256);
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        engine->renderBlock (buffer, midi, 120.0, true);

        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
        EXPECT_EQ (engine->monitor.snapshotCounter, 0u);
        EXPECT_FALSE (engine->getVoice (0).isBusy());
        EXPECT_EQ (engine->blockEpoch.load(), 0u);
    }
}
