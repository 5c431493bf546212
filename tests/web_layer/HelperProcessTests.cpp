// The helper process from the component's side, with stand-in helpers
// (shell scripts): its environment and inheritance, ending one that will not
// go, and helpers that die, hang or send nonsense. No display needed.
#include "FakeBackend.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace web_test;

namespace
{
    // An executable shell script in a folder of its own.
    class StandInHelper
    {
    public:
        // Writes the body after a shebang line with LF line endings and marks the script
        // executable. Each instance gets a fresh folder named by a random UUID, so tests never
        // read each other's output files.
        explicit StandInHelper (const juce::String& body)
        {
            folder.createDirectory();
            script.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
            script.setExecutePermission (true);
        }

        // Removes the folder together with everything the script wrote into it.
        ~StandInHelper() { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        // folder is declared first, so it is set before script derives its path from it.
        const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quodl-web-" + juce::Uuid().toDashedString()) };
        const juce::File script { folder.getChildFile ("helper") };
    };

    bool processExists (pid_t pid)
    {
        // Signal 0 only probes for a process. Success, or any error other than ESRCH (such as
        // EPERM), means a process with that id still exists, and a zombie counts as existing.
        return pid > 0 && (kill (pid, 0) == 0 || errno != ESRCH);
    }

    // Records what a back end tells its component.
    struct RecordingClient : quodl::WebViewBackend::Client
    {
        // Only the ready window, page messages, pointer releases and failures are kept; the other
        // callbacks are ignored.
        void backendReady (unsigned long window) override { readyWindow = window; }
        void pageMessageReceived (const juce::String& text) override { messages.add (text); }
        void resourceRequested (juce::uint32, const juce::String&) override {}
        void evaluationFinished (juce::uint32, quodl::EvaluationStatus, const juce::String&) override {}
        void pageLoadChanged (quodl::LoadStage, const juce::String&) override {}
        void keyNotHandled (const quodl::UnhandledKeyEvent&) override {}
        void pointerReleased (juce::uint32 id) override { pointerReleases.push_back (id); }
        void backendFailed (const juce::String& reason) override { failures.add (reason); }

        unsigned long readyWindow = 0;
        juce::StringArray messages, failures;
        std::vector<juce::uint32> pointerReleases;
    };
}

TEST (HelperProcess, StartsWithACleanEnvironmentItsSocketAndNothingElse)
{
    // The script writes its environment, its open descriptors, whether descriptor 3 is a socket,
    // and its arguments into files beside itself, then exits.
    StandInHelper helper (R"(env > "$(dirname "$0")/env.txt"
ls /proc/$$/fd > "$(dirname "$0")/fds.txt"
[ -S /proc/$$/fd/3 ] && echo socket > "$(dirname "$0")/socket.txt"
echo "$@" > "$(dirname "$0")/arguments.txt")");

    // Each variable the helper should lose is set on the host first, so its absence in env.txt
    // shows it was removed rather than never set.
    for (const auto& name : quodl::HelperProcess::getVariablesRemoved())
        setenv (name.toRawUTF8(), "/host/private", 1);
    // GDK_BACKEND shows that a host value gets replaced, and QUODL_KEPT shows that unrelated
    // variables pass through.
    setenv ("GDK_BACKEND", "wayland", 1);
    setenv ("QUODL_KEPT", "yes", 1);

    // A descriptor the host forgot to mark close-on-exec.
    const auto leaked = fcntl (STDOUT_FILENO, F_DUPFD, 100);
    ASSERT_GE (leaked, 100);

    juce::String error;
    auto process = quodl::HelperProcess::launch (helper.script, error);
    ASSERT_NE (process, nullptr) << error;
    // The test's end of the socket is closed at once, and the loop then waits for the script to
    // exit.
    close (process->takeSocket());
    EXPECT_TRUE (pumpUntil ([&] { return ! process->isRunning(); }));
    close (leaked);

    const auto environment = juce::StringArray::fromLines (helper.file ("env.txt").loadFileAsString());
    for (const auto& name : quodl::HelperProcess::getVariablesRemoved())
    {
        EXPECT_FALSE (environment.joinIntoString ("\n").contains (name + "=")) << name;
        // Each variable is unset again so the host environment is restored for later tests.
        unsetenv (name.toRawUTF8());
    }
    EXPECT_TRUE (environment.contains ("GDK_BACKEND=x11"));
    EXPECT_FALSE (environment.contains ("GDK_BACKEND=wayland"));
    EXPECT_TRUE (environment.contains ("QUODL_KEPT=yes"));
    unsetenv ("GDK_BACKEND");
    unsetenv ("QUODL_KEPT");

    // stdin, stdout, stderr and the socket; from 10 up, the shell's own.
    for (const auto& fd : juce::StringArray::fromLines (helper.file ("fds.txt").loadFileAsString().trim()))
        EXPECT_TRUE (fd.getIntValue() <= 3 || (fd.getIntValue() >= 10 && fd.getIntValue() < 20)) << "inherited descriptor " << fd;
    // The file exists only if descriptor 3 was a socket when the helper started.
    EXPECT_TRUE (helper.file ("socket.txt").existsAsFile());
    // The socket's number reaches the helper as an argument, and it is the same descriptor the
    // socket check found.
    EXPECT_EQ (helper.file ("arguments.txt").loadFileAsString().trim(), "--socket-fd 3");
}

TEST (HelperProcess, AHelperThatWillNotGoIsEndedQuicklyWithItsChildren)
{
    // Ignores SIGTERM and the socket's end, and leaves a child of its own behind.
    StandInHelper helper (R"(trap '' TERM
sleep 60 &
echo $! > "$(dirname "$0")/child.txt"
while true; do sleep 1; done)");

    juce::String error;
    auto process = quodl::HelperProcess::launch (helper.script, error);
    ASSERT_NE (process, nullptr) << error;
    // The file is checked for content, not just existence, because it can appear before echo has
    // written the pid.
    ASSERT_TRUE (pumpUntil ([&] { return helper.file ("child.txt").existsAsFile() && helper.file ("child.txt").getSize() > 0; }));
    const auto helperPid = process->getProcessId();
    const auto childPid = helper.file ("child.txt").loadFileAsString().trim().getIntValue();

    // The helper never exits by itself: a destructor that waited for it would
    // take its whole minute.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Resetting the unique_ptr runs the HelperProcess destructor on this thread, so the time
    // measured is the destructor's alone.
    process = nullptr;
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 15000.0);

    // processExists is true for a zombie, so false here means the helper was also waited for.
    EXPECT_FALSE (processExists (helperPid)) << "reaped, not left a zombie";
    // Gone means /proc/<pid>/stat is empty, or its state letter (taken after the last ')', since
    // the command name may itself contain spaces or parentheses) is Z.
    EXPECT_TRUE (pumpUntil ([&] {
        const auto stat = juce::File ("/proc/" + juce::String (childPid) + "/stat").loadFileAsString();
        return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
    })) << "the helper's own child went with it";
}

TEST (HelperProcess, ABackendWithoutAWorkingHelperSaysSo)
{
    struct Case
    {
        const char* what;
        const char* script; // nullptr: no helper at all
        const char* reasonContains;
    };

    // Each row pairs a helper behaviour with a fragment of the single failure reason the backend
    // must report.
    const std::vector<Case> table {
        { "missing", nullptr, "missing" },
        { "exits at once", "exit 0", "stopped unexpectedly" },
        { "sends an impossible frame", R"(printf '\377\377\377\377\001' >&3; sleep 60)", "should not" },
        { "sends a frame the component never gets", R"(printf '\002\000\000\000\001\000' >&3; sleep 60)", "should not" },
        { "sends a truncated page message", R"(printf '\006\000\000\000\101\010\000\000\000x' >&3; sleep 60)", "should not" },
        { "sends a pointer release without its request", R"(printf '\003\000\000\000\107\011\000' >&3; sleep 60)", "should not" },
        { "reports a failure", R"(printf '\022\000\000\000\106\015\000\000\000No X display.' >&3; sleep 60)", "No X display." },
    };

    for (const auto& c : table)
    {
        // With no script, the body is empty and the backend is pointed at a file that was never
        // created.
        StandInHelper helper (c.script != nullptr ? c.script : "");
        quodl::HelperBackend backend (c.script != nullptr ? helper.script : helper.file ("absent"));
        RecordingClient client;

        const auto start = juce::Time::getMillisecondCounterHiRes();
        backend.start (client, {});
        EXPECT_TRUE (pumpUntil ([&] { return ! client.failures.isEmpty(); })) << c.what;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 15000.0) << c.what << ": not after the helper's own minute";
        // A broken helper must be reported once, not once per symptom.
        EXPECT_EQ (client.failures.size(), 1) << c.what;
        EXPECT_TRUE (client.failures[0].contains (c.reasonContains)) << c.what << ": " << client.failures[0];
        // A process id of 0 shows the backend ended and reaped the helper after failing.
        EXPECT_EQ (backend.getHelperProcessId(), 0) << c.what << ": ended and reaped";
    }
}

TEST (HelperProcess, AHelperThatStopsReadingNeverBlocksTheMessageThread)
{
    // This helper never reads its socket, so everything the backend writes stays queued.
    StandInHelper helper ("while true; do sleep 1; done");
    quodl::HelperBackend backend (helper.script);
    RecordingClient client;
    backend.start (client, {});

    // Far more than any socket buffer holds, and nobody reads it: a blocking
    // write would never come back.
    const juce::String megabyte = juce::String::repeatedString ("x", 1024 * 1024);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Sixteen 1 MiB scripts, 16 MiB in all, each sent under id 0.
    for (int i = 0; i < 16; ++i)
        backend.evaluate (0, megabyte);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 15000.0) << "a blocking write never returns";
    // A socket that stays full is not reported as a failure by itself.
    EXPECT_TRUE (client.failures.isEmpty());
}

TEST (HelperProcess, FramesFromTheHelperReachTheComponentInOrder)
{
    // ready (window 7), a pointer released (request 9), then two page messages
    // in one write, then a flood of them.
    StandInHelper helper (R"(printf '\011\000\000\000\100\007\000\000\000\000\000\000\000' >&3
printf '\005\000\000\000\107\011\000\000\000' >&3
printf '\006\000\000\000\101\001\000\000\000a\006\000\000\000\101\001\000\000\000b' >&3
i=0
while [ $i -lt 500 ]; do printf '\010\000\000\000\101\003\000\000\000%03d' $i; i=$((i + 1)); done >&3
sleep 60)");
    quodl::HelperBackend backend (helper.script);
    RecordingClient client;
    backend.start (client, {});

    // 502 is the two single messages plus the 500 from the loop.
    ASSERT_TRUE (pumpUntil ([&] { return client.messages.size() == 502; }));
    EXPECT_EQ (client.readyWindow, 7u);
    EXPECT_EQ (client.pointerReleases, std::vector<juce::uint32> { 9 });
    EXPECT_EQ (client.messages[0], "a");
    EXPECT_EQ (client.messages[1], "b");
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ (client.messages[i + 2], juce::String (i).paddedLeft ('0', 3));
    EXPECT_TRUE (client.failures.isEmpty());
}
