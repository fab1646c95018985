/*
 * Asks a configured web address for the newest version of a product on a background thread, and
 * keeps the answer both in memory and in the shared settings file. Callers set the product first,
 * then load the cached state, then ask for a check, which starts when none is running and neither
 * the check interval nor a retry delay stands in the way. The worker fetches and parses the reply,
 * stores it, announces the change and records the outcome that sets the next retry. stateLock
 * guards the product data, result and retry data; requestLock guards the thread and the stream a
 * cancel must reach.
 */
#include "pavra3/UpdateChecker.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "pavra3/SharedInstance.h"

namespace morvane::updates
{
namespace
{
constexpr juce::int64 kFirstRetryDelayMs = 60000;
constexpr juce::int64 kLongestRetryDelayMs = 21600000;
// 60000 ms doubled eight times is 15360000, still under the longest delay; the ninth doubling
// gives 30720000 and is cut to 21600000, so shifting further would gain nothing.
constexpr int kDoublingsBeforeCap = 9;
constexpr int kReadChunkBytes = 1024;
constexpr int kInitialBodyBytes = 256;

const char* const kDisableVariable = "MORVANE_NO_UPDATE_CHECK";

juce::String textOf (const juce::var& object, const juce::Identifier& key)
{
    return object.getProperty (key, {}).toString();
}

bool isDigitsOnly (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

std::mutex& workerStartHookLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void()>& workerStartHookSlot()
{
    static std::function<void()> hook;
    return hook;
}

// Returns a copy, so the hook runs without the lock held and may itself be replaced meanwhile.
std::function<void()> workerStartHook()
{
    const std::lock_guard<std::mutex> lock (workerStartHookLock());
    return workerStartHookSlot();
}
} // namespace

// Lets a blocking connect notice a cancel request: returning false from the callback tells JUCE to
// give up sending.
class Checker::ExitListener : public juce::WebInputStream::Listener
{
public:
    explicit ExitListener (NamedThread& holderToWatch) : holder (holderToWatch) {}

    bool postDataSendProgress (juce::WebInputStream&, int, int) override { return ! holder.isCancelRequested(); }

private:
    NamedThread& holder;
};

// The checker has to be owned by a shared_ptr, because a running check takes its own reference
// through weak_from_this.
std::shared_ptr<Checker> Checker::getShared()
{
    static SharedInstance<Checker> shared;
    return shared.get ([] { return std::make_shared<Checker>(); });
}

Checker::Checker() : settings (pavra3::ui::detail::SharedSettingsFile::getShared())
{
}

Checker::~Checker()
{
    cancel();

    if (thread != nullptr)
    {
        // A check that has ended touches nothing of this checker any more and only has to
        // return; it may even be the thread that lets go of the checker last. Only a checker that
        // nobody shares can go while its check runs, and that one waits for the check to stop.
        if (running.load (std::memory_order_acquire))
            thread->join();
        else
            thread->detach();

        thread.reset();
    }

    // Let go of only after the thread has been dealt with, since a running check writes its result
    // through settings.
    settings.reset();
}

// This leaves state alone: the product and version reach it through loadCachedState, so call that
// afterwards or isUpdateAvailable goes on comparing with the old version.
void Checker::configure (const juce::String& product, const juce::String& version, const juce::String& address)
{
    const juce::ScopedLock sl (stateLock);
    productId = product;
    currentVersion = version;
    endpoint = address;
}

juce::String Checker::settingsKey (const juce::String& name) const
{
    const juce::ScopedLock sl (stateLock);
    return keyPrefix + productId + "." + name;
}

void Checker::loadCachedState()
{
    const auto latestKey = settingsKey ("latest");
    const auto pageKey = settingsKey ("page");
    const auto downloadKey = settingsKey ("download");
    const auto checkedAtKey = settingsKey ("checkedAt");

    State loaded;

    // The file is read without stateLock, so a slow first open does not hold up getState. Stored
    // text passes the same checks as a server reply, and a value that fails them stays empty.
    if (auto* file = settings->properties())
    {
        if (const auto latest = file->getValue (latestKey); isVersionText (latest))
            loaded.latest = latest;

        loaded.page = safeAddress (file->getValue (pageKey));
        loaded.download = safeAddress (file->getValue (downloadKey));
        loaded.checkedAt = file->getValue (checkedAtKey, "0").getLargeIntValue();
    }

    const juce::ScopedLock sl (stateLock);
    loaded.productId = productId;
    loaded.currentVersion = currentVersion;
    state = loaded;
}

bool Checker::startIfDue()
{
    // The variable's presence alone turns checks off; its value is not looked at.
    if (std::getenv (kDisableVariable) != nullptr)
        return false;

    // getBool answers true for a missing key or a file that cannot be opened, so checks are on
    // unless the user has turned them off.
    if (! settings->getBool ("checkForUpdates"))
        return false;

    if (running.load (std::memory_order_acquire))
        return false;

    {
        const juce::ScopedLock sl (stateLock);

        if (productId.isEmpty() || currentVersion.isEmpty())
            return false;

        // Zero means no check has succeeded yet. This uses wall-clock time because the value
        // outlives the process, whereas the retry time below is on the steady clock and lives in
        // memory only.
        if (state.checkedAt > 0 && juce::Time::currentTimeMillis() - state.checkedAt < kCheckIntervalMs)
            return false;

        if (retryAtMs > 0 && nowMs() < retryAtMs)
            return false;
    }

    try
    {
        auto next = std::make_unique<NamedThread> (kThreadName);
        std::unique_ptr<NamedThread> previous;

        {
            // Swapped under requestLock because cancel may be looking at thread from elsewhere.
            const juce::ScopedLock sl (requestLock);
            previous = std::move (thread);
            thread = std::move (next);
        }

        // The previous check has ended; a thread of the lowest priority may still take a while to
        // return, and the message thread does not wait for it.
        if (previous != nullptr)
            previous->detach();

        previous.reset();
        // Keeps a shared checker alive until its check ends. For a checker without a shared_ptr
        // owner this is null, and the destructor joins the thread instead.
        heldByCheck = weak_from_this().lock();
        // Set before the thread starts: a quick check could otherwise clear the flag first, and
        // setting it afterwards would block every later check.
        running.store (true, std::memory_order_release);
        thread->start (*this);
        return true;
    }
    catch (...)
    {
        // A thread that could not be started counts as a failed check, so the next attempt waits
        // for the retry delay too.
        heldByCheck.reset();
        running.store (false, std::memory_order_release);
        recordOutcome (false);
        return false;
    }
}

Checker::State Checker::getState() const
{
    const juce::ScopedLock sl (stateLock);
    return state;
}

bool Checker::isUpdateAvailable() const
{
    const auto current = getState();
    return current.latest.isNotEmpty() && current.currentVersion.isNotEmpty()
           && compareVersions (current.latest, current.currentVersion) > 0;
}

// A dismissal holds for one version: with "2.1" dismissed, a latest of "2.2" counts as not
// dismissed.
bool Checker::isDismissed() const
{
    const auto latest = getState().latest;
    const auto dismissedKey = settingsKey ("dismissed");
    auto* file = settings->properties();
    return latest.isNotEmpty() && file != nullptr && latest == file->getValue (dismissedKey);
}

void Checker::cancel()
{
    const juce::ScopedLock sl (requestLock);

    if (thread == nullptr || thread->isCancelRequested())
        return;

    // The stream is cancelled under requestLock, which the worker also needs to withdraw the
    // pointer, so the stream cannot be destroyed during this call.
    if (activeStream != nullptr)
        activeStream->cancel();

    thread->requestCancel();
}

int Checker::getFailures() const
{
    const juce::ScopedLock sl (stateLock);
    return failures;
}

juce::int64 Checker::getRetryAtMs() const
{
    const juce::ScopedLock sl (stateLock);
    return retryAtMs;
}

void Checker::runOnThread (NamedThread& holder)
{
    lowerCurrentThreadPriority();

    bool succeeded = false;

    try
    {
        if (const auto hook = workerStartHook())
            hook();

        succeeded = run (holder);
    }
    catch (...)
    {
        succeeded = false;
    }

    // Recorded before running clears, so whoever sees the check as ended also finds the new retry
    // time. A cancelled check counts as a failure.
    recordOutcome (succeeded);

    // Taken before running clears, when the next check may set its own; let go of after, when
    // nothing here is touched again: this may end the checker, here on its check's thread.
    auto hold = std::move (heldByCheck);
    running.store (false, std::memory_order_release);
    hold.reset();
}

bool Checker::run (NamedThread& holder)
{
    juce::String product, version, address;

    {
        // The check works from copies, so a configure call during the request cannot mix two
        // products.
        const juce::ScopedLock sl (stateLock);
        product = productId;
        version = currentVersion;
        address = endpoint;
    }

    const auto url = juce::URL (address)
                         .withParameter ("product", product)
                         .withParameter ("platform", kPlatform)
                         .withParameter ("version", version);

    juce::String body;

    {
        juce::WebInputStream stream (url, false);
        stream.withExtraHeaders ("Accept: application/json")
            .withConnectionTimeout (kConnectTimeoutMs)
            .withNumRedirectsToFollow (kMaxRedirects);

        {
            const juce::ScopedLock sl (requestLock);
            activeStream = &stream;
        }

        // Declared after the stream and so destroyed before it: the pointer is cleared under the
        // lock while the stream still exists.
        const clearUnderLock withdraw (requestLock, &activeStream);
        TimeoutGuard guard (kRequestLimitMs, [this] { cancel(); });

        // A cancel that came before the stream was published found no stream and only set the
        // request, which is caught here.
        if (! holder.isCancelRequested())
        {
            ExitListener listener (holder);

            if (stream.connect (&listener) && stream.getStatusCode() == 200)
            {
                juce::MemoryOutputStream collected (kInitialBodyBytes);
                char chunk[kReadChunkBytes];

                // The size is tested before each read, so the body can end up to 1023 bytes above
                // kMaxBodyBytes.
                while (! holder.isCancelRequested() && collected.getDataSize() < static_cast<size_t> (kMaxBodyBytes))
                {
                    const auto numRead = stream.read (chunk, kReadChunkBytes);

                    if (numRead <= 0)
                        break;

                    collected.write (chunk, static_cast<size_t> (numRead));
                }

                if (! holder.isCancelRequested())
                    body = juce::String::fromUTF8 (static_cast<const char*> (collected.getData()),
                                                   static_cast<int> (collected.getDataSize()));
            }
        }

        guard.disarm();
    }

    if (holder.isCancelRequested() || body.isEmpty())
        return false;

    auto parsed = parseResponse (body, product, version);

    if (parsed.latest.isEmpty())
        return false;

    parsed.checkedAt = juce::Time::currentTimeMillis();

    // Built from the copied product, not through settingsKey, which would use whatever product is
    // configured by now.
    const auto prefix = keyPrefix + product + ".";
    settings->setValue (prefix + "latest", parsed.latest);
    settings->setValue (prefix + "page", parsed.page);
    settings->setValue (prefix + "download", parsed.download);
    // Written last of four separate transactions: if the process ends between them, the stored
    // time is still that of the earlier check.
    settings->setValue (prefix + "checkedAt", juce::String (parsed.checkedAt));

    {
        const juce::ScopedLock sl (stateLock);
        state = parsed;
    }

    sendChangeMessage();
    return true;
}

void Checker::recordOutcome (bool succeeded)
{
    const juce::ScopedLock sl (stateLock);

    if (succeeded)
    {
        failures = 0;
        retryAtMs = 0;
        return;
    }

    const auto previousFailures = failures;
    failures = juce::jmin (previousFailures + 1, kMaxFailures);

    // The first failure waits 60000 ms, the second 120000. Jitter adds up to a quarter, so the
    // first retry comes after 60 to 75 seconds.
    const auto doublings = juce::jmin (previousFailures, kDoublingsBeforeCap);
    const auto delay = juce::jmin (kFirstRetryDelayMs << doublings, kLongestRetryDelayMs);
    // Jitter keeps many instances that failed together from returning together.
    const auto jitter = juce::Random().nextInt (static_cast<int> (delay / 4 + 1));
    retryAtMs = nowMs() + delay + jitter;
}

void Checker::setWorkerStartHook (std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock (workerStartHookLock());
    workerStartHookSlot() = std::move (hook);
}

juce::int64 Checker::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

Checker::State Checker::parseResponse (const juce::String& body, const juce::String& product, const juce::String& version)
{
    State parsed;
    parsed.productId = product;
    parsed.currentVersion = version;

    const auto json = juce::JSON::parse (body);

    if (! json.isObject())
        return parsed;

    // The first key with text wins: "latest", then the platform's own version key, then "version".
    // A winner that is not a version leaves latest empty, which run treats as failure.
    auto latest = textOf (json, "latest");

    if (latest.isEmpty())
        latest = textOf (json, juce::String (kPlatform) + "Version");

    if (latest.isEmpty())
        latest = textOf (json, "version");

    latest = latest.trim();

    if (isVersionText (latest))
        parsed.latest = latest;

    parsed.page = safeAddress (textOf (json, "page").trim());

    const auto download = json.getProperty ("download", {});

    if (download.isObject())
        parsed.download = safeAddress (textOf (download, kPlatform).trim());

    return parsed;
}

juce::String Checker::safeAddress (const juce::String& text)
{
    if (text.length() > kMaxAddressLength || ! text.startsWithIgnoreCase ("https://"))
        return {};

    // Refuses spaces, control characters, backslashes and anything outside ASCII.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c <= 0x20 || c >= 0x7f || c == '\\')
            return {};
    }

    if (juce::URL (text).getDomain().isEmpty())
        return {};

    return text;
}

// Accepts "2.10.3", "2.1-beta" and "2.1b3"; refuses "v2.1", "2..1" and "2.1.".
bool Checker::isVersionText (const juce::String& text)
{
    if (text.isEmpty() || text.length() > kMaxVersionLength)
        return false;

    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    const auto isSuffixChar = [&] (juce::juce_wchar c) {
        return isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '+' || c == '_';
    };

    auto p = text.getCharPointer();

    // Numbers joined by single dots.
    for (;;)
    {
        if (! isDigit (*p))
            return false;

        while (isDigit (*p))
            ++p;

        // A dot is consumed only when a digit follows. In "2.1." the last dot stays unread and is
        // refused below.
        if (*p != '.' || ! isDigit (*(p + 1)))
            break;

        ++p;
    }

    if (p.isEmpty())
        return true;

    // The suffix starts with a letter or a separator, never with a stray dot.
    if (*p == '.')
        return false;

    for (; ! p.isEmpty(); ++p)
        if (! isSuffixChar (*p))
            return false;

    return true;
}

// Returns 1, -1 or 0 from the first part that differs. Parts of digits compare as numbers, so
// "1.10" is above "1.9", and missing parts count as 0, so "2.1" equals "2.1.0". Other parts
// compare as text.
int Checker::compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray partsA, partsB;
    partsA.addTokens (a.trim(), ".", "");
    partsB.addTokens (b.trim(), ".", "");

    const auto count = juce::jmax (partsA.size(), partsB.size());

    for (int i = 0; i < count; ++i)
    {
        const auto left = i < partsA.size() ? partsA[i].trim() : juce::String ("0");
        const auto right = i < partsB.size() ? partsB[i].trim() : juce::String ("0");

        if (isDigitsOnly (left) && isDigitsOnly (right))
        {
            const auto x = left.getIntValue();
            const auto y = right.getIntValue();

            if (x != y)
                return x > y ? 1 : -1;

            continue;
        }

        if (left != right)
            return left.compare (right) > 0 ? 1 : -1;
    }

    return 0;
}
} // namespace morvane::updates
