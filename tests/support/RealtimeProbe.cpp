/*
 * Counts the heap allocations and mutex locks that one thread makes while a Probe lives, by
 * replacing the global operator new and delete and wrapping pthread_mutex_lock. Only the thread
 * that built the Probe is counted, because the armed flag is thread_local, while the counters are
 * shared atomics that each new Probe resets. countOneAllocationAndOneLock shows that both hooks
 * take effect. runWithoutSystemCalls forks a child that installs a seccomp filter before running
 * the work, so that a system call other than exit, sigreturn or a write to the report pipe ends
 * the child and sends that call's number to the parent.
 */
#include "RealtimeProbe.h"

#include <dlfcn.h>
#include <pthread.h>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <new>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    thread_local bool armed = false;
    std::atomic<int> allocationCount { 0 };
    std::atomic<int> lockCount { 0 };

    // The mutexes locked while armed, each once; written only by the armed thread.
    std::array<pthread_mutex_t*, 64> lockedMutexList {};
    // Reset by each Probe; past 64 distinct mutexes, further locks still raise lockCount but go
    // unlisted.
    int numLockedMutexes = 0;

    // A fixed array and a linear search, so that recording a lock does no allocation of its own.
    void recordLock (pthread_mutex_t* mutex)
    {
        for (int i = 0; i < numLockedMutexes; ++i)
            if (lockedMutexList[(size_t) i] == mutex)
                return;
        if (numLockedMutexes < (int) lockedMutexList.size())
            lockedMutexList[(size_t) numLockedMutexes++] = mutex;
    }

    void* allocate (std::size_t size)
    {
        if (armed)
            ++allocationCount;
        // malloc may return null for a size of 0, so asking for one byte means a null result
        // always signals failure.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

#if defined(__x86_64__)
    constexpr std::uint32_t nativeAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t nativeAuditArch = AUDIT_ARCH_AARCH64;
#endif

    // The write end of the report pipe, set only in the forked child.
    int reportFd = -1;

    // The trapped call never ran; tell the parent which one it was and end.
    void onTrappedSystemCall (int, siginfo_t* info, void*)
    {
        // Raw calls only: the filter allows this write to reportFd and allows exit, and exit code
        // 3 marks a trapped call.
        const int call = info->si_syscall;
        syscall (SYS_write, reportFd, &call, sizeof (call));
        syscall (SYS_exit, 3);
    }

    // From here on this thread may only end itself, return from a signal
    // handler and write to the report pipe; anything else raises SIGSYS.
    bool forbidSystemCalls()
    {
        struct sigaction action
        {};
        action.sa_sigaction = onTrappedSystemCall;
        action.sa_flags = SA_SIGINFO;
        if (sigaction (SIGSYS, &action, nullptr) != 0)
            return false;

        // Trace: a foreign architecture traps; exit jumps 4 and sigreturn jumps 3 to ALLOW; write
        // goes on to check args[0], which must equal reportFd; any other call jumps 3 to TRAP.
        sock_filter filter[] = {
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, nativeAuditArch, 1, 0),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 4, 0),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigreturn, 3, 0),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
            BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, args[0])),
            BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t> (reportFd), 0, 1),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        };
        sock_fprog program { static_cast<unsigned short> (std::size (filter)), filter };
        // NO_NEW_PRIVS must be set before an unprivileged process may install a filter.
        return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
            && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    }
}

// Every allocation in the program passes through allocate, and the deletes free with free to match
// its malloc.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the next pthread_mutex_lock in the lookup order rather than this one,
    // resolved once on first call.
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (armed)
    {
        ++lockCount;
        recordLock (mutex);
    }
    return real (mutex);
}

namespace realtime_probe
{
    // Counters are reset before arming, so they cover only this Probe's lifetime.
    Probe::Probe()
    {
        allocationCount = 0;
        lockCount = 0;
        numLockedMutexes = 0;
        armed = true;
    }

    Probe::~Probe() { armed = false; }

    int allocations() { return allocationCount.load(); }
    int locks() { return lockCount.load(); }

    std::vector<pthread_mutex_t*> lockedMutexes()
    {
        return { lockedMutexList.begin(), lockedMutexList.begin() + numLockedMutexes };
    }

    SelfCheck countOneAllocationAndOneLock()
    {
        // Storing through a volatile pointer keeps the new and the delete in the program.
        static int* volatile leak = nullptr; // volatile: the compiler may not drop the pair
        pthread_mutex_t mutex;
        pthread_mutex_init (&mutex, nullptr);
        SelfCheck counted;
        {
            Probe probe;
            leak = new int (3);
            pthread_mutex_lock (&mutex);
            pthread_mutex_unlock (&mutex);
            delete leak;
            counted = { allocations(), locks() };
        }
        pthread_mutex_destroy (&mutex);
        return counted;
    }

    ForkedRun runWithoutSystemCalls (int (*work) (void*), void* context)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return {};

        const pid_t child = fork();
        if (child == 0)
        {
            close (fds[0]);
            reportFd = fds[1];
            if (! forbidSystemCalls())
                _exit (2);
            const int result = work (context);
            syscall (SYS_write, reportFd, &result, sizeof (result));
            syscall (SYS_exit, 0);
            _exit (4);
        }

        // The parent closes its write end so that read sees end of file once the child exits.
        close (fds[1]);
        ForkedRun run;
        int value = 0;
        // Gathers the work's result, or the number of a trapped call.
        while (read (fds[0], &value, sizeof (value)) == static_cast<ssize_t> (sizeof (value)))
            run.reported.push_back (value);
        close (fds[0]);

        int status = 0;
        waitpid (child, &status, 0);
        // A child killed by a signal reports 128 plus that signal, as shells do.
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return run;
    }
}
