#include "Playback.h"
#include "DrumMidi.h"
#include "StepClock.h"

#include <cmath>
#include <limits>

Playback::Playback (quodl::PendingEventQueue& eventsToUse, const PatternBank& patternToPlay, const Controls& controlsToRead,
                    bool hostGivesPositionsOnlyOnChange) noexcept
    : events (eventsToUse),
      pattern (patternToPlay),
      controls (controlsToRead),
      positionsOnlyOnChange (hostGivesPositionsOnlyOnChange),
      lastBeatsPerSecond (DrumMidi::defaultBeatsPerSecond)
{
}

// Nothing when the host gives no position at all. Hosts that report playing
// without a sample position still give musical time.
std::optional<Playback::TransportFrame> Playback::readTransport (juce::AudioPlayHead* playHead, double sampleRate) noexcept
{
    if (playHead == nullptr || ! (sampleRate > 0.0))
        return std::nullopt;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return std::nullopt;

    if (! position->getIsPlaying())
        return TransportFrame {};

    const auto bpm = position->getBpm();
    const auto beatsPerSecond = bpm.hasValue() && *bpm > 0.0 ? *bpm / 60.0 : DrumMidi::defaultBeatsPerSecond;

    if (const auto samples = position->getTimeInSamples())
    {
        // A host that rolls a pre-roll before the timeline's start can hold the
        // sample position at 0 while its musical position runs below zero: the
        // block lies before sample 0, and the step at 0 is still to come.
        if (const auto ppq = position->getPpqPosition(); *samples == 0 && ppq.hasValue() && *ppq < 0.0)
            return TransportFrame { true, std::round (*ppq * sampleRate / beatsPerSecond), beatsPerSecond };

        return TransportFrame { true, static_cast<double> (*samples), beatsPerSecond };
    }

    if (const auto ppq = position->getPpqPosition())
        return TransportFrame { true, std::round (*ppq * sampleRate / beatsPerSecond), beatsPerSecond };

    return TransportFrame {};
}

PlayPosition Playback::getPlayPosition() const noexcept
{
    const auto word = positionWord.load();
    PlayPosition result;
    result.step = static_cast<int> (static_cast<std::uint32_t> (word & 0xFFFFFFFFu)) - 1;
    result.playing = ((word >> 32) & 1) != 0;
    result.variation = static_cast<int> ((word >> 33) & 7);
    result.sounding = ((word >> 36) & 1) != 0;
    return result;
}

void Playback::publish (const PlayPosition& now) noexcept
{
    if (now == published)
        return;

    published = now;
    positionWord.store (static_cast<std::uint64_t> (static_cast<std::uint32_t> (now.step + 1))
                        | (static_cast<std::uint64_t> (now.playing ? 1 : 0) << 32)
                        | (static_cast<std::uint64_t> (now.variation & 7) << 33)
                        | (static_cast<std::uint64_t> (now.sounding ? 1 : 0) << 36));
}

void Playback::reset() noexcept
{
    events.clear();
    barCounter = -1;
    nextBoundary = std::numeric_limits<std::int64_t>::min();
    aheadPosition = -1;
}

int Playback::playbackVariation (int parameterValue) const noexcept
{
    const auto switched = pending.load();
    return switched >= 0 ? switched : juce::jlimit (0, Pattern::numVariations - 1, parameterValue);
}

void Playback::variationDelivered (int value) noexcept
{
    pending.compare_exchange_strong (value, -1);
}

void Playback::advanceVariation (const PlaybackSettings& settings) noexcept
{
    const auto current = playbackVariation (settings.variation);
    auto next = 0;

    for (int i = 1; i <= Pattern::numVariations; ++i)
    {
        const auto candidate = (current + i) % Pattern::numVariations;
        if (settings.enabledVariations[static_cast<std::size_t> (candidate)])
        {
            next = candidate;
            break;
        }
    }

    // The parameter itself is written on the message thread: notifying the host
    // from here would take the framework's listener lock.
    pending.store (next);
}

void Playback::playStep (const PatternBank::Reader& reader, const PlaybackSettings& settings, std::int64_t step,
                         double stepTime, int offset, bool inThisBlock, bool earlyNotesPlayed, double samplesPerBeat,
                         juce::MidiBuffer& midi) noexcept
{
    const auto variationIndex = playbackVariation (settings.variation);
    const auto thirtySecond = samplesPerBeat * 0.125;
    const auto sixteenth = samplesPerBeat * 0.25;
    const auto feel = settings.render.feel;

    for (int voice = 0; voice < Voices::count; ++voice)
    {
        auto m = StepRenderer::render (settings.render, reader.pattern(), voice, static_cast<int> (step), variationIndex);

        if (feel > 0)
        {
            const auto stored = StepRenderer::storedStep (settings.render, voice, static_cast<int> (step));
            m = PatternFeel::apply (m, feel, reader.feel().draw (variationIndex, stored, voice));
        }

        const auto velocity = static_cast<std::uint8_t> (juce::jlimit (0, DrumMidi::maxDataValue, m.velocity));

        // A note-on of velocity 0 means a note-off to every receiver: a voice
        // turned down to nothing sends nothing.
        if (m.valid <= 0 || velocity == 0)
            continue;

        const auto onTime = stepTime + thirtySecond * m.swing + m.offset * sixteenth;
        if (earlyNotesPlayed && onTime < stepTime)
            continue;

        const auto note = DrumMidi::noteNumber (m.note);
        const auto noteOffTime = stepTime + (m.swing + 1.0) * thirtySecond + m.offset * sixteenth - DrumMidi::noteOffLeadSamples;

        // A note-on goes out only when its note-off is sure to follow.
        if (m.swing == 0.0 && m.offset == 0.0 && inThisBlock)
        {
            if (events.freeSpace() < 1)
                continue;

            const std::uint8_t bytes[] { DrumMidi::noteOnStatus, note, velocity };
            midi.addEvent (bytes, 3, offset);
        }
        else
        {
            if (events.freeSpace() < 2)
                continue;

            events.add (onTime, DrumMidi::noteOnStatus, note, velocity);
        }

        events.add (noteOffTime, DrumMidi::noteOffStatus, note, 0);
    }
}

void Playback::process (juce::AudioPlayHead* playHead, double sampleRate, juce::MidiBuffer& midi, int numSamples) noexcept
{
    midi.clear(); // incoming MIDI is not used

    // An empty block holds no time: nothing can fall due in it, and an event
    // placed in it might never reach the host.
    if (numSamples <= 0)
        return;

    auto transport = readTransport (playHead, sampleRate);

    if (! transport.has_value() && positionsOnlyOnChange && wasPlaying && playHead != nullptr)
        transport = TransportFrame { true, expectedBlockStart, lastBeatsPerSecond };

    if (! transport.has_value() || ! transport->playing)
    {
        if (wasPlaying)
            quodl::MidiUtils::flushNoteOffs (events, midi);

        wasPlaying = false;
        publish ({ false, published.step, published.variation, false });
        return;
    }

    const auto t = transport->samplePosition;

    // The bar position of a step whose early notes went out before a jump,
    // its grid time never reached; -1 when there is none (always at feel 0).
    auto continuedPosition = -1;

    if (! wasPlaying)
    {
        wasPlaying = true;
        reset();

        if (controls.readPlaybackSettings().cycling)
            restartCycling();

        publish ({ true, -1, published.variation, false });
    }
    else if (std::abs (t - expectedBlockStart) > 1.0)
    {
        // A block that starts again inside the one before it runs time this pass
        // has already played (a host splitting or repeating its first cycle
        // around a start); any other jump is a loop or relocation: a new pass.
        const auto rerun = t >= previousBlockStart && t < expectedBlockStart;

        if (! rerun)
        {
            continuedPosition = aheadPosition;
            quodl::MidiUtils::flushNoteOffs (events, midi);
            nextBoundary = std::numeric_limits<std::int64_t>::min();
        }
    }

    previousBlockStart = t;
    expectedBlockStart = t + numSamples;
    lastBeatsPerSecond = transport->beatsPerSecond;

    const auto samplesPerBeat = sampleRate / transport->beatsPerSecond;
    const auto sixteenth = samplesPerBeat * 0.25;

    // Steps are rendered ahead by the lead, so that an early note is queued
    // before its time. A new pass starts its window at the block, so nothing
    // is played before the start; a lead that grows starts where the last
    // window ended, so no step falls between two windows.
    const auto reader = pattern.read();
    const auto feel = controls.readFeel();
    const auto lead = static_cast<int> (std::ceil (reader.feel().leadAt (feel) * sixteenth));
    const auto newPass = nextBoundary == std::numeric_limits<std::int64_t>::min();
    const auto windowLead = newPass ? 0 : juce::jmin (lead, renderedLead);
    const auto windowStart = t + windowLead;
    renderedLead = lead;

    StepClock::Boundaries boundaries;
    const auto numBoundaries = StepClock::findBoundaries (windowStart, numSamples + lead - windowLead, sixteenth, boundaries);

    if (numBoundaries > 0)
    {
        auto settings = controls.readPlaybackSettings();
        settings.render.feel = feel; // the feel the lead was made for
        const auto cycleSteps = StepClock::cycleSteps (settings.speed);
        const auto everyBar = juce::jmax (1, settings.playEveryBar);
        const auto playedBar = StepClock::floorMod (settings.shiftBar, everyBar);

        for (int b = 0; b < numBoundaries; ++b)
        {
            const auto& boundary = boundaries[static_cast<std::size_t> (b)];

            // Each step once per pass of the transport over it.
            if (boundary.index < nextBoundary)
                continue;

            nextBoundary = boundary.index + 1;
            const auto gridTime = windowStart + boundary.offset;
            const auto position = StepClock::floorMod (boundary.index, Pattern::barPositions);

            // A loop back to a step at the same place in the bar as one whose
            // early notes sounded just before the jump goes on from it: counted
            // once, its early notes not played twice.
            const auto continues = position == continuedPosition && gridTime < t + lead;
            continuedPosition = -1;

            if (! continues)
            {
                if (settings.cycling && StepClock::floorMod (boundary.index, cycleSteps) == 0)
                    advanceVariation (settings);

                if (position == 0)
                    ++barCounter;
            }

            const auto step = static_cast<std::int64_t> (barCounter) * Pattern::barPositions + position;
            const auto sounding = barCounter >= 0 && barCounter % everyBar == playedBar;

            if (sounding)
                playStep (reader, settings, step, gridTime, boundary.offset, windowStart == t && boundary.offset < numSamples,
                          continues, samplesPerBeat, midi);

            aheadPosition = gridTime >= expectedBlockStart ? static_cast<int> (position) : -1;
            aheadGridTime = gridTime;

            if (barCounter >= 0)
                publish ({ true, static_cast<int> (step), playbackVariation (settings.variation), sounding });
        }
    }

    if (aheadGridTime < expectedBlockStart)
        aheadPosition = -1;

    quodl::MidiUtils::drainDue (events, midi, t, numSamples);
}
