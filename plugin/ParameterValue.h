#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reading convention shared by every part of the processor: plain values,
// integers and choice indices rounded, booleans on at 0.5 or more. Reading is
// lock-free, on any thread.
namespace ParameterValue
{
    inline float plain (const juce::RangedAudioParameter& p) noexcept { return p.convertFrom0to1 (p.getValue()); }
    inline int integer (const juce::RangedAudioParameter& p) noexcept { return juce::roundToInt (plain (p)); }
    inline bool isOn (const juce::RangedAudioParameter& p) noexcept { return plain (p) >= 0.5f; }

    // The same values through the typed getters, which skip the range
    // conversions: playback reads some 75 of these in every block with a step
    // due. An integer or choice parameter stores its value snapped to a whole
    // number, and a switch its normalised value, so the answers are equal.
    inline int integer (const juce::AudioParameterInt& p) noexcept { return p.get(); }
    inline int integer (const juce::AudioParameterChoice& p) noexcept { return p.getIndex(); }
    inline bool isOn (const juce::AudioParameterBool& p) noexcept { return p.get(); }

    // An edit the user makes in the window: set, then listeners and host told
    // (as setValueNotifyingHost does), inside a gesture of its own, which hosts
    // undo as one and record touch and latch automation by. A value that
    // leaves the parameter as it was is an edit of nothing and is not sent.
    // The gesture ends even when a listener throws. Message thread.
    inline void setAsUserEdit (juce::RangedAudioParameter& p, float normalised)
    {
        const auto before = p.getValue();
        p.setValue (normalised);
        if (p.getValue() == before)
            return;

        p.beginChangeGesture();
        const juce::ScopeGuard endGesture { [&p] { p.endChangeGesture(); } };
        p.sendValueChangedMessageToListeners (normalised);
    }
}
