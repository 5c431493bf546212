/*
 * Combines the generation's pattern bank, the playback position and the current parameter reading
 * into the grid's view, and turns grid clicks into pattern edits. key is the cheap fingerprint a
 * caller compares before asking for the costly view. edit groups the clicks of a drag into one
 * undo step by remembering the last stroke and the pattern version it left behind. Each successful
 * edit or undo calls the host notifier.
 */
#include "PatternGrid.h"

#include <algorithm>

PatternGrid::PatternGrid (Generation& generationToUse, const Playback& playbackToWatch, const Playback::Controls& controlsToRead,
                          std::function<void()> hostNotifier)
    : generation (generationToUse), playback (playbackToWatch), controls (controlsToRead), notifyHost (std::move (hostNotifier))
{
}

PatternGrid::Key PatternGrid::key() const noexcept
{
    Key k;
    k.patternVersion = generation.getPatternVersion();
    k.settings = controls.readPlaybackSettings();
    // The variation playing is worked out by playback from the Variation parameter it was given.
    k.playingVariation = playback.playbackVariation (k.settings.variation);
    return k;
}

PatternGrid::View PatternGrid::view() const
{
    const auto k = key();
    View v;
    v.settings = k.settings.render;
    // Clamps length to 1..numSteps, so a stray patternLength cannot index past the cells. With
    // length 16, only steps 0 to 15 are filled and the rest stay value-initialised.
    v.length = std::clamp (v.settings.patternLength, 1, Pattern::numSteps);
    v.playingVariation = k.playingVariation;
    v.cycling = k.settings.cycling;
    v.enabledVariations = k.settings.enabledVariations;
    v.canUndo = generation.canUndo();

    // The bank is read once, and every cell below is described from that single read.
    const auto pinned = generation.getPatternBank().read();
    for (int variation = 0; variation < Pattern::numVariations; ++variation)
        for (int voice = 0; voice < Voices::count; ++voice)
            for (int step = 0; step < v.length; ++step)
                v.cells[(size_t) variation][(size_t) voice][(size_t) step] = StepRenderer::describe (v.settings, pinned.pattern(), voice, step, variation);

    return v;
}

bool PatternGrid::edit (int variation, int voice, int column, bool hit, int velocityClass, int stroke)
{
    if (voice < 0 || voice >= Voices::count || column < 0 || column >= Pattern::numSteps)
        return false;

    const auto settings = controls.readPlaybackSettings().render;
    // The column is mapped back through the voice's shift to the stored step, so the edit lands on
    // the hit that actually plays at that column.
    const PatternEdit e { variation, voice, StepRenderer::storedStep (settings, voice, column), hit, velocityClass };

    // A gesture goes on only while nothing else has changed the pattern since its last edit.
    const auto continuesGesture = stroke == lastStroke && generation.getPatternVersion() == versionAfterLastEdit;

    // The third argument starts a new undo step when the gesture does not continue. A rejected
    // edit leaves lastStroke and the version untouched.
    if (! generation.edit ({ &e, 1 }, settings.patternLength, ! continuesGesture))
        return false;

    lastStroke = stroke;
    versionAfterLastEdit = generation.getPatternVersion();
    notifyHost();
    return true;
}

bool PatternGrid::undo()
{
    if (! generation.undo())
        return false;

    // Resetting lastStroke makes the next edit open a new undo step, even if it reuses the
    // previous stroke number.
    lastStroke = -1;
    notifyHost();
    return true;
}
