#pragma once

#include <array>

namespace tesk::anneal
{
constexpr int kFeatureBands = 16;
constexpr int kFeatureSegments = 3;
constexpr int kMinFeatureSamples = 4096;

// What Anneal compares two sounds by, every value scaled to 0..1.
struct Features
{
    // Segment-major: index = segment * 16 + band; segments are the first, middle and last third.
    std::array<float, kFeatureBands * kFeatureSegments> bands {};
    float centroid = 0.0f;
    float flux = 0.0f;
    float periodicity = 0.0f;
    float attack = 0.0f;
    float sustain = 0.0f;
    float pitch = 0.0f;
    bool valid = false; // false, with every value 0, for fewer than 4096 samples
};

// Pure: allocates its own work buffers and returns the record.
Features extractFeatures (const float* samples, int count, double sampleRate);

// RMS of samples[start, end), summed in double; 0 when start >= end.
double rmsOfRange (const float* samples, int start, int end);

// The 17 FFT bins at which the 16 bands start and end for a sample rate.
std::array<int, kFeatureBands + 1> bandEdges (double sampleRate);
} // namespace tesk::anneal
