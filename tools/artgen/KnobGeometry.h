#pragma once

// The knob families' sizes, shared by the body frames and the grooves they sit in (design px).
namespace tesk::artgen::knobs
{
struct Family
{
    const char* name;
    float body;   // the body's diameter, the knob rectangle the pages give
    float frame;  // the square frame around it, room for the shadow
    int frames;   // positions over the 270 degrees of travel
    float groove; // the groove rectangle's width the pages give this family
};

// Frame counts keep the pointer's tip within about 1.6 px of the lit ring's end at 1x.
inline constexpr Family kFamilies[] {
    { "knob_hero", 112, 146, 128, 144 },
    { "knob_macro", 80, 104, 128, 96 },
    { "knob_secondary", 56, 72, 64, 72 },
    { "knob_small", 40, 52, 64, 54 },
};

inline constexpr float kTravel = 270.0f;
inline constexpr float kStart = -135.0f;

// Pointer angle of frame i, degrees clockwise from straight up.
inline float frameAngle (int i, int frames)
{
    return kStart + kTravel * static_cast<float> (i) / static_cast<float> (frames > 1 ? frames - 1 : 1);
}

// Every groove leaves this much room around its rectangle for its lip's light and shade.
inline constexpr float kGrooveMargin = 6.0f;
} // namespace tesk::artgen::knobs
