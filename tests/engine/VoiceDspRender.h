/*
 * Feeds whole test signals through a voice filter or drive in sub-block steps and returns the
 * processed copy. The stereo forms work on an object the caller has already set up, so its state
 * carries over from one call to the next. The mono forms build and initialise a fresh object, send
 * the same input to both channels and return the left one.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/drive/VoiceDrive.h"
#include "engine/filters/VoiceFilter.h"

// Every filter and drive measurement renders through these helpers, in the voice's 32-sample
// sub-blocks with one settings update per sub-block, so they are the one place to point at the
// voice's own render.
namespace tesk::test
{
constexpr int kVoiceSubBlock = 32;

struct FilterRun
{
    double sampleRate = 48000.0;
    // Belongs with pitch: note 60 lies nine semitones below 440 Hz, and 440 * 2^(-9/12) is about
    // 261.63. A run at another note has to change both.
    double noteFrequency = 261.6255653005986;
    double pitch = 60.0;
};

struct StereoOut
{
    std::vector<float> left, right;
};

// settingsFor (sub-block index, settings) may change the settings before each update.
inline StereoOut renderFilterStereo (VoiceFilter& filter, FilterSettings settings, const std::vector<float>& input,
                                     const FilterRun& run,
                                     const std::function<void (int, FilterSettings&)>& settingsFor = {})
{
    // Both channels start as copies of the input and are then processed in place, so the caller's
    // signal stays untouched.
    StereoOut out { input, input };
    const auto total = static_cast<int> (input.size());

    for (int start = 0, block = 0; start < total; start += kVoiceSubBlock, ++block)
    {
        // The last step takes what is left: 100 samples run as 32, 32, 32 and 4. An empty input
        // skips the loop and returns empty channels.
        const auto n = std::min (kVoiceSubBlock, total - start);

        // settings is this function's own copy and lives through the loop, so a change made for
        // one sub-block stays in force for the later ones.
        if (settingsFor)
            settingsFor (block, settings);

        filter.update (settings, run.noteFrequency, run.pitch, run.sampleRate);
        filter.process (out.left.data() + start, out.right.data() + start, n, settings);
    }

    return out;
}

inline std::vector<float> renderFilter (const FilterSettings& settings, const std::vector<float>& input,
                                        const FilterRun& run = {},
                                        const std::function<void (int, FilterSettings&)>& settingsFor = {})
{
    VoiceFilter filter;
    filter.init();
    return renderFilterStereo (filter, settings, input, run, settingsFor).left;
}

inline StereoOut renderDriveStereo (VoiceDrive& drive, const DriveSettings& settings, const std::vector<float>& left,
                                    const std::vector<float>& right, int quality)
{
    // The length comes from left alone, so right needs at least as many samples.
    StereoOut out { left, right };
    const auto total = static_cast<int> (left.size());

    for (int start = 0; start < total; start += kVoiceSubBlock)
        drive.process (out.left.data() + start, out.right.data() + start, std::min (kVoiceSubBlock, total - start), settings, quality);

    return out;
}

inline std::vector<float> renderDrive (const DriveSettings& settings, const std::vector<float>& input, int quality,
                                       double sampleRate = 48000.0)
{
    VoiceDrive drive;
    drive.prepare (sampleRate);
    return renderDriveStereo (drive, settings, input, input, quality).left;
}
} // namespace tesk::test
