/*
 * Turns the engine's recent samples and sounding voices into a smoothed waveform, spectrum and
 * note label. On each step advance collects the notes, copies the scope, then either lets
 * stepSignal pull the display toward the sound or lets it decay, and last updates the label and
 * reports whether to repaint. paint only reads that stored state, so extra paints do not move the
 * animation. The smoothing depends on elapsed time rather than on the number of frames. A seated
 * overlay takes the waveform's place, while the steps go on as before.
 */
#include "ui/glass/LensView.h"

#include <algorithm>
#include <cmath>

#include "processor/TeskAudioProcessor.h"
#include "ui/art/Draw.h"
#include "ui/type/Faces.h"

namespace tesk::ui::glass
{
namespace
{
// Must match the FFT order of 11 (2^11 = 2048) and the buffer sizes in the header. The scope must
// hold at least this many samples, because its newest 2048 are analysed.
constexpr int kFftSize = 2048;
constexpr int kScope = kScopeSize;

// Intervals are semitones above the root, and only the first count of them are valid.
struct ChordShape
{
    const char* suffix;
    int intervals[5];
    int count;
};

// Tried in order, so the plain triads win over the richer shapes that contain them; the last
// three are the shell voicings without a fifth.
constexpr ChordShape chordShapes[] = {
    { "", { 0, 4, 7 }, 3 },          { "m", { 0, 3, 7 }, 3 },          { "dim", { 0, 3, 6 }, 3 },
    { "aug", { 0, 4, 8 }, 3 },       { "sus2", { 0, 2, 7 }, 3 },       { "sus4", { 0, 5, 7 }, 3 },
    { "7", { 0, 4, 7, 10 }, 4 },     { "maj7", { 0, 4, 7, 11 }, 4 },   { "m7", { 0, 3, 7, 10 }, 4 },
    { "m7b5", { 0, 3, 6, 10 }, 4 },  { "dim7", { 0, 3, 6, 9 }, 4 },    { "6", { 0, 4, 7, 9 }, 4 },
    { "m6", { 0, 3, 7, 9 }, 4 },     { "7sus4", { 0, 5, 7, 10 }, 4 },  { "mMaj7", { 0, 3, 7, 11 }, 4 },
    { "add9", { 0, 2, 4, 7 }, 4 },   { "madd9", { 0, 2, 3, 7 }, 4 },   { "9", { 0, 2, 4, 7, 10 }, 5 },
    { "maj9", { 0, 2, 4, 7, 11 }, 5 }, { "m9", { 0, 2, 3, 7, 10 }, 5 }, { "7", { 0, 4, 10 }, 3 },
    { "maj7", { 0, 4, 11 }, 3 },     { "m7", { 0, 3, 10 }, 3 },
};

const char* const pitchNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

juce::String noteName (int note)
{
    // Sharps, with the octave number, and note 60 written as C4.
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
}

// Pitch classes as a 12-bit set.
int shapeSet (int root, const ChordShape& shape)
{
    int set = 0;
    // Modulo 12 wraps intervals past B: root 9 with 0, 3, 7 sets bits 9, 0 and 4.
    for (int k = 0; k < shape.count; ++k)
        set |= 1 << ((root + shape.intervals[k]) % 12);
    return set;
}

// The share of the remaining distance to cover in t ms. It is 0 at t = 0 and about 0.63 at t =
// tau, and two steps of 8 ms cover the same as one of 16.
float coefficient (float t, float tau)
{
    return 1.0f - std::exp (-t / tau);
}

// Expects x within 0..1, which paint ensures by clamping first.
float smoothstep (float x)
{
    return x * x * (3.0f - 2.0f * x);
}
} // namespace

LensView::LensView (TeskAudioProcessor& processorToShow) : processor (processorToShow)
{
    // A Hann window: it fades both ends of the block to zero, which limits the leakage between FFT
    // bins.
    for (int i = 0; i < kFftSize; ++i)
        window[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (kFftSize - 1)));

    // Band centres spaced by a constant ratio, from 30 Hz at i = 0 to 30 * 600 = 18000 Hz at i =
    // 131, about 5 percent apart.
    for (int i = 0; i < kBands; ++i)
        bandHz[static_cast<size_t> (i)] = static_cast<double> (static_cast<float> (30.0 * std::pow (600.0, i / 131.0)));

    // Levels are in dB, so the zeros from initialisation would show as full scale rather than
    // silence.
    levels.fill (-90.0f);

    setTitle ("Tesk glass");
    setDescription ("The sound, live: the waveform across the middle, the spectrum rising from the bottom.");
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

LensView::~LensView()
{
    // A seated view belongs to its page.
    if (overlay != nullptr)
        removeChildComponent (overlay);
}

// From three notes on, octaves are dropped and the pitch-class set has to equal a chord shape
// exactly.
juce::String LensView::labelFor (const int* notes, int n)
{
    if (n <= 0)
        return {};

    if (n == 1)
        return noteName (notes[0]);

    if (n == 2)
        return noteName (notes[0]) + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + noteName (notes[1]);

    int set = 0;
    for (int i = 0; i < n; ++i)
        set |= 1 << (notes[i] % 12);

    // Relies on the ascending order: the first note is the bass.
    const auto bass = notes[0] % 12;

    // The bass is tried as root before any other note. C E G A therefore reads as C6, while the
    // same notes over A read as Am7.
    for (const auto& shape : chordShapes)
        if (shapeSet (bass, shape) == set)
            return juce::String (pitchNames[bass]) + shape.suffix;

    // Inversions: E G C has no match on E, then matches the major shape on C and reads "C/E".
    for (int root = 0; root < 12; ++root)
    {
        if (root == bass || (set & (1 << root)) == 0)
            continue;

        for (const auto& shape : chordShapes)
            if (shapeSet (root, shape) == set)
                return juce::String (pitchNames[root]) + shape.suffix + "/" + pitchNames[bass];
    }

    // No shape fits, so only the lowest note is named.
    return noteName (notes[0]);
}

int LensView::collectNotes (std::array<int, kMaxLabelNotes>& notes, float& lowestPitch)
{
    const auto& snapshot = processor.engine.monitor.readSnapshot();
    int n = 0;
    // Stays this large when no audible voice has a finite pitch; stepSignal takes anything from
    // 1.0e8 up as no pitch.
    lowestPitch = 1.0e9f;

    for (const auto& e : snapshot.entries)
    {
        // Written as a negated >= so that a NaN level is rejected too.
        if (! e.active || ! (e.level >= 0.02f))
            continue;

        if (std::isfinite (e.pitch))
            lowestPitch = std::min (lowestPitch, e.pitch);

        const int note = e.note;
        const auto end = notes.begin() + n;
        // Voices doubling a note count once, and notes past the array's size are dropped. The
        // pitch above is still taken from those voices.
        if (n < kMaxLabelNotes && std::find (notes.begin(), end, note) == end)
            notes[static_cast<size_t> (n++)] = note;
    }

    // labelFor needs ascending order.
    std::sort (notes.begin(), notes.begin() + n);
    return n;
}

bool LensView::advance (float elapsedMs)
{
    // A stall counts as 100 ms at most, and a non-finite time as no time at all.
    const auto t = std::isfinite (elapsedMs) ? juce::jlimit (0.0f, 100.0f, elapsedMs) : 0.0f;

    std::array<int, kMaxLabelNotes> notes {};
    float lowestPitch = 0.0f;
    const auto n = collectNotes (notes, lowestPitch);

    const auto valid = processor.engine.monitor.copyScope (scope);
    if (valid)
        for (auto& v : scope)
            if (! std::isfinite (v))
                v = 0.0f;

    // The smoothing feeds on its own previous values, so a single NaN left here would never fade
    // out.
    for (auto& v : wave)
        if (! std::isfinite (v))
            v = 0.0f;
    for (auto& v : levels)
        if (! std::isfinite (v))
            v = -90.0f;

    // Looks only at the samples the FFT will use, so older sound in the scope does not count as
    // signal.
    float peak = 0.0f;
    if (valid)
        for (int i = kScope - kFftSize; i < kScope; ++i)
            peak = std::max (peak, std::abs (scope[static_cast<size_t> (i)]));

    const auto signal = valid && peak > 1.0e-4f;
    trace.signal = signal;
    float brightnessTarget = 0.0f;

    if (signal)
    {
        stepSignal (t, lowestPitch);
        // A peak of 0.1 gives 0.86; from about 0.33 up the brightness target is 1.
        brightnessTarget = juce::jlimit (0.8f, 1.0f, 0.8f + 0.6f * peak);
    }
    else
    {
        const auto decay = std::exp (-t / 140.0f);
        for (auto& v : wave)
            v *= decay;
        const auto k = coefficient (t, 260.0f);
        for (auto& v : levels)
            v += (-90.0f - v) * k;
    }

    brightness += (brightnessTarget - brightness) * coefficient (t, brightnessTarget > brightness ? 40.0f : 220.0f);

    stepLabel (t, labelFor (notes.data(), n));

    const auto active = isActive (signal);
    // One more repaint follows the last active step, so the cleared display reaches the screen
    // before repaints stop.
    const auto repaintNow = active || wasActive;
    if (! active && wasActive)
        clearDisplay();
    wasActive = active;
    return repaintNow;
}

void LensView::stepSignal (float t, float lowestPitch)
{
    const auto rate = processor.getSampleRate();
    // Falls back to 48000 while the processor reports no sample rate, which keeps the divisions
    // below meaningful.
    const auto sr = rate > 0.0 ? rate : 48000.0;
    // Pitch 69 is 440 Hz, and without a pitch 110 Hz is assumed. The 20 Hz floor bounds the
    // period.
    auto f = lowestPitch < 1.0e8f ? 440.0 * std::pow (2.0, (static_cast<double> (lowestPitch) - 69.0) / 12.0) : 110.0;
    f = std::max (f, 20.0);

    // At 48000 Hz, 440 Hz gives a period of 109 samples and a view of 218.
    auto period = static_cast<int> (std::lround (sr / f));
    int view = 0;
    if (period < 16)
    {
        period = 16;
        view = 192;
    }
    else
    {
        // 20 Hz at 48000 Hz would be 2400 samples: the period is held to 1500 and the view to
        // 2496. Short periods show more than two cycles, since the view is at least 192.
        period = std::min (period, 1500);
        view = juce::jlimit (192, 2496, 2 * period);
    }

    // Two periods of the lowest note, ending at the newest sample, started on a rising zero crossing.
    auto start = kScope - 1 - view;
    // Goes back just over one period, enough to meet a rising crossing in a steady wave; without
    // one, start stays put. Moving only backwards keeps the view's end inside the scope.
    for (int i = start; i > std::max (1, start - period - 2); --i)
        if (scope[static_cast<size_t> (i - 1)] < 0.0f && scope[static_cast<size_t> (i)] >= 0.0f)
        {
            start = i;
            break;
        }

    trace.period = period;
    trace.view = view;
    trace.start = start;

    float pk = 1.0e-4f;
    for (int k = start; k < std::min (start + view, kScope); ++k)
        pk = std::max (pk, std::abs (scope[static_cast<size_t> (k)]));

    // Enlarges quiet sound and never shrinks loud sound: a peak of 0.2 gives 4, a peak of 0.01
    // stops at 12.
    const auto target = juce::jlimit (1.0f, 12.0f, 0.8f / pk);
    waveGain += (target - waveGain) * coefficient (t, 160.0f);

    const auto waveK = coefficient (t, 24.0f);
    // Dividing by tanh(1.2) makes a scaled sample of 1 come out as 1; louder ones bend toward
    // about 1.2 instead of clipping.
    const auto norm = std::tanh (1.2f);
    for (int i = 0; i < kWavePoints; ++i)
    {
        // 239 is kWavePoints - 1, so the last point falls on the view's last sample. Points
        // between samples are interpolated, and k stops at kScope - 2 so that k + 1 can be read.
        const auto p = static_cast<float> (start) + static_cast<float> (i) * static_cast<float> (view - 1) / 239.0f;
        const auto k = juce::jlimit (0, kScope - 2, static_cast<int> (p));
        const auto frac = p - static_cast<float> (k);
        const auto v = scope[static_cast<size_t> (k)] + (scope[static_cast<size_t> (k + 1)] - scope[static_cast<size_t> (k)]) * frac;
        const auto y = std::tanh (1.2f * waveGain * v) / norm;
        auto& w = wave[static_cast<size_t> (i)];
        w += (y - w) * waveK;
    }

    for (int i = 0; i < kFftSize; ++i)
        fftData[static_cast<size_t> (i)] = scope[static_cast<size_t> (kScope - kFftSize + i)] * window[static_cast<size_t> (i)];
    // The transform works in place and needs a buffer of twice the FFT size; this also clears the
    // results of the previous step.
    std::fill (fftData.begin() + kFftSize, fftData.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftData.data(), true);

    const auto binWidth = sr / kFftSize;
    std::array<float, kBands> raw {};
    for (int i = 0; i < kBands; ++i)
    {
        const auto idx = static_cast<size_t> (i);
        // Neighbouring bands meet at the geometric mean of their centres. At 48000 Hz a bin is
        // about 23.4 Hz wide, so low bands share bins: the first covers bins 1 to 2. Bin 0, the
        // constant offset, is left out.
        const auto lower = i == 0 ? bandHz[0] : std::sqrt (bandHz[idx - 1] * bandHz[idx]);
        const auto upper = i == kBands - 1 ? bandHz[idx] : std::sqrt (bandHz[idx] * bandHz[idx + 1]);
        const auto first = juce::jlimit (1, 1023, static_cast<int> (std::floor (lower / binWidth)));
        const auto last = juce::jlimit (first, 1023, static_cast<int> (std::ceil (upper / binWidth)));

        float m = 0.0f;
        for (int b = first; b <= last; ++b)
            m = std::max (m, fftData[static_cast<size_t> (b)]);
        // A full-scale sine through this window peaks near 2048 / 4 = 512, which becomes 0 dB.
        m /= 512.0f;

        auto db = m > 0.0f ? std::max (20.0f * std::log10 (m), -90.0f) : -90.0f;
        // Tilts the spectrum by 3 dB per octave around 1 kHz: 2 kHz gains 3 dB, 500 Hz loses 3.
        db += 3.0f * static_cast<float> (std::log2 (bandHz[idx] / 1000.0));
        raw[idx] = std::isfinite (db) ? db : -90.0f;
    }

    // The weights add up to 16, the divisor below. At the ends the outermost band is repeated.
    static constexpr float kernel[] = { 1.0f, 2.0f, 3.0f, 4.0f, 3.0f, 2.0f, 1.0f };
    const auto rise = coefficient (t, 28.0f);
    const auto fall = coefficient (t, 300.0f);
    for (int i = 0; i < kBands; ++i)
    {
        float sum = 0.0f;
        for (int k = -3; k <= 3; ++k)
            sum += kernel[k + 3] * raw[static_cast<size_t> (juce::jlimit (0, kBands - 1, i + k))];
        const auto smoothed = sum / 16.0f;
        auto& level = levels[static_cast<size_t> (i)];
        // Peaks appear quickly and sink about ten times more slowly.
        level += (smoothed - level) * (smoothed > level ? rise : fall);
    }
}

void LensView::stepLabel (float t, const juce::String& text)
{
    float target = 0.0f;
    if (text.isNotEmpty())
    {
        label = text;
        labelAgeMs = 0.0f;
        target = 1.0f;
    }
    else
    {
        labelAgeMs = std::min (labelAgeMs + t, 1.0e9f);
        // For the first 500 ms without notes the target is the current alpha, so the last label
        // holds still; after that it fades. The text is kept because the fade still draws it.
        target = labelAgeMs < 500.0f ? labelAlpha : 0.0f;
    }

    labelAlpha += (target - labelAlpha) * coefficient (t, 90.0f);
}

bool LensView::isActive (bool signal) const
{
    float wavePeak = 0.0f;
    for (const auto v : wave)
        wavePeak = std::max (wavePeak, std::abs (v));

    return signal || brightness > 0.004f || wavePeak > 0.002f || *std::max_element (levels.begin(), levels.end()) > -89.0f
           || labelAlpha > 0.01f;
}

void LensView::clearDisplay()
{
    // Drops the remainders below the activity thresholds, so the next sound starts from true rest.
    brightness = 0.0f;
    labelAlpha = 0.0f;
    wave.fill (0.0f);
    levels.fill (-90.0f);
}

void LensView::settle()
{
    // 668 ms of display time, over twice the slowest time constant of 300 ms.
    for (int i = 0; i < 40; ++i)
        advance (16.7f);
    repaint();
}

void LensView::setOverlay (juce::Component* view)
{
    if (overlay != nullptr && overlay != view)
        removeChildComponent (overlay);

    // A raw pointer that is used again in resized and in the destructor: the owner must replace it
    // or pass null before deleting the view.
    overlay = view;

    if (overlay != nullptr)
    {
        overlay->setVisible (true);
        addChildComponent (overlay);
        overlay->setBounds (getLocalBounds());
    }

    // Clicks reach the seated view, never the lens itself.
    setInterceptsMouseClicks (false, overlay != nullptr);
    repaint();
}

void LensView::resized()
{
    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());
}

void LensView::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto s = w / 528.0f;
    const auto cx = w * 0.5f, cy = h * 0.5f, r = 240.0f * s;
    const juce::Rectangle<float> circle (cx - r, cy - r, 2.0f * r, 2.0f * r);

    // The plain gradient disc stands in when the named artwork cannot be drawn.
    if (! art::drawNamed (g, "lens_static", { 0.0f, 0.0f, w, h }))
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF38393Bu), cx - 0.4f * r, cy - 0.5f * r,
                                                 juce::Colour (0xFF07080Au), cx + 0.3f * r, cy + 0.6f * r, true));
        g.fillEllipse (circle);
        g.setColour (juce::Colour (0xFF24262Cu));
        g.drawEllipse (circle, 1.5f * s);
    }

    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addEllipse (circle);
    g.reduceClipRegion (clip);

    std::array<float, kBands> heights {};
    float tallest = 0.0f;
    for (int j = 0; j < kBands; ++j)
    {
        // -90 dB gives 0, -45 dB gives 0.23 of the circle's height and 0 dB gives 0.46, which ends
        // just below the centre.
        const auto x = juce::jlimit (0.0f, 1.0f, (levels[static_cast<size_t> (j)] + 90.0f) / 90.0f);
        heights[static_cast<size_t> (j)] = 0.46f * smoothstep (x);
        tallest = std::max (tallest, heights[static_cast<size_t> (j)]);
    }

    if (tallest >= 0.004f)
    {
        juce::Path outline, area;
        // Starts and ends below the circle, where the clip hides the base of the area.
        area.startNewSubPath (cx - r, cy + r + 2.0f);
        for (int j = 0; j < kBands; ++j)
        {
            const juce::Point<float> p (cx - r + static_cast<float> (j) * 2.0f * r / 131.0f, cy + r - 2.0f * r * heights[static_cast<size_t> (j)]);
            if (j == 0)
                outline.startNewSubPath (p);
            else
                outline.lineTo (p);
            area.lineTo (p);
        }
        area.lineTo (cx + r, cy + r + 2.0f);
        area.closeSubPath();

        juce::ColourGradient fill (juce::Colour (0x24E8402Cu), cx, cy, juce::Colour (0x758E1A0Cu), cx, cy + r, false);
        fill.addColour (0.6, juce::Colour (0xFF8E1A0Cu).interpolatedWith (juce::Colour (0xFFE8402Cu), 0.35f).withAlpha (static_cast<juce::uint8> (0x42)));
        g.setGradientFill (fill);
        g.fillPath (area);

        g.setColour (juce::Colour (0xB8E8402Cu));
        g.strokePath (outline, juce::PathStrokeType (1.25f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (overlay == nullptr)
    {
        juce::Path line;
        for (int j = 0; j < kWavePoints; ++j)
        {
            const auto u = static_cast<float> (j) / 239.0f;
            // Pins both ends of the line to the centre. Rounding can make sin(pi) slightly
            // negative, and pow would then return NaN, hence the max.
            const auto taper = std::pow (std::max (std::sin (juce::MathConstants<float>::pi * u), 0.0f), 0.6f);
            const juce::Point<float> p (cx - 0.96f * r + u * 1.92f * r, cy - taper * 0.4f * r * wave[static_cast<size_t> (j)]);
            if (j == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }

        if (brightness > 0.01f)
        {
            g.setColour (juce::Colour (0xFFE8402Cu).withAlpha (0.24f * brightness));
            g.strokePath (line, juce::PathStrokeType (5.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Silence leaves a thin grey line; with brightness it turns near white and grows from 1.0
        // to 1.7 wide, before scaling.
        g.setColour (juce::Colour (0x8C5A616Cu).interpolatedWith (juce::Colour (0xF5FFEDE9u), brightness));
        g.strokePath (line, juce::PathStrokeType ((1.0f + 0.7f * brightness) * s, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }

    if (labelAlpha >= 0.01f && label.isNotEmpty())
    {
        g.setFont (type::light (22.0f * s));
        g.setColour (juce::Colour (0xFFC4CAD3u).withAlpha (0.9f * labelAlpha));
        g.drawText (label, juce::Rectangle<float> (cx - 0.6f * r, cy - 0.8f * r, 1.2f * r, 30.0f * s),
                    juce::Justification::centred, false);
    }
}

void LensView::paintOverChildren (juce::Graphics& g)
{
    // Runs after the children are painted, so the reflection also covers a seated view.
    art::drawNamed (g, "lens_reflect", getLocalBounds().toFloat());
}
} // namespace tesk::ui::glass
