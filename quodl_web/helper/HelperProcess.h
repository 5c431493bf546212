#pragma once

#include <memory>
#include <sys/types.h>

namespace quodl
{
    // One running helper: started with posix_spawn in a clean environment and
    // a process group of its own, holding one end of a socket pair. Ending it
    // never waits long: the helper is asked to go by the closing socket, then
    // told (SIGTERM), then made to (SIGKILL), and reaped. Message thread.
    class HelperProcess
    {
    public:
        // The started helper, or nothing with the reason in error.
        static std::unique_ptr<HelperProcess> launch (const juce::File& executable, juce::String& error);

        ~HelperProcess();

        HelperProcess (const HelperProcess&) = delete;
        HelperProcess& operator= (const HelperProcess&) = delete;

        // The component's end of the socket; the caller owns it from here on.
        int takeSocket() noexcept;

        pid_t getProcessId() const noexcept { return pid; }

        // Reaps the helper if it has ended; true while it runs.
        bool isRunning();

        // Ends the helper and whatever is left of its process group, and reaps it.
        void terminate();

        // The variables a host may set for itself that must not reach GTK in the helper.
        static const juce::StringArray& getVariablesRemoved();

    private:
        HelperProcess (pid_t processId, int socketFd) noexcept;

        bool waitForExit (int milliseconds);
        void signalGroup (int signal) noexcept;

        static constexpr int exitGraceMs = 150; // for leaving on its own once the socket closed
        static constexpr int termGraceMs = 150; // for leaving after SIGTERM
        static constexpr int killGraceMs = 1000; // for the kernel to end it after SIGKILL

        pid_t pid;
        int socket;
        bool reaped = false;
    };
}
