/*
 * Carries the host's control-port values into the processor's parameters, applying a port only
 * when its value differs from the one last applied. The constructor seeds those applied values,
 * connect records port pointers, applyChanged runs once per block and hostValue reads a port for
 * the window's side. The three vectors share one index.
 */
#include "ControlPortFollower.h"

#include <atomic>
#include <cmath>

ControlPortFollower::ControlPortFollower (std::vector<juce::RangedAudioParameter*> parametersInPortOrder)
    : parameters (std::move (parametersInPortOrder)), ports (parameters.size(), nullptr)
{
    applied.reserve (parameters.size());
    // Seeding with each parameter's present plain value means a port that still holds it changes
    // nothing on the first block.
    for (auto* parameter : parameters)
        applied.push_back (parameter->convertFrom0to1 (parameter->getValue()));
}

void ControlPortFollower::connect (std::uint32_t index, const float* data) noexcept
{
    if (owns (index))
        ports[index] = data;
}

void ControlPortFollower::applyChanged() noexcept
{
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        if (ports[i] == nullptr)
            continue;

        const auto value = *ports[i];
        // A NaN would never equal applied, so without the finite check it would be stored and
        // passed on.
        if (value == applied[i] || ! std::isfinite (value))
            continue;

        applied[i] = value;
        auto& parameter = *parameters[i];
        const auto normalised = parameter.convertTo0to1 (value);
        // A value outside the range that is held to the same normalised value sends no
        // notification.
        if (normalised != parameter.getValue())
            parameter.setValueNotifyingHost (normalised);
    }
}

std::optional<float> ControlPortFollower::hostValue (std::uint32_t index) const noexcept
{
    if (! owns (index) || ports[index] == nullptr)
        return std::nullopt;

    // The host writes the port from its own thread; a float is read whole.
    return std::atomic_ref<float> (*const_cast<float*> (ports[index])).load (std::memory_order_relaxed);
}
