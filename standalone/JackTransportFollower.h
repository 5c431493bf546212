#pragma once

#include "TransportSnapshot.h"

#include <juce_core/juce_core.h>

#include <atomic>

typedef struct _jack_client jack_client_t;

// Follows the JACK transport: whether it rolls, its frame and, when a
// timebase master gives them, its tempo, meter and bar position. A JACK
// client of its own, never activated: it only reads the transport (and
// starts or stops it on request), which libjack does from shared memory
// without locking, allocating or entering the kernel. The framework's JACK
// device keeps its own client to itself.
class JackTransportFollower
{
public:
    static constexpr const char* clientName = "Orvo Vuded transport";

    JackTransportFollower() = default;
    // Message thread, once no audio callback can query any more.
    ~JackTransportFollower();

    // Message thread: connects to the running JACK server (never starts one).
    // True when connected, also when it already was. A connection to a server
    // that has gone away since is replaced.
    bool open();
    // Message thread, only while no audio callback can query.
    void close();
    // Any thread: connected to a server that still runs.
    bool isOpen() const noexcept { return client.load() != nullptr && ! serverGone.load(); }

    // Audio thread: the transport at the start of the current JACK cycle.
    // Without a timebase master, the position counts at fallbackBpm in 4/4.
    // False, with out untouched, when not connected.
    bool query (double fallbackBpm, double sampleRate, TransportSnapshot& out) const noexcept;

    // Message thread: start or stop the JACK transport for every client.
    void start() const noexcept;
    void stop() const noexcept;

    // What one jack_transport_query answered, as plain numbers (tests).
    struct Reading
    {
        bool rolling = false;
        std::uint32_t frame = 0;
        bool hasBarBeatTick = false;
        std::int32_t bar = 1, beat = 1, tick = 0;
        float beatsPerBar = 4.0f, beatType = 4.0f;
        double ticksPerBeat = 1920.0, beatsPerMinute = 120.0;
    };

    // Any thread: the snapshot a reading gives. A timebase master's numbers
    // are untrusted: any that cannot describe a position leave the tempo to
    // fallbackBpm and the meter at 4/4.
    static TransportSnapshot toSnapshot (const Reading& reading, double fallbackBpm, double sampleRate) noexcept;

private:
    static void serverShutDown (void* follower);

    std::atomic<jack_client_t*> client { nullptr };
    std::atomic<bool> serverGone { false };
};
