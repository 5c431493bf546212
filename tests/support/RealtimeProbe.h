#pragma once

// Proves that code neither allocates, locks nor enters the kernel. Every heap
// allocation and every mutex lock made by a thread while its probe is armed
// is counted (RealtimeProbe.cpp replaces the global allocator and wraps
// pthread_mutex_lock, so it belongs in a test binary of its own), and a
// seccomp filter traps any system call.
#include <pthread.h>
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace realtime_probe
{
    // Counts this thread's allocations and locks while it lives.
    struct Probe
    {
        Probe();
        ~Probe();
    };

    int allocations();
    int locks();

    // The distinct mutexes the last armed probe's thread locked (the first 64),
    // so a test can tell which locks were taken.
    std::vector<pthread_mutex_t*> lockedMutexes();

    // What an armed probe counts for one allocation and one lock of this
    // thread: a test's proof that the probe works in its binary.
    struct SelfCheck
    {
        int allocations = 0;
        int locks = 0;
    };

    SelfCheck countOneAllocationAndOneLock();

    struct ForkedRun
    {
        int exitCode = -1; // 0: no system call; 3: one was trapped
        std::vector<int> reported; // the work's result, or the trapped call
    };

    // Runs work in a child process, forked from the calling thread, under a
    // seccomp filter that lets the child only write its report and end: a
    // filter cannot be lifted again. Work returns an int to report.
    ForkedRun runWithoutSystemCalls (int (*work) (void*), void* context);

    template<typename Work>
    ForkedRun runWithoutSystemCalls (Work&& work)
    {
        using Callable = std::remove_reference_t<Work>;
        return runWithoutSystemCalls ([] (void* w) { return (*static_cast<Callable*> (w))(); }, &work);
    }
}
