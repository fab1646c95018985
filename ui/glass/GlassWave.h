#pragma once

#include <array>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TeskAudioProcessor;

namespace tesk::ui::glass
{
// The Source page's plate in the glass window: one cycle of the shown oscillator's wave (a frame
// of its table at the current position, the analog lane's shape) or the loaded sample's overview
// with its start marker and name. It recomputes the shape only after something it shows changed,
// and takes no clicks. Message thread only.
class GlassWave : public juce::Component
{
public:
    static constexpr int kPoints = 256;

    explicit GlassWave (TeskAudioProcessor& processor);
    ~GlassWave() override;

    // Binds the plate to oscillator n (kept within 1..3).
    void setOsc (int n);
    // Re-reads the table name and the sample bank's change count; redraws when either moved.
    void refreshTable();
    // A sample is being read for oscillator n (0: none), under that file name.
    void setLoading (int n, const juce::String& fileName);

    float paramValue (const char* suffix) const;

    void paint (juce::Graphics& g) override;

    int getOsc() const noexcept { return osc; }
    bool isDirty() const noexcept { return dirty; }
    const std::array<float, kPoints>& getShape() const noexcept { return shape; }
    // Recomputes the shape now when it is marked dirty, as a paint would.
    void updateShape();

private:
    void markDirty();

    TeskAudioProcessor& processor;
    int osc = 1;
    juce::String tableName;
    int bankCount = 0;
    std::array<float, kPoints> shape {};
    bool dirty = true;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;
    int loadingOsc = 0;
    juce::String loadingName;
};
} // namespace tesk::ui::glass
