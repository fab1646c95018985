#pragma once

#include <cstdlib>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesk::test
{
// Tests that drive the pointer or take the keyboard focus run on an X display of their own, so
// that the windows of tests running beside them can neither cover theirs nor take their focus.
// The display is big enough for the widest editor. Runs the binary again as a child on that
// display when TESK_OWN_DISPLAY is 1 and returns its exit code; -1 when it is not asked for or no
// server could be started, and the tests then run here on the display they were given.
inline int runOnOwnDisplay (char** argv)
{
    const auto* own = std::getenv ("TESK_OWN_DISPLAY");
    if (own == nullptr || std::string (own) != "1")
        return -1;

    int ready[2];
    if (::pipe (ready) != 0)
        return -1;

    const auto server = ::fork();
    if (server == 0)
    {
        ::close (ready[0]);
        const auto fd = std::to_string (ready[1]);
        ::execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2560x1600x24", "-nolisten", "tcp", static_cast<char*> (nullptr));
        ::_exit (127);
    }
    ::close (ready[1]);

    // The server writes its display number once it accepts clients.
    std::string number;
    char c = 0;
    while (server > 0 && ::read (ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close (ready[0]);

    if (server <= 0 || number.empty())
    {
        if (server > 0)
        {
            ::kill (server, SIGTERM);
            ::waitpid (server, nullptr, 0);
        }
        return -1;
    }

    ::setenv ("DISPLAY", (":" + number).c_str(), 1);
    ::setenv ("TESK_OWN_DISPLAY", "0", 1);

    int status = 1;
    const auto child = ::fork();
    if (child == 0)
    {
        ::execv (argv[0], argv);
        ::_exit (127);
    }
    if (child > 0)
        ::waitpid (child, &status, 0);

    ::kill (server, SIGTERM);
    ::waitpid (server, nullptr, 0);
    return child > 0 && WIFEXITED (status) ? WEXITSTATUS (status) : 1;
}
} // namespace tesk::test
