#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <optional>

// Keeps the standalone app on the audio device the user wants. A device that
// was chosen and is not there (a JACK server not yet started, a card not
// plugged in) is looked for again and again and opened as soon as it is
// there; a device that stops under the app (its JACK server went away) is
// closed and waited for in the same way. A chosen JACK device waits for its
// server instead of falling back to the sound card, which a JACK server
// started later would need. Message thread only.
class AudioDeviceKeeper : private juce::Timer, private juce::AsyncUpdater
{
public:
    enum class State
    {
        running, // a device is open
        waiting, // the wanted device is not there (yet)
        stopped, // the device stopped under the app and is not back yet
        none // no device is open and none is wanted
    };

    // How often a missing device is looked for: a JACK server answers at
    // once; other types open every card to list it.
    static constexpr int jackIntervalMs = 1000;
    static constexpr int otherIntervalMs = 3000;

    AudioDeviceKeeper (juce::AudioDeviceManager& devices, int numOutputChannels);
    ~AudioDeviceKeeper() override;

    // At start: the device of the saved set-up; without one, JACK where a
    // server runs, else the system's default device.
    void open (const juce::XmlElement* savedSetup);

    // The device said it stopped (its server went away), perhaps from inside
    // one of its own calls: it is closed as soon as that has returned.
    void deviceStopped();

    // Looks for the wanted device now and opens it when it is there. True
    // when a device runs afterwards.
    bool retry();

    // The device manager's set-up changed: keeps looking while nothing runs.
    void deviceChanged();

    State getState() const;
    // The type of the device wanted ("JACK", "ALSA"), or empty.
    juce::String getWantedType() const;

    // The device a saved set-up asks for: its type and output device's name,
    // a JACK set-up without a device name meaning the JACK server (the type's
    // only device). Nothing without a type or a device name.
    struct Wanted
    {
        juce::String type, name;
    };
    static std::optional<Wanted> wantedBy (const juce::XmlElement& setup);

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    std::optional<Wanted> wanted() const;
    juce::AudioIODevice* runningDevice() const;
    void keepLooking();

    juce::AudioDeviceManager& devices;
    const int numOutputs;
    // The device that ran last, wanted again when no choice was saved.
    std::optional<Wanted> lastRunning;
    bool stoppedUnderUs = false;
    bool closing = false;
};
