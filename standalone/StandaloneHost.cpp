#include "StandaloneHost.h"

namespace
{
    constexpr const char* jackTypeName = "JACK";
}

StandaloneHost::StandaloneHost (std::unique_ptr<juce::AudioProcessor> processorToHost, juce::PropertySet& settingsToUse,
                                RenderedMidiListener* listener)
    : settings (settingsToUse),
      processor (std::move (processorToHost)),
      runner (*processor, transport, follower, deviceManager, listener)
{
    restoreSettings();
    deviceManager.addChangeListener (this);
    deviceManager.addAudioCallback (&runner);
    openAudioDevice();
    deviceChanged();
}

StandaloneHost::~StandaloneHost()
{
    saveSettings();
    deviceManager.removeChangeListener (this);
    deviceManager.removeAudioCallback (&runner);
    deviceManager.closeAudioDevice();
    // No callback can query the JACK transport any more.
    follower.close();
}

void StandaloneHost::restoreSettings()
{
    // A tempo that is no number (a damaged file) is the default, not 0.
    const auto tempo = settings.getValue (tempoKey).trim();
    const auto isNumber = tempo.isNotEmpty() && tempo.containsOnly ("0123456789.+-eE") && tempo.containsAnyOf ("0123456789");
    transport.setTempo (isNumber ? tempo.getDoubleValue() : TransportMath::defaultTempo);
    runner.setFollowingJack (settings.getBoolValue (syncKey, false));

    // The processor checks the block itself; a damaged one leaves the defaults.
    juce::MemoryBlock state;
    if (state.fromBase64Encoding (settings.getValue (processorStateKey)) && state.getSize() > 0)
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

void StandaloneHost::openAudioDevice()
{
    const auto saved = settings.getXmlValue (audioSetupKey);

    // Where a JACK server runs, a musician wants the app on it, not competing
    // for the sound card: JACK first, until another device is chosen.
    if (saved == nullptr)
    {
        for (auto* type : deviceManager.getAvailableDeviceTypes())
            if (type->getTypeName() == jackTypeName && ! type->getDeviceNames (false).isEmpty())
                deviceManager.setCurrentAudioDeviceType (jackTypeName, false);
    }

    deviceManager.initialise (0, numOutputChannels, saved.get(), true);
    reopenChosenMidiOutput();
}

void StandaloneHost::reopenChosenMidiOutput()
{
    const auto id = settings.getValue (midiOutputIdKey);
    const auto name = settings.getValue (midiOutputNameKey);

    if (deviceManager.getDefaultMidiOutput() == nullptr && (id.isNotEmpty() || name.isNotEmpty()))
    {
        // The same port, or else one of the same name: ALSA numbers its ports anew.
        const auto available = juce::MidiOutput::getAvailableDevices();
        const auto* match = std::find_if (available.begin(), available.end(), [&] (const auto& d) { return d.identifier == id; });
        if (match == available.end())
            match = std::find_if (available.begin(), available.end(), [&] (const auto& d) { return d.name == name; });
        if (match != available.end())
            deviceManager.setDefaultMidiOutputDevice (match->identifier);
    }

    lastMidiOutputId = deviceManager.getDefaultMidiOutputIdentifier();
}

void StandaloneHost::changeListenerCallback (juce::ChangeBroadcaster*)
{
    deviceChanged();
}

void StandaloneHost::deviceChanged()
{
    // Closing is safe here: a device that is not JACK's never queries.
    if (deviceIsJack())
        follower.open();
    else
        follower.close();

    if (auto setup = deviceManager.createStateXml())
        settings.setValue (audioSetupKey, setup.get());

    // Only a choice made here is remembered: an output missing at start stays chosen.
    const auto midiOutputId = deviceManager.getDefaultMidiOutputIdentifier();
    if (midiOutputId != lastMidiOutputId)
    {
        lastMidiOutputId = midiOutputId;
        settings.setValue (midiOutputIdKey, midiOutputId);
        settings.setValue (midiOutputNameKey, getMidiOutputName());
    }

    sendChangeMessage();
}

bool StandaloneHost::deviceIsJack() const
{
    const auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == jackTypeName;
}

bool StandaloneHost::hasRunningDevice() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen();
}

bool StandaloneHost::followsJackNow() const
{
    return isSyncToJackChosen() && whySyncIsUnavailable().isEmpty();
}

void StandaloneHost::setPlaying (bool shouldPlay)
{
    if (! followsJackNow())
    {
        transport.setPlaying (shouldPlay);
        return;
    }

    if (shouldPlay)
        follower.start();
    else
        follower.stop();
}

void StandaloneHost::togglePlaying()
{
    setPlaying (! isPlaying());
}

bool StandaloneHost::isPlaying() const
{
    if (followsJackNow())
    {
        const auto display = runner.getDisplay();
        return display.followingJack && display.playing;
    }
    return transport.isPlaying();
}

void StandaloneHost::setTempo (double bpm)
{
    transport.setTempo (bpm);
    settings.setValue (tempoKey, transport.getTempo());
}

void StandaloneHost::setSyncToJack (bool shouldSync)
{
    runner.setFollowingJack (shouldSync);
    settings.setValue (syncKey, shouldSync);
    sendChangeMessage();
}

juce::String StandaloneHost::whySyncIsUnavailable() const
{
    if (! deviceIsJack())
        return syncUnavailableReason;
    if (! follower.isOpen())
        return jackUnreachableReason;
    return {};
}

juce::String StandaloneHost::getMidiOutputName() const
{
    if (auto* output = deviceManager.getDefaultMidiOutput())
        return output->getName();
    return {};
}

std::unique_ptr<juce::Component> StandaloneHost::createAudioSettingsContent()
{
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 0, numOutputChannels, numOutputChannels,
                                                                          false, processor->producesMidi(), true, false);
    selector->setSize (500, 450);
    return selector;
}

void StandaloneHost::showAudioSettings()
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (createAudioSettingsContent().release());
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

juce::File StandaloneHost::lastStateFile() const
{
    const juce::File last (settings.getValue (lastStateFileKey));
    if (last != juce::File())
        return last;
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void StandaloneHost::askToSaveState()
{
    chooser = std::make_unique<juce::FileChooser> ("Save current state", lastStateFile(), "*");
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (flags, [this] (const juce::FileChooser& fc) {
        const auto file = fc.getResult();
        if (file == juce::File())
            return;

        settings.setValue (lastStateFileKey, file.getFullPathName());
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        if (! file.replaceWithData (state.getData(), state.getSize()))
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error whilst saving",
                                                    "Couldn't write to the specified file!");
    });
}

void StandaloneHost::askToLoadState()
{
    chooser = std::make_unique<juce::FileChooser> ("Load a saved state", lastStateFile(), "*");
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    chooser->launchAsync (flags, [this] (const juce::FileChooser& fc) {
        const auto file = fc.getResult();
        if (file == juce::File())
            return;

        settings.setValue (lastStateFileKey, file.getFullPathName());
        juce::MemoryBlock state;
        if (file.getSize() > maxStateFileBytes || ! file.loadFileAsData (state))
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error whilst loading",
                                                    "Couldn't read from the specified file!");
            return;
        }
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    });
}

void StandaloneHost::saveSettings()
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    settings.setValue (processorStateKey, state.toBase64Encoding());
    settings.setValue (tempoKey, transport.getTempo());
    settings.setValue (syncKey, runner.isFollowingJack());

    if (auto setup = deviceManager.createStateXml())
        settings.setValue (audioSetupKey, setup.get());
}
