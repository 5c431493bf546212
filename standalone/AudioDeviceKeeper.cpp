#include "AudioDeviceKeeper.h"

#include "JackAudioDevice.h"

namespace
{
    // A saved set-up with the JACK server named where it names no device: the
    // framework saves a JACK choice made while no server ran without one.
    std::unique_ptr<juce::XmlElement> withDeviceName (const juce::XmlElement& setup)
    {
        auto copy = std::make_unique<juce::XmlElement> (setup);
        if (const auto wanted = AudioDeviceKeeper::wantedBy (setup))
            if (copy->getStringAttribute ("audioDeviceName").isEmpty())
                copy->setAttribute ("audioOutputDeviceName", wanted->name);
        return copy;
    }
}

AudioDeviceKeeper::AudioDeviceKeeper (juce::AudioDeviceManager& devicesToKeep, int numOutputChannels)
    : devices (devicesToKeep), numOutputs (numOutputChannels)
{
}

AudioDeviceKeeper::~AudioDeviceKeeper()
{
    stopTimer();
    cancelPendingUpdate();
}

std::optional<AudioDeviceKeeper::Wanted> AudioDeviceKeeper::wantedBy (const juce::XmlElement& setup)
{
    Wanted wanted { setup.getStringAttribute ("deviceType"), setup.getStringAttribute ("audioDeviceName") };
    if (wanted.name.isEmpty())
        wanted.name = setup.getStringAttribute ("audioOutputDeviceName");
    // JACK has one device, the server: its type chosen is that device chosen.
    if (wanted.name.isEmpty() && wanted.type == JackAudioDevice::typeName)
        wanted.name = JackAudioDeviceType::deviceName;
    if (wanted.type.isEmpty() || wanted.name.isEmpty())
        return std::nullopt;
    return wanted;
}

void AudioDeviceKeeper::open (const juce::XmlElement* savedSetup)
{
    if (savedSetup == nullptr)
    {
        // Where a JACK server runs, a musician wants the app on it, not
        // competing for the sound card: JACK first, until another device is chosen.
        for (auto* type : devices.getAvailableDeviceTypes())
            if (type->getTypeName() == JackAudioDevice::typeName && ! type->getDeviceNames (false).isEmpty())
                devices.setCurrentAudioDeviceType (JackAudioDevice::typeName, false);
        devices.initialise (0, numOutputs, nullptr, true);
    }
    else
    {
        const auto wantsJack = savedSetup->getStringAttribute ("deviceType") == JackAudioDevice::typeName;
        devices.initialise (0, numOutputs, withDeviceName (*savedSetup).get(), ! wantsJack);
    }
    deviceChanged();
}

void AudioDeviceKeeper::deviceStopped()
{
    if (closing)
        return;
    closing = true;
    stoppedUnderUs = true;
    stopTimer();
    triggerAsyncUpdate();
}

void AudioDeviceKeeper::handleAsyncUpdate()
{
    // Closing a JACK device whose server has gone frees its client: nothing
    // may use that client afterwards, which the device's owner learns from
    // the change message.
    devices.closeAudioDevice();
    closing = false;
    devices.sendChangeMessage();
    keepLooking();
}

juce::AudioIODevice* AudioDeviceKeeper::runningDevice() const
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() ? device : nullptr;
}

std::optional<AudioDeviceKeeper::Wanted> AudioDeviceKeeper::wanted() const
{
    // A choice made in the settings first; otherwise the device that ran.
    if (const auto chosen = devices.createStateXml())
        return wantedBy (*chosen);
    return lastRunning;
}

juce::String AudioDeviceKeeper::getWantedType() const
{
    const auto w = wanted();
    return w.has_value() ? w->type : juce::String();
}

AudioDeviceKeeper::State AudioDeviceKeeper::getState() const
{
    if (closing)
        return State::stopped;
    if (runningDevice() != nullptr)
        return State::running;
    if (stoppedUnderUs && wanted().has_value())
        return State::stopped;
    return wanted().has_value() ? State::waiting : State::none;
}

void AudioDeviceKeeper::deviceChanged()
{
    if (closing)
        return;

    if (auto* device = runningDevice())
    {
        stoppedUnderUs = false;
        lastRunning = Wanted { device->getTypeName(), device->getName() };
    }
    keepLooking();
}

void AudioDeviceKeeper::keepLooking()
{
    const auto w = wanted();
    if (closing || runningDevice() != nullptr || ! w.has_value())
    {
        stopTimer();
        return;
    }

    const auto interval = w->type == JackAudioDevice::typeName ? jackIntervalMs : otherIntervalMs;
    if (! isTimerRunning() || getTimerInterval() != interval)
        startTimer (interval);
}

void AudioDeviceKeeper::timerCallback()
{
    retry();
}

bool AudioDeviceKeeper::retry()
{
    if (closing)
        return false;
    if (runningDevice() != nullptr)
        return true;

    const auto w = wanted();
    if (! w.has_value())
        return false;

    juce::AudioIODeviceType* type = nullptr;
    for (auto* t : devices.getAvailableDeviceTypes())
        if (t->getTypeName() == w->type)
            type = t;
    if (type == nullptr)
        return false;

    // The manager lists devices once; whether this one is there now, only a new look tells.
    type->scanForDevices();
    if (! type->getDeviceNames (false).contains (w->name))
        return false;

    if (const auto chosen = devices.createStateXml())
    {
        devices.initialise (0, numOutputs, withDeviceName (*chosen).get(), false);
    }
    else
    {
        if (devices.getCurrentAudioDeviceType() != w->type)
            devices.setCurrentAudioDeviceType (w->type, false);
        if (runningDevice() == nullptr)
        {
            auto setup = devices.getAudioDeviceSetup();
            setup.outputDeviceName = w->name;
            setup.inputDeviceName.clear();
            setup.useDefaultOutputChannels = true;
            devices.setAudioDeviceSetup (setup, false);
        }
    }
    return runningDevice() != nullptr;
}
