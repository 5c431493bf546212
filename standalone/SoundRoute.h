#pragma once

#include <juce_core/juce_core.h>

// Where the standalone's notes go: the built-in drum kit, the MIDI outputs
// (the JACK MIDI port and the ALSA output chosen in the settings), or both.
enum class SoundRoute
{
    kit,
    midi,
    both
};

namespace SoundRoutes
{
    inline bool toKit (SoundRoute route) noexcept { return route != SoundRoute::midi; }
    inline bool toMidi (SoundRoute route) noexcept { return route != SoundRoute::kit; }

    // The word kept in the settings file.
    inline juce::String toSetting (SoundRoute route)
    {
        return route == SoundRoute::kit ? "kit" : route == SoundRoute::midi ? "midi"
                                                                            : "both";
    }

    // A word that is none of them (a damaged file) gives fallback.
    inline SoundRoute fromSetting (const juce::String& text, SoundRoute fallback) noexcept
    {
        const auto word = text.trim();
        return word == "kit" ? SoundRoute::kit : word == "midi" ? SoundRoute::midi
                                           : word == "both"     ? SoundRoute::both
                                                                : fallback;
    }
}
