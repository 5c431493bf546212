/*
 * Decides what one voice plays on one step. The played step is first mapped to a stored step
 * through the voice's shift. A stored hit may then be thinned by its density rank, and the force
 * switches can make a step sound without one. Velocity and swing are set last, and render returns
 * only the sound part of describe.
 */
#include "StepRenderer.h"
#include "DrumMidi.h"

#include <algorithm>
#include <cmath>

// Example: length 16 and shift 1 give step 5 → 1, and step 2 → -2 → 14. The double modulo keeps
// both negative steps and negative results within [0, length).
int StepRenderer::storedStep (const RenderSettings& settings, int voice, int step) noexcept
{
    const auto length = std::clamp (settings.patternLength, 1, Pattern::numSteps);
    const auto shift = settings.voices[static_cast<std::size_t> (std::clamp (voice, 0, Voices::count - 1))].shift;
    auto stored = ((step % length) + length) % length - 4 * shift;
    return ((stored % length) + length) % length;
}

MidiStep StepRenderer::render (const RenderSettings& settings, const PatternSnapshot& pattern, int voice, int step, int variation) noexcept
{
    return describe (settings, pattern, voice, step, variation).sound;
}

RenderedStep StepRenderer::describe (const RenderSettings& settings, const PatternSnapshot& pattern, int voice, int step, int variation) noexcept
{
    RenderedStep result;

    if (voice < 0 || voice >= Voices::count || variation < 0 || variation >= Pattern::numVariations)
        return result;

    const auto& controls = settings.voices[static_cast<std::size_t> (voice)];
    const auto length = std::clamp (settings.patternLength, 1, Pattern::numSteps);
    result.storedStep = storedStep (settings, voice, step);
    const auto& record = pattern.step (variation, result.storedStep);
    result.storedHit = record.hasHit (voice);
    result.velocityClass = record.velocityClass (voice);

    // The place in a 16-step bar, whatever the pattern length; the force rules count on it.
    const auto position = ((step % Pattern::barPositions) + Pattern::barPositions) % Pattern::barPositions;

    if (result.storedHit)
    {
        // A hit is dropped when (100 / length) * rank reaches the threshold. With length 16 the
        // factor is 6, so density 50 and densityMain 100 keep rank 8 (48) and drop rank 9 (54). A
        // threshold of 0 drops every stored hit.
        const auto threshold = std::round (static_cast<float> (controls.density) * (static_cast<float> (settings.densityMain) / 100.0f));
        const auto recordPosition = std::clamp (static_cast<int> (record.position), 0, Pattern::barPositions - 1);
        const auto rank = pattern.rank (variation, voice, recordPosition);
        result.thinned = static_cast<float> ((100 / length) * rank) >= threshold;
    }

    const auto dropped = ! result.storedHit || result.thinned;
    const auto forcedKick = voice == BD && settings.fourFloor && position % 4 == 0;
    const auto forcedSnare = voice == SD && settings.forceSnare && position % 8 == 4;
    const auto forcedHat = voice == OH && settings.forceOpenHat && position % 4 == 2;
    result.forced = forcedKick || forcedSnare || forcedHat;

    // A forced step sounds even for a disabled voice or a step with no stored hit.
    if (! ((controls.enabled && ! dropped) || result.forced))
        return result;

    auto& sound = result.sound;

    // Example: a class-1 step with velocityMain 50 and voice velocity 100 gets velocity 50.
    if (forcedKick || result.velocityClass == 2)
        sound.velocity = DrumMidi::maxDataValue;
    else if (result.velocityClass == 1)
        sound.velocity = static_cast<int> (std::round (static_cast<float> (settings.velocityMain) / 100.0f * static_cast<float> (controls.velocity)));
    else
        sound.velocity = 64;

    sound.velocity = std::clamp (sound.velocity, 0, DrumMidi::maxDataValue);
    // Only odd steps swing: a swing of 50 gives 0, 62 gives 0.48 and 75 or more gives 1.
    sound.swing = (step % 2 != 0) ? std::clamp ((settings.swing - 50) / 25.0, 0.0, 1.0) : 0.0;
    sound.note = controls.pitch;
    sound.valid = 1;
    return result;
}
