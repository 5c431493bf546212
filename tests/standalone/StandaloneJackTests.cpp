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

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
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

    // An area of the screen as the X server shows it, whichever windows drew it.
    juce::Image captureScreen (juce::Rectangle<int> area)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr || area.isEmpty())
        {
            if (display != nullptr)
                XCloseDisplay (display);
            return {};
        }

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
        return shot;
    }

    // A picture as a PNG in the test artefacts (for a person to look at).
    juce::File saveImage (const juce::Image& shot, const juce::String& name)
    {
        const auto artefacts = juce::SystemStats::getEnvironmentVariable ("ORVO_TEST_ARTEFACTS", {});
        if (artefacts.isEmpty() || ! shot.isValid())
            return {};
        const juce::File folder (artefacts);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shot, out);
        return file;
    }

    // The window as the X server shows it.
    juce::File saveScreenshot (juce::Component& window, const juce::String& name)
    {
        return saveImage (captureScreen (window.getScreenBounds()), name);
    }

    // The first component of a type on the desktop or inside parent, depth first.
    template<typename Type>
    Type* findComponent (juce::Component* parent = nullptr)
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto count = parent != nullptr ? parent->getNumChildComponents() : desktop.getNumComponents();
        for (int i = 0; i < count; ++i)
        {
            auto* c = parent != nullptr ? parent->getChildComponent (i) : desktop.getComponent (i);
            if (auto* found = dynamic_cast<Type*> (c))
                return found;
            if (auto* below = findComponent<Type> (c))
                return below;
        }
        return nullptr;
    }

    // A JACK server of the test's own, with the dummy driver, that the test
    // stops and starts again: while it lives, clients opened without a server
    // name (the app's) go to it, not to the one the test script started.
    class OwnJackServer
    {
    public:
        OwnJackServer() : name ("orvo-own-" + juce::String (getpid())), previous (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}))
        {
            setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        }

        ~OwnJackServer()
        {
            stop (SIGTERM);
            setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
        }

        // Starts the server and returns once it answers (without running the
        // message loop: nothing in the app sees it before the caller does).
        bool start()
        {
            const std::string serverName = name.toStdString();
            std::vector<std::string> words { "jackd", "-n", serverName, "-S", "-t", "5000", "-d", "dummy", "-r", "48000", "-p", "1024" };
            std::vector<char*> argv;
            for (auto& w : words)
                argv.push_back (w.data());
            argv.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
            const auto spawned = posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy (&actions);
            if (spawned != 0)
                return false;

            for (int i = 0; i < 100; ++i)
            {
                jack_status_t status {};
                if (auto* probe = jack_client_open ("orvo test probe", JackNoStartServer, &status))
                {
                    jack_client_close (probe);
                    return true;
                }
                juce::Thread::sleep (100);
            }
            return false;
        }

        // Stops the server as a user does (SIGTERM) or as a crash does (SIGKILL).
        void stop (int signal)
        {
            if (pid <= 0)
                return;
            kill (pid, signal);
            int status = 0;
            waitpid (pid, &status, 0);
            pid = 0;
        }

    private:
        const juce::String name, previous;
        pid_t pid = 0;
    };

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

    // The standalone's window and host, as the app makes them, with a
    // recorder on the processor's output and the page's theme chosen.
    struct Standalone
    {
        // audioSetup: the device set-up saved by an earlier run, if any.
        explicit Standalone (bool dark, const juce::String& audioSetup = {})
        {
            SettingsStore().store ("theme", dark ? "dark" : "light");
            settings = propertiesIn (folder.get());
            if (audioSetup.isNotEmpty())
                settings->setValue (StandaloneHost::audioSetupKey, audioSetup);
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
        // The page and the bar read the theme from the user's settings file
        // there, and the page's web engine keeps its files there.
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

// The app's own windows in the page's theme, drawn whole: the settings window
// (with its MIDI output row, drawn at once, not when the pointer first passes
// over it) and the bar's tooltips, whose windows lie over the page's.
TEST (StandaloneOnJack, ItsSettingsWindowAndTooltipsFollowTheThemeAndShowWhole)
{
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it); no pointer to hover with";

    const auto near = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) <= 12;
    };

    // The settings, as the menu opens them, with the pointer away: in the
    // theme's colours, the MIDI output row drawn, the window's size kept.
    const auto checkSettings = [&] (Standalone& app, const BarTheme& colours, const juce::String& screenshot) {
        xdotool ({ "mousemove", "0", "0" });
        app.bar().showAudioSettings();
        auto* dialog = app.bar().getSettingsWindow();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (waitFor ([&] { return dialog->isShowing() && dialog->getPeer() != nullptr; }));
        const auto shownAt = dialog->getBounds();
        waitFor ([] { return false; }, 1000); // it paints, and the selector updates its rows
        EXPECT_EQ (dialog->getBounds(), shownAt) << "the window changed its size after it showed";

        juce::ComboBox* midiOutput = nullptr;
        std::function<void (juce::Component&)> search = [&] (juce::Component& c) {
            if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->getText() == "MIDI Output:")
                midiOutput = dynamic_cast<juce::ComboBox*> (label->getAttachedComponent());
            for (auto* child : c.getChildren())
                search (*child);
        };
        search (*dialog);
        ASSERT_NE (midiOutput, nullptr) << "no MIDI output selector in the settings";
        EXPECT_TRUE (midiOutput->isShowing());
        EXPECT_TRUE (dialog->getScreenBounds().contains (midiOutput->getScreenBounds())) << "the MIDI output row lies outside its window";

        const auto shot = captureScreen (dialog->getScreenBounds());
        saveImage (shot, screenshot);
        const auto background = shot.getPixelAt (dialog->getWidth() - 4, dialog->getHeight() - 4);
        EXPECT_TRUE (near (background, colours.background)) << background.toDisplayString (false);
        const auto box = shot.getPixelAt (midiOutput->getScreenX() - dialog->getScreenX() + 6, midiOutput->getScreenBounds().getCentreY() - dialog->getScreenY());
        EXPECT_TRUE (near (box, colours.control)) << "the MIDI output box is not drawn: " << box.toDisplayString (false);
        delete dialog;
    };

    // A control's tooltip, shown by hovering it: a window of its own over
    // the page, drawn whole in the theme's colours.
    const auto checkTooltip = [&] (Standalone& app, juce::Component& control, const BarTheme& colours, const juce::String& screenshot) {
        // Tooltips show in the active application only.
        app.window->toFront (true);
        ASSERT_TRUE (waitFor ([&] { return app.window->getPeer()->isFocused(); }, 5000));
        // Off the centre, where other tests click: the framework shows no tip where the button went down last.
        const auto bounds = control.getScreenBounds();
        const auto point = bounds.getPosition() + juce::Point<int> (bounds.getWidth() / 3, bounds.getHeight() / 3);
        ASSERT_TRUE (xdotool ({ "mousemove", juce::String (point.x), juce::String (point.y) }));
        juce::TooltipWindow* tip = nullptr;
        ASSERT_TRUE (waitFor ([&] {
            tip = findComponent<juce::TooltipWindow>();
            return tip != nullptr && tip->isVisible() && tip->getHeight() > 0;
        },
                              5000))
            << "no tooltip";
        EXPECT_TRUE (tip->isOnDesktop()) << "a tooltip inside the window is hidden by the page";
        EXPECT_GT (tip->getScreenBounds().getBottom(), app.bar().getScreenBounds().getBottom()) << "the tooltip does not reach over the page";
        waitFor ([] { return false; }, 500);
        const auto tipShot = captureScreen (tip->getScreenBounds());
        EXPECT_TRUE (near (tipShot.getPixelAt (tip->getWidth() - 3, tip->getHeight() - 3), colours.control)) << "the tooltip's corner is not the theme's";
        saveImage (captureScreen (app.window->getScreenBounds().getUnion (tip->getScreenBounds())), screenshot);
        xdotool ({ "mousemove", "0", "0" });
        waitFor ([&] { return ! tip->isVisible(); }, 2000);
    };

    for (const auto dark : { true, false })
    {
        const juce::String theme = dark ? "dark" : "light";
        SCOPED_TRACE (theme);
        const auto colours = BarTheme::forDarkMode (dark);
        {
            Standalone app (dark);
            ASSERT_TRUE (app.isRunningOnJack());
            checkSettings (app, colours, "standalone-settings-" + theme);
            checkTooltip (app, app.bar().getSoundButton(), colours, "standalone-sound-tooltip-" + theme);
        }
        {
            // No device chosen: the sync switch says what it needs.
            Standalone app (dark, R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName=""/>)");
            ASSERT_FALSE (app.host->hasRunningDevice()) << "this machine has a sound card the app fell back to";
            checkSettings (app, colours, "standalone-settings-no-device-" + theme);
            checkTooltip (app, app.bar().getSyncButton(), colours, "standalone-sync-tooltip-" + theme);
        }
    }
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

// The JACK server stops while the app plays, by a user (SIGTERM) or in a
// crash (SIGKILL): the app lives on, says in its bar that JACK stopped and,
// pressed to play, why nothing moves; once a server runs again it is back on
// JACK by itself, its MIDI port goes where it went, and it plays again.
TEST (StandaloneOnJack, SurvivesItsServerStoppingSaysSoAndPlaysAgainWhenItIsBack)
{
    OwnJackServer server;
    ASSERT_TRUE (server.start());
    Standalone app (true);
    ASSERT_TRUE (app.isRunningOnJack());
    app.host->setSoundRoute (SoundRoute::both);

    for (const auto signal : { SIGTERM, SIGKILL })
    {
        SCOPED_TRACE (signal == SIGTERM ? "stopped" : "killed");
        auto recorder = std::make_unique<JackRecorder> (5.0);
        ASSERT_TRUE (recorder->isOpen());
        ASSERT_TRUE (recorder->listenTo (app.host->getJackMidiPortName().upToLastOccurrenceOf (":", false, false)));
        ASSERT_TRUE (waitFor ([&] { return app.host->getJackMidiConnections().contains ("orvo test recorder:midi_in"); }));

        click (app.bar().getPlayButton());
        auto played = app.recorder->noteOnTimes().size();
        ASSERT_TRUE (app.hasPlayedSteps (played + 8));

        recorder = nullptr;
        server.stop (signal);
        ASSERT_TRUE (waitFor ([&] { return app.host->getAudioState() == AudioDeviceKeeper::State::stopped; }));
        app.bar().refresh();
        EXPECT_EQ (app.bar().getStatusText(), TransportBar::jackStoppedText);
        EXPECT_TRUE (app.bar().getSoundButton().hasAttention());
        EXPECT_TRUE (app.bar().getSoundButton().getTooltip().contains ("The JACK server stopped")) << app.bar().getSoundButton().getTooltip();
        EXPECT_FALSE (app.host->isPlaying());
        EXPECT_FALSE (app.bar().getPlayButton().getToggleState());
        EXPECT_TRUE (app.host->describeAudio().startsWith ("the JACK server stopped")) << app.host->describeAudio();

        // Play now says why nothing moves, and moves nothing.
        click (app.bar().getPlayButton());
        EXPECT_TRUE (app.bar().getNotice().contains ("until a JACK server runs")) << app.bar().getNotice();
        EXPECT_FALSE (app.host->isPlaying());
        if (signal == SIGTERM)
        {
            waitFor ([] { return false; }, 500); // the notice paints
            saveScreenshot (*app.window, "standalone-jack-stopped-notice");
        }

        // Another server, a synth on it waiting for the app's port.
        ASSERT_TRUE (server.start());
        recorder = std::make_unique<JackRecorder> (30.0);
        ASSERT_TRUE (recorder->isOpen());
        ASSERT_TRUE (app.isRunningOnJack()) << "the app did not come back to JACK by itself";
        app.bar().refresh();
        EXPECT_EQ (app.bar().getStatusText(), TransportBar::routeText (app.host->getSoundRoute()));
        EXPECT_FALSE (app.bar().getSoundButton().hasAttention());
        EXPECT_TRUE (app.bar().getNotice().isEmpty()) << "the notice outlives its cause";
        EXPECT_TRUE (waitFor ([&] { return app.host->getJackMidiConnections().contains ("orvo test recorder:midi_in"); }))
            << "the MIDI port does not go where it went";

        played = app.recorder->noteOnTimes().size();
        click (app.bar().getPlayButton());
        ASSERT_TRUE (app.hasPlayedSteps (played + 8));
        EXPECT_EQ (app.recorder->noteOnTimes()[played], 0) << "play after the stop starts at bar 1";
        EXPECT_TRUE (waitFor ([&] {
            const auto events = recorder->events();
            return std::count_if (events.begin(), events.end(), [] (const auto& e) { return (e.status & 0xf0) == 0x90; }) >= 4;
        })) << "no notes on the MIDI port after the server came back";
        click (app.bar().getPlayButton());
        ASSERT_TRUE (app.hasStopped());
        recorder = nullptr;
    }
}

// JACK was chosen while no server ran: the app starts waiting for JACK (not
// "No audio device"), says so, and explains a press of play; it is on JACK
// as soon as a server runs, or at once with one click on the bar.
TEST (StandaloneOnJack, WaitsForTheChosenJackServerAndTakesItAsSoonAsItRuns)
{
    for (const auto byClick : { false, true })
    {
        SCOPED_TRACE (byClick ? "one click" : "by itself");
        OwnJackServer server;
        // What the settings window saves when JACK is chosen with no server running.
        Standalone app (! byClick, R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="" audioInputDeviceName=""/>)");
        EXPECT_EQ (app.host->getAudioState(), AudioDeviceKeeper::State::waiting);
        EXPECT_TRUE (app.host->describeAudio().startsWith ("no JACK server runs")) << app.host->describeAudio();
        app.bar().refresh();
        EXPECT_EQ (app.bar().getStatusText(), TransportBar::noJackText);
        EXPECT_TRUE (app.bar().getSoundButton().hasAttention());

        pressKey (*app.window, juce::KeyPress (juce::KeyPress::spaceKey));
        EXPECT_FALSE (app.host->isPlaying());
        EXPECT_FALSE (app.bar().getPlayButton().getToggleState()) << "Play turned to Stop with nothing to play on";
        EXPECT_TRUE (app.bar().getNotice().contains ("until a JACK server runs")) << app.bar().getNotice();
        EXPECT_EQ (app.bar().getPositionDisplay().getPosition(), (BarBeatStep { 1, 1, 1 }));

        ASSERT_TRUE (server.start());
        if (byClick)
        {
            // Before the next look of its own: the click finds the server.
            click (app.bar().getSoundButton());
            EXPECT_TRUE (app.host->hasRunningDevice()) << "one click did not find the running server";
            EXPECT_EQ (app.bar().getSettingsWindow(), nullptr) << "the settings opened although the device was found";
        }
        ASSERT_TRUE (app.isRunningOnJack());
        EXPECT_TRUE (app.host->describeAudio().startsWith ("on JACK as")) << app.host->describeAudio();

        click (app.bar().getPlayButton());
        ASSERT_TRUE (app.hasPlayedSteps (8));
        click (app.bar().getPlayButton());
        ASSERT_TRUE (app.hasStopped());
    }
}

// The state dialogs as a user meets them (the framework's own dialog, in the
// app's look): the save dialog offers a name with the app's extension in the
// documents folder, then where the last state went; the extension is added
// to a name typed without it; a file that is no state, chosen to load, is
// said to be none in an alert and changes nothing.
TEST (StandaloneOnJack, StateDialogsOfferANameOfTheirOwnWhereTheLastStateWent)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own file dialog (zenity or kdialog) is installed, which this test cannot answer; "
                        "StateFilesTests test the dialogs' files directly";

    Standalone app (false);
    auto& files = app.host->getStateFiles();
    juce::String problem;
    files.showProblem = [&problem, show = files.showProblem] (const juce::String& title, const juce::String& message) {
        problem = message;
        show (title, message);
    };
    const auto documents = app.folder.get().getChildFile ("Documents");
    const auto sets = documents.getChildFile ("sets");
    ASSERT_TRUE (sets.createDirectory());

    struct Dialog
    {
        juce::FileChooserDialogBox* box = nullptr;
        juce::FileBrowserComponent* browser = nullptr;
        juce::TextEditor* name = nullptr;
        juce::TextButton* ok = nullptr;
    };
    const auto openDialog = [] {
        Dialog d;
        waitFor ([&d] { return (d.box = findComponent<juce::FileChooserDialogBox>()) != nullptr && d.box->isShowing(); }, 5000);
        if (d.box == nullptr)
            return d;
        d.browser = findComponent<juce::FileBrowserComponent> (d.box);
        std::function<void (juce::Component&)> search = [&] (juce::Component& c) {
            if (auto* editor = dynamic_cast<juce::TextEditor*> (&c); editor != nullptr && editor->getParentComponent() == d.browser)
                d.name = editor;
            if (auto* button = dynamic_cast<juce::TextButton*> (&c); button != nullptr && (button->getButtonText() == "Save" || button->getButtonText() == "Open"))
                d.ok = button;
            for (auto* child : c.getChildren())
                search (*child);
        };
        search (*d.box);
        return d;
    };
    // The name typed in, then the dialog's button. The list is read on a
    // thread of its own and then selects the file the dialog opened on,
    // which puts its name in the box: a load dialog is answered after that.
    const auto answer = [] (Dialog& d, const juce::File& folder, const juce::String& name) {
        if (d.ok->getButtonText() == "Open")
            waitFor ([&d] { return d.browser->getHighlightedFile() != juce::File(); }, 5000);
        d.browser->setRoot (folder);
        d.browser->setFileName (name);
        click (*d.ok);
    };

    // First: the documents folder, a name of the app's own.
    app.host->askToSaveState();
    auto save = openDialog();
    ASSERT_NE (save.box, nullptr) << "no save dialog";
    ASSERT_TRUE (save.browser != nullptr && save.name != nullptr && save.ok != nullptr);
    EXPECT_EQ (save.browser->getRoot(), documents);
    EXPECT_EQ (save.name->getText(), StateFiles::defaultName);
    waitFor ([] { return false; }, 500);
    saveScreenshot (*save.box, "standalone-state-save-dialog-light");
    answer (save, sets, "live");
    ASSERT_TRUE (waitFor ([&] { return sets.getChildFile ("live.orvostate").existsAsFile(); })) << "typed without extension, saved with it";

    // Then where the last state went.
    app.host->askToSaveState();
    save = openDialog();
    ASSERT_NE (save.box, nullptr);
    EXPECT_EQ (save.browser->getRoot(), sets);
    EXPECT_EQ (save.name->getText(), StateFiles::defaultName);
    answer (save, sets, "second.orvostate");
    ASSERT_TRUE (waitFor ([&] { return sets.getChildFile ("second.orvostate").existsAsFile(); }));
    EXPECT_TRUE (problem.isEmpty()) << problem;

    // Loading opens on the last state; a file that is none is said to be none.
    testing_support::set (dynamic_cast<KadenzoAudioProcessor&> (app.host->getProcessor()), "swing", 63.0f);
    sets.getChildFile ("notes.txt").replaceWithText ("la la la");
    app.host->askToLoadState();
    auto load = openDialog();
    ASSERT_NE (load.box, nullptr) << "no load dialog";
    EXPECT_EQ (load.browser->getRoot(), sets);
    answer (load, sets, "notes.txt");
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE (waitFor ([&] { return (alert = findComponent<juce::AlertWindow>()) != nullptr && alert->isShowing(); })) << "nothing said";
    EXPECT_EQ (problem, "\"notes.txt\" is not a saved state of Orvo Vuded. Nothing was changed.");
    EXPECT_EQ (testing_support::get (dynamic_cast<KadenzoAudioProcessor&> (app.host->getProcessor()), "swing"), 63.0f);
    waitFor ([] { return false; }, 500);
    const auto shot = captureScreen (alert->getScreenBounds());
    saveImage (shot, "standalone-state-alert-light");
    EXPECT_GT (shot.getPixelAt (4, shot.getHeight() - 4).getPerceivedBrightness(), 0.7f) << "the alert is not in the light theme";
    alert->exitModalState (0);
    delete alert;

    // A state loads.
    app.host->askToLoadState();
    load = openDialog();
    ASSERT_NE (load.box, nullptr);
    answer (load, sets, "live.orvostate");
    EXPECT_TRUE (waitFor ([&] { return testing_support::get (dynamic_cast<KadenzoAudioProcessor&> (app.host->getProcessor()), "swing") != 63.0f; }));
}
