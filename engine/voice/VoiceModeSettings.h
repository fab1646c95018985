#pragma once

namespace tesk
{
// How notes take voices for one block; a copy travels with a pending chord.
struct VoiceModeSettings
{
    enum Mode
    {
        poly = 0,
        mono = 1,
        legato = 2
    };

    enum GlideMode
    {
        byTime = 0,
        byRate = 1
    };

    enum Mpe
    {
        mpeAuto = 0,
        mpeOn = 1,
        mpeOff = 2
    };

    int polyMax = 16;
    int voiceMode = poly;
    float glideTime = 0.0f;
    int glideMode = byTime;
    bool glideLegato = true;
    float bendRange = 2.0f;
    int mpeEnable = mpeAuto;
    bool polyGlide = false;
    bool stealFade = true;
    bool chordGlideV2 = true;

    // The glide time of one note: the set time, or with Rate the time per octave travelled.
    float glideTimeFor (double note, double fromPitch) const noexcept
    {
        if (glideMode == byRate)
        {
            const auto distance = note > fromPitch ? note - fromPitch : fromPitch - note;
            return static_cast<float> (distance * static_cast<double> (glideTime) / 12.0);
        }

        return glideTime;
    }
};
} // namespace tesk
