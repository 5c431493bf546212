// The standalone app: the processor in a window with a transport of its own,
// in place of the framework's standalone wrapper, whose window has no room
// for a transport and which gives the processor no playing transport.
#include "StandaloneHost.h"
#include "StandaloneWindow.h"
#include "Utf8Text.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Ctrl-C in a terminal or a session's SIGTERM quits as the window's close
    // button does, saving the pattern and the settings. The handler only
    // writes a byte; the message thread hears it through the event loop.
    class QuitOnSignal
    {
    public:
        explicit QuitOnSignal (std::function<void()> quitToUse) : quit (std::move (quitToUse))
        {
            if (pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
                return;
            writeEnd = fds[1];
            juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int fd) {
                char drained[16];
                while (read (fd, drained, sizeof (drained)) > 0)
                {
                }
                quit();
            });
            for (const auto signalNumber : { SIGINT, SIGTERM })
                std::signal (signalNumber, [] (int) {
                    const char byte = 1;
                    [[maybe_unused]] const auto written = write (writeEnd, &byte, 1);
                });
        }

        ~QuitOnSignal()
        {
            if (writeEnd < 0)
                return;
            std::signal (SIGINT, SIG_DFL);
            std::signal (SIGTERM, SIG_DFL);
            juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
            close (fds[0]);
            close (fds[1]);
            writeEnd = -1;
        }

    private:
        static inline volatile int writeEnd = -1;
        int fds[2] { -1, -1 };
        std::function<void()> quit;
    };
}

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // The framework's standalone wrapper kept its settings here: they still apply.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto& settings = *properties.getUserSettings();
        host = std::make_unique<StandaloneHost> (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone), settings);
        // Where the sound goes, for whoever started the app from a terminal.
        say (host->describeAudio());
        host->onKitKnown = [this] { say (host->describeKit()); };
        // A device that stops or comes back, for the same terminal.
        host->onAudioStateChanged = [this] { say (host->describeAudio()); };
        window = std::make_unique<StandaloneWindow> (*host, settings);
        window->onClose = [] { quit(); };
        window->setVisible (true);
        quitOnSignal = std::make_unique<QuitOnSignal> ([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        quitOnSignal = nullptr;
        window = nullptr;
        host = nullptr; // saves the processor's state and the settings
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    static void say (const juce::String& line) { std::cout << getApplicationNameFor() << ": " << line << std::endl; }
    static juce::String getApplicationNameFor() { return JucePlugin_Name; }

    juce::ApplicationProperties properties;
    std::unique_ptr<StandaloneHost> host;
    std::unique_ptr<StandaloneWindow> window;
    std::unique_ptr<QuitOnSignal> quitOnSignal;
};

namespace juce
{
    extern int juce_argc;
    extern const char* const* juce_argv;
}

// The framework's entry point, in place of START_JUCE_APPLICATION: it runs
// before the framework reads the arguments, and the framework decodes each as
// UTF-8 unchecked, stepping past the end of malformed bytes. The app takes no
// arguments of its own, so text that is not UTF-8 is refused with one line.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    for (int i = 1; i < juce::juce_argc; ++i)
    {
        if (! Utf8Text::isValid (juce::juce_argv[i]))
        {
            std::fprintf (stderr, "%s: argument %d is not valid UTF-8 text\n", JucePlugin_Name, i);
            std::fflush (stderr);
            std::_Exit (1);
        }
    }
    return new StandaloneApp();
}
