#include "StandaloneHost.h"

namespace
{
    constexpr const char* jackTypeName = JackAudioDevice::typeName;

    // A number in the settings, or fallback when it is none (a damaged file).
    double numberOr (const juce::String& text, double fallback)
    {
        const auto trimmed = text.trim();
        const auto isNumber = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.+-eE") && trimmed.containsAnyOf ("0123456789");
        return isNumber ? trimmed.getDoubleValue() : fallback;
    }
}

StandaloneHost::StandaloneHost (std::unique_ptr<juce::AudioProcessor> processorToHost, juce::PropertySet& settingsToUse,
                                RenderedMidiListener* listener, juce::StringArray soundFonts)
    : settings (settingsToUse),
      processor (std::move (processorToHost)),
      deviceManager (processor->getName()),
      kit (std::move (soundFonts)),
      runner (*processor, transport, follower, deviceManager, &kit, listener),
      stateFiles (*processor, settings)
{
    restoreSettings();
    deviceManager.addChangeListener (this);
    deviceManager.addAudioCallback (&runner);
    // On JACK the runner is the cycle's only callback: no lock of the manager's.
    deviceManager.setDirectJackCallback (&runner);
    openAudioDevice();
    deviceChanged();

    // Read on a thread of its own: the window comes up meanwhile.
    auto* device = deviceManager.getCurrentAudioDevice();
    kit.load (device != nullptr ? device->getCurrentSampleRate() : 48000.0);
    startTimer (20);
}

void StandaloneHost::timerCallback()
{
    if (kit.getState() == DrumKit::State::loading)
        return;
    stopTimer();
    sendChangeMessage();
    if (onKitKnown != nullptr)
        onKitKnown();
}

juce::String StandaloneHost::describeAudio() const
{
    const auto jack = getWantedDeviceType() == JackAudioDevice::typeName;
    switch (keeper.getState())
    {
        case AudioDeviceKeeper::State::running: break;
        case AudioDeviceKeeper::State::stopped:
            return jack ? "the JACK server stopped: the app connects again as soon as one runs"
                        : "the audio device stopped: the app opens it again as soon as it is back";
        case AudioDeviceKeeper::State::waiting:
            return jack ? "no JACK server runs: the app connects as soon as one runs"
                        : "the chosen audio device is not there: the app opens it as soon as it is";
        case AudioDeviceKeeper::State::none: return "no audio device: choose one in the Audio/MIDI settings";
    }

    const auto port = getJackMidiPortName();
    if (port.isNotEmpty())
        return "on JACK as \"" + port.upToLastOccurrenceOf (":", false, false) + "\" (out_1, out_2, midi_out)";
    const auto* device = deviceManager.getCurrentAudioDevice();
    return "on " + device->getTypeName() + " \"" + device->getName() + "\"";
}

juce::String StandaloneHost::describeKit() const
{
    switch (kit.getState())
    {
        case DrumKit::State::ready:
            return "drum kit " + juce::File (kit.getSoundFont()).getFileName() + " read in " + juce::String (juce::roundToInt (kit.getLoadMilliseconds())) + " ms";
        case DrumKit::State::missing:
            return "no drum kit: no General MIDI sound font installed (the package " + juce::String (DrumKit::soundFontPackage)
                 + "); the notes go to the MIDI outputs";
        case DrumKit::State::failed: return "the drum kit's sound font cannot be read; the notes go to the MIDI outputs";
        case DrumKit::State::loading: break;
    }
    return {};
}

StandaloneHost::~StandaloneHost()
{
    stopTimer();
    saveSettings();
    deviceManager.removeChangeListener (this);
    deviceManager.setDirectJackCallback (nullptr);
    deviceManager.removeAudioCallback (&runner);
    deviceManager.closeAudioDevice();
    // No callback can query the JACK transport any more.
    follower.close();
}

void StandaloneHost::restoreSettings()
{
    // A tempo that is no number (a damaged file) is the default, not 0.
    transport.setTempo (numberOr (settings.getValue (tempoKey), TransportMath::defaultTempo));
    runner.setFollowingJack (settings.getBoolValue (syncKey, false));

    // A new user hears the kit at once; one who chose a MIDI output before it
    // existed keeps hearing that.
    const auto midiOutputChosen = settings.getValue (midiOutputNameKey).isNotEmpty() || settings.getValue (midiOutputIdKey).isNotEmpty();
    runner.setSoundRoute (SoundRoutes::fromSetting (settings.getValue (soundRouteKey), midiOutputChosen ? SoundRoute::midi : SoundRoute::kit));
    kitVolumeDb = juce::jlimit (minKitVolumeDb, maxKitVolumeDb, numberOr (settings.getValue (kitVolumeKey), 0.0));
    applyKitVolume();
    jackConnections = JackConnectionMemory::fromXml (settings.getXmlValue (jackConnectionsKey).get());

    // The processor checks the block itself; a damaged one leaves the defaults.
    juce::MemoryBlock state;
    if (state.fromBase64Encoding (settings.getValue (processorStateKey)) && state.getSize() > 0)
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

void StandaloneHost::openAudioDevice()
{
    const auto saved = settings.getXmlValue (audioSetupKey);
    keeper.open (saved.get());
    reopenChosenMidiOutput();
    reportedState = keeper.getState();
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
    keeper.deviceChanged();
    deviceChanged();
}

void StandaloneHost::deviceChanged()
{
    // Without a device nothing moves: the transport does not pretend to play.
    if (! hasRunningDevice())
        transport.setPlaying (false);

    // Closing is safe here: a device that is not JACK's never queries.
    if (deviceIsJack())
        follower.open();
    else
        follower.close();

    // A JACK device just opened: its ports go where they went last time, or
    // the audio to the sound card's playback on the first run.
    if (auto* jack = jackDevice(); jack != nullptr && jack->onGraphChange == nullptr)
    {
        jack->onGraphChange = [this] { jackGraphChanged(); };
        jack->onServerGone = [this] { keeper.deviceStopped(); };
        if (jackConnections.has_value())
            jack->connect (*jackConnections);
        else
            jack->connectToPlayback();
        jackGraphChanged();
    }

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
    reportAudioState();
}

void StandaloneHost::reportAudioState()
{
    const auto state = keeper.getState();
    if (state == reportedState)
        return;
    reportedState = state;
    if (onAudioStateChanged != nullptr)
        onAudioStateChanged();
}

JackAudioDevice* StandaloneHost::jackDevice() const
{
    // A device whose server has gone is of no more use, and soon closed.
    auto* device = dynamic_cast<JackAudioDevice*> (deviceManager.getCurrentAudioDevice());
    return device != nullptr && device->isOpen() && ! device->hasServerGone() ? device : nullptr;
}

void StandaloneHost::jackGraphChanged()
{
    auto* jack = jackDevice();
    if (jack == nullptr)
        return;

    // A port that had gone and is back gets its connections again.
    if (jackConnections.has_value())
    {
        JackConnectionMemory::Connections cameBack;
        for (const auto& [port, destinations] : *jackConnections)
            for (const auto& destination : destinations)
                if (awayPorts.contains (destination) && jack->portExists (destination))
                    cameBack[port].add (destination);
        jack->connect (cameBack);
    }

    const auto exists = [jack] (const juce::String& name) { return jack->portExists (name); };
    jackConnections = JackConnectionMemory::update (jackConnections.value_or (JackConnectionMemory::Connections {}), jack->getConnections(), exists);

    awayPorts.clear();
    for (const auto& [port, destinations] : *jackConnections)
        for (const auto& destination : destinations)
            if (! exists (destination))
                awayPorts.addIfNotAlreadyThere (destination);

    settings.setValue (jackConnectionsKey, JackConnectionMemory::toXml (*jackConnections).get());
    sendChangeMessage();
}

juce::String StandaloneHost::getJackMidiPortName() const
{
    if (auto* jack = jackDevice())
        return jack->getClientName() + ":" + JackAudioDevice::midiPortName;
    return {};
}

juce::StringArray StandaloneHost::getJackMidiConnections() const
{
    if (auto* jack = jackDevice())
    {
        const auto connections = jack->getConnections();
        if (const auto found = connections.find (JackAudioDevice::midiPortName); found != connections.end())
            return found->second;
    }
    return {};
}

void StandaloneHost::setSoundRoute (SoundRoute route)
{
    runner.setSoundRoute (route);
    settings.setValue (soundRouteKey, SoundRoutes::toSetting (route));
    sendChangeMessage();
}

void StandaloneHost::setKitVolumeDb (double decibels)
{
    kitVolumeDb = juce::jlimit (minKitVolumeDb, maxKitVolumeDb, decibels);
    applyKitVolume();
    settings.setValue (kitVolumeKey, kitVolumeDb);
}

void StandaloneHost::applyKitVolume()
{
    kit.setGain (kitVolumeDb <= minKitVolumeDb ? 0.0f : juce::Decibels::decibelsToGain (static_cast<float> (kitVolumeDb)));
}

bool StandaloneHost::deviceIsJack() const
{
    const auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == jackTypeName;
}

bool StandaloneHost::hasRunningDevice() const
{
    return keeper.getState() == AudioDeviceKeeper::State::running;
}

bool StandaloneHost::followsJackNow() const
{
    return isSyncToJackChosen() && whySyncIsUnavailable().isEmpty();
}

void StandaloneHost::setPlaying (bool shouldPlay)
{
    // Nothing would move: the bar says why instead.
    if (shouldPlay && ! hasRunningDevice())
        return;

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
        return getWantedDeviceType() == jackTypeName ? jackUnreachableReason : syncUnavailableReason;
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
    constexpr int width = 500, height = 300;
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 0, numOutputChannels, numOutputChannels,
                                                                          false, processor->producesMidi(), true, false);
    selector->setSize (width, height);

    // The selector sets its own height whenever its rows change (a device's
    // channels and rates come after it shows): in a view of a fixed size the
    // window keeps its size, and a row that came late is drawn with the rest.
    auto view = std::make_unique<juce::Viewport>();
    view->setScrollBarsShown (true, false);
    view->setViewedComponent (selector.release(), true);
    view->setSize (width + view->getScrollBarThickness(), height);
    return view;
}

void StandaloneHost::saveSettings()
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    settings.setValue (processorStateKey, state.toBase64Encoding());
    settings.setValue (tempoKey, transport.getTempo());
    settings.setValue (syncKey, runner.isFollowingJack());
    settings.setValue (soundRouteKey, SoundRoutes::toSetting (runner.getSoundRoute()));
    settings.setValue (kitVolumeKey, kitVolumeDb);
    if (jackConnections.has_value())
        settings.setValue (jackConnectionsKey, JackConnectionMemory::toXml (*jackConnections).get());

    if (auto setup = deviceManager.createStateXml())
        settings.setValue (audioSetupKey, setup.get());
}
