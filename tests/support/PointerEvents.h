#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse, wheel and key input made by hand, for driving controls without a window.
namespace tesk::test
{
inline juce::ModifierKeys leftButton (int keys = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | keys);
}

inline juce::ModifierKeys rightButton (int keys = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | keys);
}

// An event at pos on c, its press at downPos (pos when not given).
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods,
                                 juce::int64 timeMs = 0, int clicks = 1,
                                 std::optional<juce::Point<float>> downPos = std::nullopt)
{
    const auto t = juce::Time (timeMs == 0 ? juce::Time::currentTimeMillis() : timeMs);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, t, downPos.value_or (pos), t, clicks,
                             downPos.has_value() && *downPos != pos);
}

inline juce::MouseWheelDetails notch (float deltaY = 0.42f)
{
    juce::MouseWheelDetails w {};
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

// A press, a drag to each point in turn and the release, with the given keys held throughout.
inline void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                  int keys = 0)
{
    c.mouseDown (mouseAt (c, from, leftButton (keys)));
    auto last = from;
    for (const auto p : path)
    {
        c.mouseDrag (mouseAt (c, p, leftButton (keys), 0, 1, from));
        last = p;
    }
    c.mouseUp (mouseAt (c, last, juce::ModifierKeys (keys), 0, 1, from));
}
} // namespace tesk::test
