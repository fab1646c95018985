#include "tests/support/LockCounter.h"

#include <pthread.h>

// The sanitizers intercept the lock functions themselves, so under them nothing is wrapped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TESK_TEST_SANITIZER_LOCKS 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TESK_TEST_SANITIZER_LOCKS 1
 #endif
#endif

namespace
{
thread_local bool counting = false;
thread_local long locks = 0;

[[maybe_unused]] inline void noteLock() noexcept
{
    if (counting)
        ++locks;
}
} // namespace

#if ! defined(TESK_TEST_SANITIZER_LOCKS)

// std::mutex, JUCE's CriticalSection and most other locks end in these; each wrapper hands the call
// to glibc's own implementation unchanged, reached through its versioned internal names.
extern "C"
{
__asm__ (".symver libcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver libcMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__ (".symver libcRwlockRdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver libcRwlockWrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");
int libcMutexLock (pthread_mutex_t*);
int libcMutexTrylock (pthread_mutex_t*);
int libcRwlockRdlock (pthread_rwlock_t*);
int libcRwlockWrlock (pthread_rwlock_t*);

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    noteLock();
    return libcMutexLock (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    noteLock();
    return libcMutexTrylock (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return libcRwlockRdlock (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return libcRwlockWrlock (lock);
}
}

#endif

namespace tesk::test
{
ScopedLockCount::ScopedLockCount() noexcept
{
    locks = 0;
    counting = true;
}

ScopedLockCount::~ScopedLockCount() { counting = false; }

long ScopedLockCount::get() const noexcept { return locks; }

bool ScopedLockCount::isAvailable() noexcept
{
#if defined(TESK_TEST_SANITIZER_LOCKS)
    return false;
#else
    return true;
#endif
}
} // namespace tesk::test
