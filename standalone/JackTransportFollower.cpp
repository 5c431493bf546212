/*
 * Wraps a JACK client that is never activated and only reads or moves the transport. The client
 * pointer is atomic so the audio thread's query sees what the message thread's open and close
 * publish. query copies one jack_transport_query into a Reading, and toSnapshot turns that into a
 * TransportSnapshot, taking bar, beat and tempo only when every field is plausible.
 */
#include "JackTransportFollower.h"
#include "TransportMath.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <cmath>

JackTransportFollower::~JackTransportFollower()
{
    close();
}

bool JackTransportFollower::open()
{
    if (isOpen())
        return true;

    // A client left over from a server that has gone is closed here before a new one is opened.
    close();
    jack_status_t status {};
    auto* opened = jack_client_open (clientName, JackNoStartServer, &status);
    if (opened == nullptr)
        return false;

    // serverGone is reset before the client is published, so isOpen cannot report a stale shutdown
    // for the new client.
    serverGone.store (false);
    jack_on_shutdown (opened, serverShutDown, this);
    client.store (opened);
    return true;
}

// A JACK thread, when the server quits: the client is of no more use.
void JackTransportFollower::serverShutDown (void* follower)
{
    static_cast<JackTransportFollower*> (follower)->serverGone.store (true);
}

void JackTransportFollower::close()
{
    // The exchange makes a second close find null and do nothing.
    if (auto* opened = client.exchange (nullptr))
        jack_client_close (opened);
}

void JackTransportFollower::start() const noexcept
{
    if (isOpen())
        jack_transport_start (client.load());
}

void JackTransportFollower::stop() const noexcept
{
    if (isOpen())
        jack_transport_stop (client.load());
}

bool JackTransportFollower::query (double fallbackBpm, double sampleRate, TransportSnapshot& out) const noexcept
{
    auto* c = client.load();
    if (c == nullptr || serverGone.load())
        return false;

    jack_position_t position {};
    const auto state = jack_transport_query (c, &position);

    Reading reading;
    reading.rolling = state == JackTransportRolling;
    reading.frame = position.frame;
    reading.hasBarBeatTick = (position.valid & JackPositionBBT) != 0;
    if (reading.hasBarBeatTick)
    {
        reading.bar = position.bar;
        reading.beat = position.beat;
        reading.tick = position.tick;
        reading.beatsPerBar = position.beats_per_bar;
        reading.beatType = position.beat_type;
        reading.ticksPerBeat = position.ticks_per_beat;
        reading.beatsPerMinute = position.beats_per_minute;
    }

    out = toSnapshot (reading, fallbackBpm, sampleRate);
    return true;
}

TransportSnapshot JackTransportFollower::toSnapshot (const Reading& reading, double fallbackBpm, double sampleRate) noexcept
{
    // The base snapshot counts the frame at fallbackBpm; the bar-beat-tick fields below replace it
    // only when usable.
    auto snapshot = TransportMath::snapshotAt (reading.rolling, static_cast<std::int64_t> (reading.frame), fallbackBpm, sampleRate);

    // Meters beyond any score and tempi beyond any music are a master's fault.
    const auto usable = reading.hasBarBeatTick
                     && std::isfinite (reading.beatsPerMinute) && reading.beatsPerMinute >= 1.0 && reading.beatsPerMinute <= 1000.0
                     && std::isfinite (reading.beatsPerBar) && reading.beatsPerBar >= 1.0f && reading.beatsPerBar <= 64.0f
                     && std::isfinite (reading.beatType) && reading.beatType >= 1.0f && reading.beatType <= 64.0f
                     && std::isfinite (reading.ticksPerBeat) && reading.ticksPerBeat >= 1.0
                     && reading.bar >= 1 && reading.beat >= 1 && static_cast<float> (reading.beat) <= std::ceil (reading.beatsPerBar)
                     && reading.tick >= 0 && static_cast<double> (reading.tick) < reading.ticksPerBeat;
    if (! usable)
        return snapshot;

    // Example: beatType 8 gives 0.5 quarters per beat; bar 3 of 6 beats starts at 2·6·0.5 = 6, and
    // beat 4 at tick 960 of 1920 adds (3 + 0.5)·0.5 = 1.75, so ppqPosition is 7.75.
    const auto quartersPerBeat = 4.0 / static_cast<double> (reading.beatType);
    const auto barStart = static_cast<double> (reading.bar - 1) * static_cast<double> (reading.beatsPerBar) * quartersPerBeat;
    const auto inBar = (static_cast<double> (reading.beat - 1) + static_cast<double> (reading.tick) / reading.ticksPerBeat) * quartersPerBeat;
    // Rounded and at least 1, so even a very short beat has one step.
    const auto sixteenthsPerBeat = juce::jmax (1.0, std::round (quartersPerBeat * TransportMath::sixteenthsPerQuarter));

    snapshot.bpm = reading.beatsPerMinute;
    snapshot.numerator = static_cast<int> (std::lround (reading.beatsPerBar));
    snapshot.denominator = static_cast<int> (std::lround (reading.beatType));
    snapshot.ppqOfBarStart = barStart;
    snapshot.ppqPosition = barStart + inBar;
    snapshot.tempoFromJack = true;
    // The step is 1-based and clamped to the beat's last step, so a tick just below ticksPerBeat
    // cannot count past it.
    snapshot.barBeatStep = { reading.bar, reading.beat,
                             1 + juce::jlimit (0, static_cast<int> (sixteenthsPerBeat) - 1, static_cast<int> (std::floor (static_cast<double> (reading.tick) / reading.ticksPerBeat * sixteenthsPerBeat))) };
    return snapshot;
}
