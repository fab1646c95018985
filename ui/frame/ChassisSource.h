#pragma once

namespace juce
{
class Graphics;
}

namespace tesk::ui::frame::chassis
{
// What transparent components ask to paint the chassis behind themselves; the editor frame is it.
class ChassisSource
{
public:
    virtual ~ChassisSource() = default;
    virtual void paintChassis (juce::Graphics& g) = 0;
};
} // namespace tesk::ui::frame::chassis
