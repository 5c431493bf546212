#include "PatternEdit.h"

bool PatternEdits::isValid (const PatternEdit& edit) noexcept
{
    return edit.variation >= 0 && edit.variation < Pattern::numVariations
        && edit.voice >= 0 && edit.voice < Voices::count
        && edit.step >= 0 && edit.step < Pattern::numSteps
        && edit.velocityClass >= 0 && edit.velocityClass <= 2;
}

bool PatternEdits::apply (PatternSnapshot& pattern, const PatternEdit& edit) noexcept
{
    if (! isValid (edit))
        return false;

    auto& stored = pattern.step (edit.variation, edit.step);
    auto edited = stored;

    // A step no generation has written gets what one would have given it; its
    // other voices keep class 0, which is how a missing class plays.
    if (! edited.hasVelocityClasses())
    {
        edited.position = edit.step % Pattern::barPositions;
        edited.numVelocityClasses = Voices::count;
        edited.velocityClasses.fill (0);
    }

    const auto bit = 1 << edit.voice;
    if (edit.hit)
    {
        edited.hits |= bit;
        edited.velocityClasses[static_cast<std::size_t> (edit.voice)] = static_cast<std::int8_t> (edit.velocityClass);
    }
    else
    {
        edited.hits &= ~bit;
    }

    if (edited.hits == stored.hits && edited.velocityClass (edit.voice) == stored.velocityClass (edit.voice))
        return false;

    stored = edited;
    return true;
}
