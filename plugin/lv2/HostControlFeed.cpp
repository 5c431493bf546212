/*
 * Listens to the processor and passes values and gestures made on the message thread to the host
 * through the write, touch and hostValue callbacks. Parameter i maps to port firstParameterPort +
 * i. The listener is registered for the object's whole life.
 */
#include "HostControlFeed.h"
#include "Lv2Identity.h"

HostControlFeed::HostControlFeed (juce::AudioProcessor& p, Write w, Touch t, HostValue h)
    : processor (p), write (std::move (w)), touch (std::move (t)), hostValue (std::move (h))
{
    processor.addListener (this);
}

HostControlFeed::~HostControlFeed()
{
    processor.removeListener (this);
}

juce::RangedAudioParameter* HostControlFeed::parameterAt (int index) const
{
    // Null for a parameter that is not ranged, and for an index out of range, since the
    // framework's array returns null there; callers then send nothing.
    return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
}

void HostControlFeed::send (int index, float normalised)
{
    auto* parameter = parameterAt (index);
    if (parameter == nullptr)
        return;

    // Example: parameter 2 goes to port 7, after the five ports that come before the parameters.
    const auto port = lv2_identity::firstParameterPort + static_cast<std::uint32_t> (index);
    const auto plain = parameter->convertFrom0to1 (normalised);
    // A port that is not connected gives no value, so its value is always written.
    if (const auto held = hostValue (port); held.has_value() && *held == plain)
        return;
    write (port, plain);
}

void HostControlFeed::sendDifferences()
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        send (i, parameters[i]->getValue());
}

void HostControlFeed::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // The host's own values come on the audio thread, from its ports.
    if (juce::MessageManager::existsAndIsCurrentThread())
        send (index, value);
}

void HostControlFeed::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (touch && juce::MessageManager::existsAndIsCurrentThread() && parameterAt (index) != nullptr)
        touch (lv2_identity::firstParameterPort + static_cast<std::uint32_t> (index), true);
}

void HostControlFeed::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (touch && juce::MessageManager::existsAndIsCurrentThread() && parameterAt (index) != nullptr)
        touch (lv2_identity::firstParameterPort + static_cast<std::uint32_t> (index), false);
}
