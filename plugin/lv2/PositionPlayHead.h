#pragma once

#include "Lv2Uris.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include "AtomHeaders.h"

// The host's transport as LV2 hosts tell it: a time:Position object in the
// blocks where it changes (a start, a stop, a locate, a new tempo). The
// position holds for the block it came in; in other blocks there is none and
// playback runs its own time on, as it did under the framework's wrapper.
class PositionPlayHead : public juce::AudioPlayHead
{
public:
    explicit PositionPlayHead (const Lv2Uris& urisToUse, double sampleRateToUse) noexcept
        : uris (urisToUse), sampleRate (sampleRateToUse) {}

    // Audio thread, at the start of each block.
    void forget() noexcept { position.reset(); }

    // Audio thread: reads the event's body when it is a time:Position; any
    // other event, or a field of a type that holds no number, is passed over.
    void read (const LV2_Atom& body) noexcept;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    std::optional<double> number (const LV2_Atom* atom) const noexcept;

    const Lv2Uris& uris;
    const double sampleRate;
    juce::Optional<PositionInfo> position;
};
