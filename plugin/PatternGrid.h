#pragma once

#include "Generation.h"
#include "Playback.h"
#include "StepRenderer.h"

#include <functional>

// The pattern as the window's grid shows and edits it: what every voice
// plays on every step of every variation after its enable switch, shift,
// density thinning, the force switches and the velocity classes; hand edits,
// published as a generation is, with one level of undo; and where playback
// is. The processor composes one; the editor's bridge reads it.
class PatternGrid
{
public:
    using Cells = std::array<std::array<std::array<RenderedStep, Pattern::numSteps>, Voices::count>, Pattern::numVariations>;

    struct View
    {
        int length = 16; // the columns shown: steps 0 to length - 1
        int playingVariation = 0;
        bool cycling = false;
        std::array<bool, Pattern::numVariations> enabledVariations {};
        bool canUndo = false;
        RenderSettings settings; // what the cells were rendered with (the notes among it)
        Cells cells {}; // [variation][voice][step], steps from 0 to length - 1 filled
    };

    // What a view depends on: when it is unchanged, so is the view.
    struct Key
    {
        std::uint32_t patternVersion = 0;
        PlaybackSettings settings;
        int playingVariation = 0;

        bool operator== (const Key&) const = default;
    };

    // hostNotifier: tells the host that state beyond the parameters changed,
    // so that the project asks to be saved.
    PatternGrid (Generation& generation, const Playback& playback, const Playback::Controls& controls,
                 std::function<void()> hostNotifier);

    // Message thread.
    View view() const;

    // Any thread, never blocks: cheap enough to ask 30 times a second.
    Key key() const noexcept;

    // Message thread: sets (with a velocity class 0-2) or clears the stored
    // hit that the voice plays at a column of the grid, that is after its
    // shift, in one variation. Edits of one gesture (a drag) share a stroke
    // number and one undo step. False when nothing changed.
    bool edit (int variation, int voice, int column, bool hit, int velocityClass, int stroke);

    // Message thread: back to the pattern before the last edit or generation;
    // again, forward. False when there is nothing to undo.
    bool undo();

    // Any thread, never blocks: where playback is.
    PlayPosition playPosition() const noexcept { return playback.getPlayPosition(); }

private:
    Generation& generation;
    const Playback& playback;
    const Playback::Controls& controls;
    std::function<void()> notifyHost;

    int lastStroke = -1;
    std::uint32_t versionAfterLastEdit = 0;
};
