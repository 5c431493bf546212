#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <optional>

// What the plug-in's window tells an LV2 host: each value a parameter takes
// on the message thread (a drag, a typed note, RND, a restored state) goes to
// the parameter's control port, and each gesture to the host's touch feature,
// so that the host's controls show the values and its automation records
// them. Values that reach a parameter from the host's ports arrive on the
// audio thread and are not sent back.
class HostControlFeed : private juce::AudioProcessorListener
{
public:
    // write: a plain value for a port. touch: a gesture's start or end, empty
    // where the host offers none. hostValue: what the host's port holds now,
    // when known; a value the host already holds is not written again.
    using Write = std::function<void (std::uint32_t port, float plainValue)>;
    using Touch = std::function<void (std::uint32_t port, bool grabbed)>;
    using HostValue = std::function<std::optional<float> (std::uint32_t port)>;

    // Message thread, for as long as the window is open.
    HostControlFeed (juce::AudioProcessor& processor, Write write, Touch touch, HostValue hostValue);
    ~HostControlFeed() override;

    // Message thread: writes every value the host's ports do not hold, as
    // when the window opens on a project whose ports were never told.
    void sendDifferences();

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    void send (int index, float normalised);
    juce::RangedAudioParameter* parameterAt (int index) const;

    juce::AudioProcessor& processor;
    const Write write;
    const Touch touch;
    const HostValue hostValue;
};
