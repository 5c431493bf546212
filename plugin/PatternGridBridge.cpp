/*
 * Connects the pattern grid to the web page, both ways. The page calls the functions from
 * functions(), and each answers with a success object; getPattern subscribes the page and records
 * what it was sent. sendChanges runs from the timer that start() begins, and again right after
 * each edit or undo. It compares the grid's key and play position with what was last sent, and
 * emits an event only for the part that differs. Each cell goes out as one packed integer built by
 * cellBits.
 */
#include "PatternGridBridge.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Builds the page's answer object, with an error field only when a message is given. The
    // released object is handed to the var, which takes over its reference count.
    juce::var result (bool success, const char* error = nullptr)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("success", success);
        if (error != nullptr)
            object->setProperty ("error", juce::String (error));
        return object.release();
    }

    // A whole number the page sent; nothing for text, fractions or anything else.
    std::optional<int> wholeNumber (const juce::var& value)
    {
        // Rejects 64-bit values outside int's range instead of letting them wrap, so 3000000000
        // gives nothing.
        if (value.isInt() || value.isInt64())
        {
            const auto n = static_cast<juce::int64> (value);
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return static_cast<int> (n);
            return std::nullopt;
        }
        if (value.isDouble())
        {
            const auto d = static_cast<double> (value);
            // The page's numbers may arrive as doubles: 3.0 gives 3, while 2.5, NaN and infinity
            // give nothing. The 1e9 bound keeps the cast within int.
            if (std::isfinite (d) && d == std::floor (d) && std::abs (d) < 1.0e9)
                return static_cast<int> (d);
        }
        return std::nullopt;
    }
}

PatternGridBridge::PatternGridBridge (PatternGrid& gridToShow) : grid (gridToShow) {}

PatternGridBridge::~PatternGridBridge() { stopTimer(); }

void PatternGridBridge::start (quodl::WebBrowserComponent& view)
{
    // sendChanges does nothing until this pointer is set.
    webView = &view;
    startTimerHz (updatesPerSecond);
}

std::vector<NativeFunctions::Named> PatternGridBridge::functions()
{
    return {
        { "getPattern", [this] (const juce::Array<juce::var>&, NativeFunctions::Completion complete) { complete (answerPattern()); } },
        { "editPattern", [this] (const juce::Array<juce::var>& arguments, NativeFunctions::Completion complete) { complete (edit (arguments)); } },
        { "undoPattern", [this] (const juce::Array<juce::var>&, NativeFunctions::Completion complete) { complete (undo()); } },
        { "stopPatternEvents", [this] (const juce::Array<juce::var>&, NativeFunctions::Completion complete) {
             // With subscribed cleared, every sendChanges returns early until the page asks for
             // the pattern again.
             subscribed = false;
             complete (result (true));
         } },
    };
}

juce::var PatternGridBridge::answerPattern()
{
    // A page that asks starts from here: everything it is sent later is news to it.
    subscribed = true;
    // Records the key and position just sent, so that the next sendChanges emits only what changes
    // after this answer.
    sentKey = grid.key();
    const auto view = grid.view();
    sentPosition = { grid.playPosition(), view.length };

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("pattern", toVar (view));
    object->setProperty ("position", toVar (sentPosition->first, view.length));
    return object.release();
}

juce::var PatternGridBridge::edit (const juce::Array<juce::var>& arguments)
{
    // With no argument, e is a void var whose properties read as void, so every required field
    // gives nothing and the edit is refused.
    const auto& e = arguments.isEmpty() ? juce::var() : arguments.getReference (0);
    const auto variation = wholeNumber (e["variation"]);
    const auto voice = wholeNumber (e["voice"]);
    const auto step = wholeNumber (e["step"]);
    // An absent velocity class means 1 and an absent stroke means -1. A present value that is not
    // a whole number gives nothing and fails the check below.
    const auto velocityClass = e.hasProperty ("velocityClass") ? wholeNumber (e["velocityClass"]) : std::optional<int> (1);
    const auto stroke = e.hasProperty ("stroke") ? wholeNumber (e["stroke"]) : std::optional<int> (-1);
    const auto& hit = e["hit"];

    // hit must be a real bool, so a page sending 1 is refused. A velocity class of 3 is also out
    // of range.
    if (! variation || ! voice || ! step || ! velocityClass || ! stroke || ! hit.isBool()
        || *variation < 0 || *variation >= Pattern::numVariations || *voice < 0 || *voice >= Voices::count
        || *step < 0 || *step >= Pattern::numSteps || *velocityClass < 0 || *velocityClass > 2)
        return result (false, "Invalid edit");

    grid.edit (*variation, *voice, *step, static_cast<bool> (hit), *velocityClass, *stroke);
    // Pushes the change at once rather than waiting for the next timer tick.
    sendChanges();
    return result (true);
}

juce::var PatternGridBridge::undo()
{
    if (! grid.undo())
        return result (false, "Nothing to undo");

    sendChanges();
    return result (true);
}

void PatternGridBridge::sendChanges()
{
    if (webView == nullptr || ! subscribed)
        return;

    const auto key = grid.key();
    // Clamped to 1 to numSteps, so a stored length of 0 is treated as 1 when the step wraps.
    const auto length = std::clamp (key.settings.render.patternLength, 1, Pattern::numSteps);

    if (! sentKey.has_value() || ! (*sentKey == key))
    {
        sentKey = key;
        webView->emitEventIfBrowserIsVisible (patternChangedEvent, toVar (grid.view()));
    }

    // Sent only when it moves: a stopped transport sends once, then nothing.
    const std::pair position { grid.playPosition(), length };
    // The pair includes the length, so a length change alone re-sends the position even when
    // playback has not moved.
    if (position != sentPosition)
    {
        sentPosition = position;
        webView->emitEventIfBrowserIsVisible (playPositionEvent, toVar (position.first, length));
    }
}

int PatternGridBridge::cellBits (const RenderedStep& cell, bool voiceEnabled)
{
    // A cell plays only when it is valid and has a velocity above zero. Velocity 100 with a stored
    // hit and class 2 gives 100|128|256|8192 = 8676.
    const auto plays = cell.sound.valid > 0 && cell.sound.velocity > 0;
    auto bits = plays ? (std::clamp (cell.sound.velocity, 0, 127) | sounds) : 0;
    if (cell.storedHit)
        bits |= stored;
    // The thinned bit is set only together with a stored hit.
    if (cell.storedHit && cell.thinned)
        bits |= thinned;
    if (cell.forced)
        bits |= forced;
    if (! voiceEnabled)
        bits |= muted;
    return bits | (std::clamp (cell.velocityClass, 0, 2) << classShift);
}

juce::var PatternGridBridge::toVar (const PatternGrid::View& view)
{
    juce::Array<juce::var> variations, enabled, notes;
    for (int v = 0; v < Pattern::numVariations; ++v)
    {
        juce::Array<juce::var> voices;
        for (int voice = 0; voice < Voices::count; ++voice)
        {
            const auto voiceEnabled = view.settings.voices[(size_t) voice].enabled;
            juce::Array<juce::var> steps;
            // Each voice sends only view.length steps, so the inner arrays shrink with the pattern
            // length.
            steps.ensureStorageAllocated (view.length);
            for (int s = 0; s < view.length; ++s)
                steps.add (cellBits (view.cells[(size_t) v][(size_t) voice][(size_t) s], voiceEnabled));
            voices.add (steps);
        }
        variations.add (voices);
        enabled.add (view.enabledVariations[(size_t) v]);
    }
    for (const auto& voice : view.settings.voices)
        notes.add (voice.pitch);

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("length", view.length);
    object->setProperty ("playing", view.playingVariation);
    object->setProperty ("cycling", view.cycling);
    object->setProperty ("enabled", enabled);
    object->setProperty ("canUndo", view.canUndo);
    object->setProperty ("notes", notes);
    object->setProperty ("cells", variations);
    return object.release();
}

juce::var PatternGridBridge::toVar (const PlayPosition& position, int length)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("playing", position.playing);
    // The step wraps at the length, so step 19 with length 16 is sent as 3. A negative step goes
    // out as -1, and max(1, length) keeps the modulo from dividing by zero.
    object->setProperty ("step", position.step >= 0 ? position.step % std::max (1, length) : -1);
    object->setProperty ("variation", position.variation);
    object->setProperty ("sounding", position.sounding);
    return object.release();
}
