#include "ParameterRandomizer.h"
#include "ParameterValue.h"

namespace
{
    void setPlain (juce::RangedAudioParameter& parameter, float plain)
    {
        ParameterValue::setAsUserEdit (parameter, parameter.convertTo0to1 (plain));
    }
}

float ParameterRandomizer::floatDraw (juce::Random& random) noexcept
{
    // The framework's own: the next 32 bits over 2^32, kept below 1.
    return random.nextFloat();
}

juce::int64 ParameterRandomizer::integerDraw (juce::Random& random, juce::int64 n) noexcept
{
    // As the framework's bounded draw, but with a signed count: the shift of a
    // negative product rounds down, into n + 1 .. 0.
    const auto bits = static_cast<juce::int64> (static_cast<juce::uint32> (random.nextInt()));
    return (bits * n) >> 32;
}

void ParameterRandomizer::randomizeFloat (juce::AudioParameterFloat& target, const juce::AudioParameterBool& lock,
                                          const juce::AudioParameterFloat& min, const juce::AudioParameterFloat& max, juce::Random& random)
{
    if (ParameterValue::isOn (lock))
        return;

    const auto lo = min.get();
    const auto hi = max.get();
    setPlain (target, lo + (hi - lo) * floatDraw (random));
}

void ParameterRandomizer::randomizeInt (juce::AudioParameterInt& target, const juce::AudioParameterBool& lock,
                                        const juce::AudioParameterInt& min, const juce::AudioParameterInt& max, juce::Random& random)
{
    if (ParameterValue::isOn (lock))
        return;

    const juce::int64 lo = min.get();
    const juce::int64 hi = max.get();
    setPlain (target, static_cast<float> (lo + integerDraw (random, hi - lo + 1)));
}

void ParameterRandomizer::randomize (const Parameters& p, int numModels, juce::Random& random)
{
    randomizeFloat (p.temperature, p.lockTemperature, p.temperaturemin, p.temperaturemax, random);
    randomizeFloat (p.topp, p.lockTopp, p.toppmin, p.toppmax, random);
    randomizeInt (p.maxcontext, p.lockMaxContext, p.maxcontextmin, p.maxcontextmax, random);

    if (! ParameterValue::isOn (p.lockModel))
    {
        // With fewer than two models the choice list is padded with fillers
        // that load nothing; drawing one would leave the menu naming no model.
        const auto choices = juce::jmin (p.model.choices.size(), juce::jmax (1, numModels));
        setPlain (p.model, static_cast<float> (integerDraw (random, choices)));
    }

    for (const auto& voice : p.voiceParameters)
    {
        randomizeInt (voice.velocity, voice.lockVelocity, voice.velocitymin, voice.velocitymax, random);
        randomizeInt (voice.density, voice.lockDensity, voice.densitymin, voice.densitymax, random);
    }
}

void ParameterRandomizer::reset (const Parameters& p)
{
    for (const auto& entry : p.all())
    {
        auto& parameter = entry.parameter();
        ParameterValue::setAsUserEdit (parameter, parameter.getDefaultValue());
    }
}
