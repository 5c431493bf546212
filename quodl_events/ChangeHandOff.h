#pragma once

#include <atomic>
#include <functional>

namespace quodl
{
    // "Changed on another thread, deliver on the message thread": a client
    // marks itself changed from any thread, and one message-thread timer
    // shared by every client in the process delivers each mark once, however
    // many changes came in since the last look. Marking takes no lock,
    // allocates nothing and makes no system call, so the audio thread may
    // mark (host automation tells parameter listeners there).
    class ChangeHandOff
    {
    public:
        // How often the shared timer looks for marks.
        static constexpr int intervalMs = 10;

        // The thread that makes the client (the message thread, or one that
        // owns the client while no other thread runs); deliver runs on the
        // message thread.
        explicit ChangeHandOff (std::function<void()> deliver);
        // The thread that made it. Once this returns, deliver is not running
        // and will not run.
        ~ChangeHandOff();

        // Any thread, the audio thread included: lock-free, allocation-free.
        void markChanged() noexcept { marked.store (true, std::memory_order_release); }

        // Message thread: drops the mark, for a change delivered by other means.
        void clearMark() noexcept { marked.store (false, std::memory_order_relaxed); }

        // Message thread: delivers every client's mark now, as the next tick would.
        static void deliverMarked();

        // Any thread, lock-free: whether the caller runs on the message thread.
        // (The framework's own check locks a mutex; the message thread's ID,
        // once set, is read as it stands.)
        static bool isMessageThread() noexcept;

    private:
        class Timer;

        // Message thread.
        void deliverIfMarked();

        std::function<void()> deliver;
        std::atomic<bool> marked { false };
        juce::SharedResourcePointer<Timer> timer;

        JUCE_DECLARE_NON_COPYABLE (ChangeHandOff)
    };
}
