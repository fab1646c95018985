/*
 * Runs Checker against an HTTP server inside the test process and checks what it asks, stores and
 * reports. A checker is configured with product, version and address, then loads its cached state,
 * and only then is asked to start if a check is due. The check runs on its own thread; its answer
 * goes into the state and into the settings file under "updates.Tesk.", and a change message
 * reaches listeners once the message loop runs. The UpdateAnswer and UpdateVersions tests call the
 * static parsing and comparing functions and need no server.
 */
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "pavra3/UpdateChecker.h"
#include "tests/pavra3/LocalHttpServer.h"

namespace
{
using morvane::updates::Checker;
using pavra3::ui::detail::SharedSettingsFile;
using tesk::test::LocalHttpServer;

constexpr juce::int64 kMinute = 60000;

// The spaces around the page address show that it is trimmed, and the two download entries that
// the one for the running platform is picked.
const std::string kAnswer = R"({"version": "1.2.0", "page": "  https://morvane.example/tesk/1.2.0  ",
                                 "download": {"win": "https://morvane.example/tesk-win.exe",
                                              "linux": "https://morvane.example/tesk-linux.tar.gz"}})";

LocalHttpServer::Handler always (LocalHttpServer::Reply reply)
{
    return [reply] (const std::string&) { return reply; };
}

// juce::ChangeBroadcaster delivers its messages later, on the message thread, so the count stays
// still until a test runs the message loop.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class UpdateCheckerTest : public ::testing::Test
{
protected:
    // A MORVANE_NO_UPDATE_CHECK inherited from the shell would stop a check before it began, and a
    // check time left from an earlier test would make it not due.
    void SetUp() override
    {
        SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively();
        ::unsetenv ("MORVANE_NO_UPDATE_CHECK");
        tesk::test::keepRequestsOnLoopback();
    }

    void TearDown() override
    {
        ::unsetenv ("MORVANE_NO_UPDATE_CHECK");
        SharedSettingsFile::defaultFile().getParentDirectory().deleteRecursively();
    }

    // loadCachedState comes after configure because the stored keys carry the product name.
    static std::shared_ptr<Checker> makeChecker (const LocalHttpServer& server)
    {
        auto checker = std::make_shared<Checker>();
        checker->configure ("Tesk", "1.1.7", server.address());
        checker->loadCachedState();
        return checker;
    }

    // Runs the message loop so change messages arrive, until the check thread has finished.
    static void waitUntilIdle (Checker& checker, int timeoutMs = 40000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (checker.isRunning() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        // The last change message may be posted just before the thread ends, when the loop above
        // no longer runs; this extra turn delivers it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_FALSE (checker.isRunning());
    }

    static void waitForRequest (const LocalHttpServer& server)
    {
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (server.requestCount() == 0 && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);

        ASSERT_EQ (server.requestCount(), 1u);
    }

    static juce::String stored (const juce::String& field)
    {
        return SharedSettingsFile::getShared()->properties()->getValue ("updates.Tesk." + field, "<absent>");
    }

    static void storeCheckedAt (juce::int64 when)
    {
        ASSERT_TRUE (SharedSettingsFile::getShared()->setValue ("updates.Tesk.checkedAt", juce::String (when)));
    }
};

TEST_F (UpdateCheckerTest, AsksTheServiceAndStoresTheAnswer)
{
    LocalHttpServer server (always ({ 200, kAnswer }));
    auto checker = makeChecker (server);
    ChangeCounter changes;
    checker->addChangeListener (&changes);

    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (checker->startIfDue());
    waitUntilIdle (*checker);
    const auto after = juce::Time::currentTimeMillis();

    ASSERT_EQ (server.requestCount(), 1u);
    const auto request = server.requests().front();
    EXPECT_EQ (request.rfind ("GET /api/updates?product=Tesk&platform=linux&version=1.1.7 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE (request.find ("\r\nAccept: application/json\r\n"), std::string::npos) << request;

    const auto state = checker->getState();
    EXPECT_EQ (state.latest, "1.2.0");
    EXPECT_EQ (state.page, "https://morvane.example/tesk/1.2.0");
    EXPECT_EQ (state.download, "https://morvane.example/tesk-linux.tar.gz");
    EXPECT_GE (state.checkedAt, before);
    EXPECT_LE (state.checkedAt, after);
    EXPECT_TRUE (checker->isUpdateAvailable());
    EXPECT_FALSE (checker->isDismissed());
    EXPECT_EQ (changes.count, 1);

    EXPECT_EQ (stored ("latest"), "1.2.0");
    EXPECT_EQ (stored ("page"), state.page);
    EXPECT_EQ (stored ("download"), state.download);
    EXPECT_EQ (stored ("checkedAt"), juce::String (state.checkedAt));
    EXPECT_EQ (checker->getFailures(), 0);

    // Checked a moment ago: not due again today.
    EXPECT_FALSE (checker->startIfDue());

    // The dismissal is stored as a version, not as a flag. It matches the latest version here, and
    // the checker sees it without another loadCachedState.
    ASSERT_TRUE (SharedSettingsFile::getShared()->setValue ("updates.Tesk.dismissed", "1.2.0"));
    EXPECT_TRUE (checker->isDismissed());
    // The counter is destroyed before the checker, so it must be off the listener list by then.
    checker->removeChangeListener (&changes);
}

TEST_F (UpdateCheckerTest, IsDueOnceADay)
{
    LocalHttpServer server (always ({ 200, kAnswer }));

    storeCheckedAt (juce::Time::currentTimeMillis() - Checker::kCheckIntervalMs + kMinute);
    auto checker = makeChecker (server);
    EXPECT_FALSE (checker->startIfDue());

    // An age of exactly one interval counts as due, and the time that passes until startIfDue
    // looks only adds to it. The earlier value was a minute short, which left the test room to
    // run.
    storeCheckedAt (juce::Time::currentTimeMillis() - Checker::kCheckIntervalMs);
    checker->loadCachedState();
    ASSERT_TRUE (checker->startIfDue());
    waitUntilIdle (*checker);
    EXPECT_EQ (server.requestCount(), 1u);
}

TEST_F (UpdateCheckerTest, TheOptionAndTheEnvironmentVariableStopIt)
{
    LocalHttpServer server (always ({ 200, kAnswer }));
    auto checker = makeChecker (server);

    ASSERT_TRUE (SharedSettingsFile::getShared()->setValue ("checkForUpdates", false));
    EXPECT_FALSE (checker->startIfDue());

    ASSERT_TRUE (SharedSettingsFile::getShared()->setValue ("checkForUpdates", true));
    ::setenv ("MORVANE_NO_UPDATE_CHECK", "", 1);
    // An empty value stops the check as well, so it is the presence of the variable that counts.
    // The option is back on by now, which leaves the variable as the only reason.
    EXPECT_FALSE (checker->startIfDue());

    ::unsetenv ("MORVANE_NO_UPDATE_CHECK");
    juce::Thread::sleep (200);
    EXPECT_EQ (server.requestCount(), 0u);

    EXPECT_FALSE (std::make_shared<Checker>()->startIfDue()) << "an unconfigured checker never asks";
}

TEST_F (UpdateCheckerTest, EveryKindOfBadAnswerIsOneFailureAndStoresNothing)
{
    // The first reply carries a good body, so its status alone must fail it. The padded one holds
    // a good version too, so there only the 20000 extra characters can be the cause.
    const LocalHttpServer::Reply replies[] = {
        { 500, kAnswer, false },
        { 404, "", false },
        { 200, "", false },
        { 200, "[\"1.2.0\"]", false },
        { 200, "{\"page\": \"https://morvane.example/\"}", false },
        { 200, "{\"version\": \"1.2.0\", \"pad\": \"" + std::string (20000, 'x') + "\"}", false },
        // A version that is no version, however long, is no answer: nothing of it reaches the file.
        { 200, "{\"latest\": \"1.2.0" + std::string (16000, 'x') + "\"}", false },
        { 200, "{\"latest\": \"<b>1.2.0</b>\", \"page\": \"https://morvane.example/\"}", false },
    };

    for (const auto& reply : replies)
    {
        LocalHttpServer server (always (reply));
        auto checker = makeChecker (server);

        // The settings are not cleared between passes, yet each new checker may start at once: a
        // failure stores no check time, and the wait belongs to the checker that failed.
        ASSERT_TRUE (checker->startIfDue()) << reply.status << " " << reply.body.substr (0, 40);
        waitUntilIdle (*checker);

        EXPECT_EQ (server.requestCount(), 1u);
        EXPECT_EQ (checker->getFailures(), 1) << reply.status << " " << reply.body.substr (0, 40);
        EXPECT_TRUE (checker->getState().latest.isEmpty());
        EXPECT_EQ (stored ("latest"), "<absent>");
        // Backing off: the next attempt waits.
        EXPECT_FALSE (checker->startIfDue());
    }
}

TEST_F (UpdateCheckerTest, FailuresBackOffWithJitterAndASuccessClearsTheWait)
{
    Checker checker;

    struct Case
    {
        int failureNumber;
        juce::int64 delayMs;
    };

    // The wait starts at 60000 ms and doubles: failure 5 gives 60000 * 16 = 960000. Failure 10
    // would give 60000 * 512 = 30720000 and is held at 21600000, six hours.
    const Case cases[] = {
        { 1, 60000 }, { 2, 120000 }, { 3, 240000 }, { 5, 960000 },
        { 9, 15360000 }, { 10, 21600000 }, { 16, 21600000 }, { 20, 21600000 },
    };

    int failures = 0;

    for (const auto& c : cases)
    {
        juce::int64 before = 0, after = 0;

        while (failures < c.failureNumber)
        {
            // The retry time is taken from the clock inside recordOutcome, so readings on either
            // side bound it. Up to a quarter is added at random: after the first failure the wait
            // is between 60000 and 75000 ms.
            before = Checker::nowMs();
            checker.recordOutcome (false);
            after = Checker::nowMs();
            ++failures;
        }

        EXPECT_EQ (checker.getFailures(), juce::jmin (c.failureNumber, Checker::kMaxFailures));
        EXPECT_GE (checker.getRetryAtMs(), before + c.delayMs) << c.failureNumber;
        EXPECT_LE (checker.getRetryAtMs(), after + c.delayMs + c.delayMs / 4) << c.failureNumber;
    }

    checker.recordOutcome (true);
    EXPECT_EQ (checker.getFailures(), 0);
    EXPECT_EQ (checker.getRetryAtMs(), 0);

    // Instances that failed together must not all come back together.
    std::set<juce::int64> waits;

    for (int i = 0; i < 20; ++i)
    {
        // The success resets the count, so each of the 20 failures is a first one with the same
        // base wait, and the spread comes from the random part.
        checker.recordOutcome (true);
        const auto now = Checker::nowMs();
        checker.recordOutcome (false);
        waits.insert (checker.getRetryAtMs() - now);
    }

    EXPECT_GT (waits.size(), 1u);
}

TEST_F (UpdateCheckerTest, TheTimeoutGuardEndsAServiceThatNeverFinishes)
{
    LocalHttpServer::Reply slow;
    slow.trickle = true;
    LocalHttpServer server (always (slow), 1, 40000);
    auto checker = makeChecker (server);

    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (checker->startIfDue());
    waitUntilIdle (*checker);
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    // Ended by the guard, not by the transfer stalling or finishing.
    EXPECT_GE (elapsed, static_cast<juce::uint32> (Checker::kRequestLimitMs - 500));
    // A check that the guard cuts off counts as a failure like a bad answer does, so the next
    // attempt backs off.
    EXPECT_EQ (checker->getFailures(), 1);
    EXPECT_EQ (stored ("latest"), "<absent>");
}

TEST_F (UpdateCheckerTest, CancelEndsTheRequestInFlight)
{
    LocalHttpServer::Reply slow;
    slow.trickle = true;
    LocalHttpServer server (always (slow), 1, 40000);
    auto checker = makeChecker (server);

    const auto started = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (checker->startIfDue());
    waitForRequest (server);
    checker->cancel();
    waitUntilIdle (*checker);

    // Staying under the request limit shows that cancel ended the request and not the timeout
    // guard. The cancelled check still counts as a failure.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, static_cast<juce::uint32> (Checker::kRequestLimitMs));
    EXPECT_EQ (checker->getFailures(), 1);
}

TEST_F (UpdateCheckerTest, TwoEditorsOpeningAtOnceStartOneCheck)
{
    LocalHttpServer server (always ({ 200, kAnswer }));

    auto first = Checker::getShared();
    auto second = Checker::getShared();
    ASSERT_EQ (first, second);

    first->configure ("Tesk", "1.1.7", server.address());
    first->loadCachedState();

    EXPECT_TRUE (first->startIfDue());
    // Refused because the first check is running; had it already finished, its fresh check time
    // would refuse this one just the same.
    EXPECT_FALSE (second->startIfDue());
    waitUntilIdle (*first);
    EXPECT_EQ (server.requestCount(), 1u);

    // A later editor loads what the first check stored.
    first.reset();
    second.reset();
    auto later = Checker::getShared();
    later->configure ("Tesk", "1.1.7", server.address());
    later->loadCachedState();
    EXPECT_EQ (later->getState().latest, "1.2.0");
    EXPECT_FALSE (later->startIfDue());
}

TEST (UpdateAnswer, IsReadWithItsFallbacksAndOnlySafeAddresses)
{
    // Addresses must use https, in either letter case, have something after the scheme and contain
    // no space; one that fails becomes empty and leaves the version untouched. A download given as
    // plain text instead of an object by platform is dropped as well.
    struct Case
    {
        const char* body;
        const char* latest;
        const char* page;
        const char* download;
    };

    // The version is the first non-empty one of latest, linuxVersion and version, so the first
    // case gives 1.1.8 and not 9. In the second, a single space counts as non-empty: it stops the
    // search and is then trimmed to nothing. winVersion is passed over on Linux.
    const Case cases[] = {
        { R"json({"latest": "", "linuxVersion": "1.1.8", "version": "9"})json", "1.1.8", "", "" },
        { R"json({"latest": " ", "linuxVersion": "1.1.8"})json", "", "", "" },
        { R"json({"winVersion": "1.1.9", "version": " 1.1.8 "})json", "1.1.8", "", "" },
        { R"json({"latest": 2, "download": "https://morvane.example/plain"})json", "2", "", "" },
        { R"json({"latest": "1.2", "page": "http://morvane.example/", "download": {"linux": "file:///etc/passwd"}})json", "1.2", "", "" },
        { R"json({"latest": "1.2", "page": "javascript:alert(1)", "download": {"linux": "https://a b/"}})json", "1.2", "", "" },
        { R"json({"latest": "1.2", "page": "https://", "download": {"linux": "HTTPS://morvane.example/x"}})json", "1.2", "", "HTTPS://morvane.example/x" },
        { "not json", "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto state = Checker::parseResponse (c.body, "Tesk", "1.1.7");
        EXPECT_EQ (state.latest, c.latest) << c.body;
        EXPECT_EQ (state.page, c.page) << c.body;
        EXPECT_EQ (state.download, c.download) << c.body;
        EXPECT_EQ (state.productId, "Tesk");
        EXPECT_EQ (state.checkedAt, 0);
    }

    // The 24 characters of the prefix come on top of the limit, so the address is over it and is
    // dropped whole, not cut short.
    const auto longAddress = "https://morvane.example/" + juce::String::repeatedString ("a", Checker::kMaxAddressLength);
    const auto tooLong = Checker::parseResponse ("{\"latest\": \"1.2\", \"page\": \"" + longAddress + "\"}", "Tesk", "1.1.7");
    EXPECT_TRUE (tooLong.page.isEmpty());
}

TEST (UpdateAnswer, KeepsOnlyAShortVersionText)
{
    struct Case
    {
        juce::String text;
        bool kept;
    };

    // A part after a dot must start with a digit until a suffix begins: "1.2.x" fails,
    // "1.2.0-beta.2" passes. The two long texts are exactly at the length limit and one over it.
    // Spaces and line breaks are trimmed at the ends only, and characters beyond ASCII are refused
    // even where they are letters or digits.
    const Case cases[] = {
        { "1.2.0", true },
        { "2", true },
        { "1.1.7b", true },
        { "1.2.0-beta.2", true },
        { "2.0+build_5", true },
        { "  1.2.0\n", true },
        { "1." + juce::String::repeatedString ("0", Checker::kMaxVersionLength - 2), true },
        { "1." + juce::String::repeatedString ("0", Checker::kMaxVersionLength - 1), false },
        { "v1.2", false },
        { ".5", false },
        { "1..2", false },
        { "1.2.", false },
        { "1.2.x", false },
        { "1.2 beta", false },
        { "1.2\n3", false },
        { "<b>1.2</b>", false },
        { "1.2\"/><x", false },
        { juce::String (juce::CharPointer_UTF8 ("1.2.0-\xce\xb2")), false },
        { juce::String (juce::CharPointer_UTF8 ("\xef\xbc\x91.2")), false },
    };

    for (const auto& c : cases)
    {
        // The juce::var below takes the object over by reference count, so nothing deletes it
        // here. juce::JSON escapes quotes and line breaks, so the parser gets each text exactly.
        auto* answer = new juce::DynamicObject();
        answer->setProperty ("latest", c.text);
        const auto body = juce::JSON::toString (juce::var (answer));

        const auto latest = Checker::parseResponse (body, "Tesk", "1.1.7").latest;
        EXPECT_EQ (latest, c.kept ? c.text.trim() : juce::String()) << c.text;
    }

    // Any other JSON value is taken as text and meets the same test.
    EXPECT_EQ (Checker::parseResponse (R"({"latest": 1.5})", "Tesk", "1.1.7").latest, "1.5");
    EXPECT_EQ (Checker::parseResponse (R"({"latest": {"v": "1.2"}})", "Tesk", "1.1.7").latest, "");
    EXPECT_EQ (Checker::parseResponse (R"({"latest": ["1.2"]})", "Tesk", "1.1.7").latest, "");
}

TEST_F (UpdateCheckerTest, AStoredAnswerThatIsNoVersionIsNotLoaded)
{
    LocalHttpServer server (always ({ 200, kAnswer }));
    auto settings = SharedSettingsFile::getShared();

    // Digits alone would pass as a version, so it is the length of 17000 that keeps this one out.
    ASSERT_TRUE (settings->setValue ("updates.Tesk.latest", juce::String::repeatedString ("9", 17000)));
    auto checker = makeChecker (server);
    EXPECT_TRUE (checker->getState().latest.isEmpty());
    EXPECT_FALSE (checker->isUpdateAvailable());

    ASSERT_TRUE (settings->setValue ("updates.Tesk.latest", "1.1.9"));
    checker->loadCachedState();
    EXPECT_EQ (checker->getState().latest, "1.1.9");
    EXPECT_TRUE (checker->isUpdateAvailable());
}

TEST (UpdateVersions, CompareNumberByNumberAndOtherwiseAsText)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };

    // Parts compare as numbers, so 1.10 beats 1.9 and 1.01 equals 1.1, and a missing part counts
    // as 0. With a letter in it, 1.1.7b compares as text and comes after its own beginning, 1.1.7.
    const Case cases[] = {
        { "1.10", "1.9", 1 }, { "1.1.7", "1.1.7.0", 0 }, { "1.1.7b", "1.1.7", 1 }, { "2", "1.9.9", 1 },
        { "1.1.7", "1.1.8", -1 }, { " 1.2 ", "1.2", 0 }, { "1.01", "1.1", 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Checker::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ (Checker::compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}
} // namespace
