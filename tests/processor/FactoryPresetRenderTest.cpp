#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <thread>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "processor/PatchSlots.h"
#include "processor/TeskAudioProcessor.h"
#include "processor/presets/FactoryBank.h"
#include "tests/processor/FactoryLibraryFiles.h"

using namespace tesk::test;

// Every factory and Norrid sound played once through a fresh processor: one note at velocity
// 100, held and released, with the delay and reverb bypassed so that only the voice's own tail
// counts. A sound must speak, stay finite, stay under full scale, die away after its release and
// differ audibly from every other sound.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kNote = 57;
constexpr juce::uint8 kVelocity = 100;
constexpr double kHoldSeconds = 0.6;
constexpr double kTailSeconds = 2.9;
// The window at the end of the tail that must be quiet: a release up to about 2.5 s has ended.
constexpr double kQuietWindowSeconds = 0.2;

constexpr float kSilentPeak = 0.003f;   // -50 dBFS
constexpr float kClipPeak = 1.0f;       // full scale, before any master stage
constexpr float kTailPeak = 0.001f;     // -60 dBFS
constexpr double kDuplicateFloorDb = 1.0;

constexpr int kFftOrder = 11;
constexpr int kBands = 40;
constexpr double kLowestBandHz = 40.0, kHighestBandHz = 16000.0;
constexpr int kEnvelopeFrames = 12;
constexpr double kEnvelopeFrameSeconds = 0.1;
constexpr double kFloorDb = -80.0;

struct Preset
{
    juce::String name;
    const juce::XmlElement* element = nullptr;
    juce::String packId;
};

struct Result
{
    float peak = 0.0f, tailPeak = 0.0f;
    bool finite = true;
    std::vector<double> features;
};

double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-9)); }

// Band levels of the held note and the level contour of the whole note, both relative to their
// own maximum so that a louder copy of a sound still counts as the same sound.
std::vector<double> featuresOf (const std::vector<float>& mono, int heldSamples)
{
    juce::dsp::FFT fft (kFftOrder);
    const int size = 1 << kFftOrder;
    std::vector<float> frame (static_cast<size_t> (2 * size));
    std::vector<double> power (static_cast<size_t> (size / 2), 0.0);
    const int start = static_cast<int> (0.1 * kSampleRate);

    for (int at = start; at + size <= heldSamples; at += size / 2)
    {
        for (int i = 0; i < size; ++i)
        {
            const auto w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i) / static_cast<float> (size));
            frame[static_cast<size_t> (i)] = w * mono[static_cast<size_t> (at + i)];
        }
        std::fill (frame.begin() + size, frame.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += static_cast<double> (frame[k]) * frame[k];
    }

    std::vector<double> features;
    for (int b = 0; b < kBands; ++b)
    {
        const auto lo = kLowestBandHz * std::pow (kHighestBandHz / kLowestBandHz, b / double (kBands));
        const auto hi = kLowestBandHz * std::pow (kHighestBandHz / kLowestBandHz, (b + 1) / double (kBands));
        double sum = 1.0e-20;
        for (auto k = static_cast<size_t> (lo * size / kSampleRate); k <= static_cast<size_t> (hi * size / kSampleRate) && k < power.size(); ++k)
            sum += power[k];
        features.push_back (10.0 * std::log10 (sum));
    }

    const auto frameLength = static_cast<size_t> (kEnvelopeFrameSeconds * kSampleRate);
    for (int f = 0; f < kEnvelopeFrames; ++f)
    {
        // A stretch shorter than the contour leaves its last frames silent.
        const auto begin = std::min (static_cast<size_t> (f) * frameLength, mono.size());
        const auto end = std::min (static_cast<size_t> (f + 1) * frameLength, mono.size());
        double sum = 0.0;
        for (auto i = begin; i < end; ++i)
            sum += static_cast<double> (mono[i]) * mono[i];
        features.push_back (end > begin ? toDb (std::sqrt (sum / static_cast<double> (end - begin))) : kFloorDb);
    }

    const auto normalise = [] (auto first, auto last)
    {
        const auto top = *std::max_element (first, last);
        for (auto it = first; it != last; ++it)
            *it = std::max (*it - top, kFloorDb);
    };
    normalise (features.begin(), features.begin() + kBands);
    normalise (features.begin() + kBands, features.end());
    return features;
}

Result render (TeskAudioProcessor& processor, const Preset& preset)
{
    tesk::applyPresetTree (processor, *preset.element, preset.packId);
    // Their tails are meant to be long, and they come after the voice. The soft clip caps every
    // peak, so the sound is judged before it.
    for (const auto* id : { "fxDlyOn", "fxRevOn", "softClipOn" })
        processor.parameters.getParameter (id)->setValueNotifyingHost (0.0f);
    processor.prepareToPlay (kSampleRate, kBlockSize);

    const auto held = static_cast<int> (kHoldSeconds * kSampleRate);
    const auto total = held + static_cast<int> (kTailSeconds * kSampleRate);
    const auto quietFrom = total - static_cast<int> (kQuietWindowSeconds * kSampleRate);

    Result result;
    std::vector<float> mono (static_cast<size_t> (total));
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;

    for (int at = 0; at < total; at += kBlockSize)
    {
        const auto count = std::min (kBlockSize, total - at);
        buffer.setSize (2, count, false, false, true);
        buffer.clear();
        midi.clear();
        if (at == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, kNote, kVelocity), 0);
        if (held >= at && held < at + count)
            midi.addEvent (juce::MidiMessage::noteOff (1, kNote), held - at);

        processor.processBlock (buffer, midi);

        for (int i = 0; i < count; ++i)
        {
            const auto l = buffer.getSample (0, i), r = buffer.getSample (1, i);
            result.finite = result.finite && std::isfinite (l) && std::isfinite (r);
            const auto peak = std::max (std::abs (l), std::abs (r));
            result.peak = std::max (result.peak, peak);
            if (at + i >= quietFrom)
                result.tailPeak = std::max (result.tailPeak, peak);
            mono[static_cast<size_t> (at + i)] = 0.5f * (l + r);
        }
    }

    if (result.finite)
        result.features = featuresOf (mono, held);
    return result;
}

// The factory sounds as compiled in, then the Norrid pack from its file.
std::vector<Preset> everyPreset (std::unique_ptr<juce::XmlElement>& pack)
{
    std::vector<Preset> presets;
    for (const auto& sound : tesk::factorySounds())
        presets.push_back ({ sound.presetName, sound.preset, {} });

    pack = parseBank (norridPackFile());
    if (pack != nullptr)
        for (auto* e : pack->getChildWithTagNameIterator ("TESKPRESET"))
            presets.push_back ({ e->getStringAttribute ("presetName"), e, pack->getStringAttribute ("packId") });
    return presets;
}

double distance (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt (sum / static_cast<double> (a.size()));
}
} // namespace

TEST (FactoryPresetRender, EverySoundSpeaksStaysInBoundsDiesAwayAndIsItsOwn)
{
    std::unique_ptr<juce::XmlElement> pack;
    const auto presets = everyPreset (pack);
    ASSERT_EQ (presets.size(), 554u + 129u + 143u);

    // Sanitized builds run about twenty times slower: they play every fourth sound.
#if defined(__SANITIZE_ADDRESS__)
    constexpr size_t stride = 4;
#else
    constexpr size_t stride = 1;
#endif

    std::vector<Result> results (presets.size());
    const auto threads = std::clamp (std::thread::hardware_concurrency(), 2u, 8u);

    // A fresh processor per sound, so that voice allocation and note seeds do not depend on what
    // was played before and every run measures the same audio. Processors are made and destroyed
    // here on the message thread, a batch at a time; the workers only apply and play.
    constexpr size_t batchSize = 64;
    for (size_t first = 0; first < presets.size(); first += batchSize * stride)
    {
        std::vector<size_t> batch;
        for (auto i = first; i < std::min (presets.size(), first + batchSize * stride); i += stride)
            batch.push_back (i);

        std::vector<std::unique_ptr<TeskAudioProcessor>> processors;
        for (size_t k = 0; k < batch.size(); ++k)
            processors.push_back (std::make_unique<TeskAudioProcessor>());

        std::atomic<size_t> next { 0 };
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back ([&]
            {
                for (auto k = next++; k < batch.size(); k = next++)
                    results[batch[k]] = render (*processors[k], presets[batch[k]]);
            });
        for (auto& w : workers)
            w.join();
    }

    if (const auto* dump = std::getenv ("TESK_RENDER_DUMP"))
    {
        juce::String text;
        for (size_t i = 0; i < presets.size(); i += stride)
            text << presets[i].name << "\t" << toDb (results[i].peak) << "\t" << toDb (results[i].tailPeak) << "\n";
        juce::File (dump).replaceWithText (text);
    }

    std::vector<size_t> played;
    for (size_t i = 0; i < presets.size(); i += stride)
    {
        const auto& r = results[i];
        const auto& name = presets[i].name;
        played.push_back (i);
        EXPECT_TRUE (r.finite) << name << ": non-finite output";
        EXPECT_GE (r.peak, kSilentPeak) << name << ": silent, peak " << toDb (r.peak) << " dBFS";
        EXPECT_LE (r.peak, kClipPeak) << name << ": clips, peak " << toDb (r.peak) << " dBFS";
        EXPECT_LE (r.tailPeak, kTailPeak) << name << ": still sounding " << kTailSeconds << " s after release, "
                                          << toDb (r.tailPeak) << " dBFS";
    }

    for (size_t a = 0; a < played.size(); ++a)
        for (size_t b = a + 1; b < played.size(); ++b)
        {
            const auto& ra = results[played[a]];
            const auto& rb = results[played[b]];
            if (ra.features.empty() || rb.features.empty())
                continue;
            const auto d = distance (ra.features, rb.features);
            EXPECT_GE (d, kDuplicateFloorDb) << presets[played[a]].name << " and " << presets[played[b]].name
                                             << " sound alike (" << d << " dB apart)";
        }
}

namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

Stereo holdNote (TeskAudioProcessor& processor, double seconds)
{
    processor.prepareToPlay (kSampleRate, kBlockSize);
    const auto total = static_cast<int> (seconds * kSampleRate);
    Stereo out { std::vector<float> (static_cast<size_t> (total)), std::vector<float> (static_cast<size_t> (total)) };
    juce::AudioBuffer<float> buffer (2, kBlockSize);

    for (int at = 0; at < total; at += kBlockSize)
    {
        const auto count = std::min (kBlockSize, total - at);
        buffer.setSize (2, count, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        if (at == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, kNote, kVelocity), 0);
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), count, out.left.begin() + at);
        std::copy_n (buffer.getReadPointer (1), count, out.right.begin() + at);
    }
    return out;
}

// Band levels of one stretch of each channel.
std::vector<double> stretchFeatures (const Stereo& s, double from, double to)
{
    const auto a = static_cast<std::ptrdiff_t> (from * kSampleRate), b = static_cast<std::ptrdiff_t> (to * kSampleRate);
    std::vector<double> features;
    for (const auto* channel : { &s.left, &s.right })
    {
        const std::vector<float> part (channel->begin() + a, channel->begin() + b);
        const auto f = featuresOf (part, static_cast<int> (part.size()));
        features.insert (features.end(), f.begin(), f.begin() + kBands);
    }
    return features;
}

// Side over mid energy of one stretch, in dB: how wide it sounds.
double widthDb (const Stereo& s, double from, double to)
{
    double mid = 1.0e-20, side = 1.0e-20;
    for (auto i = static_cast<size_t> (from * kSampleRate); i < static_cast<size_t> (to * kSampleRate); ++i)
    {
        mid += std::pow (0.5 * (s.left[i] + s.right[i]), 2.0);
        side += std::pow (0.5 * (s.left[i] - s.right[i]), 2.0);
    }
    return 10.0 * std::log10 (side / mid);
}
} // namespace

// The first sound a new instance plays shows what the instrument does: its tables move under a
// held note, and each of its four macros changes what is heard.
TEST (FactoryPresetRender, StartupSoundMovesAndEachMacroActs)
{
    constexpr double seconds = 4.5;
    const auto fresh = [] (int macro)
    {
        auto processor = std::make_unique<TeskAudioProcessor>();
        tesk::initialisePatchSlots (*processor);
        if (macro > 0)
            processor->parameters.getParameter ("macro" + juce::String (macro))->setValueNotifyingHost (1.0f);
        return processor;
    };

    auto base = fresh (0);
    EXPECT_EQ (base->parameters.state["patchName"].toString(), "Slow Pour");
    const auto plain = holdNote (*base, seconds);

    EXPECT_GE (distance (stretchFeatures (plain, 1.5, 2.5), stretchFeatures (plain, 3.5, 4.5)), kDuplicateFloorDb)
        << "the held note does not move";

    for (int macro = 1; macro <= 4; ++macro)
    {
        auto turned = fresh (macro);
        const auto caption = turned->parameters.state["macroName" + juce::String (macro)].toString();
        EXPECT_FALSE (caption.isEmpty());
        const auto moved = holdNote (*turned, seconds);
        const auto toneChange = distance (stretchFeatures (plain, 2.0, 4.5), stretchFeatures (moved, 2.0, 4.5));
        const auto widthChange = std::abs (widthDb (plain, 2.0, 4.5) - widthDb (moved, 2.0, 4.5));
        EXPECT_TRUE (toneChange >= kDuplicateFloorDb || widthChange >= kDuplicateFloorDb)
            << "macro " << macro << " (" << caption << ") changes nothing: tone " << toneChange << " dB, width "
            << widthChange << " dB";
    }
}
