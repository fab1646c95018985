#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <juce_core/juce_core.h>

#include "processor/presets/ExpansionInstaller.h"
#include "processor/presets/ExpansionRegistry.h"

namespace tesk::ui::library
{
// Adds expansions off the message thread: the install and the registry's rescan run on a worker,
// and the report comes back to the message thread when both are done. Zips and folders left in
// the expansions folder are installed once in the process: a later opening, in this editor or
// another, passes over those already handled unless they changed. Owned by the Library. Its
// destruction never waits for the worker: it cancels the job, which stops before its next pack
// and keeps what it wrote, and drops a report not yet delivered.
class ExpansionInstallJob
{
public:
    struct Outcome
    {
        InstallReport report;
        // Something was installed or failed: the sound list should be rebuilt and the report shown.
        bool changedAnything = false;
    };

    using Finished = std::function<void (const Outcome&)>;

    ExpansionInstallJob (ExpansionRegistry& registry, const juce::File& folder);
    ~ExpansionInstallJob();

    // Message thread. Installs files the user chose or dropped; false while a job runs.
    bool addFiles (const juce::StringArray& files, Finished finished);

    // Message thread. Installs what the user left in the folder and no earlier job handled;
    // false, with nothing started, when there is nothing new or a job runs.
    bool installLeftovers (Finished finished);

    bool isRunning() const noexcept { return running.load(); }

    // Zips and folders directly in the folder, sorted, hidden entries and Finder litter skipped.
    static juce::StringArray leftoversIn (const juce::File& folder);

    // Message thread. Stops the running job before its next pack; no report comes.
    void cancel();

private:
    // What the worker shares with the job, which may be gone before the worker ends.
    struct Token
    {
        std::mutex lock; // held by the worker while it touches the registry
        std::atomic<bool> cancelled { false };
    };

    bool launch (const juce::StringArray& files, bool leftoversOnly, Finished finished);
    juce::String stampOf (const juce::File& file) const;

    ExpansionRegistry& registry;
    const juce::File folder;
    std::atomic<bool> running { false };
    std::shared_ptr<Token> token;

    JUCE_DECLARE_NON_COPYABLE (ExpansionInstallJob)
};
} // namespace tesk::ui::library
