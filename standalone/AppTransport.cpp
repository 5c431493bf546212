/*
 * Passes play, stop and tempo requests from any thread to the audio thread through atomics, and
 * keeps on that thread the sample position each block starts at. A stop is counted, not only
 * stored, so beginBlock still sees it when a start follows before the next block.
 */
#include "AppTransport.h"

void AppTransport::setPlaying (bool shouldPlay) noexcept
{
    if (! shouldPlay)
        stopCount.fetch_add (1);
    playRequested.store (shouldPlay);
}

void AppTransport::togglePlaying() noexcept
{
    setPlaying (! isPlaying());
}

void AppTransport::setTempo (double bpm) noexcept
{
    tempo.store (TransportMath::limitTempo (bpm));
}

void AppTransport::prepare (double newSampleRate) noexcept
{
    // Only when both rates are known; the first prepare just records the rate.
    if (sampleRate > 0.0 && newSampleRate > 0.0)
        position = TransportMath::keepPositionAcrossRate (position, sampleRate, newSampleRate);
    sampleRate = newSampleRate;
}

TransportSnapshot AppTransport::beginBlock() noexcept
{
    const auto bpm = tempo.load();
    // A tempo change takes effect at the block boundary, rescaling the position before the
    // snapshot uses it.
    if (bpm != positionTempo)
    {
        position = TransportMath::keepPositionAcrossTempo (position, positionTempo, bpm);
        positionTempo = bpm;
    }

    const auto stops = stopCount.load();
    // Only inequality matters, so wrapping is harmless: two stops between blocks take the count
    // from 5 to 7, and 7 != 5 gives one stopped block.
    const auto stopped = stops != stopsSeen;
    stopsSeen = stops;

    // A stop, even one already followed by a new start, returns to bar 1 and
    // renders one stopped block.
    if (stopped)
    {
        playing = false;
        position = 0;
    }
    else
    {
        playing = playRequested.load();
    }

    return TransportMath::snapshotAt (playing, position, positionTempo, sampleRate);
}

void AppTransport::endBlock (int numSamples) noexcept
{
    if (playing && numSamples > 0)
        position += numSamples;
}
