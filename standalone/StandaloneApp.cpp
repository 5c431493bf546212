// The standalone app: the processor in a window with a transport of its own,
// in place of the framework's standalone wrapper, whose window has no room
// for a transport and which gives the processor no playing transport.
#include "StandaloneHost.h"
#include "StandaloneWindow.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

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
        window = std::make_unique<StandaloneWindow> (*host, settings);
        window->onClose = [] { quit(); };
        window->setVisible (true);
    }

    void shutdown() override
    {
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
    juce::ApplicationProperties properties;
    std::unique_ptr<StandaloneHost> host;
    std::unique_ptr<StandaloneWindow> window;
};

START_JUCE_APPLICATION (StandaloneApp)
