#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quodl
{
    namespace
    {
        // The helper always finds its socket here.
        constexpr int helperSocketFd = 3;

        std::vector<std::string> cleanEnvironment()
        {
            std::vector<std::string> result;

            for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
            {
                const std::string variable (*entry);
                const auto name = variable.substr (0, variable.find ('='));
                if (name != "GDK_BACKEND" && ! HelperProcess::getVariablesRemoved().contains (juce::String (name)))
                    result.push_back (variable);
            }

            // GtkPlug and XEmbed exist only on X11.
            result.emplace_back ("GDK_BACKEND=x11");
            return result;
        }
    }

    const juce::StringArray& HelperProcess::getVariablesRemoved()
    {
        static const juce::StringArray names { "LD_LIBRARY_PATH", "LD_PRELOAD", "GTK_PATH", "GTK_MODULES", "GTK2_RC_FILES",
                                               "GTK_IM_MODULE_FILE", "GDK_PIXBUF_MODULE_FILE", "GIO_MODULE_DIR" };
        return names;
    }

    std::unique_ptr<HelperProcess> HelperProcess::launch (const juce::File& executable, juce::String& error)
    {
        if (! executable.existsAsFile())
        {
            error = "its web view helper is missing from the plug-in's folder";
            return nullptr;
        }

        int sockets[2];
        if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        {
            error = juce::String ("no socket for the web view (") + juce::String (std::strerror (errno)) + ")";
            return nullptr;
        }

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_adddup2 (&files, sockets[1], helperSocketFd);
        // Whatever else the host has open stays with the host.
        posix_spawn_file_actions_addclosefrom_np (&files, helperSocketFd + 1);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t noSignals, allSignals;
        sigemptyset (&noSignals);
        sigfillset (&allSignals);
        // A group of its own, to end WebKit's processes with it; the host's
        // signal mask and ignored signals are not the helper's business.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup (&attributes, 0);
        posix_spawnattr_setsigmask (&attributes, &noSignals);
        posix_spawnattr_setsigdefault (&attributes, &allSignals);

        const auto path = executable.getFullPathName().toStdString();
        const auto fdText = std::to_string (helperSocketFd);
        std::vector<char*> arguments { const_cast<char*> (path.c_str()), const_cast<char*> ("--socket-fd"),
                                       const_cast<char*> (fdText.c_str()), nullptr };

        auto environment = cleanEnvironment();
        std::vector<char*> environmentPointers;
        for (auto& variable : environment)
            environmentPointers.push_back (variable.data());
        environmentPointers.push_back (nullptr);

        pid_t processId = 0;
        const auto result = posix_spawn (&processId, path.c_str(), &files, &attributes, arguments.data(), environmentPointers.data());

        posix_spawn_file_actions_destroy (&files);
        posix_spawnattr_destroy (&attributes);
        close (sockets[1]);

        if (result != 0)
        {
            close (sockets[0]);
            error = juce::String ("the web view helper could not be started (") + juce::String (std::strerror (result)) + ")";
            return nullptr;
        }

        return std::unique_ptr<HelperProcess> (new HelperProcess (processId, sockets[0]));
    }

    HelperProcess::HelperProcess (pid_t processId, int socketFd) noexcept
        : pid (processId), socket (socketFd) {}

    HelperProcess::~HelperProcess()
    {
        terminate();
    }

    int HelperProcess::takeSocket() noexcept
    {
        return std::exchange (socket, -1);
    }

    bool HelperProcess::isRunning()
    {
        return ! waitForExit (0);
    }

    void HelperProcess::terminate()
    {
        if (socket >= 0)
            close (std::exchange (socket, -1));

        if (! reaped && ! waitForExit (exitGraceMs))
        {
            signalGroup (SIGTERM);
            if (! waitForExit (termGraceMs))
            {
                signalGroup (SIGKILL);
                waitForExit (killGraceMs);
            }
        }

        // WebKit's processes leave by themselves when the helper is gone; the
        // ones still in its group are made to, now.
        signalGroup (SIGKILL);
    }

    bool HelperProcess::waitForExit (int milliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        while (! reaped)
        {
            int status = 0;
            const auto result = waitpid (pid, &status, WNOHANG);

            // ECHILD: a host that ignores SIGCHLD or reaps every child itself got there first.
            if (result == pid || (result < 0 && errno == ECHILD))
                reaped = true;
            else if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                break;
            else
                usleep (2000);
        }

        return reaped;
    }

    void HelperProcess::signalGroup (int signal) noexcept
    {
        // The helper leads its own group, so this reaches it and the WebKit
        // processes that stayed in the group, and nothing of the host's.
        kill (-pid, signal);
    }
}
