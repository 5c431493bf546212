#pragma once

#include "TransportMath.h"
#include "TransportSnapshot.h"

#include <atomic>
#include <cstdint>

// The app's own transport, for playing without a host: play and stop and a
// tempo asked for from the message thread, and a position that the audio
// thread advances by exactly the samples of each block it renders. Stopping
// returns to bar 1, as in a drum machine. A tempo change keeps the musical
// position: the position counts samples at the current tempo and is scaled
// when the tempo changes, since playback places its steps by sample
// position at the current tempo.
class AppTransport
{
public:
    // Any thread: ask to play or to stop; the next block takes it up. A stop
    // and a new start between two blocks still give one stopped block, so
    // playback sees the stop.
    void setPlaying (bool shouldPlay) noexcept;
    void togglePlaying() noexcept;
    // Any thread: what was asked for last.
    bool isPlaying() const noexcept { return playRequested.load(); }

    // Any thread: the tempo in BPM, limited to the transport's range.
    void setTempo (double bpm) noexcept;
    double getTempo() const noexcept { return tempo.load(); }

    // Audio thread, before the first block at a sample rate: a position kept
    // from an earlier rate is scaled to the new one.
    void prepare (double sampleRate) noexcept;

    // Audio thread: where the block about to be rendered starts.
    TransportSnapshot beginBlock() noexcept;
    // Audio thread: the block of numSamples begun last has been rendered.
    void endBlock (int numSamples) noexcept;

private:
    std::atomic<bool> playRequested { false };
    std::atomic<std::uint32_t> stopCount { 0 };
    std::atomic<double> tempo { TransportMath::defaultTempo };

    // Audio thread only.
    double sampleRate = 0.0;
    double positionTempo = TransportMath::defaultTempo;
    bool playing = false;
    std::uint32_t stopsSeen = 0;
    std::int64_t position = 0; // samples at positionTempo since bar 1
};
