#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

// The host's control ports, one per parameter. A port's value reaches its
// parameter only when the host changed it since the last block: a change the
// plug-in made itself (the window, a restored state, a variation switch)
// stays until the host moves that control, as with the other formats.
class ControlPortFollower
{
public:
    // Message thread: the parameters in port order; each starts out as applied
    // at the parameter's present value.
    explicit ControlPortFollower (std::vector<juce::RangedAudioParameter*> parametersInPortOrder);

    // Host thread, before or between blocks; data may be null (disconnected).
    void connect (std::uint32_t index, const float* data) noexcept;
    bool owns (std::uint32_t index) const noexcept { return index < ports.size(); }

    // Audio thread: applies every port whose value changed since the last
    // call. A value that is not a number is ignored; one outside the range is
    // held to it. No lock of its own, no allocation, no system call.
    void applyChanged() noexcept;

    // Any thread: the value the host holds in port index (its plain units),
    // or nothing when it is not connected.
    std::optional<float> hostValue (std::uint32_t index) const noexcept;

private:
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<const float*> ports;
    std::vector<float> applied;
};
