// The standalone app as a user runs it: its window under Xvfb, on a JACK
// server with the dummy driver (tests/standalone/standalone_jack_test.sh
// starts one in a private /dev/shm). Play is pressed on the window's own
// controls, through the window's peer as the X server delivers a click, and
// the MIDI is checked where this machine lets it be checked: at the
// processor's output, block by block (the framework's JACK device carries no
// MIDI, and there is no ALSA device to send it to).
#include "JackTransportFollower.h"
#include "PluginEditor.h"
#include "RealtimeProbe.h"
#include "SettingsStore.h"
#include "StandaloneTestSupport.h"
#include "StandaloneWindow.h"
#include "WebTestSupport.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress // X's event number, not juce::KeyPress

#include <cstdlib>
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
        std::unique_ptr<MidiRecorder> recorder = std::make_unique<MidiRecorder>();
        std::unique_ptr<juce::PropertiesFile> settings;
        std::unique_ptr<StandaloneHost> host;
        std::unique_ptr<StandaloneWindow> window;
    };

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
