#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "pavra3/BackgroundJobs.h"
#include "pavra3/SharedSettingsFile.h"

namespace morvane::updates
{
// Asks the maker's update service, at most once a day and on a low-priority thread of its own,
// whether a newer release exists, and keeps the answer in memory and in the shared settings.
// One checker per process, shared by every editor. A check that runs holds the checker it belongs
// to, so it runs to its end however often editors open and close meanwhile; nothing on the
// message thread ever waits for it.
class Checker : public juce::ChangeBroadcaster,
                public std::enable_shared_from_this<Checker>
{
public:
    struct State
    {
        juce::String productId;
        juce::String currentVersion;
        juce::String latest;
        juce::String page;
        juce::String download;
        juce::int64 checkedAt = 0;
    };

    static constexpr const char* kDefaultEndpoint = "https://updates.morvane-audio.com/api/updates";
    static constexpr const char* kPlatform = "linux";
    static constexpr const char* kThreadName = "Morvane update check";
    static constexpr int kRequestLimitMs = 12000;
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kMaxRedirects = 2;
    static constexpr int kMaxBodyBytes = 16384;
    static constexpr juce::int64 kCheckIntervalMs = 86400000;
    static constexpr int kMaxFailures = 16;
    static constexpr int kMaxAddressLength = 2048;
    static constexpr int kMaxVersionLength = 32;

    static std::shared_ptr<Checker> getShared();

    Checker();
    ~Checker() override;

    void configure (const juce::String& productId, const juce::String& currentVersion, const juce::String& endpoint);

    void loadCachedState();
    bool startIfDue();
    State getState() const;
    bool isUpdateAvailable() const;
    bool isDismissed() const;
    void cancel();

    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }
    int getFailures() const;
    juce::int64 getRetryAtMs() const;

    // The worker's side; public for the thread holder.
    void runOnThread (NamedThread& holder);
    bool run (NamedThread& holder);
    void recordOutcome (bool succeeded);

    static juce::int64 nowMs();
    // Tests only: every check thread runs this first, before it asks anything (to hold it there).
    static void setWorkerStartHook (std::function<void()> hook);
    static State parseResponse (const juce::String& body, const juce::String& productId, const juce::String& currentVersion);
    // Positive when a is the newer version, 0 when both are the same.
    static int compareVersions (const juce::String& a, const juce::String& b);
    // Addresses arrive from the network and end up in front of the user: only plain https ones pass.
    static juce::String safeAddress (const juce::String& text);
    // The answer's version is kept, shown and saved with every settings write: only a short
    // version text passes, digits and dots with an optional suffix ("1.2.0", "1.2.0-beta.2").
    static bool isVersionText (const juce::String& text);

    juce::String settingsKey (const juce::String& name) const;

private:
    class ExitListener;

    juce::CriticalSection stateLock;
    juce::CriticalSection requestLock;
    juce::WebInputStream* activeStream = nullptr;
    juce::String productId;
    juce::String currentVersion;
    juce::String endpoint;
    juce::String keyPrefix { "updates." };
    juce::int64 retryAtMs = 0;
    int failures = 0;
    State state;
    std::shared_ptr<pavra3::ui::detail::SharedSettingsFile> settings;
    std::atomic<bool> running { false };
    std::unique_ptr<NamedThread> thread;
    // The running check's own hold on this checker, when it is shared; the check lets go of it last.
    std::shared_ptr<Checker> heldByCheck;

    JUCE_DECLARE_NON_COPYABLE (Checker)
};
} // namespace morvane::updates
