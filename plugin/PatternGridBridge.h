#pragma once

#include "NativeFunctions.h"
#include "PatternGrid.h"

#include <quodl_web.h>

#include <optional>

// The window's end of the pattern grid. When the page shows the grid it asks
// for the pattern as it sounds (getPattern), and from then on, until it hides
// the grid again (stopPatternEvents), hears of every change as an event
// (patternChanged, the whole view) and, while playback moves, where it is
// (playPosition), at most 30 times a second. It edits through editPattern
// and undoPattern. The bridge lives with the editor, so nothing is
// read or sent while the window is closed, and the web view drops what it is
// sent while it is hidden. Message thread only.
class PatternGridBridge : private juce::Timer
{
public:
    static constexpr int updatesPerSecond = 30;
    static constexpr const char* patternChangedEvent = "patternChanged";
    static constexpr const char* playPositionEvent = "playPosition";

    // What a cell of the view's "cells" holds, as bits of one number: the
    // velocity it plays in the low seven bits (0 when it plays nothing).
    enum CellBits
    {
        velocityMask = 0x7F,
        sounds = 1 << 7, // a note goes out
        stored = 1 << 8, // a hit is stored for this column (after the voice's shift)
        thinned = 1 << 9, // density drops the stored hit
        forced = 1 << 10, // a force switch plays it
        muted = 1 << 11, // the voice is switched off
        classShift = 12, // two bits: the stored velocity class, 0-2
    };

    explicit PatternGridBridge (PatternGrid& grid);
    ~PatternGridBridge() override;

    // The page's functions: getPattern, editPattern, undoPattern, stopPatternEvents.
    std::vector<NativeFunctions::Named> functions();

    // Sends this web view's page what changes from now on.
    void start (quodl::WebBrowserComponent& view);

    // Sends the page what changed since it last heard: the timer's tick, and
    // at once after an edit or an undo.
    void sendChanges();

    // The view and a play position as the page receives them.
    static juce::var toVar (const PatternGrid::View& view);
    static juce::var toVar (const PlayPosition& position, int length);
    static int cellBits (const RenderedStep& cell, bool voiceEnabled);

private:
    void timerCallback() override { sendChanges(); }
    juce::var answerPattern();
    juce::var edit (const juce::Array<juce::var>& arguments);
    juce::var undo();

    PatternGrid& grid;
    quodl::WebBrowserComponent* webView = nullptr;
    std::optional<PatternGrid::Key> sentKey;
    bool subscribed = false; // the page shows the grid
    std::optional<std::pair<PlayPosition, int>> sentPosition; // with the length it was sent for

    JUCE_DECLARE_NON_COPYABLE (PatternGridBridge)
};
