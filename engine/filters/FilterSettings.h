#pragma once

namespace tesk
{
// One filter's settings: the block's parameter values, and per sub-block the voice's modulated
// and smoothed copy of them.
struct FilterSettings
{
    bool on = false;
    int model = 0;
    float cutoff = 20000.0f;
    float resonance = 0.15f;
    float drive = 0.0f;
    float morph = 0.0f;
    bool slope24 = true;
    float keytrack = 0.0f;
    float mix = 1.0f;
    int fmSource = 0;
    float fmAmount = 0.0f;
    int glassModes = 24;
    float glassMaterial = 0.2f, glassSize = 0.5f, glassPosition = 0.3f, glassDamping = 0.4f, glassShimmer = 0.15f;
    bool glassKeytrack = true;
    float glassMix = 1.0f;
    bool antiAlias = true;
};
} // namespace tesk
