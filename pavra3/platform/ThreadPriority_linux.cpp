#include "pavra3/BackgroundJobs.h"

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <sched.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace morvane
{
bool lowerCurrentThreadPriority() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    // An idle-class thread runs only when nothing else wants the core; any user may choose it.
    sched_param param {};
    param.sched_priority = 0;

    if (pthread_setschedparam (pthread_self(), SCHED_IDLE, &param) == 0)
        return true;

    // Otherwise the weakest nice level, which on Linux applies to this thread alone.
    constexpr int kWeakestNice = 19;
    return setpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid)), kWeakestNice) == 0;
   #else
    return false;
   #endif
}
} // namespace morvane
