#pragma once

#include "MidiUtils.h"
#include "PatternBank.h"
#include "StepRenderer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

// What playback reads from the parameters in a block where a step is due.
struct PlaybackSettings
{
    bool cycling = false; // automatic variation switching ("lfo")
    int speed = 0; // "speed" choice index: a switch every 16 >> speed sixteenths
    int variation = 0; // the "variation" parameter
    std::array<bool, Pattern::numVariations> enabledVariations {};
    int playEveryBar = 1;
    int shiftBar = 0;
    RenderSettings render;

    bool operator== (const PlaybackSettings&) const = default;
};

// Where playback is, for a window to show: published by the audio thread in
// one atomic word, so that any thread reads it whole, without a lock.
struct PlayPosition
{
    bool playing = false;
    int step = -1; // sixteenths since the first bar line played; -1 before it
    int variation = 0; // the variation that step played
    bool sounding = false; // the bar filter let the step's bar play

    bool operator== (const PlayPosition&) const = default;
};

// The step clock that follows the host transport and schedules the pattern's
// notes: note-ons into the block, swung note-ons and all note-offs into a
// time-ordered queue that later blocks drain. With feel, each step is
// rendered ahead of its grid time by the pattern's largest early offset, and
// every note is queued at its exact sample. Counts bars for the bar filter
// and, when cycling, moves through the enabled variations. Takes no lock,
// allocates nothing and makes no system call.
class Playback
{
public:
    // Where the settings come from; read on the audio thread, only in blocks
    // where a step is due and at a transport start.
    class Controls
    {
    public:
        virtual ~Controls() = default;
        virtual PlaybackSettings readPlaybackSettings() const noexcept = 0;

        // The "feel" parameter, in percent; read in every block, since how far
        // ahead playback renders depends on it.
        virtual int readFeel() const noexcept { return 0; }
    };

    // events: the queue that holds what later blocks send. positionsOnlyOnChange:
    // the host gives the transport position only in blocks where it changes
    // (LV2 hosts), so time runs on in between.
    Playback (quodl::PendingEventQueue& events, const PatternBank& pattern, const Controls& controls,
              bool positionsOnlyOnChange) noexcept;

    // Audio thread: one block of playback. midi is cleared first: incoming
    // MIDI is not passed on.
    void process (juce::AudioPlayHead* playHead, double sampleRate, juce::MidiBuffer& midi, int numSamples) noexcept;

    // Host thread before playback, or the audio thread: empties the queue and
    // counts bars afresh from the next bar line.
    void reset() noexcept;

    // Any thread: the variation played, given the parameter's value; ahead of
    // the parameter while a switch made on the audio thread is on its way.
    int playbackVariation (int parameterValue) const noexcept;

    // Message thread: the variation that cycling switched to and the parameter
    // does not hold yet, or -1.
    int pendingVariation() const noexcept { return pending.load(); }

    // Message thread: the parameter now holds value; playback follows the
    // parameter again unless cycling has moved on meanwhile.
    void variationDelivered (int value) noexcept;

    // Message thread: hands the variation that cycling switched to, or that a
    // restart chose, to the parameter through setParameter (int value). When
    // another arrives while it does (a restart from a host thread, a newer
    // switch), that one is handed on after it, so the newest lands last.
    template<typename SetParameter>
    void deliverVariation (SetParameter&& setParameter)
    {
        for (int round = 0; round < maxDeliveryRounds; ++round)
        {
            auto value = pending.load();
            if (value < 0)
                return;
            setParameter (value);
            if (pending.compare_exchange_strong (value, -1))
                return;
        }
    }

    // Host thread (prepareToPlay) or audio thread: cycling starts over from
    // variation 7, so that its first switch lands on the lowest enabled
    // variation; playback plays 7 until the parameter holds it.
    void restartCycling() noexcept { pending.store (Pattern::numVariations - 1); }

    // Audio thread, or between blocks: bars started since playback began; -1
    // before the first bar line.
    int getBarCounter() const noexcept { return barCounter; }

    // Any thread, never blocks: where the last block left playback.
    PlayPosition getPlayPosition() const noexcept;

private:
    struct TransportFrame
    {
        bool playing = false;
        double samplePosition = 0.0;
        double beatsPerSecond = 0.0;
    };

    static std::optional<TransportFrame> readTransport (juce::AudioPlayHead* playHead, double sampleRate) noexcept;
    void advanceVariation (const PlaybackSettings& settings) noexcept;
    void publish (const PlayPosition& now) noexcept;
    void playStep (const PatternBank::Reader& reader, const PlaybackSettings& settings, std::int64_t step,
                   double stepTime, int offset, bool inThisBlock, bool earlyNotesPlayed, double samplesPerBeat,
                   juce::MidiBuffer& midi) noexcept;

    quodl::PendingEventQueue& events;
    const PatternBank& pattern;
    const Controls& controls;
    const bool positionsOnlyOnChange;

    bool wasPlaying = false;
    int barCounter = -1;
    double previousBlockStart = 0.0;
    double expectedBlockStart = 0.0;
    std::int64_t nextBoundary = std::numeric_limits<std::int64_t>::min(); // the first step this pass has not played
    double lastBeatsPerSecond;
    int renderedLead = 0; // samples ahead of the block that the last block rendered
    int aheadPosition = -1; // bar position of the last step rendered ahead of its grid time not yet reached, or -1
    double aheadGridTime = 0.0;
    std::atomic<int> pending { -1 };

    // Past these, what is still pending waits for the next delivery.
    static constexpr int maxDeliveryRounds = 4;

    // The play position, packed: bits 0-31 the step + 1, bit 32 playing,
    // bits 33-35 the variation, bit 36 sounding.
    std::atomic<std::uint64_t> positionWord { 0 };
    PlayPosition published; // the audio thread's copy of what positionWord holds
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};
