// The app's own transport and the JACK transport's reading: the arithmetic a
// play head hands the processor, block by block.
#include "AppTransport.h"
#include "JackTransportFollower.h"
#include "TransportMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Out-of-range tempi clamp to 20 or 300 BPM, infinity to 300, zero and negatives to 20; NaN gives
// 120 rather than either end.
TEST (TransportMath, TempoIsLimitedToTheTransportsRange)
{
    struct Case
    {
        double asked, played;
    };
    const Case cases[] {
        { 120.0, 120.0 },
        { 20.0, 20.0 },
        { 300.0, 300.0 },
        { 19.9, 20.0 },
        { 300.1, 300.0 },
        { 0.0, 20.0 },
        { -5.0, 20.0 },
        { std::numeric_limits<double>::infinity(), 300.0 },
        { std::numeric_limits<double>::quiet_NaN(), 120.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TransportMath::limitTempo (c.asked), c.played) << c.asked;
}

TEST (TransportMath, BarBeatStepOfAPosition)
{
    struct Case
    {
        double ppq;
        int numerator, denominator;
        BarBeatStep expected;
    };
    // Positions a hair below a bar line count as on it; negative and NaN positions read as the
    // very start.
    const Case cases[] {
        { 0.0, 4, 4, { 1, 1, 1 } },
        { 0.25, 4, 4, { 1, 1, 2 } },
        { 0.99, 4, 4, { 1, 1, 4 } },
        { 1.0, 4, 4, { 1, 2, 1 } },
        { 3.75, 4, 4, { 1, 4, 4 } },
        { 4.0, 4, 4, { 2, 1, 1 } },
        { 4.0 - 1.0e-12, 4, 4, { 2, 1, 1 } }, // a bar line computed a hair short
        { 17.5, 4, 4, { 5, 2, 3 } },
        { 3.0, 3, 4, { 2, 1, 1 } }, // 3/4
        { 2.5, 6, 8, { 1, 6, 1 } }, // 6/8: eighth-note beats of two sixteenths
        { 2.75, 6, 8, { 1, 6, 2 } },
        { 3.0, 6, 8, { 2, 1, 1 } },
        { -1.0, 4, 4, { 1, 1, 1 } }, // before bar 1
        { std::numeric_limits<double>::quiet_NaN(), 4, 4, { 1, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (TransportMath::barBeatStepAt (c.ppq, c.numerator, c.denominator), c.expected)
            << c.ppq << " in " << c.numerator << "/" << c.denominator;
    }
    // Written as bar, beat and step joined by dots.
    EXPECT_EQ (TransportMath::toText ({ 12, 3, 4 }), "12.3.4");
}

namespace
{
    // The position a transport started at sample 0 reports in block index
    // when every block holds blockSize samples.
    std::int64_t startOf (int block, int blockSize)
    {
        // Widened before the product, so the multiplication is done in 64 bits.
        return static_cast<std::int64_t> (block) * blockSize;
    }
}

TEST (AppTransport, AdvancesByExactlyTheBlocksRendered)
{
    // Block sizes include one sample, a size that is no power of two and a very large one, at the
    // ends of the tempo range.
    const double tempi[] { 20.0, 93.5, 120.0, 300.0 };
    const double rates[] { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] { 1, 64, 441, 512, 8192 };

    for (const auto bpm : tempi)
        for (const auto rate : rates)
            for (const auto blockSize : blockSizes)
            {
                SCOPED_TRACE (testing::Message() << bpm << " BPM, " << rate << " Hz, blocks of " << blockSize);
                AppTransport transport;
                transport.prepare (rate);
                transport.setTempo (bpm);
                transport.setPlaying (true);

                // Blocks of one sample get more blocks so they still span a stretch of music.
                const auto blocks = blockSize == 1 ? 2000 : 300;
                for (int b = 0; b < blocks; ++b)
                {
                    const auto block = transport.beginBlock();
                    ASSERT_TRUE (block.playing);
                    // Sample time is the exact count of samples ended so far, so no error builds
                    // up over the blocks.
                    ASSERT_EQ (block.timeInSamples, startOf (b, blockSize));
                    ASSERT_EQ (block.bpm, bpm);
                    ASSERT_EQ (block.numerator, 4);
                    ASSERT_EQ (block.denominator, 4);
                    // Written out: quarter notes are seconds times beats per second.
                    const auto ppq = static_cast<double> (startOf (b, blockSize)) / rate * bpm / 60.0;
                    // The tolerance grows with the position, allowing for rounding in a value that
                    // keeps rising.
                    ASSERT_NEAR (block.ppqPosition, ppq, 1.0e-9 * (1.0 + ppq));
                    // In 4/4 a bar is four quarters; the small nudge makes a position a hair short
                    // of a bar line count as that bar.
                    ASSERT_NEAR (block.ppqOfBarStart, std::floor (ppq / 4.0 + 1.0e-9) * 4.0, 1.0e-6);
                    // The position moves only here, by the samples the block rendered.
                    transport.endBlock (blockSize);
                }
            }
}

TEST (AppTransport, ReadsBarBeatAndStepAtTheGrid)
{
    // 120 BPM at 48 kHz: a sixteenth is 6000 samples, a bar 96000.
    AppTransport transport;
    transport.prepare (48000.0);
    transport.setPlaying (true);

    struct Case
    {
        std::int64_t sample;
        BarBeatStep expected;
    };
    // 96000 * 10 + 6000 * 7 is ten bars and seven sixteenths in: bar 11, beat 2 after four
    // sixteenths, step 4 after three more.
    const Case cases[] { { 0, { 1, 1, 1 } }, { 5999, { 1, 1, 1 } }, { 6000, { 1, 1, 2 } }, { 24000, { 1, 2, 1 } }, { 95999, { 1, 4, 4 } }, { 96000, { 2, 1, 1 } }, { 96000 * 10 + 6000 * 7, { 11, 2, 4 } } };

    std::int64_t at = 0;
    for (const auto& c : cases)
    {
        transport.beginBlock();
        // Renders the gap from the previous case in one block, so the next block begins exactly at
        // the case's sample.
        transport.endBlock (static_cast<int> (c.sample - at));
        at = c.sample;
        EXPECT_EQ (transport.beginBlock().barBeatStep, c.expected) << c.sample;
        // Ends the reading block without moving, so the next gap starts from the case's sample.
        transport.endBlock (0);
    }
}

TEST (AppTransport, StopReturnsToBarOneAndPlaybackSeesIt)
{
    AppTransport transport;
    transport.prepare (44100.0);

    // Asked to play: not before the next block.
    EXPECT_FALSE (transport.beginBlock().playing);
    transport.endBlock (512);
    // Playing starts at the next block, at sample 0: the stopped block's 512 samples did not
    // advance it.
    transport.setPlaying (true);
    for (int b = 0; b < 10; ++b)
    {
        EXPECT_EQ (transport.beginBlock().timeInSamples, b * 512);
        transport.endBlock (512);
    }

    transport.setPlaying (false);
    const auto stopped = transport.beginBlock();
    EXPECT_FALSE (stopped.playing);
    // Stopping resets the position to sample 0, bar 1.
    EXPECT_EQ (stopped.timeInSamples, 0);
    EXPECT_EQ (stopped.barBeatStep, (BarBeatStep { 1, 1, 1 }));
    transport.endBlock (512);
    EXPECT_EQ (transport.beginBlock().timeInSamples, 0); // stopped time does not count
    transport.endBlock (512);

    // Stop and play again between two blocks: one stopped block at bar 1, then
    // playing from there, so playback sees the stop and starts afresh.
    transport.setPlaying (true);
    for (int b = 0; b < 5; ++b)
    {
        transport.beginBlock();
        transport.endBlock (512);
    }
    transport.setPlaying (false);
    // Stopping and playing again before a block still yields one stopped block, so playback
    // restarts from bar 1 rather than continuing.
    transport.setPlaying (true);
    const auto between = transport.beginBlock();
    EXPECT_FALSE (between.playing);
    EXPECT_EQ (between.timeInSamples, 0);
    transport.endBlock (512);
    const auto again = transport.beginBlock();
    EXPECT_TRUE (again.playing);
    EXPECT_EQ (again.timeInSamples, 0);

    // The asked-for state flips at once and is reported without a block having begun.
    transport.togglePlaying();
    EXPECT_FALSE (transport.isPlaying());
    transport.togglePlaying();
    EXPECT_TRUE (transport.isPlaying());
}

TEST (AppTransport, TempoChangeWhilePlayingKeepsTheMusicalPosition)
{
    struct Case
    {
        double from, to;
        int blockSize;
    };
    const Case cases[] { { 120.0, 60.0, 512 }, { 120.0, 300.0, 64 }, { 93.0, 141.7, 441 }, { 300.0, 20.0, 8192 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " to " << c.to << " BPM, blocks of " << c.blockSize);
        constexpr double rate = 48000.0;
        AppTransport transport;
        transport.prepare (rate);
        transport.setTempo (c.from);
        transport.setPlaying (true);
        for (int b = 0; b < 200; ++b)
        {
            transport.beginBlock();
            transport.endBlock (c.blockSize);
        }

        // Quarter notes reached after 200 blocks at the old tempo, which the new tempo must keep
        // while the sample time is worked out again.
        const auto before = TransportMath::ppqAt (200 * static_cast<std::int64_t> (c.blockSize), c.from, rate);
        transport.setTempo (c.to);
        const auto changed = transport.beginBlock();
        EXPECT_EQ (changed.bpm, c.to);
        // At most half a sample off, at the new tempo.
        EXPECT_NEAR (changed.ppqPosition, before, 0.5 * c.to / (60.0 * rate));
        transport.endBlock (c.blockSize);

        // From there on, exactly the blocks rendered.
        const auto next = transport.beginBlock();
        // The sample time after the change need not be 200 blocks, but from it on each block adds
        // exactly its size.
        EXPECT_EQ (next.timeInSamples, changed.timeInSamples + c.blockSize);
    }
}

TEST (AppTransport, NewSampleRateKeepsTheMusicalPosition)
{
    AppTransport transport;
    transport.prepare (44100.0);
    transport.setPlaying (true);
    transport.beginBlock();
    // Three seconds at the default 120 BPM are six quarter notes.
    transport.endBlock (44100 * 3); // three seconds: six beats at 120 BPM
    // Preparing at a new rate keeps the musical position and rescales the sample time: six
    // quarters at 96 kHz are 288000 samples.
    transport.prepare (96000.0);
    const auto block = transport.beginBlock();
    EXPECT_EQ (block.timeInSamples, 96000 * 3);
    EXPECT_NEAR (block.ppqPosition, 6.0, 1.0e-9);
}

TEST (JackTransportFollower, ReadsTheJackTransport)
{
    using Reading = JackTransportFollower::Reading;
    constexpr double rate = 48000.0;

    // Without a timebase master: the frame, at the app's own tempo, in 4/4.
    Reading plain;
    plain.rolling = true;
    // 102000 samples at 120 BPM and 48 kHz are 17 sixteenths: bar 2, beat 1, step 2.
    plain.frame = 96000 + 6000;
    const auto own = JackTransportFollower::toSnapshot (plain, 120.0, rate);
    EXPECT_TRUE (own.playing);
    EXPECT_EQ (own.timeInSamples, 102000);
    EXPECT_EQ (own.bpm, 120.0);
    EXPECT_FALSE (own.tempoFromJack);
    EXPECT_EQ (own.barBeatStep, (BarBeatStep { 2, 1, 2 }));

    // A master's bar, beat and tick: its tempo, meter and position.
    Reading bbt = plain;
    bbt.hasBarBeatTick = true;
    bbt.bar = 3;
    bbt.beat = 2;
    bbt.tick = 960;
    bbt.ticksPerBeat = 1920.0;
    bbt.beatsPerBar = 3.0f;
    bbt.beatType = 4.0f;
    bbt.beatsPerMinute = 90.0;
    const auto master = JackTransportFollower::toSnapshot (bbt, 120.0, rate);
    EXPECT_TRUE (master.tempoFromJack);
    EXPECT_EQ (master.bpm, 90.0);
    EXPECT_EQ (master.numerator, 3);
    EXPECT_EQ (master.denominator, 4);
    // Sample time still comes from the frame, not from bar, beat and tick.
    EXPECT_EQ (master.timeInSamples, 102000);
    EXPECT_DOUBLE_EQ (master.ppqOfBarStart, 6.0);
    EXPECT_DOUBLE_EQ (master.ppqPosition, 7.5);
    EXPECT_EQ (master.barBeatStep, (BarBeatStep { 3, 2, 3 }));

    Reading stopped = plain;
    stopped.rolling = false;
    EXPECT_FALSE (JackTransportFollower::toSnapshot (stopped, 120.0, rate).playing);

    // A master's numbers that describe no position: the app's tempo in 4/4.
    auto broken = [&] (auto change) {
        auto r = bbt;
        change (r);
        return JackTransportFollower::toSnapshot (r, 120.0, rate);
    };
    // Each spoils one field: a tempo that is NaN, zero or far too high, no ticks per beat, a tick
    // outside 0 to ticksPerBeat - 1, a beat outside 1 to beatsPerBar, bar 0, or a meter of zero or
    // infinity.
    const std::function<void (Reading&)> faults[] {
        [] (Reading& r) { r.beatsPerMinute = std::numeric_limits<double>::quiet_NaN(); },
        [] (Reading& r) { r.beatsPerMinute = 0.0; },
        [] (Reading& r) { r.beatsPerMinute = 1.0e6; },
        [] (Reading& r) { r.ticksPerBeat = 0.0; },
        [] (Reading& r) { r.tick = 1920; },
        [] (Reading& r) { r.tick = -1; },
        [] (Reading& r) { r.beat = 0; },
        [] (Reading& r) { r.beat = 4; },
        [] (Reading& r) { r.bar = 0; },
        [] (Reading& r) { r.beatsPerBar = 0.0f; },
        [] (Reading& r) { r.beatType = std::numeric_limits<float>::infinity(); },
    };
    for (const auto& fault : faults)
    {
        const auto snapshot = broken (fault);
        EXPECT_FALSE (snapshot.tempoFromJack);
        EXPECT_EQ (snapshot.bpm, 120.0);
        EXPECT_EQ (snapshot.numerator, 4);
        // Falling back gives the same position as the plain reading, taken from the frame.
        EXPECT_EQ (snapshot.barBeatStep, (BarBeatStep { 2, 1, 2 }));
    }
}

TEST (JackTransportFollower, WithoutAServerItIsNotOpenAndAnswersNothing)
{
    JackTransportFollower follower;
    TransportSnapshot untouched;
    untouched.timeInSamples = 1234;
    EXPECT_FALSE (follower.isOpen());
    // Without a server the query fails and leaves the snapshot it was handed as it was.
    EXPECT_FALSE (follower.query (120.0, 48000.0, untouched));
    EXPECT_EQ (untouched.timeInSamples, 1234);
    follower.start(); // nothing to start: no effect, no crash
    follower.stop();
}
