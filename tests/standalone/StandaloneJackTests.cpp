// The standalone app as a user runs it: its window under Xvfb, on a JACK
// server with the dummy driver (tests/standalone/standalone_jack_test.sh
// starts one in a private /dev/shm). Play is pressed on the window's own
// controls, through the window's peer as the X server delivers a click, and
// the notes are checked at the processor's output, block by block, and where
// a user meets them: a JACK client of the test's own records the app's MIDI
// port and its audio output, the built-in drum kit's sound.
#include "JackTransportFollower.h"
#include "KitAnalysis.h"
#include "PluginEditor.h"
#include "RealtimeProbe.h"
#include "SettingsStore.h"
#include "StandaloneTestSupport.h"
#include "StandaloneWindow.h"
#include "WebTestSupport.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress // X's event number, not juce::KeyPress

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

using namespace standalone_testing;
using testing_support::TempFolder;
using web_test::xdotool;

namespace
{
    constexpr int waitLimitMs = 30000;

    bool waitFor (const std::function<bool()>& condition, int limitMs = waitLimitMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limitMs);
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return true;
    }

    // Left clicks on a component, given to its window's peer as the X
    // server's events are; two make a double-click.
    void click (juce::Component& target, int clicks = 1)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        auto& top = peer->getComponent();
        const auto at = top.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        auto time = juce::Time::currentTimeMillis();
        using Source = juce::MouseInputSource;
        peer->handleMouseEvent (Source::InputSourceType::mouse, at, {}, Source::defaultPressure, Source::defaultOrientation, time);
        for (int i = 0; i < clicks; ++i)
        {
            peer->handleMouseEvent (Source::InputSourceType::mouse, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    Source::defaultPressure, Source::defaultOrientation, time += 40);
            peer->handleMouseEvent (Source::InputSourceType::mouse, at, {}, Source::defaultPressure, Source::defaultOrientation, time += 40);
        }
        // The pointer leaves, as a hand does: no tooltip stays up.
        peer->handleMouseEvent (Source::InputSourceType::mouse, { -100.0f, -100.0f }, {}, Source::defaultPressure, Source::defaultOrientation,
                                time += 40);
    }

    // Whether the X keyboard focus is in a window below this component's
    // window (the page's, which another process shows), not in that window itself.
    bool focusIsBelow (juce::Component& component)
    {
        auto* peer = component.getPeer();
        auto* display = XOpenDisplay (nullptr);
        if (peer == nullptr || display == nullptr)
        {
            if (display != nullptr)
                XCloseDisplay (display);
            return false;
        }

        const auto top = static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
        Window focus = 0;
        int revertTo = 0;
        XGetInputFocus (display, &focus, &revertTo);
        bool below = false;
        for (int depth = 0; focus != 0 && focus != PointerRoot && focus != top && depth < 64; ++depth)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree (display, focus, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                XFree (children);
            if (parent == top)
            {
                below = true;
                break;
            }
            if (parent == root)
                break;
            focus = parent;
        }
        XCloseDisplay (display);
        return below;
    }

    // A yes-or-no question to the editor's page; no when it does not answer.
    bool askPage (KadenzoAudioProcessorEditor& editor, const juce::String& script)
    {
        bool yes = false, answered = false;
        editor.getWebView().evaluateJavascript (script, [&] (quodl::WebBrowserComponent::EvaluationResult r) {
            if (const auto* value = r.getResult())
                yes = static_cast<bool> (*value);
            answered = true;
        });
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! answered && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return yes;
    }

    bool pageHasLoaded (KadenzoAudioProcessorEditor& editor)
    {
        return askPage (editor, "document.readyState === 'complete' && document.querySelector ('.status-bar') !== null");
    }

    void pressKey (juce::Component& window, const juce::KeyPress& key)
    {
        ASSERT_NE (window.getPeer(), nullptr);
        window.getPeer()->handleKeyPress (key);
    }

    // The window as the X server shows it, as a PNG in the test artefacts
    // (for a person to look at).
    juce::File saveScreenshot (juce::Component& window, const juce::String& name)
    {
        const auto area = window.getScreenBounds();
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr || area.isEmpty())
            return {};

        juce::Image shot (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), static_cast<unsigned> (area.getWidth()),
                                     static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap))
        {
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    shot.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> ((pixel >> 16) & 0xff), static_cast<juce::uint8> ((pixel >> 8) & 0xff), static_cast<juce::uint8> (pixel & 0xff)));
                }
            XDestroyImage (image);
        }
        XCloseDisplay (display);

        const auto artefacts = juce::SystemStats::getEnvironmentVariable ("ORVO_TEST_ARTEFACTS", {});
        if (artefacts.isEmpty())
            return {};
        const juce::File folder (artefacts);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shot, out);
        return file;
    }

    // The test's own JACK client: rolls and stops the JACK transport and, with
    // a tempo, is its timebase master, giving bar, beat and tick in 4/4.
    class TransportClient
    {
    public:
        explicit TransportClient (double masterBpm = 0.0) : bpm (masterBpm)
        {
            jack_status_t status {};
            client = jack_client_open ("orvo test transport", JackNoStartServer, &status);
            if (client == nullptr)
                return;
            if (bpm > 0.0)
                jack_set_timebase_callback (client, 0, timebase, this);
            jack_activate (client);
        }

        ~TransportClient()
        {
            if (client == nullptr)
                return;
            jack_transport_stop (client);
            if (bpm > 0.0)
                jack_release_timebase (client);
            jack_deactivate (client);
            jack_client_close (client);
        }

        bool isOpen() const { return client != nullptr; }
        void rollFromStart()
        {
            jack_transport_locate (client, 0);
            jack_transport_start (client);
        }
        bool isRolling() const { return jack_transport_query (client, nullptr) == JackTransportRolling; }

    private:
        static void timebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* self)
        {
            const auto tempo = static_cast<TransportClient*> (self)->bpm;
            constexpr double ticksPerBeat = 1920.0;
            const auto beats = static_cast<double> (position->frame) / position->frame_rate * tempo / 60.0;
            const auto wholeBeats = static_cast<std::int64_t> (beats);
            position->valid = JackPositionBBT;
            position->beats_per_bar = 4.0f;
            position->beat_type = 4.0f;
            position->ticks_per_beat = ticksPerBeat;
            position->beats_per_minute = tempo;
            position->bar = static_cast<std::int32_t> (wholeBeats / 4 + 1);
            position->beat = static_cast<std::int32_t> (wholeBeats % 4 + 1);
            position->tick = static_cast<std::int32_t> ((beats - static_cast<double> (wholeBeats)) * ticksPerBeat);
            position->bar_start_tick = static_cast<double> (position->bar - 1) * 4.0 * ticksPerBeat;
        }

        double bpm;
        jack_client_t* client = nullptr;
    };

    // The test's own JACK client, downstream of the app: records the app's
    // MIDI port and its two audio outputs, at JACK's frames, from its first
    // cycle on. Fixed storage: its process callback neither allocates nor locks.
    class JackRecorder
    {
    public:
        struct Event
        {
            std::int64_t frame = 0;
            int status = 0, note = 0, velocity = 0;
        };

        static constexpr int maxEvents = 1 << 14;

        explicit JackRecorder (double seconds)
        {
            jack_status_t status {};
            client = jack_client_open ("orvo test recorder", JackNoStartServer, &status);
            if (client == nullptr)
                return;
            midiIn = jack_port_register (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
            left = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            right = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            audio.resize (static_cast<size_t> (seconds * jack_get_sample_rate (client)));
            jack_set_process_callback (client, process, this);
            active = jack_activate (client) == 0;
        }

        ~JackRecorder()
        {
            stop();
            if (client != nullptr)
                jack_client_close (client);
        }

        bool isOpen() const { return active; }

        // The app's MIDI port and outputs into the recorder's inputs.
        bool listenTo (const juce::String& appClient)
        {
            const auto mine = juce::String (jack_get_client_name (client)) + ":";
            return jack_connect (client, (appClient + ":midi_out").toRawUTF8(), (mine + "midi_in").toRawUTF8()) == 0
                && jack_connect (client, (appClient + ":out_1").toRawUTF8(), (mine + "in_1").toRawUTF8()) == 0
                && jack_connect (client, (appClient + ":out_2").toRawUTF8(), (mine + "in_2").toRawUTF8()) == 0;
        }

        // Any thread: the frames recorded so far, and JACK's frame of the first.
        std::int64_t framesRecorded() const { return recorded.load(); }
        std::int64_t firstFrame() const { return first.load(); }

        // Message thread: no more cycles; the recording may be read.
        void stop()
        {
            if (active)
                jack_deactivate (client);
            active = false;
        }

        std::vector<Event> events() const { return { eventList.begin(), eventList.begin() + numEvents.load() }; }
        // Left and right summed, from the first frame.
        const std::vector<float>& recording() const { return audio; }

    private:
        static int process (jack_nframes_t nframes, void* self) { return static_cast<JackRecorder*> (self)->cycle (nframes); }

        int cycle (jack_nframes_t nframes)
        {
            const auto frame = static_cast<std::int64_t> (jack_last_frame_time (client));
            if (first.load() < 0)
                first.store (frame);

            auto* midi = jack_port_get_buffer (midiIn, nframes);
            auto count = numEvents.load();
            for (std::uint32_t i = 0; i < jack_midi_get_event_count (midi); ++i)
            {
                jack_midi_event_t e {};
                if (jack_midi_event_get (&e, midi, i) == 0 && e.size == 3 && count < maxEvents)
                    eventList[static_cast<size_t> (count++)] = { frame + e.time, e.buffer[0], e.buffer[1], e.buffer[2] };
            }
            numEvents.store (count);

            const auto* l = static_cast<const float*> (jack_port_get_buffer (left, nframes));
            const auto* r = static_cast<const float*> (jack_port_get_buffer (right, nframes));
            const auto at = frame - first.load();
            for (std::uint32_t i = 0; i < nframes && at + i < static_cast<std::int64_t> (audio.size()); ++i)
                audio[static_cast<size_t> (at + i)] = 0.5f * (l[i] + r[i]);
            recorded.store (at + nframes);
            return 0;
        }

        jack_client_t* client = nullptr;
        jack_port_t *midiIn = nullptr, *left = nullptr, *right = nullptr;
        bool active = false;
        std::vector<float> audio;
        std::array<Event, maxEvents> eventList {};
        std::atomic<int> numEvents { 0 };
        std::atomic<std::int64_t> first { -1 }, recorded { 0 };
    };

    // The processor's output as the app's JACK thread renders it, with the
    // real-time probe armed on that thread for a number of blocks: it counts
    // everything the thread does meanwhile, the device's cycle and JACK's own
    // code between cycles included.
    class ProbedMidiRecorder : public MidiRecorder
    {
    public:
        void midiRendered (const juce::MidiBuffer& midi, const TransportSnapshot& block, int numSamples, std::int64_t deviceFrame) noexcept override
        {
            MidiRecorder::midiRendered (midi, block, numSamples, deviceFrame);
            if (blocksToProbe.load() > 0 && ! probe.has_value())
                probe.emplace();
            else if (probe.has_value() && --remaining == 0)
            {
                probe.reset();
                counted.store ({ realtime_probe::allocations(), realtime_probe::locks() });
                blocksToProbe.store (0);
                done.store (true);
            }
            else if (probe.has_value())
                ++probedBlocks;
        }

        // Any thread: arms the probe at the next block, for blocks blocks.
        void probeFor (int blocks)
        {
            remaining = blocks;
            blocksToProbe.store (blocks);
        }
        bool probed() const { return done.load(); }
        realtime_probe::SelfCheck counts() const { return counted.load(); }
        int getProbedBlocks() const { return probedBlocks; }

    private:
        std::optional<realtime_probe::Probe> probe;
        std::atomic<int> blocksToProbe { 0 };
        int remaining = 0, probedBlocks = 0;
        std::atomic<bool> done { false };
        std::atomic<realtime_probe::SelfCheck> counted {};
    };

    std::unique_ptr<juce::PropertiesFile> propertiesIn (const juce::File& folder)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Orvo Vuded";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFullPathName();
        return std::make_unique<juce::PropertiesFile> (options);
    }

    // Points HOME at a folder of the test's own while it lives: the page and
    // the bar read the theme from the user's settings file there, and the
    // page's web engine keeps its files there.
    class TemporaryHome
    {
    public:
        explicit TemporaryHome (const juce::File& folder)
        {
            if (const auto* home = std::getenv ("HOME"))
                previous = home;
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryHome()
        {
            if (previous.has_value())
                setenv ("HOME", previous->c_str(), 1);
            else
                unsetenv ("HOME");
        }

    private:
        std::optional<std::string> previous;
    };

    // The standalone's window and host, as the app makes them, with a
    // recorder on the processor's output and the page's theme chosen.
    struct Standalone
    {
        explicit Standalone (bool dark)
        {
            SettingsStore().store ("theme", dark ? "dark" : "light");
            settings = propertiesIn (folder.get());
            host = std::make_unique<StandaloneHost> (everyStepProcessor (folder.get()), *settings, recorder.get());
            window = std::make_unique<StandaloneWindow> (*host, *settings);
            window->setVisible (true);
            // Keys and text entry as once the user has clicked into the window.
            window->toFront (true);
            focused = waitFor ([this] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }, 5000);
        }

        ~Standalone()
        {
            window = nullptr;
            host = nullptr;
        }

        TransportBar& bar() { return window->getContent().getTransportBar(); }
        KadenzoAudioProcessorEditor& editor() { return dynamic_cast<KadenzoAudioProcessorEditor&> (*window->getContent().getEditor()); }

        // The app on JACK, blocks being rendered.
        bool isRunningOnJack()
        {
            return waitFor ([this] {
                const auto* device = host->getDeviceManager().getCurrentAudioDevice();
                return device != nullptr && device->getTypeName() == "JACK" && host->getRunner().getBlocksRendered() > 10;
            });
        }

        // The processor rendered n sixteenths' notes since the recording began.
        bool hasPlayedSteps (size_t n)
        {
            return waitFor ([&] { return recorder->noteOnTimes().size() >= n; });
        }

        bool hasStopped()
        {
            return waitFor ([this] {
                const auto blocks = recorder->blocks();
                return ! blocks.empty() && ! blocks.back().playing;
            });
        }

        // The blocks rendered while playing follow each other without a gap.
        testing::AssertionResult playingBlocksAreContiguous() const
        {
            const auto blocks = recorder->blocks();
            for (size_t b = 1; b < blocks.size(); ++b)
                if (blocks[b - 1].playing && blocks[b].playing && blocks[b].start != blocks[b - 1].start + blocks[b - 1].numSamples)
                    return testing::AssertionFailure() << "a block at " << blocks[b].start << " after one at " << blocks[b - 1].start << " of "
                                                       << blocks[b - 1].numSamples;
            return testing::AssertionSuccess();
        }

        double sampleRate() const { return host->getDeviceManager().getCurrentAudioDevice()->getCurrentSampleRate(); }

        TempFolder folder;
        TemporaryHome home { folder.get() };
        bool focused = false;
        std::unique_ptr<ProbedMidiRecorder> recorder = std::make_unique<ProbedMidiRecorder>();
        std::unique_ptr<juce::PropertiesFile> settings;
        std::unique_ptr<StandaloneHost> host;
        std::unique_ptr<StandaloneWindow> window;
    };

    // Opens the bar's sound drop-down with a click, as a user does, for a
    // screenshot of it over the window; then closes it.
    void showSoundMenu (TransportBar& bar, juce::Component& window, const juce::String& screenshot)
    {
        click (bar.getSoundButton());
        EXPECT_TRUE (waitFor ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 5000)) << "no menu";
        waitFor ([] { return false; }, 1000); // the menu paints
        saveScreenshot (window, screenshot);
        juce::PopupMenu::dismissAllActiveMenus();
        waitFor ([] { return false; }, 100);
    }

    // Types a tempo into the bar's tempo field, as a user does: a
    // double-click, the digits, Return.
    void typeTempo (StandaloneWindow& window, TransportBar& bar, const juce::String& text)
    {
        auto& field = bar.getTempoField();
        click (field, 2);
        ASSERT_TRUE (field.isShowingTextEntry());
        for (const auto c : text)
            pressKey (window, juce::KeyPress (c, {}, c));
        pressKey (window, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitFor ([&] { return ! field.isShowingTextEntry(); }));
    }
}

TEST (StandaloneOnJack, PlaysASixteenthApartAtTheChosenTempoAndStopsCleanly)
{
    Standalone app (true);
    ASSERT_TRUE (app.focused);
    ASSERT_TRUE (app.isRunningOnJack()) << "the app is not running on the JACK server";
    EXPECT_EQ (app.recorder->numNoteOns(), 0) << "notes before play was pressed";

    typeTempo (*app.window, app.bar(), "100");
    EXPECT_EQ (app.host->getTempo(), 100.0);

    click (app.bar().getPlayButton());
    ASSERT_TRUE (app.hasPlayedSteps (33)) << "no notes after play was pressed";
    app.bar().refresh();
    EXPECT_TRUE (app.bar().getPlayButton().getToggleState());
    EXPECT_TRUE (waitFor ([&] { return pageHasLoaded (app.editor()); }));
    saveScreenshot (*app.window, "standalone-window-dark");
    showSoundMenu (app.bar(), *app.window, "standalone-sound-menu-dark");

    // Stopped by the space bar, through the window.
    pressKey (*app.window, juce::KeyPress (juce::KeyPress::spaceKey));
    ASSERT_TRUE (app.hasStopped());

    const auto times = app.recorder->noteOnTimes();
    EXPECT_EQ (times.front(), 0) << "play starts at bar 1";
    EXPECT_TRUE (aSixteenthApart (times, sixteenthAt (100.0, app.sampleRate())));
    EXPECT_EQ (app.recorder->eventsOffChannelTen(), 0);
    EXPECT_TRUE (app.playingBlocksAreContiguous());
    EXPECT_TRUE (app.recorder->soundingNotes().empty()) << "a note left hanging by the stop";

    app.bar().refresh();
    EXPECT_FALSE (app.bar().getPlayButton().getToggleState());
    EXPECT_EQ (app.bar().getPositionDisplay().getPosition(), (BarBeatStep { 1, 1, 1 }));

    // Play after stop starts at bar 1 again.
    const auto before = app.recorder->noteOnTimes().size();
    pressKey (*app.window, juce::KeyPress (juce::KeyPress::spaceKey));
    ASSERT_TRUE (app.hasPlayedSteps (before + 4));
    EXPECT_EQ (app.recorder->noteOnTimes()[before], 0);
    click (app.bar().getPlayButton());
    ASSERT_TRUE (app.hasStopped());
    EXPECT_TRUE (app.recorder->soundingNotes().empty());
}

// What a user connected to the app hears and receives: the JACK MIDI port
// carries every note at the frame the processor gave it, in the same cycle;
// the audio output, the built-in kit, has each note's sound there, is silent
// before play and falls silent after the stop. The real-time probe rides
// along on the app's JACK thread.
TEST (StandaloneOnJack, ItsMidiPortAndItsAudioCarryEveryNoteAtItsFrame)
{
    if (installedSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed (scripts/install-deps.sh installs " << DrumKit::soundFontPackage << ")";

    Standalone app (false);
    ASSERT_TRUE (app.isRunningOnJack());
    EXPECT_EQ (app.host->getSoundRoute(), SoundRoute::kit) << "a new user hears the kit";
    ASSERT_TRUE (waitFor ([&] { return app.host->getKit().getState() == DrumKit::State::ready; })) << "the kit did not load";
    app.host->setSoundRoute (SoundRoute::both);

    const auto port = app.host->getJackMidiPortName();
    ASSERT_TRUE (port.endsWith (":midi_out")) << port;
    JackRecorder recorder (60.0);
    ASSERT_TRUE (recorder.isOpen());
    ASSERT_TRUE (recorder.listenTo (port.upToLastOccurrenceOf (":", false, false)));
    ASSERT_TRUE (waitFor ([&] { return recorder.framesRecorded() > 24000; }));
    EXPECT_TRUE (waitFor ([&] { return app.host->getJackMidiConnections().contains ("orvo test recorder:midi_in"); }));

    app.recorder->probeFor (300);
    click (app.bar().getPlayButton());
    ASSERT_TRUE (app.hasPlayedSteps (40));
    click (app.bar().getPlayButton());
    ASSERT_TRUE (app.hasStopped());
    // The closed hi-hat's tail is well under a second.
    const auto stoppedAt = recorder.framesRecorded();
    ASSERT_TRUE (waitFor ([&] { return recorder.framesRecorded() > stoppedAt + 96000; }));
    recorder.stop();

    // Every event at the processor's output, on the port at its frame.
    const auto rendered = app.recorder->events();
    const auto received = recorder.events();
    const auto xruns = app.host->getDeviceManager().getCurrentAudioDevice()->getXRunCount();
    ASSERT_EQ (received.size(), rendered.size()) << xruns << " xruns on the app's device";
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "event " << i << " at frame " << rendered[i].frame);
        EXPECT_EQ (received[i].status, rendered[i].status);
        EXPECT_EQ (received[i].note, rendered[i].note);
        EXPECT_EQ (received[i].velocity, rendered[i].velocity);
        EXPECT_LE (std::abs (received[i].frame - rendered[i].frame), 1);
    }

    // Every note in the recorded audio, once and within a millisecond; silence
    // before the first and after the last has rung out.
    const auto& audio = recorder.recording();
    const auto start = recorder.firstFrame();
    const auto rate = app.sampleRate();
    std::vector<std::int64_t> notes;
    for (const auto& e : rendered)
        if (MidiRecorder::isNoteOn (e))
            notes.push_back (e.frame - start);
    ASSERT_GE (notes.size(), 40u);
    ASSERT_GT (notes.front(), 0) << "play was pressed before the recording began";
    EXPECT_EQ (countSound (audio, 0, notes.front() - 48), 0) << "sound before play";
    EXPECT_EQ (countSound (audio, notes.back() + static_cast<std::int64_t> (rate), recorder.framesRecorded()), 0) << "sound after the stop";

    std::map<int, std::vector<float>> alone;
    for (const auto& e : rendered)
    {
        if (! MidiRecorder::isNoteOn (e))
            continue;
        auto& reference = alone[e.note * 128 + e.velocity];
        if (reference.empty())
            reference = renderAlone (e.note, e.velocity, rate);
        const auto hit = findHit (audio, e.frame - start, reference);
        SCOPED_TRACE (testing::Message() << "the note at frame " << e.frame);
        EXPECT_GT (hit.match, 0.8);
        EXPECT_LE (std::abs (hit.lag), static_cast<int> (rate / 1000.0));
        EXPECT_NEAR (hit.level, 1.0, 0.3);
    }

    ASSERT_TRUE (waitFor ([&] { return app.recorder->probed(); }));
    EXPECT_GE (app.recorder->getProbedBlocks(), 290);
    EXPECT_EQ (app.recorder->counts().allocations, 0) << "an allocation on the app's JACK thread";
    EXPECT_EQ (app.recorder->counts().locks, 0) << "a lock on the app's JACK thread";
}

// The page sits in another process's X window, which keeps the keyboard
// focus once clicked: the space bar typed there, which the page leaves alone,
// comes back through the editor to the transport bar.
TEST (StandaloneOnJack, TheSpaceBarTypedIntoThePageTogglesPlay)
{
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it); no keys can be typed";

    Standalone app (true);
    ASSERT_TRUE (app.isRunningOnJack());
    ASSERT_TRUE (waitFor ([&] { return pageHasLoaded (app.editor()); })) << app.editor().getWebView().getUnavailableReason();

    // A click on the page's background, away from every control.
    const auto corner = app.editor().getScreenPosition() + juce::Point<int> (6, 6);
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (corner.x), juce::String (corner.y), "click", "1" }));
    // Typing before the page holds the focus would lose keys on a loaded machine.
    ASSERT_TRUE (waitFor ([&] { return focusIsBelow (*app.window) && askPage (app.editor(), "document.hasFocus()"); }, 5000))
        << "the click gives the page the keyboard focus";

    ASSERT_TRUE (xdotool ({ "key", "space" }));
    ASSERT_TRUE (waitFor ([&] { return app.host->isPlaying(); }, 5000)) << "the space bar in the page did not start play";
    ASSERT_TRUE (app.hasPlayedSteps (8));
    EXPECT_TRUE (focusIsBelow (*app.window)) << "the page keeps the keyboard focus";

    ASSERT_TRUE (xdotool ({ "key", "space" }));
    ASSERT_TRUE (waitFor ([&] { return ! app.host->isPlaying(); }, 5000)) << "the space bar in the page did not stop play";
    ASSERT_TRUE (app.hasStopped());
    EXPECT_TRUE (app.recorder->soundingNotes().empty());
    EXPECT_TRUE (aSixteenthApart (app.recorder->noteOnTimes(), sixteenthAt (app.host->getTempo(), app.sampleRate())));

    // Each press toggled once: the release and the key's return trip do nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_FALSE (app.host->isPlaying());
    EXPECT_FALSE (app.bar().getTempoField().isShowingTextEntry());
}

TEST (StandaloneOnJack, FollowsTheJackTransportAndItsMastersTempo)
{
    TransportClient master (90.0);
    ASSERT_TRUE (master.isOpen());
    Standalone app (false);
    ASSERT_TRUE (app.isRunningOnJack());

    ASSERT_TRUE (waitFor ([&] {
        app.bar().refresh();
        return app.bar().getSyncButton().isEnabled();
    })) << "sync stays unavailable on JACK: "
        << app.host->whySyncIsUnavailable();
    click (app.bar().getSyncButton());
    ASSERT_TRUE (app.host->followsJackNow());

    master.rollFromStart();
    ASSERT_TRUE (app.hasPlayedSteps (33)) << "no notes while the JACK transport rolled";
    ASSERT_TRUE (waitFor ([&] {
        app.bar().refresh();
        return ! app.bar().getTempoField().isEnabled();
    }));
    EXPECT_EQ (app.bar().getTempoField().getValue(), 90.0);
    EXPECT_TRUE (app.bar().getPlayButton().getToggleState());
    EXPECT_TRUE (waitFor ([&] { return pageHasLoaded (app.editor()); }));
    saveScreenshot (*app.window, "standalone-window-light");
    showSoundMenu (app.bar(), *app.window, "standalone-sound-menu-light");

    // The bar's play button stops the JACK transport, for every client.
    click (app.bar().getPlayButton());
    ASSERT_TRUE (waitFor ([&] { return ! master.isRolling(); }));
    ASSERT_TRUE (app.hasStopped());

    const auto times = app.recorder->noteOnTimes();
    EXPECT_EQ (times.front(), 0);
    EXPECT_TRUE (aSixteenthApart (times, sixteenthAt (90.0, app.sampleRate())));
    EXPECT_EQ (app.recorder->eventsOffChannelTen(), 0);
    EXPECT_TRUE (app.playingBlocksAreContiguous());
    EXPECT_TRUE (app.recorder->soundingNotes().empty());
    for (const auto& block : app.recorder->blocks())
    {
        if (block.playing)
        {
            ASSERT_EQ (block.bpm, 90.0);
        }
    }
}

TEST (StandaloneOnJack, WithoutATimebaseMasterFollowsAtItsOwnTempo)
{
    TransportClient roller;
    ASSERT_TRUE (roller.isOpen());
    Standalone app (true);
    ASSERT_TRUE (app.isRunningOnJack());
    typeTempo (*app.window, app.bar(), "150");
    ASSERT_TRUE (waitFor ([&] {
        app.bar().refresh();
        return app.bar().getSyncButton().isEnabled();
    }));
    click (app.bar().getSyncButton());

    roller.rollFromStart();
    ASSERT_TRUE (app.hasPlayedSteps (33));
    app.bar().refresh();
    EXPECT_TRUE (app.bar().getTempoField().isEnabled());
    pressKey (*app.window, juce::KeyPress (juce::KeyPress::spaceKey));
    ASSERT_TRUE (waitFor ([&] { return ! roller.isRolling(); }));
    ASSERT_TRUE (app.hasStopped());

    EXPECT_TRUE (aSixteenthApart (app.recorder->noteOnTimes(), sixteenthAt (150.0, app.sampleRate())));
    EXPECT_TRUE (app.recorder->soundingNotes().empty());
}

TEST (StandaloneOnJack, TheWindowIsTheBarOnTopOfTheUnchangedEditor)
{
    Standalone app (true);
    auto& content = app.window->getContent();
    auto* editor = content.getEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, TransportBar::height, editor->getWidth(), editor->getHeight()));
    EXPECT_EQ (content.getWidth(), editor->getWidth());
    EXPECT_EQ (content.getHeight(), editor->getHeight() + TransportBar::height);
    EXPECT_EQ (app.bar().getBounds(), juce::Rectangle<int> (0, 0, editor->getWidth(), TransportBar::height));

    // The editor changes its size (to the page's 832 x 785): the window follows.
    editor->setSize (832, 785);
    EXPECT_EQ (content.getWidth(), 832);
    EXPECT_EQ (content.getHeight(), 785 + TransportBar::height);
    EXPECT_EQ (app.window->getContentComponent()->getBounds().getHeight(), 785 + TransportBar::height);
    EXPECT_EQ (app.bar().getWidth(), 832);
    EXPECT_TRUE (app.bar().getSyncButton().getButtonText() == TransportBar::syncText);
    waitFor ([] { return false; }, 300); // let the window repaint at its new size
    saveScreenshot (*app.window, "standalone-window-wide");
}

TEST (StandaloneOnJack, SettingsOfferTheMidiOutput)
{
    Standalone app (true);
    ASSERT_TRUE (app.host->getProcessor().producesMidi());
    auto settings = app.host->createAudioSettingsContent();
    settings->setVisible (true);

    // The framework's selector labels its MIDI output list so.
    bool found = false;
    std::function<void (juce::Component&)> search = [&] (juce::Component& c) {
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->getText() == "MIDI Output:")
            found = dynamic_cast<juce::ComboBox*> (label->getAttachedComponent()) != nullptr && label->getAttachedComponent()->isVisible();
        for (auto* child : c.getChildren())
            search (*child);
    };
    search (*settings);
    EXPECT_TRUE (found) << "no MIDI output selector in the settings";
}

TEST (StandaloneOnJack, ReadingTheJackTransportIsRealtimeSafe)
{
    TransportClient master (133.0);
    ASSERT_TRUE (master.isOpen());
    master.rollFromStart();

    JackTransportFollower follower;
    ASSERT_TRUE (follower.open());
    ASSERT_TRUE (waitFor ([&] {
        TransportSnapshot s;
        return follower.query (120.0, 48000.0, s) && s.playing && s.tempoFromJack;
    }));

    auto readMany = [&] {
        int read = 0;
        TransportSnapshot snapshot;
        for (int i = 0; i < 20000; ++i)
            read += follower.query (120.0, 48000.0, snapshot) && snapshot.bpm == 133.0 ? 1 : 0;
        return read;
    };

    {
        realtime_probe::Probe probe;
        EXPECT_EQ (readMany(), 20000);
        EXPECT_EQ (realtime_probe::allocations(), 0);
        EXPECT_EQ (realtime_probe::locks(), 0);
    }

    const auto run = realtime_probe::runWithoutSystemCalls (readMany);
    ASSERT_FALSE (run.reported.empty());
    EXPECT_EQ (run.exitCode, 0) << "system call " << run.reported.front() << " made reading the JACK transport";
    EXPECT_EQ (run.reported.front(), 20000);
}
