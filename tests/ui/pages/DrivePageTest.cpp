#include <gtest/gtest.h>

#include "engine/EngineMonitor.h"
#include "tests/ui/pages/PageFixture.h"
#include "ui/pages/DrivePage.h"

// The Drive page's heat (preview from the drive curve, live from the voices), its dimming and
// relabelling, its views and the values typed into its knobs.
namespace
{
using tesk::test::set;
using tesk::ui::pages::DrivePage;
using DriveRig = tesk::test::PageRig<DrivePage>;

// Plays the audio thread's side: one sounding voice with that drive heat, the output at peak.
void publishVoice (tesk::EngineMonitor& m, float heatDb, float peak)
{
    auto& slot = m.writeSlot();
    slot = {};
    slot.blockCounter = ++m.snapshotCounter;
    slot.entries[5].active = true;
    slot.entries[5].level = 0.5f;
    slot.entries[5].driveDb = heatDb;
    slot.activeCount = 1;
    m.publishSnapshot();
    m.peak.store (peak, std::memory_order_relaxed);
}

TEST (DrivePage, PreviewHeatRunsEachCurveOverTheTestSine)
{
    // Reference figures from the same curves evaluated in double precision.
    struct Case
    {
        int type;
        float drive, bias, mix, outGain, heat;
    };
    const Case cases[] {
        { 0, 12, 0, 1, 0, 7.0907f },    // Soft
        { 1, 12, 0.5f, 1, 0, 7.3087f }, // Tube, biased
        { 2, 24, 0, 1, 0, 8.7544f },    // Hard
        { 3, 24, 0, 1, 0, 7.0483f },    // Fold
        { 4, 18, 0.7f, 1, 0, 9.357f },  // Fuzz
        { 5, 12, 0.8f, 1, 0, 2.0157f }, // Even
        { 0, 0, 0, 1, 0, -0.517f },     // a clean sine still loses a little to tanh
        { 0, 12, 0, 0, -6, -6.0f },     // fully dry: only the output gain
        { 2, 36, 0, 0.5f, 6, 11.418f },
        { 1, 12, 0, 1, 0, 7.0907f },    // Tube without bias is Soft
    };
    for (const auto& c : cases)
        EXPECT_NEAR (DrivePage::previewHeatFor (c.type, c.drive, c.bias, c.mix, c.outGain), c.heat, 0.01f) << c.type << " " << c.drive;

    // Drive and bias beyond their ranges count as their ends.
    EXPECT_FLOAT_EQ (DrivePage::previewHeatFor (4, 80, 3, 1, 0), DrivePage::previewHeatFor (4, 36, 1, 1, 0));

    // Output fully down: the heat is hugely negative but finite.
    const auto silent = DrivePage::previewHeatFor (0, 12, 0, 1, -100);
    EXPECT_TRUE (std::isfinite (silent));
    EXPECT_LT (silent, -200.0f);
}

TEST (DrivePage, ReadoutAndMeterShowOffPreviewOrLiveHeat)
{
    DriveRig rig;
    auto& page = rig.page;
    auto& p = rig.processor;

    // Off: nothing on the meter, no glow, the drive view dimmed but its power tab bright.
    set (p, "drvOn", 0.0f);
    page.tick (16.0f);
    EXPECT_EQ (page.getShownMode(), 0);
    EXPECT_FLOAT_EQ (page.heatMeter.levelIn(), -120.0f);
    EXPECT_FLOAT_EQ (page.heatMeter.levelOut(), -120.0f);
    EXPECT_FLOAT_EQ (page.driveKnob.glowFloor, 0.0f);
    for (auto* k : { &page.driveKnob, &page.biasKnob, &page.lowKeepKnob, &page.toneKnob, &page.mixKnob, &page.outGainKnob })
        EXPECT_FLOAT_EQ (k->getAlpha(), 0.6f) << k->getName();
    EXPECT_FALSE (page.typeDial.isActive());
    EXPECT_FLOAT_EQ (page.tabs.getAlpha(), 1.0f);

    // On with no voice: the preview, recomputed only for the inputs of the curve.
    set (p, "drvOn", 1.0f);
    page.tick (16.0f);
    EXPECT_EQ (page.getShownMode(), 1);
    EXPECT_NEAR (page.getShownHeat(), page.getPreviewHeat(), 1e-6f);
    EXPECT_FLOAT_EQ (page.heatMeter.levelIn(), -6.0f);
    EXPECT_NEAR (page.heatMeter.levelOut(), -6.0f + page.getPreviewHeat(), 1e-5f);
    EXPECT_FLOAT_EQ (page.driveKnob.glowFloor, 0.0f);

    struct Change
    {
        const char* id;
        float value;
        bool recomputes;
    };
    const Change changes[] {
        { "drvTone", 0.5f, false }, { "drvLowKeep", 120.0f, false }, { "drvType", 3.0f, true }, { "drvDrive", 20.0f, true },
        { "drvBias", 0.4f, true },  { "drvMix", 0.5f, true },        { "drvOutGain", -3.0f, true },
    };
    for (const auto& c : changes)
    {
        const auto before = page.getPreviewCount();
        set (p, c.id, c.value);
        page.tick (16.0f);
        EXPECT_EQ (page.getPreviewCount() > before, c.recomputes) << c.id;
    }

    // A note sounds: the loudest voice's heat, and the knob glows in steps of 0.05.
    publishVoice (p.engine.monitor, 9.2f, 0.5f);
    page.tick (16.0f);
    EXPECT_EQ (page.getShownMode(), 2);
    EXPECT_FLOAT_EQ (page.getShownHeat(), 9.2f);
    EXPECT_EQ (page.heatMeter.getMode(), tesk::ui::obj::HeatMeter::Mode::live);
    EXPECT_FLOAT_EQ (page.driveKnob.glowFloor, 0.5f);

    // Hotter than the glow's full scale stays at full glow.
    publishVoice (p.engine.monitor, 30.0f, 0.5f);
    page.tick (16.0f);
    EXPECT_FLOAT_EQ (page.driveKnob.glowFloor, 1.0f);
}

TEST (DrivePage, BiasIsRelabelledWhereItDoesNothing)
{
    DriveRig rig;
    auto& bias = rig.page.biasKnob;
    const char* labels[] { "Bias: not in Soft", "Bias", "Bias: not in Hard", "Bias: not in Fold", "Bias", "Bias" };

    for (int type = 5; type >= 0; --type)
    {
        set (rig.processor, "drvType", static_cast<float> (type));
        const auto applies = juce::String (labels[type]) == "Bias";
        EXPECT_EQ (bias.getSpec().label, labels[type]) << type;
        EXPECT_EQ (bias.inert, ! applies) << type;
        EXPECT_EQ (bias.slider.getTooltip().startsWith ("Bias\nNo effect in Soft, Hard or Fold."), ! applies) << type;
    }
}

TEST (DrivePage, ViewsShowTheirOwnWidgetsAndTheKnockPowerRestoresTheLastAmount)
{
    DriveRig rig;
    auto& page = rig.page;
    auto& p = rig.processor;
    set (p, "drvOn", 1.0f);
    page.tick (16.0f);

    page.tabs.select (DrivePage::knockView);
    EXPECT_FALSE (page.heatMeter.isVisible());
    EXPECT_FALSE (page.driveKnob.isVisible());
    EXPECT_TRUE (page.knockKnob.isVisible());
    EXPECT_TRUE (page.legatoKey.isVisible());
    EXPECT_FALSE (page.clipDriveKnob.isVisible());

    // The meter is left alone while its view is hidden.
    const auto shownIn = page.heatMeter.levelIn();
    set (p, "drvOn", 0.0f);
    page.tick (16.0f);
    EXPECT_FLOAT_EQ (page.heatMeter.levelIn(), shownIn);

    // Knock off at 0; its power key brings back 12 st the first time, later the last amount.
    EXPECT_FALSE (page.tabs.isPowered (DrivePage::knockView));
    EXPECT_FLOAT_EQ (page.decayKnob.getAlpha(), 0.6f);
    EXPECT_FLOAT_EQ (page.legatoKey.getAlpha(), 0.6f);
    page.tabs.togglePower (DrivePage::knockView);
    EXPECT_FLOAT_EQ (rig.value ("pEnvAmt"), 12.0f);
    EXPECT_FLOAT_EQ (page.decayKnob.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (page.legatoKey.getAlpha(), 1.0f);
    set (p, "pEnvAmt", -5.0f);
    page.tabs.togglePower (DrivePage::knockView);
    EXPECT_FLOAT_EQ (rig.value ("pEnvAmt"), 0.0f);
    page.tabs.togglePower (DrivePage::knockView);
    EXPECT_FLOAT_EQ (rig.value ("pEnvAmt"), -5.0f);

    EXPECT_EQ (page.legatoKey.getCaption(), "Fresh notes only");
    set (p, "pEnvLegato", 1.0f);
    EXPECT_EQ (page.legatoKey.getCaption(), "Slides too");

    // Bass Mono belongs to the master, not the clipper: never dimmed.
    page.tabs.select (DrivePage::clipperView);
    set (p, "clipOn", 0.0f);
    EXPECT_TRUE (page.bassMonoKnob.isVisible());
    EXPECT_FLOAT_EQ (page.clipDriveKnob.getAlpha(), 0.6f);
    EXPECT_FLOAT_EQ (page.clipSoftKnob.getAlpha(), 0.6f);
    EXPECT_FLOAT_EQ (page.bassMonoKnob.getAlpha(), 1.0f);
    EXPECT_FALSE (page.knockKnob.isVisible());
}

TEST (DrivePage, TextsAndTypedValues)
{
    DriveRig rig;
    auto& page = rig.page;
    const auto text = [] (const tesk::ui::obj::KnobA& k, float v) { return k.getSpec().text (v).joined(); };

    EXPECT_EQ (text (page.knockKnob, 0.04f), "Off");
    EXPECT_EQ (text (page.knockKnob, -0.04f), "Off");
    EXPECT_EQ (text (page.knockKnob, 12.0f), "+12 st");
    EXPECT_EQ (text (page.knockKnob, 12.004f), "+12 st");
    EXPECT_EQ (text (page.knockKnob, -7.5f), tesk::ui::format::minusSign() + "7.5 st");
    EXPECT_EQ (text (page.lowKeepKnob, 19.0f), "Off");
    EXPECT_EQ (text (page.bassMonoKnob, 120.0f), "120 Hz");

    const auto minus = tesk::ui::format::minusSign();
    struct Readout
    {
        int mode;
        float heat;
        juce::String value, unit, caption;
    };
    const Readout readouts[] {
        { 0, 7.0f, "Off", "", "Heat" },
        { 1, 7.04f, "+7.0", "dB", "Heat at " + minus + "6 dB" },
        { 1, 0.049f, "None", "", "Heat at " + minus + "6 dB" },
        { 2, -3.0f, "None", "", "Heat added" },
        { 2, 12.36f, "+12.4", "dB", "Heat added" },
    };
    for (const auto& r : readouts)
    {
        const auto got = DrivePage::readoutFor (r.mode, r.heat, -6.0f);
        EXPECT_EQ (got.value, r.value) << r.mode << " " << r.heat;
        EXPECT_EQ (got.unit, r.unit) << r.mode << " " << r.heat;
        EXPECT_EQ (got.caption, r.caption) << r.mode << " " << r.heat;
    }

    struct Typed
    {
        tesk::ui::obj::KnobA* knob;
        const char* text;
        std::optional<float> value;
    };
    const Typed typed[] {
        { &page.decayKnob, "250", 0.25f },
        { &page.decayKnob, "250 ms", 0.25f },
        { &page.decayKnob, "0.5", 0.5f },
        { &page.decayKnob, "0.5 s", 0.5f },
        { &page.decayKnob, "1", 1.0f },
        { &page.decayKnob, "1 ms", 0.001f },
        { &page.decayKnob, "2 s", std::nullopt },
        { &page.decayKnob, "1500", std::nullopt },
        { &page.decayKnob, "0.5 ms", std::nullopt },
        { &page.decayKnob, "ms", std::nullopt },
        { &page.decayKnob, "-0.5", std::nullopt },
        { &page.lowKeepKnob, "10", 20.0f },
        { &page.lowKeepKnob, "off", 0.0f },
        { &page.lowKeepKnob, "0", 0.0f },
        { &page.lowKeepKnob, "150 Hz", 150.0f },
        { &page.lowKeepKnob, "400", std::nullopt },
        { &page.bassMonoKnob, "5", 20.0f },
        { &page.knockKnob, "off", 0.0f },
        { &page.knockKnob, "-24", -24.0f },
        { &page.knockKnob, "60", std::nullopt },
        { &page.driveKnob, "37", std::nullopt },
        { &page.clipDriveKnob, "25", std::nullopt },
        { &page.outGainKnob, "-24", -24.0f },
        { &page.outGainKnob, "13", std::nullopt },
        { &page.toneKnob, "flat", 0.0f },
    };
    for (const auto& t : typed)
    {
        const auto got = t.knob->getSpec().parse (t.text);
        ASSERT_EQ (got.has_value(), t.value.has_value()) << t.knob->getName() << " " << t.text;
        if (got.has_value())
        {
            EXPECT_NEAR (*got, *t.value, 1e-6f) << t.knob->getName() << " " << t.text;
        }
    }
}
} // namespace
