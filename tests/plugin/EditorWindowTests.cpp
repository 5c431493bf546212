// The plug-in window for real, under xvfb-run: the processor, the editor in a
// window of a stand-in host, the web view helper with WebKitGTK and the page
// as the plug-in serves it; keys typed with xdotool.
#include "TestSupport.h"

#include "HostKeyForwarder.h"
#include "PluginEditor.h"
#include "ProcessTree.h"
#include "WebTestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <unistd.h>
#include <utility>

// Last: X11's macros must not reach the framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace testing_support;
using web_test::pumpFor;
using web_test::pumpUntil;
using web_test::xdotool;

namespace
{
    Window windowOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        return peer != nullptr ? static_cast<Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) : 0;
    }

    // The test's own connection to the display: the host's side of things.
    class HostDisplay
    {
    public:
        HostDisplay() : display (XOpenDisplay (nullptr)) {}
        ~HostDisplay()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        Window createWindow (Window parent, int width, int height)
        {
            const auto window = XCreateSimpleWindow (display, parent != 0 ? parent : DefaultRootWindow (display), 0, 0,
                                                     static_cast<unsigned> (width), static_cast<unsigned> (height), 0, 0, 0);
            XSelectInput (display, window, KeyPressMask | KeyReleaseMask);
            XMapWindow (display, window);
            XSync (display, False);
            return window;
        }

        // What a window manager puts on a window it manages.
        void markManaged (Window window)
        {
            const long state[] { 1 /* NormalState */, 0 };
            const auto atom = XInternAtom (display, "WM_STATE", False);
            XChangeProperty (display, window, atom, atom, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (state), 2);
            XSync (display, False);
        }

        Window createManagedWindow (Window parent, int width, int height)
        {
            const auto window = createWindow (parent, width, height);
            markManaged (window);
            return window;
        }

        // What a host puts on its separate plug-in window.
        void makeTransientFor (Window window, Window owner)
        {
            XSetTransientForHint (display, window, owner);
            XSync (display, False);
        }

        void destroy (Window window)
        {
            XDestroyWindow (display, window);
            XSync (display, False);
        }

        // The key events that reached the windows of this connection since the last call.
        std::vector<XKeyEvent> takeKeys()
        {
            serve();
            return std::exchange (keys, {});
        }

        // Makes window take the keyboard focus on every click in it, as a host's
        // window does under a window manager: the manager's passive grab sees
        // the press first, and the host hands the focus to a 1 x 1 window of its
        // own, before the press goes on to the window under the pointer or a
        // moment after it (clicks alternate), the race a host's answer to its
        // window manager runs against the page.
        void takeFocusOnClick (Window window)
        {
            focusWindow = XCreateSimpleWindow (display, window, 0, 0, 1, 1, 0, 0, 0);
            XSelectInput (display, focusWindow, KeyPressMask | KeyReleaseMask);
            XMapWindow (display, focusWindow);
            XGrabButton (display, AnyButton, AnyModifier, window, False, ButtonPressMask, GrabModeSync, GrabModeAsync, None, None);
            XSync (display, False);
        }

        // Message thread, while pumping: answers the clicks the grab caught and
        // collects keys. How often the host has taken the focus so far.
        int serve()
        {
            XSync (display, False);
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                if (event.type == KeyPress || event.type == KeyRelease)
                    keys.push_back (event.xkey);

                if (event.type == ButtonPress && focusWindow != 0)
                {
                    if (++clicks % 2 == 1)
                        takeFocus (event.xbutton.time);
                    else
                        lateFocusAt = juce::Time::getMillisecondCounterHiRes() + 50.0;
                    XAllowEvents (display, ReplayPointer, event.xbutton.time);
                    XFlush (display);
                }
            }

            if (lateFocusAt > 0.0 && juce::Time::getMillisecondCounterHiRes() >= lateFocusAt)
            {
                lateFocusAt = 0.0;
                takeFocus (CurrentTime);
            }
            return focusTaken;
        }

        unsigned keycodeOf (KeySym symbol) { return XKeysymToKeycode (display, symbol); }

        // Whether the keyboard focus is in this window or below it.
        bool hasFocusWithin (Window window)
        {
            Window focus = 0;
            int revertTo = 0;
            XGetInputFocus (display, &focus, &revertTo);
            for (int depth = 0; focus != 0 && focus != PointerRoot && depth < 64; ++depth)
            {
                if (focus == window)
                    return true;
                Window root = 0, parent = 0, *children = nullptr;
                unsigned count = 0;
                if (XQueryTree (display, focus, &root, &parent, &children, &count) == 0)
                    return false;
                if (children != nullptr)
                    XFree (children);
                if (parent == root)
                    return false;
                focus = parent;
            }
            return false;
        }

        juce::Rectangle<int> geometryOf (Window window)
        {
            Window root = 0;
            int x = 0, y = 0;
            unsigned width = 0, height = 0, border = 0, depth = 0;
            if (XGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth) == 0)
                return {};
            return { x, y, static_cast<int> (width), static_cast<int> (height) };
        }

        Display* const display;

    private:
        void takeFocus (Time time)
        {
            XSetInputFocus (display, focusWindow, RevertToParent, time);
            XFlush (display);
            ++focusTaken;
        }

        std::vector<XKeyEvent> keys;
        Window focusWindow = 0;
        int clicks = 0, focusTaken = 0;
        double lateFocusAt = 0.0;
    };

    // Counts each relay's requests for its initial update: one per page load.
    class InitialUpdates : private quodl::WebSliderRelay::Listener
    {
    public:
        explicit InitialUpdates (const ParameterRelays& relaysToWatch) : relays (relaysToWatch)
        {
            for (const auto& relay : relays.getSliders())
            {
                counts[relay->getName()] = 0;
                relay->addListener (this);
            }
            for (const auto& relay : relays.getToggles())
                relay->addListener (&toggles.emplace_back (counts[relay->getName()]));
            for (const auto& relay : relays.getComboBoxes())
                relay->addListener (&combos.emplace_back (counts[relay->getName()]));
        }

        ~InitialUpdates() override
        {
            for (const auto& relay : relays.getSliders())
                relay->removeListener (this);
            auto toggle = toggles.begin();
            for (const auto& relay : relays.getToggles())
                relay->removeListener (&*toggle++);
            auto combo = combos.begin();
            for (const auto& relay : relays.getComboBoxes())
                relay->removeListener (&*combo++);
        }

        // The relays that asked other than exactly this many times.
        juce::StringArray notAskedExactly (int times) const
        {
            juce::StringArray names;
            for (const auto& [name, count] : counts)
                if (count != times)
                    names.add (name + " (" + juce::String (count) + ")");
            return names;
        }

        bool allAsked() const
        {
            return static_cast<int> (counts.size()) == relays.size() && std::all_of (counts.begin(), counts.end(), [] (const auto& c) { return c.second > 0; });
        }

    private:
        struct Toggle : quodl::WebToggleButtonRelay::Listener
        {
            explicit Toggle (int& c) : count (c) {}
            void toggleStateChanged (bool) override {}
            void initialUpdateRequested() override { ++count; }
            int& count;
        };

        struct Combo : quodl::WebComboBoxRelay::Listener
        {
            explicit Combo (int& c) : count (c) {}
            void valueChanged (float) override {}
            void initialUpdateRequested() override { ++count; }
            int& count;
        };

        void sliderValueChanged (quodl::WebSliderRelay*) override {}
        void sliderDragStarted (quodl::WebSliderRelay*) override {}
        void sliderDragEnded (quodl::WebSliderRelay*) override {}
        void initialUpdateRequested (quodl::WebSliderRelay* relay) override { ++counts[relay->getName()]; }

        const ParameterRelays& relays;
        std::map<juce::String, int> counts; // a node map: references into it stay valid
        std::list<Toggle> toggles;
        std::list<Combo> combos;
    };

    // The keys the page's document saw, for telling where a key went missing.
    constexpr const char* logPageKeys = "window.seenKeys = []; document.addEventListener ('keydown', (e) => seenKeys.push (e.code), true); true";
    constexpr const char* pageKeys = "JSON.stringify (window.seenKeys) + ', focus on ' + (document.activeElement ? document.activeElement.tagName + '#' + document.activeElement.id : 'nothing')";

    // Types keys and collects what reaches the host's windows until there are enough of them.
    std::vector<XKeyEvent> typeAndCollect (HostDisplay& host, const juce::String& keys, std::size_t count)
    {
        std::vector<XKeyEvent> collected;
        if (! xdotool ({ "key", keys }))
            return collected;
        pumpUntil ([&] {
            for (const auto& key : host.takeKeys())
                collected.push_back (key);
            return collected.size() >= count;
        },
                   5000);
        return collected;
    }

    // Runs a script in the page and returns its result, or nothing.
    std::optional<juce::var> evaluate (FixedWebBrowserComponent& view, const juce::String& script)
    {
        std::optional<juce::var> result;
        bool done = false;
        view.evaluateJavascript (script, [&] (quodl::WebBrowserComponent::EvaluationResult r) {
            if (const auto* value = r.getResult())
                result = *value;
            done = true;
        });
        pumpUntil ([&] { return done; }, 5000);
        return result;
    }

    // A script's result as text; empty when there is none.
    juce::String evaluateText (FixedWebBrowserComponent& view, const juce::String& script)
    {
        return evaluate (view, script).value_or (juce::var()).toString();
    }

    // The processor with one model, and an editor opened in a host's window.
    struct Plugin
    {
        Plugin()
        {
            writeModel (folder.get().getChildFile ("0.bin"), rockModel());
            processor = makeProcessor (folder.get());
        }

        KadenzoAudioProcessorEditor& open (Window hostWindow)
        {
            editor = std::make_unique<KadenzoAudioProcessorEditor> (*processor);
            updates = std::make_unique<InitialUpdates> (editor->getRelays());
            editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (hostWindow)));
            editor->setVisible (true);
            return *editor;
        }

        bool waitForPage()
        {
            return pumpUntil ([&] { return updates->allAsked(); }, 15000);
        }

        void close()
        {
            updates = nullptr;
            editor = nullptr;
        }

        std::vector<float> values() const
        {
            std::vector<float> result;
            for (const auto& entry : processor->getParameterTable().all())
                result.push_back (entry.parameter().getValue());
            return result;
        }

        TempFolder folder;
        std::unique_ptr<KadenzoAudioProcessor> processor;
        std::unique_ptr<KadenzoAudioProcessorEditor> editor;
        std::unique_ptr<InitialUpdates> updates;
    };

    std::vector<pid_t> helperProcesses()
    {
        auto tree = web_test::processTree (getpid());
        tree.erase (tree.begin()); // the test itself
        tree.erase (std::remove_if (tree.begin(), tree.end(), [] (pid_t pid) { return ! web_test::isRunning (pid); }), tree.end());
        return tree;
    }

    // A click on the page's background, away from every control, gives the
    // page the keyboard focus; the keys the host had until then are dropped.
    testing::AssertionResult clickThePagesBackground (HostDisplay& host, KadenzoAudioProcessorEditor& editor)
    {
        const auto corner = editor.getScreenPosition() + juce::Point<int> (6, 6);
        if (! xdotool ({ "mousemove", juce::String (corner.x), juce::String (corner.y), "click", "1" }))
            return testing::AssertionFailure() << "xdotool did not click";
        if (! pumpUntil ([&] { return host.hasFocusWithin (windowOf (editor)); }, 5000))
            return testing::AssertionFailure() << "the click did not give the page the keyboard focus";
        pumpFor (200);
        host.takeKeys();
        return testing::AssertionSuccess();
    }

    // One key's press and then its release, as the host's own keys would come;
    // else what the page saw, to tell where a key went missing.
    testing::AssertionResult aPressAndItsRelease (const std::vector<XKeyEvent>& keys, FixedWebBrowserComponent& view)
    {
        if (keys.size() != 2u || keys[0].type != KeyPress || keys[1].type != KeyRelease)
            return testing::AssertionFailure() << keys.size() << " key events, not a press and its release; the page saw " << evaluateText (view, pageKeys);
        return testing::AssertionSuccess();
    }

    juce::String pageAttribute (FixedWebBrowserComponent& view, const char* id, const char* attribute)
    {
        return evaluateText (view, juce::String ("document.getElementById ('") + id + "').getAttribute ('" + attribute + "')");
    }
}

TEST (EditorWindow, ShowsThePageWithEveryRelayAndFollowsTheParameters)
{
    HostDisplay host;
    ASSERT_NE (host.display, nullptr);
    const auto hostWindow = host.createManagedWindow (0, 900, 850);

    Plugin plugin;
    set (*plugin.processor, "swing", 63);
    auto& editor = plugin.open (hostWindow);
    ASSERT_TRUE (plugin.waitForPage()) << editor.getWebView().getUnavailableReason() << "\n"
                                       << plugin.updates->notAskedExactly (1).joinIntoString (", ");

    // Enough time for a stray second request to arrive.
    pumpFor (500);
    EXPECT_TRUE (plugin.updates->notAskedExactly (1).isEmpty()) << plugin.updates->notAskedExactly (1).joinIntoString (", ");

    // The size the page is laid out for, on screen too.
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (832, 785));
    EXPECT_EQ (host.geometryOf (windowOf (editor)).withZeroOrigin(), juce::Rectangle<int> (832, 785));
    EXPECT_EQ (editor.getWebView().getBounds(), editor.getLocalBounds());
    EXPECT_FALSE (editor.isResizable());

    // The served page: values the processor had before the window opened, the theme, the model's name.
    const auto modelName = KadenzoAudioProcessor::getModelDisplayName (plugin.folder.get().getChildFile ("0.bin"));
    EXPECT_TRUE (pumpUntil ([&] { return pageAttribute (editor.getWebView(), "swing", "data-value") == "63"; }, 5000));
    const auto bodyClass = evaluateText (editor.getWebView(), "document.body.className");
    EXPECT_TRUE (bodyClass.contains ("light") || bodyClass.contains ("dark")) << bodyClass;
    EXPECT_FALSE (bodyClass.contains ("_theme_"));
    EXPECT_TRUE (pumpUntil ([&] {
        return evaluateText (editor.getWebView(), "document.getElementById ('model-dropdown').textContent").contains (modelName);
    }));

    // Changes made natively reach the page, from the message thread and from any other.
    set (*plugin.processor, "patternlength", 5);
    EXPECT_TRUE (pumpUntil ([&] { return pageAttribute (editor.getWebView(), "patternlength", "data-value") == "5"; }, 5000));
    std::thread ([&] { set (*plugin.processor, "fourfloor", 1); }).join();
    EXPECT_TRUE (pumpUntil ([&] { return pageAttribute (editor.getWebView(), "fourfloor", "data-toggle") == "true"; }, 5000));

    plugin.close();
    host.destroy (hostWindow);
}

TEST (EditorWindow, ReopeningFiveTimesLeavesNoHelperBehindAndTheValuesAsTheyWere)
{
    HostDisplay host;
    ASSERT_NE (host.display, nullptr);
    const auto hostWindow = host.createManagedWindow (0, 900, 850);

    Plugin plugin;
    set (*plugin.processor, "swing", 58);
    set (*plugin.processor, "lockSD", 1);
    set (*plugin.processor, "speed", 3);
    const auto before = plugin.values();

    for (int round = 0; round < 5; ++round)
    {
        auto& editor = plugin.open (hostWindow);
        ASSERT_TRUE (plugin.waitForPage()) << "round " << round << ": " << editor.getWebView().getUnavailableReason();
        EXPECT_TRUE (pumpUntil ([&] { return pageAttribute (editor.getWebView(), "swing", "data-value") == "58"; }, 5000)) << "round " << round;

        const auto processes = helperProcesses();
        EXPECT_GE (processes.size(), 3u) << "round " << round << ": the helper and WebKit's own processes";

        plugin.close();
        EXPECT_TRUE (pumpUntil ([&] { return std::none_of (processes.begin(), processes.end(), web_test::isRunning); }, 5000)) << "round " << round;
    }

    EXPECT_TRUE (helperProcesses().empty());
    EXPECT_EQ (plugin.values(), before);
    host.destroy (hostWindow);
}

TEST (EditorWindow, KeysThePageLeavesAloneReachTheHostsWindowAndTypingDoesNot)
{
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it); no keys can be typed";

    HostDisplay host;
    ASSERT_NE (host.display, nullptr);
    const auto hostWindow = host.createManagedWindow (0, 900, 850);

    Plugin plugin;
    auto& editor = plugin.open (hostWindow);
    ASSERT_TRUE (plugin.waitForPage()) << editor.getWebView().getUnavailableReason();
    EXPECT_EQ (editor.getWebView().getKeyTarget(), hostWindow) << "found as soon as the editor was in the host's window";

    ASSERT_TRUE (clickThePagesBackground (host, editor));

    // The space bar: its press and its release, as the host's own keys would come.
    ASSERT_TRUE (evaluate (editor.getWebView(), logPageKeys).has_value());
    auto keys = typeAndCollect (host, "space", 2);
    ASSERT_TRUE (aPressAndItsRelease (keys, editor.getWebView()));
    for (const auto& key : keys)
    {
        EXPECT_EQ (key.keycode, host.keycodeOf (XK_space));
        EXPECT_EQ (key.window, hostWindow);
        EXPECT_EQ (key.root, DefaultRootWindow (host.display));
        EXPECT_TRUE (key.same_screen);
        EXPECT_TRUE (key.send_event) << "handed on, not typed into the host's window";
        EXPECT_NE (key.time, 0u);
    }

    // A key with a modifier keeps it.
    // A page slow to answer: the release comes before the page has said it leaves the
    // press alone, and still follows the press to the host.
    ASSERT_TRUE (evaluate (editor.getWebView(), "document.addEventListener ('keydown', () => { const end = performance.now() + 300; while (performance.now() < end) {} }); true").has_value());
    keys = typeAndCollect (host, "space", 2);
    ASSERT_TRUE (aPressAndItsRelease (keys, editor.getWebView()));
    EXPECT_LE (keys[0].time, keys[1].time);
    pumpFor (500);
    EXPECT_TRUE (host.takeKeys().empty()) << "each key once";

    // Shift and T, each pressed and released.
    keys = typeAndCollect (host, "shift+t", 4);
    const auto t = std::find_if (keys.begin(), keys.end(), [&] (const XKeyEvent& k) { return k.type == KeyPress && k.keycode == host.keycodeOf (XK_t); });
    ASSERT_NE (t, keys.end());
    EXPECT_TRUE ((t->state & ShiftMask) != 0) << t->state;

    // Typing into a note input stays in the page.
    ASSERT_TRUE (evaluate (editor.getWebView(), "(() => { const input = document.querySelector ('#pitchBD input'); input.focus(); input.select(); return document.activeElement === input; })()")
                     .value_or (false)
                     .
                     operator bool());
    ASSERT_TRUE (xdotool ({ "type", "--delay", "30", "d 2" }));
    EXPECT_TRUE (pumpUntil ([&] { return evaluateText (editor.getWebView(), "document.activeElement.value") == "d 2"; }, 5000))
        << evaluateText (editor.getWebView(), "document.activeElement.value");
    pumpFor (500);
    EXPECT_TRUE (host.takeKeys().empty()) << "typing leaked to the host";

    plugin.close();
    host.destroy (hostWindow);
}

// A host's window that takes the keyboard focus on every click in it, as
// Ardour's plug-in window does under a window manager. The page's own request
// for the focus raced it, so every other click left the focus, and the keys
// typed next, with the host.
TEST (EditorWindow, EveryClickInThePageLeavesTheKeyboardFocusThere)
{
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it); no keys can be typed";

    HostDisplay host;
    ASSERT_NE (host.display, nullptr);
    const auto hostWindow = host.createManagedWindow (0, 900, 850);
    host.takeFocusOnClick (hostWindow);

    Plugin plugin;
    auto& editor = plugin.open (hostWindow);
    ASSERT_TRUE (plugin.waitForPage()) << editor.getWebView().getUnavailableReason();

    const auto centre = evaluate (editor.getWebView(), "(() => { const r = document.querySelector ('#pitchBD input').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    ASSERT_TRUE (centre.has_value() && centre->isArray());
    const auto field = editor.getScreenPosition() + juce::Point<int> ((int) (*centre)[0], (int) (*centre)[1]);
    const auto background = editor.getScreenPosition() + juce::Point<int> (6, 6);
    const juce::StringArray notes { "G1", "A#1", "C2" };

    for (int click = 0; click < 6; ++click)
    {
        SCOPED_TRACE (click);
        const auto inField = click % 2 == 1;
        const auto at = inField ? field : background;
        ASSERT_TRUE (xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y), "click", "1" }));
        ASSERT_TRUE (pumpUntil ([&] { return host.serve() == click + 1; }, 5000)) << "the host takes the focus";
        pumpUntil ([&] { host.serve(); return false; }, 300); // the page's answer, and any late one, have come
        EXPECT_TRUE (host.hasFocusWithin (windowOf (editor))) << "the focus left the page";

        if (! inField)
            continue;

        // Typed into the field, and only there.
        const auto note = notes[click / 2];
        ASSERT_TRUE (xdotool ({ "key", "ctrl+a" }));
        ASSERT_TRUE (xdotool ({ "type", "--delay", "30", note }));
        EXPECT_TRUE (pumpUntil ([&] { return evaluateText (editor.getWebView(), "document.querySelector ('#pitchBD input').value") == note; }, 5000))
            << evaluateText (editor.getWebView(), "document.querySelector ('#pitchBD input').value");
        // Shift and Control on their own are keys the page leaves alone.
        pumpFor (300);
        for (auto key : host.takeKeys())
            if (const auto symbol = XLookupKeysym (&key, 0); ! IsModifierKey (symbol))
                ADD_FAILURE() << "typing reached the host: " << XKeysymToString (symbol);
    }

    plugin.close();
    host.destroy (hostWindow);
}

TEST (EditorWindow, AnEditorInItsOwnWindowHandsKeysToTheWindowItIsTransientFor)
{
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it); no keys can be typed";

    HostDisplay host;
    ASSERT_NE (host.display, nullptr);
    const auto mainWindow = host.createManagedWindow (0, 300, 200);

    // The editor's own top-level window stands in for a host's plug-in window:
    // the host makes it transient for its main window, the window manager marks it.
    Plugin plugin;
    auto& editor = plugin.open (0);
    const auto pluginWindow = windowOf (editor);
    ASSERT_NE (pluginWindow, 0u);
    EXPECT_EQ (editor.getWebView().getKeyTarget(), 0u) << "not before a window manager has taken the window on";
    host.makeTransientFor (pluginWindow, mainWindow);
    host.markManaged (pluginWindow);
    ASSERT_TRUE (plugin.waitForPage()) << editor.getWebView().getUnavailableReason();

    ASSERT_TRUE (clickThePagesBackground (host, editor));

    ASSERT_TRUE (evaluate (editor.getWebView(), logPageKeys).has_value());
    auto keys = typeAndCollect (host, "space", 2);
    ASSERT_TRUE (aPressAndItsRelease (keys, editor.getWebView()));
    for (const auto& key : keys)
    {
        EXPECT_EQ (key.window, mainWindow);
        EXPECT_EQ (key.keycode, host.keycodeOf (XK_space));
    }
    EXPECT_EQ (editor.getWebView().getKeyTarget(), mainWindow);

    plugin.close();
    host.destroy (mainWindow);
}

TEST (HostKeyForwarder, FindsTheHostsWindowAboveAPluginWindow)
{
    HostDisplay host;
    ASSERT_NE (host.display, nullptr);
    const auto root = DefaultRootWindow (host.display);

    // A window manager's frame around a managed host window, the plug-in two levels down.
    const auto frame = host.createWindow (0, 400, 300);
    const auto hostWindow = host.createManagedWindow (frame, 400, 300);
    const auto holder = host.createWindow (hostWindow, 300, 200);
    const auto embedded = host.createWindow (holder, 300, 200);

    // A managed window inside another: the topmost counts.
    const auto outer = host.createManagedWindow (0, 400, 300);
    const auto inner = host.createManagedWindow (outer, 300, 200);
    const auto nested = host.createWindow (inner, 100, 100);

    // A separate plug-in window, transient for the main window; one transient for
    // a window that is gone; one transient for the root (a whole group).
    const auto separate = host.createManagedWindow (0, 400, 300);
    host.makeTransientFor (separate, frame);
    const auto separateChild = host.createWindow (separate, 300, 200);
    const auto orphan = host.createManagedWindow (0, 400, 300);
    const auto gone = host.createWindow (0, 10, 10);
    host.makeTransientFor (orphan, gone);
    host.destroy (gone);
    const auto grouped = host.createManagedWindow (0, 400, 300);
    host.makeTransientFor (grouped, root);

    // No window manager at all.
    const auto bare = host.createWindow (0, 400, 300);
    const auto bareChild = host.createWindow (bare, 300, 200);

    const auto vanished = host.createWindow (0, 10, 10);
    host.destroy (vanished);

    struct Case
    {
        const char* what;
        Window from;
        Window expected;
        bool managed;
    };
    const Case cases[] {
        { "embedded in a managed host window", embedded, hostWindow, true },
        { "the managed window itself", hostWindow, hostWindow, true },
        { "nested managed windows", nested, outer, true },
        { "a separate plug-in window", separateChild, frame, true },
        { "transient for a window that is gone", orphan, orphan, true },
        { "transient for the root", grouped, grouped, true },
        { "no window manager", bareChild, bare, false },
        { "a window that is gone", vanished, 0, false },
    };

    HostKeyForwarder forwarder;
    for (const auto& c : cases)
    {
        const auto found = forwarder.findHostWindow (c.from);
        EXPECT_EQ (found.window, c.expected) << c.what;
        EXPECT_EQ (found.managed, c.managed) << c.what;
        if (c.expected != 0)
        {
            EXPECT_EQ (found.root, root) << c.what;
        }
    }

    // Installed only once a window manager has taken the window on.
    EXPECT_FALSE (forwarder.install (bareChild));
    EXPECT_EQ (forwarder.getTarget(), 0u);
    EXPECT_TRUE (forwarder.install (embedded));
    EXPECT_EQ (forwarder.getTarget(), hostWindow);
    EXPECT_FALSE (forwarder.isInOwnWindow (embedded));
    EXPECT_FALSE (forwarder.isInOwnWindow (bareChild));

    // Each key once: the same key coming back (same time) is not sent again, a new one is.
    host.takeKeys();
    const auto space = host.keycodeOf (XK_space);
    const quodl::UnhandledKeyEvent press { true, XK_space, space, ShiftMask, 1234 }, release { false, XK_space, space, ShiftMask, 1240 };
    EXPECT_TRUE (forwarder.forward (press, embedded));
    EXPECT_TRUE (forwarder.forward (release, embedded));
    EXPECT_FALSE (forwarder.forward (press, embedded));
    EXPECT_FALSE (forwarder.forward (release, embedded));
    EXPECT_TRUE (forwarder.forward ({ true, XK_space, space, 0, 1300 }, embedded));
    const auto keys = host.takeKeys();
    ASSERT_EQ (keys.size(), 3u);
    EXPECT_EQ (keys[0].type, KeyPress);
    EXPECT_EQ (keys[0].state, static_cast<unsigned> (ShiftMask));
    EXPECT_EQ (keys[0].time, 1234u);
    EXPECT_EQ (keys[1].type, KeyRelease);
    EXPECT_EQ (keys[2].time, 1300u);
    for (const auto& key : keys)
        EXPECT_EQ (key.window, hostWindow);

    // The standalone app's own window is no host: nothing is sent there.
    juce::Component own;
    own.setBounds (0, 0, 200, 100);
    own.addToDesktop (0);
    own.setVisible (true);
    const auto ownWindow = windowOf (own);
    host.markManaged (ownWindow);
    HostKeyForwarder standalone;
    EXPECT_TRUE (standalone.install (ownWindow));
    EXPECT_EQ (standalone.getTarget(), 0u);
    EXPECT_FALSE (standalone.forward ({ true, XK_space, host.keycodeOf (XK_space), 0, 0 }, ownWindow));
    EXPECT_TRUE (standalone.isInOwnWindow (ownWindow)) << "the caller handles its keys itself";
    EXPECT_TRUE (HostKeyForwarder().isInOwnWindow (ownWindow)) << "also before a window manager has taken it on";

    for (const auto window : { frame, outer, separate, orphan, grouped, bare })
        host.destroy (window);
}
