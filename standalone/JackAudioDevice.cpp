/*
 * Implements the app's JACK output device: a client on an already running server with two audio
 * output ports and one MIDI output port, plus a device type and device manager that put it in
 * place of the framework's JACK type. JACK calls the static trampolines with the device pointer,
 * and processCycle fetches the port buffers, records the cycle's length and start frame, then
 * calls the direct or the started callback, which may call writeCycleMidi during the cycle. start
 * and stop hand the callback over through the atomic current, and stop waits on inCallback before
 * audioDeviceStopped. Graph and shutdown notices from JACK threads reach the owner on the message
 * thread through GraphNotifier.
 */
#include "JackAudioDevice.h"

#include <jack/jack.h>
#include <jack/midiport.h>

namespace
{
    // libjack prints every failed connection attempt; the app says itself
    // when there is no JACK server.
    void quietJackLogs()
    {
        // The static local's initializer runs once per process, so the handlers are set on the
        // first call only; the capture-less lambdas convert to the plain function pointers libjack
        // takes.
        static const bool quiet = [] {
            jack_set_error_function ([] (const char*) {});
            jack_set_info_function ([] (const char*) {});
            return true;
        }();
        juce::ignoreUnused (quiet);
    }

    // Owns the null-terminated name array libjack allocated and frees it with jack_free when it
    // leaves scope.
    struct PortList
    {
        explicit PortList (const char** p) : ports (p) {}
        ~PortList()
        {
            if (ports != nullptr)
                jack_free (ports);
        }
        juce::StringArray names() const
        {
            juce::StringArray result;
            // Stops at the first null entry; a null array gives an empty list.
            for (auto** p = ports; p != nullptr && *p != nullptr; ++p)
                result.add (juce::CharPointer_UTF8 (*p));
            return result;
        }
        const char** ports;
    };
}

// Hears JACK's graph and shutdown notifications on JACK's threads and tells
// the device's owner on the message thread.
class JackAudioDevice::GraphNotifier : private juce::AsyncUpdater
{
public:
    explicit GraphNotifier (JackAudioDevice& d) : device (d) {}
    // Cancels a pending update so handleAsyncUpdate cannot run against a device being destroyed.
    ~GraphNotifier() override { cancelPendingUpdate(); }
    // Any thread: several notifications before the message thread gets to them become a single
    // handleAsyncUpdate.
    void notify() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override
    {
        // A server that has gone has no graph to ask about.
        if (device.serverGone.load())
        {
            // goneTold keeps onServerGone to one call, even while port notices keep posting
            // updates after the shutdown.
            if (! goneTold && device.onServerGone != nullptr)
            {
                goneTold = true;
                device.onServerGone();
            }
            return;
        }
        if (device.onGraphChange != nullptr)
            device.onGraphChange();
    }
    JackAudioDevice& device;
    bool goneTold = false;
};

// Without an answering server the client stays null and lastError is set; hasClient then reports
// false and createDevice discards the device.
JackAudioDevice::JackAudioDevice (const juce::String& deviceName, const juce::String& clientName,
                                  const std::atomic<juce::AudioIODeviceCallback*>* directCallback)
    : juce::AudioIODevice (deviceName, typeName), notifier (std::make_unique<GraphNotifier> (*this)), direct (directCallback)
{
    quietJackLogs();
    jack_status_t status {};
    client = jack_client_open (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        lastError = "The JACK server does not answer";
        return;
    }

    // Ports are named out_1 and out_2; a refused registration leaves a null port, which open
    // reports.
    for (int i = 0; i < numOutputs; ++i)
        outputs[i] = jack_port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    midiPort = jack_port_register (client, midiPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);

    // The callbacks are set before jack_activate, while the client is still inactive, as JACK
    // requires.
    jack_set_process_callback (client, process, this);
    jack_set_xrun_callback (client, xrun, this);
    jack_on_shutdown (client, shutDown, this);
    jack_set_port_connect_callback (client, portConnected, this);
    jack_set_port_registration_callback (client, portRegistered, this);
}

// close first stops the callback and deactivates; the notifier is released only after the client
// is closed, so no JACK thread can still call notify on it.
JackAudioDevice::~JackAudioDevice()
{
    close();
    if (client != nullptr)
        jack_client_close (client);
    notifier = nullptr;
}

juce::String JackAudioDevice::getClientName() const
{
    return client != nullptr ? juce::String (juce::CharPointer_UTF8 (jack_get_client_name (client))) : juce::String();
}

// JACK fixes rate and buffer size for the whole server, so the list holds only the current value,
// or nothing without a client.
juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    if (client == nullptr)
        return {};
    return { static_cast<double> (jack_get_sample_rate (client)) };
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    if (client == nullptr)
        return {};
    return { static_cast<int> (jack_get_buffer_size (client)) };
}

int JackAudioDevice::getCurrentBufferSizeSamples()
{
    return client != nullptr ? static_cast<int> (jack_get_buffer_size (client)) : 0;
}

double JackAudioDevice::getCurrentSampleRate()
{
    return client != nullptr ? static_cast<double> (jack_get_sample_rate (client)) : 0.0;
}

juce::BigInteger JackAudioDevice::getActiveOutputChannels() const
{
    juce::BigInteger channels;
    channels.setRange (0, numOutputs, true);
    return channels;
}

// The upper bound of out_1's playback latency; 0 with no client, no port or a gone server.
int JackAudioDevice::getOutputLatencyInSamples()
{
    if (client == nullptr || outputs[0] == nullptr || serverGone.load())
        return 0;
    jack_latency_range_t range {};
    jack_port_get_latency_range (outputs[0], JackPlaybackLatency, &range);
    return static_cast<int> (range.max);
}

// The requested channels, rate and buffer size are ignored because the server decides them;
// opening while active succeeds without activating again.
juce::String JackAudioDevice::open (const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    if (client == nullptr || serverGone.load())
        return lastError = "The JACK server does not answer";
    if (outputs[0] == nullptr || outputs[1] == nullptr || midiPort == nullptr)
        return lastError = "The JACK server refused the app's ports";
    if (active)
        return {};
    if (jack_activate (client) != 0)
        return lastError = "The JACK server refused to run the app";

    active = true;
    lastError.clear();
    return {};
}

// Deactivation is skipped once the server has gone, as there is none to answer.
void JackAudioDevice::close()
{
    stop();
    if (active && client != nullptr && ! serverGone.load())
        jack_deactivate (client);
    active = false;
}

// The same callback again does nothing; another one first stops the previous.
// audioDeviceAboutToStart runs before the store, so the audio thread never sees a callback that is
// not yet prepared.
void JackAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (! active || callback == current.load())
        return;
    stop();
    if (callback == nullptr)
        return;
    callback->audioDeviceAboutToStart (this);
    current.store (callback);
}

void JackAudioDevice::stop()
{
    // Clearing current first means every cycle that starts later sees null; only the cycle already
    // running can still hold previous.
    auto* previous = current.exchange (nullptr);
    if (previous == nullptr)
        return;
    waitForCycle();
    previous->audioDeviceStopped();
}

// Polls every millisecond; the serverGone check ends the wait when no further cycle will ever
// clear inCallback.
void JackAudioDevice::waitForCycle() const
{
    // The cycle in progress may still hold the callback: at most one cycle.
    while (inCallback.load() && ! serverGone.load())
        juce::Thread::sleep (1);
}

int JackAudioDevice::process (std::uint32_t nframes, void* device)
{
    return static_cast<JackAudioDevice*> (device)->processCycle (nframes);
}

int JackAudioDevice::processCycle (std::uint32_t nframes) noexcept
{
    // Port buffers are fetched every cycle because JACK's buffers are valid only for the cycle
    // they were fetched in.
    float* channels[numOutputs] {};
    for (int i = 0; i < numOutputs; ++i)
        channels[i] = static_cast<float*> (jack_port_get_buffer (outputs[i], nframes));

    // JACK needs the MIDI buffer cleared each cycle before writing; keeping the pointer lets
    // writeCycleMidi, called from inside the callback, write into it.
    midiBuffer = jack_port_get_buffer (midiPort, nframes);
    if (midiBuffer != nullptr)
        jack_midi_clear_buffer (midiBuffer);
    cycleFrames = nframes;
    cycleStart = static_cast<std::int64_t> (jack_last_frame_time (client));

    // The flag is raised before current is read: either this cycle reads the null stop stored, or
    // stop's wait sees the flag and waits for this cycle.
    inCallback.store (true);
    auto* callback = current.load();
    // The direct callback takes over only while the manager's callback is started; with none
    // started the cycle writes silence even if a direct one is set.
    if (auto* directCallback = direct != nullptr ? direct->load() : nullptr; callback != nullptr && directCallback != nullptr)
        callback = directCallback;
    if (callback != nullptr)
    {
        callback->audioDeviceIOCallbackWithContext (nullptr, 0, channels, numOutputs, static_cast<int> (nframes), {});
    }
    else
    {
        // With no callback the outputs are zeroed, so the buffers' previous contents are not
        // played.
        for (auto* channel : channels)
            if (channel != nullptr)
                juce::FloatVectorOperations::clear (channel, static_cast<int> (nframes));
    }
    inCallback.store (false);
    // Cleared after the cycle, so writeCycleMidi outside a cycle writes nothing.
    midiBuffer = nullptr;
    return 0;
}

void JackAudioDevice::writeCycleMidi (const juce::MidiBuffer& midi) noexcept
{
    if (midiBuffer == nullptr)
        return;
    // MidiBuffer iterates in sample order, the order JACK needs for its writes. With nframes 256,
    // an event at 256 or at -1 is skipped.
    for (const auto metadata : midi)
    {
        if (metadata.samplePosition < 0 || static_cast<std::uint32_t> (metadata.samplePosition) >= cycleFrames)
            continue;
        // A full port buffer drops the event: JACK keeps its own count of them.
        jack_midi_event_write (midiBuffer, static_cast<jack_nframes_t> (metadata.samplePosition), metadata.data,
                               static_cast<size_t> (metadata.numBytes));
    }
}

int JackAudioDevice::xrun (void* device)
{
    // xruns is atomic, so getXRunCount can read it from any thread while JACK threads increment
    // it.
    ++static_cast<JackAudioDevice*> (device)->xruns;
    return 0;
}

// A JACK thread, when the server quits: no cycle comes any more.
void JackAudioDevice::shutDown (void* device)
{
    // Only sets the flag and posts an update; the owner hears of it on the message thread, through
    // handleAsyncUpdate.
    auto* self = static_cast<JackAudioDevice*> (device);
    self->serverGone.store (true);
    self->notifier->notify();
}

// Fires for connections anywhere in the graph, not only the device's own ports.
void JackAudioDevice::portConnected (std::uint32_t, std::uint32_t, int, void* device)
{
    static_cast<JackAudioDevice*> (device)->notifier->notify();
}

void JackAudioDevice::portRegistered (std::uint32_t, int, void* device)
{
    static_cast<JackAudioDevice*> (device)->notifier->notify();
}

bool JackAudioDevice::portExists (const juce::String& fullName) const
{
    return client != nullptr && ! serverGone.load() && jack_port_by_name (client, fullName.toRawUTF8()) != nullptr;
}

// A port with no connections maps to an empty list, since libjack then gives a null array.
JackAudioDevice::Connections JackAudioDevice::getConnections() const
{
    Connections connections;
    if (client == nullptr || serverGone.load())
        return connections;

    auto add = [&] (jack_port_t* port) {
        if (port == nullptr)
            return;
        const PortList list (jack_port_get_all_connections (client, port));
        connections[juce::CharPointer_UTF8 (jack_port_short_name (port))] = list.names();
    };
    for (auto* port : outputs)
        add (port);
    add (midiPort);
    return connections;
}

void JackAudioDevice::connect (const Connections& connections)
{
    if (client == nullptr || serverGone.load())
        return;

    // Short names are resolved under the name JACK gave this client, which may differ from the one
    // asked for; other clients' ports, absent destinations and existing connections are skipped,
    // so repeating a call makes no new attempts.
    for (const auto& [shortName, destinations] : connections)
    {
        const auto* port = jack_port_by_name (client, (getClientName() + ":" + shortName).toRawUTF8());
        if (port == nullptr || ! jack_port_is_mine (client, port))
            continue;
        for (const auto& destination : destinations)
            if (jack_port_by_name (client, destination.toRawUTF8()) != nullptr && ! jack_port_connected_to (port, destination.toRawUTF8()))
                jack_connect (client, jack_port_name (port), destination.toRawUTF8());
    }
}

void JackAudioDevice::connectToPlayback()
{
    if (client == nullptr || serverGone.load())
        return;
    // Physical input ports are the hardware playback side; out_1 goes to the first and out_2 to
    // the second, and with fewer ports fewer outputs are connected.
    const PortList physical (jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput));
    const auto names = physical.names();
    for (int i = 0; i < numOutputs && i < names.size(); ++i)
        jack_connect (client, jack_port_name (outputs[i]), names[i].toRawUTF8());
}

JackAudioDeviceType::JackAudioDeviceType (juce::String clientNameToUse, const std::atomic<juce::AudioIODeviceCallback*>* directCallback)
    : juce::AudioIODeviceType (JackAudioDevice::typeName), clientName (std::move (clientNameToUse)), direct (directCallback)
{
}

void JackAudioDeviceType::scanForDevices()
{
    // The server is the device: it is there when it answers.
    quietJackLogs();
    jack_status_t status {};
    serverRuns = false;
    // A short-lived client opened only to see whether the server answers, then closed.
    if (auto* probe = jack_client_open ("Orvo Vuded scan", JackNoStartServer, &status))
    {
        serverRuns = true;
        jack_client_close (probe);
    }
}

juce::StringArray JackAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    // No inputs, and no device at all unless the last scan found a server.
    if (wantInputNames || ! serverRuns)
        return {};
    return { deviceName };
}

int JackAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return ! asInput && device != nullptr && device->getName() == deviceName && serverRuns ? 0 : -1;
}

juce::AudioIODevice* JackAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String&)
{
    // An empty name asks for the default device; a device whose client could not open is deleted
    // and null returned.
    if (outputDeviceName.isNotEmpty() && outputDeviceName != deviceName)
        return nullptr;
    auto device = std::make_unique<JackAudioDevice> (deviceName, clientName, direct);
    return device->hasClient() ? device.release() : nullptr;
}

void AppDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    // Walking backwards keeps removal from skipping entries; the app's type is then inserted
    // first, ahead of the framework's other types.
    for (int i = types.size(); --i >= 0;)
        if (types[i]->getTypeName() == JackAudioDevice::typeName)
            types.remove (i);
    types.insert (0, new JackAudioDeviceType (clientName, &directJackCallback));
}

void AppDeviceManager::setDirectJackCallback (juce::AudioIODeviceCallback* callback)
{
    directJackCallback.store (callback);
    // Storing before waiting means that once waitForCycle returns no cycle still calls the
    // previous direct callback.
    if (auto* jack = dynamic_cast<JackAudioDevice*> (getCurrentAudioDevice()))
        jack->waitForCycle();
}
