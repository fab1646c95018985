#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "processor/TeskAudioProcessor.h"
#include "tests/ui/frame/FrameFixture.h"
#include "ui/glass/LensView.h"

// The live lens fed by hand: the scope ring and the voice snapshot written as the audio thread
// writes them, then stepped frame by frame as the editor steps it.
namespace
{
using tesk::ui::glass::LensView;

struct LensRig
{
    TeskAudioProcessor processor;
    LensView lens { processor };
    std::uint64_t written = 0;

    // Appends n samples of f(absolute sample index) to the scope ring.
    void feed (const std::function<float (std::uint64_t)>& f, int n = tesk::kScopeSize)
    {
        std::vector<float> block (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            block[static_cast<size_t> (i)] = f (written + static_cast<std::uint64_t> (i));
        processor.engine.monitor.writeScope (block.data(), block.data(), n);
        written += static_cast<std::uint64_t> (n);
    }

    void sine (double hz, float amplitude)
    {
        feed ([=] (std::uint64_t k) { return amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * static_cast<double> (k) / 48000.0)); });
    }

    // Publishes a snapshot of these voices, each sounding at its note's pitch.
    void hold (std::initializer_list<int> notes, float level = 0.5f)
    {
        auto& monitor = processor.engine.monitor;
        auto& slot = monitor.writeSlot();
        slot = {};
        int v = 0;
        for (const auto n : notes)
        {
            auto& e = slot.entries[static_cast<size_t> (v++)];
            e.active = true;
            e.note = static_cast<std::uint8_t> (n);
            e.pitch = static_cast<float> (n);
            e.level = level;
        }
        slot.activeCount = v;
        monitor.publishSnapshot();
    }

    void run (int frames, float ms = 16.7f)
    {
        for (int i = 0; i < frames; ++i)
            lens.advance (ms);
    }
};

int loudestBand (const LensView& lens)
{
    const auto& l = lens.getLevels();
    return static_cast<int> (std::max_element (l.begin(), l.end()) - l.begin());
}

int nearestBand (const LensView& lens, double hz)
{
    const auto& b = lens.getBandHz();
    int best = 0;
    for (int i = 1; i < LensView::kBands; ++i)
        if (std::abs (std::log (b[static_cast<size_t> (i)] / hz)) < std::abs (std::log (b[static_cast<size_t> (best)] / hz)))
            best = i;
    return best;
}

TEST (LensView, NamesNotesAndChords)
{
    struct Case
    {
        std::vector<int> notes;
        const char* shown;
    };

    const Case cases[] {
        { {}, "" },
        { { 60 }, "C4" },
        { { 57, 64 }, "A3  \xc2\xb7  E4" },
        { { 60, 64, 67 }, "C" },
        { { 64, 67, 72 }, "C/E" },
        { { 55, 60, 64 }, "C/G" },
        { { 60, 63, 67, 70 }, "Cm7" },
        { { 60, 64, 70 }, "C7" },
        { { 57, 60, 64, 67 }, "Am7" },
        { { 48, 57, 64, 67 }, "C6" },
        { { 60, 61, 62 }, "C4" },
        { { 66, 69, 72, 76 }, "F#m7b5" },
        { { 47, 62, 65, 68 }, "Bdim7" },
        { { 40, 60, 64, 67, 71 }, "Cmaj7/E" },
        { { 60, 64, 67, 72, 76 }, "C" }, // doubled notes count once
    };

    for (const auto& c : cases)
        EXPECT_EQ (LensView::labelFor (c.notes.data(), static_cast<int> (c.notes.size())), juce::String (juce::CharPointer_UTF8 (c.shown)))
            << juce::String (c.shown);

    // Every shape in the table, on C: its own name, never an earlier shape's.
    struct Shape
    {
        std::vector<int> intervals;
        const char* suffix;
    };
    const Shape shapes[] {
        { { 0, 4, 7 }, "" },           { { 0, 3, 7 }, "m" },          { { 0, 3, 6 }, "dim" },       { { 0, 4, 8 }, "aug" },
        { { 0, 2, 7 }, "sus2" },       { { 0, 5, 7 }, "sus4" },       { { 0, 4, 7, 10 }, "7" },     { { 0, 4, 7, 11 }, "maj7" },
        { { 0, 3, 7, 10 }, "m7" },     { { 0, 3, 6, 10 }, "m7b5" },   { { 0, 3, 6, 9 }, "dim7" },   { { 0, 4, 7, 9 }, "6" },
        { { 0, 3, 7, 9 }, "m6" },      { { 0, 5, 7, 10 }, "7sus4" },  { { 0, 3, 7, 11 }, "mMaj7" }, { { 0, 2, 4, 7 }, "add9" },
        { { 0, 2, 3, 7 }, "madd9" },   { { 0, 2, 4, 7, 10 }, "9" },   { { 0, 2, 4, 7, 11 }, "maj9" }, { { 0, 2, 3, 7, 10 }, "m9" },
        { { 0, 4, 10 }, "7" },         { { 0, 4, 11 }, "maj7" },      { { 0, 3, 10 }, "m7" },
    };
    for (const auto& s : shapes)
    {
        std::vector<int> notes;
        for (const auto i : s.intervals)
            notes.push_back (48 + i);
        EXPECT_EQ (LensView::labelFor (notes.data(), static_cast<int> (notes.size())), "C" + juce::String (s.suffix)) << s.suffix;
    }
}

TEST (LensView, TheSnapshotGivesTheLabelWithQuietVoicesLeftOutAndAtMostSixteenNotes)
{
    LensRig rig;
    rig.hold ({ 67, 60, 64, 64 });
    rig.lens.advance (16.7f);
    EXPECT_EQ (rig.lens.getLabel(), "C");

    // A voice fading below 0.02 no longer counts.
    auto& slot = rig.processor.engine.monitor.writeSlot();
    slot = {};
    slot.entries[0] = { 0, true, 60, false, false, 60.0f, 60.0f, 0.5f };
    slot.entries[1] = { 0, true, 66, false, false, 66.0f, 66.0f, 0.019f };
    rig.processor.engine.monitor.publishSnapshot();
    rig.lens.advance (16.7f);
    EXPECT_EQ (rig.lens.getLabel(), "C4");

    // Seventeen notes: the seventeenth (an F#, which would spoil any shape) is left out.
    rig.hold ({ 24, 36, 48, 60, 72, 84, 96, 28, 40, 52, 64, 76, 88, 31, 43, 55, 66 });
    rig.lens.advance (16.7f);
    EXPECT_EQ (rig.lens.getLabel(), "C");
}

TEST (LensView, SilenceRepaintsOnceAndThenRests)
{
    LensRig rig;
    EXPECT_TRUE (rig.lens.advance (16.7f));
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (rig.lens.advance (16.7f)) << i;

    // A ring full of silence is no different.
    rig.feed ([] (std::uint64_t) { return 0.0f; });
    EXPECT_FALSE (rig.lens.advance (16.7f));

    // Sound, then silence again: active while it plays and fades, one repaint going idle, then none.
    rig.sine (440.0, 0.5f);
    EXPECT_TRUE (rig.lens.advance (16.7f));
    rig.feed ([] (std::uint64_t) { return 0.0f; });
    int frames = 0;
    while (rig.lens.advance (16.7f) && frames < 1000)
        ++frames;
    EXPECT_GT (frames, 10);
    EXPECT_LT (frames, 1000);
    EXPECT_FALSE (rig.lens.advance (16.7f));
    EXPECT_EQ (rig.lens.getBrightness(), 0.0f);
    EXPECT_EQ (*std::max_element (rig.lens.getLevels().begin(), rig.lens.getLevels().end()), -90.0f);
    for (const auto v : rig.lens.getWave())
        ASSERT_EQ (v, 0.0f);
}

TEST (LensView, TheViewSpansTwoPeriodsOfTheLowestNote)
{
    struct Case
    {
        std::vector<int> notes;
        int period, view;
    };
    const Case cases[] {
        { {}, 436, 872 },        // no voice: 110 Hz
        { { 69, 81 }, 109, 218 }, // the lowest note, 440 Hz
        { { 10 }, 1500, 2496 },  // below 20 Hz: 20 Hz, then the longest period
        { { 100 }, 18, 192 },    // a short period still shows 192 samples
        { { 110 }, 16, 192 },    // above about 3.1 kHz: the shortest period
    };

    for (const auto& c : cases)
    {
        LensRig rig;
        auto& monitor = rig.processor.engine.monitor;
        auto& slot = monitor.writeSlot();
        slot = {};
        for (size_t v = 0; v < c.notes.size(); ++v)
            slot.entries[v] = { 0, true, static_cast<std::uint8_t> (c.notes[v]), false, false, static_cast<float> (c.notes[v]), 0.0f, 0.5f };
        monitor.publishSnapshot();
        rig.sine (220.0, 0.5f);
        rig.lens.advance (16.7f);
        EXPECT_EQ (rig.lens.lastTrace().period, c.period) << c.period;
        EXPECT_EQ (rig.lens.lastTrace().view, c.view) << c.period;
        // The trace starts on a rising zero crossing when one lies within a period of the default start.
        const auto start = rig.lens.lastTrace().start;
        if (start != tesk::kScopeSize - 1 - c.view)
        {
            EXPECT_LT (std::sin (juce::MathConstants<double>::twoPi * 220.0 * static_cast<double> (start - 1) / 48000.0), 0.0);
        }
    }
}

TEST (LensView, QuietSignalsAreMagnifiedUpToTwelveTimesAndLoudOnesNeverShrunk)
{
    for (const auto& [amplitude, gain] : { std::pair { 0.05f, 12.0f }, std::pair { 0.2f, 4.0f }, std::pair { 0.95f, 1.0f } })
    {
        LensRig rig;
        rig.hold ({ 69 });
        rig.sine (440.0, amplitude);
        rig.run (200);
        EXPECT_NEAR (rig.lens.getWaveGain(), gain, 0.01f * gain) << amplitude;
        float top = 0.0f;
        for (const auto v : rig.lens.getWave())
            top = std::max (top, std::abs (v));
        EXPECT_LE (top, 1.0f);
        EXPECT_GT (top, 0.5f) << amplitude;
    }
}

TEST (LensView, TheSpectrumPeaksAtTheToneAndRisesFastFallsSlowly)
{
    LensRig rig;
    rig.hold ({ 69 });
    rig.sine (440.0, 0.5f);
    rig.run (100);

    const auto& levels = rig.lens.getLevels();
    const auto peak = loudestBand (rig.lens);
    EXPECT_LE (std::abs (peak - nearestBand (rig.lens, 440.0)), 1);
    // A 0.5 sine is −6 dB; the tilt takes 3.5 dB at 440 Hz and the band smoothing a few more.
    EXPECT_GT (levels[static_cast<size_t> (peak)], -6.0f - 3.6f - 6.0f);
    EXPECT_LT (levels[static_cast<size_t> (peak)], -6.0f - 3.6f + 0.5f);
    EXPECT_LT (levels[static_cast<size_t> (nearestBand (rig.lens, 8000.0))], levels[static_cast<size_t> (peak)] - 40.0f);
    EXPECT_GT (rig.lens.getBrightness(), 0.99f);

    // The tone moves to 3 kHz: one 28 ms frame takes its band 1 − 1/e of the way up, while the
    // old band falls with a 300 ms time constant.
    const auto oldBand = static_cast<size_t> (peak);
    const auto newBand = static_cast<size_t> (nearestBand (rig.lens, 3000.0));
    LensRig settled;
    settled.hold ({ 69 });
    settled.sine (3000.0, 0.5f);
    settled.run (300);
    const auto& target = settled.lens.getLevels();

    const auto oldBefore = levels[oldBand], newBefore = levels[newBand];
    rig.sine (3000.0, 0.5f);
    rig.lens.advance (28.0f);
    EXPECT_NEAR ((levels[newBand] - newBefore) / (target[newBand] - newBefore), 1.0f - std::exp (-1.0f), 0.02f);
    EXPECT_NEAR ((oldBefore - levels[oldBand]) / (oldBefore - target[oldBand]), 1.0f - std::exp (-28.0f / 300.0f), 0.02f);

    // Silence: every band sinks toward −90 with a 260 ms time constant.
    rig.feed ([] (std::uint64_t) { return 0.0f; });
    const auto before = levels[newBand];
    rig.lens.advance (100.0f);
    EXPECT_NEAR (levels[newBand], before + (-90.0f - before) * (1.0f - std::exp (-100.0f / 260.0f)), 0.01f);
}

TEST (LensView, TheLabelStaysHalfASecondAfterTheNotesEndThenFades)
{
    LensRig rig;
    rig.hold ({ 60, 64, 67 });
    rig.run (60);
    const auto shown = rig.lens.getLabelAlpha();
    EXPECT_GT (shown, 0.99f);

    rig.hold ({});
    rig.run (29, 16.7f); // 484 ms
    EXPECT_FLOAT_EQ (rig.lens.getLabelAlpha(), shown);
    EXPECT_EQ (rig.lens.getLabel(), "C");
    rig.lens.advance (16.0f); // past 500 ms: the fade begins
    rig.lens.advance (90.0f);
    EXPECT_NEAR (rig.lens.getLabelAlpha(), shown * std::exp (-106.0f / 90.0f), 0.01f);
    EXPECT_EQ (rig.lens.getLabel(), "C");
}

TEST (LensView, FrameTimesAreClampedAndBrokenInputIsRepaired)
{
    // 250 ms counts as 100, a negative time as none.
    LensRig a, b;
    for (auto* r : { &a, &b })
    {
        r->hold ({ 60 });
        r->sine (261.6, 0.3f);
    }
    a.lens.advance (250.0f);
    b.lens.advance (100.0f);
    EXPECT_EQ (a.lens.getWave(), b.lens.getWave());
    EXPECT_EQ (a.lens.getLevels(), b.lens.getLevels());
    EXPECT_EQ (a.lens.getLabelAlpha(), b.lens.getLabelAlpha());
    const auto wave = a.lens.getWave();
    a.lens.advance (-20.0f);
    EXPECT_EQ (a.lens.getWave(), wave);

    // Non-finite samples read as silence; nothing non-finite reaches the display.
    LensRig broken;
    broken.hold ({ 69 });
    broken.feed ([] (std::uint64_t k)
                 {
                     if (k % 7 == 0)
                         return std::numeric_limits<float>::quiet_NaN();
                     return k % 11 == 0 ? std::numeric_limits<float>::infinity() : 0.3f * static_cast<float> (std::sin (0.05 * static_cast<double> (k)));
                 });
    broken.run (30);
    for (const auto v : broken.lens.getWave())
        ASSERT_TRUE (std::isfinite (v));
    for (const auto v : broken.lens.getLevels())
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_TRUE (std::isfinite (broken.lens.getWaveGain()));

    // Fewer samples than the ring holds: no copy yet, so nothing is shown.
    LensRig young;
    young.feed ([] (std::uint64_t) { return 0.5f; }, 4000);
    young.lens.advance (16.7f);
    EXPECT_FALSE (young.lens.lastTrace().signal);
}

TEST (LensView, SettleShowsThePresentSoundAtOnce)
{
    LensRig rig;
    rig.hold ({ 60, 63, 67, 70 });
    rig.sine (261.6, 0.05f);
    rig.lens.settle();
    EXPECT_EQ (rig.lens.getLabel(), "Cm7");
    EXPECT_GT (rig.lens.getLabelAlpha(), 0.99f);
    EXPECT_GT (rig.lens.getWaveGain(), 11.0f);
}

TEST (LensView, AnOverlayHidesTheWaveformButNotTheSpectrum)
{
    const tesk::test::ArtScope art (false);
    LensRig rig;
    rig.lens.setSize (528, 528);
    rig.hold ({ 57 });
    rig.sine (220.0, 0.7f);
    rig.run (60);

    const auto render = [&rig]
    {
        juce::Image image (juce::Image::ARGB, 528, 528, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        rig.lens.paint (g);
        return image;
    };
    // The whitest pixel of a band of rows: the waveform is near white, the spectrum red.
    const auto whitest = [] (const juce::Image& image, int y0, int y1)
    {
        int best = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 100; x < 428; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                best = std::max (best, static_cast<int> (std::min ({ c.getRed(), c.getGreen(), c.getBlue() })));
            }
        return best;
    };

    const auto bare = render();
    juce::Component view;
    rig.lens.setOverlay (&view);
    EXPECT_EQ (view.getParentComponent(), &rig.lens);
    EXPECT_EQ (view.getBounds(), rig.lens.getLocalBounds());
    EXPECT_TRUE (view.isVisible());
    bool self = true, children = false;
    rig.lens.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    const auto covered = render();

    // The waveform is a near-white line about the centre; the spectrum lies at the bottom.
    EXPECT_GT (whitest (bare, 200, 328), 200);
    EXPECT_LT (whitest (covered, 200, 328), 120);
    for (int x = 60; x < 468; x += 17)
        EXPECT_EQ (bare.getPixelAt (x, 470), covered.getPixelAt (x, 470)) << x;
    // Under the 220 Hz band the spectrum's red fill stands.
    const auto fill = covered.getPixelAt (174, 470);
    EXPECT_GT (fill.getRed(), 2 * fill.getGreen() + 20);

    rig.lens.setOverlay (nullptr);
    EXPECT_EQ (view.getParentComponent(), nullptr);
    rig.lens.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (children);
}
} // namespace

namespace
{
struct Solid : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF102030u)); }
};

TEST (LensView, DrawsItsGlassUnderASeatedViewAndItsReflectionOverIt)
{
    {
        const tesk::test::ArtScope art (true);
        LensRig rig;
        rig.lens.setSize (528, 528);
        Solid view;
        rig.lens.setOverlay (&view);
        const auto image = rig.lens.createComponentSnapshot (rig.lens.getLocalBounds(), true, 1.0f);

        EXPECT_EQ (image.getPixelAt (264, 330), juce::Colour (0xFF102030u)) << "the view itself, below the sheen";
        const auto lit = image.getPixelAt (38, 200);
        EXPECT_GT (lit.getBrightness(), juce::Colour (0xFF102030u).getBrightness() + 0.03f) << "the reflection along the rim";
    }
    {
        const tesk::test::ArtScope art (false);
        LensRig rig;
        rig.lens.setSize (528, 528);
        const auto image = rig.lens.createComponentSnapshot (rig.lens.getLocalBounds(), true, 1.0f);

        // The plain glass: a dark disc of radius 240, nothing in the corners, nothing over it.
        EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
        const auto inside = image.getPixelAt (200, 160);
        EXPECT_EQ (inside.getAlpha(), 255);
        EXPECT_LE (inside.getRed(), 0x38);
        EXPECT_GE (inside.getRed(), 0x07);
        EXPECT_EQ (image.getPixelAt (264, 22).getAlpha(), 0) << "outside the circle";
    }
}
} // namespace
