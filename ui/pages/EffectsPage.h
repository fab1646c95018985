#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/frame/PagePlate.h"
#include "ui/glass/GlassEq.h"
#include "ui/obj/Animated.h"
#include "ui/obj/EffectRack.h"
#include "ui/obj/KnobA.h"
#include "ui/obj/SwitchKey.h"

class TeskAudioProcessor;

namespace tesk::ui::pages
{
// The effects rack: the nine effects listed at the left in their fixed order with a power key
// each, and the selected one's strip at the right (title, description, an optional selector or
// mode key, its power key and a grid of knobs three to a row). The page never reads or changes
// the order the processor runs the effects in.
class EffectsPage : public frame::PagePlate
{
    TeskAudioProcessor& processor;

public:
    static constexpr int effectCount = obj::EffectRack::rows;

    explicit EffectsPage (TeskAudioProcessor& processor);
    ~EffectsPage() override;

    // How a strip knob shows its value and reads a typed one.
    enum class Kind
    {
        percent = 0,
        decibels = 1,
        signedDecibels = 2,
        frequency = 3,
        milliseconds = 4,
        seconds = 5,
        ratio = 6,
        whole = 7,
        tilt = 8,
        pan = 9,
        words = 10
    };

    struct KnobEntry
    {
        std::unique_ptr<obj::KnobA> knob;
        juce::Rectangle<int> designBounds;
        std::function<bool()> visibleWhen; // empty: always
    };

    struct ControlEntry
    {
        std::unique_ptr<juce::Component> component;
        juce::Rectangle<int> designRect;
    };

    struct Notice
    {
        juce::String text;
        std::function<bool()> when; // empty: always
    };

    struct Effect
    {
        juce::String name, description, caption;
        std::function<juce::String()> liveDescription;
        std::vector<KnobEntry> knobs;
        std::vector<ControlEntry> controls;
        std::vector<Notice> notices;
    };

    // The value text and typed entry of a kind, over the parameter's own range (and choices).
    static std::function<format::Shown (float)> textFor (Kind kind, const juce::RangedAudioParameter& parameter);
    static std::function<std::optional<float> (const juce::String&)> parseFor (Kind kind, const juce::RangedAudioParameter& parameter);

    obj::KnobA::Spec spec (const juce::String& paramId, const char* label, Kind kind, bool bipolar, const juce::String& tooltip) const;

    void selectEffect (int index);
    void refresh();
    void layoutStrip();
    obj::KnobA* findControl (int strip, const juce::String& paramId) const;
    bool compressorMode() const;
    bool delaySynced() const;

    int getSelected() const noexcept { return selected; }
    const Effect& effect (int index) const { return effects[static_cast<size_t> (juce::jlimit (0, effectCount - 1, index))]; }
    obj::SwitchKey* powerKey (int index) const { return powerKeys[static_cast<size_t> (juce::jlimit (0, effectCount - 1, index))]; }
    // What the strip draws under its title now.
    juce::String descriptionOf (int index) const;

    bool hidesSill() const override { return true; }
    juce::Rectangle<int> plateBounds (const frame::Layout&) const override { return { 640, 96, 624, 624 }; }
    void pageShown() override { refresh(); }
    bool tick (float elapsedMs) override;
    void finishAnimations() override;
    void setKnobsLit (bool lit) override;
    juce::Component* glassView() override { return selected == 0 ? &eq : nullptr; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    obj::EffectRack rack;

private:
    void build();
    void addKnob (Effect& strip, obj::KnobA::Spec knobSpec, std::function<bool()> visibleWhen = {});
    obj::SwitchKey& addKey (Effect& strip, obj::SwitchKey::Spec keySpec);
    void addModeKey (Effect& strip, const juce::String& paramId, const char* label, int width, const char* tooltip);
    void addStrip (Effect& strip, const juce::String& paramId, const juce::StringArray& words, int width, const char* tooltip);
    bool satMixLegacy() const;
    juce::Rectangle<int> onPlate (juce::Rectangle<int> design) const;

    std::array<obj::SwitchKey*, effectCount> powerKeys {};
    std::array<Effect, effectCount> effects;
    std::vector<obj::Animated*> animated;

public:
    // Never a child of the page: the glass window's lens holds it while it is seated.
    glass::GlassEq eq;

private:
    int selected = 0;
    bool built = false;
};
} // namespace tesk::ui::pages
