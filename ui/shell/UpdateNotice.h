#pragma once

#include <memory>

#include "pavra3/UpdateChecker.h"
#include "ui/frame/HeaderKey.h"

namespace tesk::ui
{
// The header's word for a newer release the update check found: hidden until there is one the
// user has not chosen to ignore. A click offers the release page, the download and "ignore this
// version". It holds the process's checker for as long as the editor shows its answer, so a check
// that an editor starts runs to its end and reaches every editor open when it answers.
class UpdateNotice : public frame::HeaderKey,
                     private juce::ChangeListener
{
public:
    static constexpr const char* kProductId = "Tesk";
    static constexpr const char* kVersion = "1.1.7";

    UpdateNotice();
    ~UpdateNotice() override;

    // Configures the shared checker, loads its last answer and asks again when a check is due.
    void start();
    // Shows or hides the word for the checker's current answer.
    void refresh();

    // Read by tests.
    morvane::updates::Checker* getChecker() const noexcept { return checker.get(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }
    void showMenu();
    void ignoreVersion (const juce::String& version);

    std::shared_ptr<morvane::updates::Checker> checker;
};
} // namespace tesk::ui
