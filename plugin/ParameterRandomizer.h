#pragma once

#include "Parameters.h"

// The page's RND button and its shift-click: every unlocked generation and
// voice setting drawn from its range, or every parameter back to its default.
// Each parameter that changes is one complete gesture for the host (the user
// edited it), and otherwise an ordinary message-thread change, so the
// parameter listeners react as to any other: a new "model" loads it. A
// parameter that keeps its value is left alone.
class ParameterRandomizer
{
public:
    // Message thread. Visits temperature, topp, maxcontext, model, then each
    // voice's velocity and density, in that fixed order; a locked target is
    // skipped before its draw, so the draws that follow move up one. Targets
    // are drawn between their min and max parameters, in either order. model
    // is drawn among the numModels models of the catalogue, never a filler choice.
    static void randomize (const Parameters& parameters, int numModels, juce::Random& random);

    // Message thread: every parameter, in host order, to its default.
    static void reset (const Parameters& parameters);

    // Any thread: the two draws. A float in [0, 1), and an integer among n
    // values: 0 to n - 1, or n + 1 to 0 for a negative n (a range whose min
    // lies above its max), 0 for n = 0.
    static float floatDraw (juce::Random& random) noexcept;
    static juce::int64 integerDraw (juce::Random& random, juce::int64 n) noexcept;

private:
    static void randomizeFloat (juce::AudioParameterFloat& target, const juce::AudioParameterBool& lock,
                                const juce::AudioParameterFloat& min, const juce::AudioParameterFloat& max, juce::Random& random);
    static void randomizeInt (juce::AudioParameterInt& target, const juce::AudioParameterBool& lock,
                              const juce::AudioParameterInt& min, const juce::AudioParameterInt& max, juce::Random& random);
};
