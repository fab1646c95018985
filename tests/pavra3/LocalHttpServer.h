/*
 * Answers HTTP requests on a loopback socket with replies from a test's handler, and records the
 * text of each request. The constructor binds and listens before it starts the worker thread,
 * which accepts a connection, reads it, records it, calls the handler and replies before it
 * accepts the next. The accept, read and trickle loops watch one stop flag and one deadline. The
 * recorded requests are shared between threads under a mutex, while the handler runs on the worker
 * with that mutex released.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

namespace tesk::test
{
// Sends every request to the local test server and nowhere else, whatever proxy the machine names.
inline void keepRequestsOnLoopback()
{
    // Both spellings are cleared because HTTP clients differ in which they read. The change
    // affects the whole process, so call this before starting threads that may read the
    // environment.
    for (const auto* variable : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
        ::unsetenv (variable);
    ::setenv ("no_proxy", "127.0.0.1", 1);
}

// A tiny HTTP server on 127.0.0.1 only, for the update checker's tests. It answers one request
// at a time, at most maxRequests of them, and stops by itself after its lifetime.
class LocalHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        // Ignored when trickle is set.
        std::string body;
        // Sends the headers, then a trickle of spaces until the client gives up: a slow service.
        bool trickle = false;
    };

    using Handler = std::function<Reply (const std::string& request)>;

    // The handler is called on the worker thread, so whatever it captures must outlive the server
    // and tolerate use from that thread. The lifetime is counted from construction, not from the
    // first request.
    explicit LocalHttpServer (Handler handlerToUse, int maxRequestsToServe = 8, int lifetimeMs = 60000)
        : handler (std::move (handlerToUse)), maxRequests (maxRequestsToServe),
          deadline (Clock::now() + std::chrono::milliseconds (lifetimeMs))
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, so servers running side by side do not
        // collide.
        address.sin_port = 0;

        // On failure no worker starts and port() stays 0; the destructor still closes the socket
        // if one was opened.
        if (listener < 0 || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (listener, 4) != 0)
            return;

        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        // Written before the worker starts and not changed afterwards, so port() and address()
        // need no lock.
        boundPort = ntohs (address.sin_port);
        worker = std::thread ([this] { serve(); });
    }

    ~LocalHttpServer()
    {
        // The order matters: raise the flag, join, then close. Closing first could leave the
        // worker polling a descriptor number that the system has already given to something else.
        stopping.store (true);

        if (worker.joinable())
            worker.join();

        if (listener >= 0)
            ::close (listener);
    }

    int port() const noexcept { return boundPort; }

    juce::String address (const juce::String& path = "/api/updates") const
    {
        return "http://127.0.0.1:" + juce::String (boundPort) + path;
    }

    std::vector<std::string> requests() const
    {
        // Returns a copy made under the lock, so a test can walk it while the worker appends.
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    size_t requestCount() const { return requests().size(); }

private:
    using Clock = std::chrono::steady_clock;
    // Limits how long a quiet socket can delay the next look at the stop flag and the deadline.
    static constexpr int kPollMs = 20;
    // Tested before each read of up to 1024 bytes, so a request can reach 8191 + 1024 = 9215
    // bytes.
    static constexpr size_t kMaxRequestBytes = 8192;

    bool keepGoing() const { return ! stopping.load() && Clock::now() < deadline; }

    void serve()
    {
        int served = 0;

        while (keepGoing() && served < maxRequests)
        {
            pollfd p { listener, POLLIN, 0 };

            if (::poll (&p, 1, kPollMs) <= 0)
                continue;

            const int client = ::accept (listener, nullptr, nullptr);

            if (client < 0)
                continue;

            // Counts accepted connections, so a client that sends nothing still uses up one of
            // maxRequests and is recorded as an empty request.
            ++served;
            const auto request = readRequest (client);

            {
                // Recording comes before the reply, so a client that has its answer is already in
                // requestCount(). The inner block frees the mutex first, which lets a handler call
                // requests() without deadlock.
                const std::lock_guard<std::mutex> lock (mutex);
                received.push_back (request);
            }

            answer (client, handler (request));
            ::close (client);
        }
    }

    std::string readRequest (int client) const
    {
        std::string request;
        char buffer[1024];

        // Stops at the blank line that ends the headers. Body bytes are kept only if they arrived
        // in the same read, and searching the whole string finds a terminator split across reads.
        while (keepGoing() && request.find ("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes)
        {
            pollfd p { client, POLLIN, 0 };

            if (::poll (&p, 1, kPollMs) <= 0)
                continue;

            const auto n = ::recv (client, buffer, sizeof (buffer), 0);

            // The client closed or the read failed; whatever arrived so far is still returned.
            if (n <= 0)
                break;

            request.append (buffer, static_cast<size_t> (n));
        }

        return request;
    }

    bool sendAll (int client, const std::string& text) const
    {
        size_t sent = 0;

        while (sent < text.size())
        {
            // One call may take only part of the text, hence the offset. MSG_NOSIGNAL turns a
            // client that hung up into an error return instead of a SIGPIPE that would end the
            // test process.
            const auto n = ::send (client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);

            if (n <= 0)
                return false;

            sent += static_cast<size_t> (n);
        }

        return true;
    }

    void answer (int client, const Reply& reply) const
    {
        std::string head = "HTTP/1.1 " + std::to_string (reply.status) + " Status\r\nContent-Type: application/json\r\n"
                           + "Connection: close\r\n";

        // Without a length, the client has to read until the connection closes, which is what
        // keeps it waiting during a trickle.
        if (! reply.trickle)
            head += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";

        if (! sendAll (client, head + "\r\n"))
            return;

        if (! reply.trickle)
        {
            sendAll (client, reply.body);
            return;
        }

        // Fast enough that the transfer never counts as stalled, slow enough never to finish.
        const std::string spaces (32, ' ');

        // Sends 32 bytes about every 100 ms, and ends when a send fails, the server is stopped or
        // its lifetime runs out.
        while (keepGoing() && sendAll (client, spaces))
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    Handler handler;
    const int maxRequests;
    const Clock::time_point deadline;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    std::vector<std::string> received;
    std::thread worker;
};
} // namespace tesk::test
