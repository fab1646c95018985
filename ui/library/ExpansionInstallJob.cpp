#include "ui/library/ExpansionInstallJob.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

namespace tesk::ui::library
{
namespace
{
// Path -> size and time when last installed, shared by every editor of the process.
struct Handled
{
    std::mutex lock;
    std::map<juce::String, juce::String> stamps;
};

Handled& handled()
{
    static Handled shared;
    return shared;
}

// Closing an editor never waits for its worker, but the module must not be unmapped under one that
// is still finishing a pack: the process's workers are joined when this goes, at unload or exit.
class Workers
{
public:
    ~Workers()
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& worker : running)
            if (worker.thread.joinable())
                worker.thread.join();
    }

    template <typename Body>
    void start (Body&& body)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        std::thread thread ([done, body = std::forward<Body> (body)]() mutable {
            body();
            done->store (true);
        });

        const std::lock_guard<std::mutex> guard (lock);
        // Those that have ended are only returning: joining them costs nothing.
        running.erase (std::remove_if (running.begin(), running.end(), [] (Worker& w) {
                           if (! w.done->load())
                               return false;
                           w.thread.join();
                           return true;
                       }),
                       running.end());
        running.push_back ({ std::move (thread), std::move (done) });
    }

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::mutex lock;
    std::vector<Worker> running;
};

Workers& workers()
{
    static Workers shared;
    return shared;
}
} // namespace

ExpansionInstallJob::ExpansionInstallJob (ExpansionRegistry& reg, const juce::File& packFolder)
    : registry (reg), folder (packFolder), token (std::make_shared<Token>())
{
}

ExpansionInstallJob::~ExpansionInstallJob()
{
    cancel();
}

void ExpansionInstallJob::cancel()
{
    // Once this returns the worker touches neither the registry nor this job again.
    const std::lock_guard<std::mutex> guard (token->lock);
    token->cancelled.store (true);
    running.store (false);
}

juce::StringArray ExpansionInstallJob::leftoversIn (const juce::File& packFolder)
{
    juce::StringArray paths;
    if (! packFolder.isDirectory())
        return paths;
    for (const auto& entry : packFolder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
    {
        const auto name = entry.getFileName();
        if (name.isEmpty() || name.startsWith (".") || name.startsWith ("__MACOSX") || entry.getFullPathName().contains ("/__MACOSX/"))
            continue;
        if (entry.isDirectory() || entry.hasFileExtension ("zip"))
            paths.add (entry.getFullPathName());
    }
    paths.sort (false);
    return paths;
}

juce::String ExpansionInstallJob::stampOf (const juce::File& file) const
{
    // A folder's own time changes when an entry is added or removed, which is what matters here.
    return juce::String (file.getSize()) + ":" + juce::String (file.getLastModificationTime().toMilliseconds());
}

bool ExpansionInstallJob::addFiles (const juce::StringArray& files, Finished finished)
{
    return launch (files, false, std::move (finished));
}

bool ExpansionInstallJob::installLeftovers (Finished finished)
{
    if (running.load())
        return false;
    juce::StringArray fresh;
    {
        auto& shared = handled();
        const std::lock_guard<std::mutex> guard (shared.lock);
        for (const auto& path : leftoversIn (folder))
        {
            const auto found = shared.stamps.find (path);
            const auto stamp = stampOf (juce::File (path));
            if (found == shared.stamps.end() || found->second != stamp)
            {
                fresh.add (path);
                shared.stamps[path] = stamp;
            }
        }
    }
    if (fresh.isEmpty())
        return false;
    return launch (fresh, true, std::move (finished));
}

bool ExpansionInstallJob::launch (const juce::StringArray& files, bool leftoversOnly, Finished finished)
{
    if (running.exchange (true))
        return false;

    // A cancelled job's worker may still be finishing its current pack; it has its own token.
    if (token->cancelled.load())
        token = std::make_shared<Token>();

    workers().start ([this, files, leftoversOnly, finished = std::move (finished), jobToken = token, reg = &registry,
                      packFolder = folder] {
        juce::Thread::setCurrentThreadName ("Tesk expansions");
        Outcome outcome;
        if (packFolder == juce::File())
        {
            outcome.report.error = "Tesk could not find its Expansions folder.";
        }
        else
        {
            {
                const std::lock_guard<std::mutex> guard (jobToken->lock);
                if (jobToken->cancelled.load())
                    return;
                reg->ensureFolder();
            }
            outcome.report = installExpansions (files, packFolder, &jobToken->cancelled);
        }

        if (leftoversOnly)
        {
            // At an opening only news is reported: packs already there and the reasons are dropped.
            auto& packs = outcome.report.packs;
            packs.erase (std::remove_if (packs.begin(), packs.end(), [] (const InstalledPack& p) { return p.alreadyInstalled; }),
                         packs.end());
            outcome.report.problems.clear();
            outcome.changedAnything = ! packs.empty() || outcome.report.error.isNotEmpty();
        }
        else
        {
            outcome.changedAnything = true;
        }

        // The job is only used on the message thread, where its destruction sets cancelled first.
        auto deliver = [this, outcome, finished, jobToken] {
            juce::MessageManager::callAsync ([this, outcome, finished, jobToken] {
                if (jobToken->cancelled.load())
                    return;
                running.store (false);
                if (finished)
                    finished (outcome);
            });
        };

        const std::lock_guard<std::mutex> guard (jobToken->lock);
        if (jobToken->cancelled.load())
            return;
        if (outcome.changedAnything)
            reg->rescanInBackground (std::move (deliver));
        else
            deliver();
    });
    return true;
}
} // namespace tesk::ui::library
