// The page in the plug-in's real window, used as a user uses it: the real
// processor with the shipped models, the editor in a stand-in host's window,
// the web view helper with WebKitGTK, the pointer and the keyboard driven with
// xdotool, under xvfb-run. The user's settings, music and temporary folders
// are a private home's, so nothing of the real user's is read or written.
#include "TestSupport.h"

#include "PageResources.h"
#include "NativeFunctions.h"
#include "PlayingHost.h"
#include "PluginEditor.h"
#include "SettingsStore.h"
#include "ProcessTree.h"
#include "WebTestSupport.h"
#include "XdndTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

// Last: X11's macros must not reach the framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace testing_support;
using web_test::pumpFor;
using web_test::pumpUntil;
using web_test::xdotool;

namespace
{
    const juce::File sourceFolder (ORVO_SOURCE_DIR);
    const juce::File artefactFolder (ORVO_TEST_ARTEFACTS);

    // The first shipped model, whose name the page shows; the Chromium tests' double names it too.
    constexpr const char* firstModelName = "Iron Kite";

    //==============================================================================
    // HOME, TMPDIR and XDG_RUNTIME_DIR point into a folder of the test's own for
    // the whole run: JUCE takes the application-data folder ("~/.config", the
    // settings file's), the music folder (where the save dialog opens) and the
    // temporary folder from them, the export folder its base. JUCE 7 reads no
    // XDG_CONFIG_HOME variable; it is set as well for the web view's helper,
    // whose GTK does.
    class PrivateHome : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            folder = juce::File::createTempFile ("orvo-window-home");
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_TRUE (folder.getChildFile ("tmp").createDirectory());
            ASSERT_TRUE (folder.getChildFile ("run").createDirectory());
            ASSERT_EQ (chmod (folder.getChildFile ("run").getFullPathName().toRawUTF8(), 0700), 0); // as a session's is
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
            setenv ("TMPDIR", folder.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_RUNTIME_DIR", folder.getChildFile ("run").getFullPathName().toRawUTF8(), 1);
            ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory), folder.getChildFile (".config"));
        }

        void TearDown() override { folder.deleteRecursively(); }

        static juce::File settingsFile() { return SettingsStore().getFile(); }

    private:
        juce::File folder;
    };

    [[maybe_unused]] auto* const privateHome = ::testing::AddGlobalTestEnvironment (new PrivateHome);

    //==============================================================================
    // Runs a program to its end; its exit code and what it printed.
    struct Run
    {
        int exitCode = -1;
        juce::String output;
    };

    Run run (const juce::StringArray& command, int timeoutMs = 10000)
    {
        Run result;
        juce::ChildProcess process;
        if (! process.start (command))
            return result;
        result.output = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (timeoutMs))
            result.exitCode = static_cast<int> (process.getExitCode());
        return result;
    }

    // A move of the pointer. Not --sync, which waits for ever when the pointer is there already;
    // the events that follow reach the windows after it all the same.
    juce::StringArray at (juce::Point<int> p) { return { "mousemove", juce::String (p.x), juce::String (p.y) }; }

    // What mido, a MIDI library other than the plug-in's, reads from a file.
    juce::var readWithMido (const juce::File& file)
    {
        const auto result = run ({ ORVO_SYSTEM_PYTHON, sourceFolder.getChildFile ("tests/plugin/midi_readback.py").getFullPathName(), file.getFullPathName() });
        return result.exitCode == 0 ? juce::JSON::parse (result.output) : juce::var (result.output);
    }

    //==============================================================================
    // The test's own connection to the display: the host's window, and the screen as it shows.
    class HostScreen
    {
    public:
        HostScreen() : display (XOpenDisplay (nullptr)) {}
        ~HostScreen()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        // A host's window at the screen's top left, marked as a window manager marks the windows it manages.
        unsigned long createHostWindow (int width, int height)
        {
            const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, static_cast<unsigned> (width), static_cast<unsigned> (height), 0, 0, 0);
            const long state[] { 1 /* NormalState */, 0 };
            const auto wmState = XInternAtom (display, "WM_STATE", False);
            XChangeProperty (display, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (state), 2);
            XMapWindow (display, window);
            XSync (display, False);
            return window;
        }

        void destroy (unsigned long window)
        {
            XDestroyWindow (display, window);
            XSync (display, False);
        }

        // The window that has the keyboard focus.
        unsigned long focus()
        {
            Window window = 0;
            int revertTo = 0;
            XGetInputFocus (display, &window, &revertTo);
            return window;
        }

        // The pixels shown in an area of the screen, whichever client drew them.
        juce::Image capture (juce::Rectangle<int> area)
        {
            auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), static_cast<unsigned> (area.getWidth()),
                                     static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap);
            if (image == nullptr)
                return {};

            const auto channel = [] (unsigned long pixel, unsigned long mask) {
                return static_cast<juce::uint8> (((pixel & mask) >> __builtin_ctzl (mask)) * 255 / (mask >> __builtin_ctzl (mask)));
            };

            juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            {
                const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
                for (int y = 0; y < area.getHeight(); ++y)
                    for (int x = 0; x < area.getWidth(); ++x)
                    {
                        const auto pixel = XGetPixel (image, x, y);
                        pixels.setPixelColour (x, y, juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask), channel (pixel, image->blue_mask)));
                    }
            }
            XDestroyImage (image);
            return result;
        }

        Display* const display;
    };

    //==============================================================================
    // Two pictures side by side: how many pixels differ by more than a tolerance
    // in any channel, and a picture of where (the differing pixels red on a faded copy).
    struct Difference
    {
        int differing = 0;
        int total = 0;
        int largest = 0;
        juce::Image map;

        double share() const { return total > 0 ? static_cast<double> (differing) / total : 1.0; }
    };

    Difference compare (const juce::Image& a, const juce::Image& b, int tolerance)
    {
        Difference d;
        if (a.getBounds() != b.getBounds())
            return d;

        d.total = a.getWidth() * a.getHeight();
        d.map = juce::Image (juce::Image::RGB, a.getWidth(), a.getHeight(), false);
        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly), second (b, juce::Image::BitmapData::readOnly),
            map (d.map, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = first.getPixelColour (x, y), q = second.getPixelColour (x, y);
                const auto delta = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
                d.largest = std::max (d.largest, delta);
                if (delta > tolerance)
                    ++d.differing;
                map.setPixelColour (x, y, delta > tolerance ? juce::Colours::red : p.interpolatedWith (juce::Colours::white, 0.8f));
            }
        return d;
    }

    bool savePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    juce::Colour cssColour (const juce::String& text)
    {
        // "rgb(r, g, b)" or "rgba(r, g, b, a)", as getComputedStyle writes colours.
        const auto parts = juce::StringArray::fromTokens (text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ",", {});
        if (parts.size() < 3)
            return {};
        return juce::Colour (static_cast<juce::uint8> (parts[0].getIntValue()), static_cast<juce::uint8> (parts[1].getIntValue()), static_cast<juce::uint8> (parts[2].getIntValue()));
    }

    // Whether two colours are the same to within what a screen's colour path may round.
    bool closeTo (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 && std::abs (a.getBlue() - b.getBlue()) <= 2;
    }

    unsigned long windowOf (juce::Component& component)
    {
        auto* peer = component.getPeer();
        return peer != nullptr ? static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) : 0;
    }

    // The first component of a type below parent, depth first, that matches.
    template<typename Type>
    Type* findInside (
        juce::Component& parent, const std::function<bool (Type&)>& matches = [] (Type&) { return true; })
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (child); found != nullptr && matches (*found))
                return found;
            if (auto* below = findInside<Type> (*child, matches))
                return below;
        }
        return nullptr;
    }

    // The page's console, kept where a test can read it: the native calls' outcomes are logged there.
    constexpr const char* recordConsole = R"(
        window.logged = [];
        for (const kind of ["log", "error", "warn"])
        {
            const original = console[kind].bind (console);
            console[kind] = (...parts) => { window.logged.push (parts.map (String).join (" ")); original (...parts); };
        }
        true)";
}

//==============================================================================
// The processor with the shipped models and its editor in a stand-in host's
// window at the screen's top left, so that page coordinates are screen coordinates.
class PageInTheRealWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (screen.display, nullptr);
        if (! xdotool ({ "version" }))
            GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it): no pointer to click with";

        hostWindow = screen.createHostWindow (KadenzoAudioProcessorEditor::width, KadenzoAudioProcessorEditor::height);
        processor = makeProcessor (sourceFolder.getChildFile ("models"));
        ASSERT_GT (processor->getModelFiles().size(), 1);
        ASSERT_EQ (KadenzoAudioProcessor::getModelDisplayName (processor->getModelFiles()[0]), firstModelName);
    }

    void TearDown() override
    {
        close();
        if (hostWindow != 0)
            screen.destroy (hostWindow);
        xdotool ({ "mousemove", "1279", "1023" });
    }

    // Opens the editor and waits until the page shows the processor's values, the model's name and its fonts.
    KadenzoAudioProcessorEditor& open()
    {
        editor = std::make_unique<KadenzoAudioProcessorEditor> (*processor);
        editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (hostWindow)));
        editor->setVisible (true);

        const auto ready = pumpUntil ([&] {
            return evaluate ("document.fonts.status === 'loaded' && window.__JUCE__ !== undefined "
                             "&& document.querySelector ('#model-dropdown .dropdown-selected').textContent")
                       .toString()
                == juce::String (processor->getParameterTable().model.getCurrentValueAsText());
        },
                                      20000);
        EXPECT_TRUE (ready) << editor->getWebView().getUnavailableReason();
        EXPECT_TRUE (evaluate (recordConsole));
        return *editor;
    }

    void close() { editor = nullptr; }

    // Runs a script in the page; its result, or a void var.
    juce::var evaluate (const juce::String& script)
    {
        juce::var result;
        bool done = false;
        editor->getWebView().evaluateJavascript (script, [&] (quodl::WebBrowserComponent::EvaluationResult r) {
            if (const auto* value = r.getResult())
                result = *value;
            done = true;
        });
        pumpUntil ([&] { return done; }, 5000);
        return result;
    }

    bool pageSays (const juce::String& script, int timeoutMs = 5000)
    {
        return pumpUntil ([&] { return static_cast<bool> (evaluate (script)); }, timeoutMs);
    }

    juce::String attribute (const juce::String& id, const juce::String& name)
    {
        return evaluate ("document.getElementById ('" + id + "').getAttribute ('" + name + "')").toString();
    }

    // An element's box in the page, which is the box on the screen.
    juce::Rectangle<float> boxOf (const juce::String& selector)
    {
        const auto box = juce::JSON::parse (evaluate ("JSON.stringify (document.querySelector ('" + selector + "').getBoundingClientRect())").toString());
        return { static_cast<float> (box["left"]), static_cast<float> (box["top"]), static_cast<float> (box["width"]), static_cast<float> (box["height"]) };
    }

    // A point of an element on the screen: the page's pixels are the window's scaled.
    juce::Point<int> pointIn (const juce::String& selector, float xFraction = 0.5f, float yFraction = 0.5f)
    {
        const auto box = boxOf (selector);
        const auto scale = static_cast<float> (editor->getWindowScale()) / 100.0f;
        return editor->getScreenPosition() + (juce::Point<float> (box.getX() + box.getWidth() * xFraction, box.getY() + box.getHeight() * yFraction) * scale).toInt();
    }

    // A click with the pointer, with keys held if asked ("shift").
    bool click (const juce::String& selector, const juce::String& held = {})
    {
        juce::StringArray arguments;
        if (held.isNotEmpty())
            arguments.addArray ({ "keydown", held });
        arguments.addArray (at (pointIn (selector)));
        arguments.addArray ({ "click", "1" });
        if (held.isNotEmpty())
            arguments.addArray ({ "keyup", held });
        return xdotool (arguments);
    }

    bool logged (const juce::String& message, int timeoutMs = 10000)
    {
        return pageSays ("window.logged.some ((m) => m.startsWith (" + juce::JSON::toString (message) + "))", timeoutMs);
    }

    juce::StringArray consoleText() { return juce::StringArray::fromTokens (evaluate ("window.logged.join ('\\n')").toString(), "\n", {}); }

    float value (const juce::String& id) { return get (*processor, id); }

    // A file holds the processor's pattern, exported as at this moment, and mido reads
    // it as a host would: format 1 at 480 ticks a beat, notes on channel 10 at the voices' pitches.
    void expectThePattern (const juce::File& file)
    {
        const auto reference = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("reference.mid");
        ASSERT_TRUE (processor->exportMidiFileTo (reference));
        juce::MemoryBlock bytes, referenceBytes;
        ASSERT_TRUE (file.loadFileAsData (bytes) && reference.loadFileAsData (referenceBytes)) << file.getFullPathName();
        EXPECT_EQ (bytes, referenceBytes);

        const auto midi = readWithMido (file);
        ASSERT_TRUE (midi.isObject()) << midi.toString();
        EXPECT_EQ (static_cast<int> (midi["type"]), 1);
        EXPECT_EQ (static_cast<int> (midi["ticksPerBeat"]), 480);
        const auto* notes = midi["notes"].getArray();
        ASSERT_NE (notes, nullptr);
        EXPECT_GT (notes->size(), 0);

        std::set<int> pitches;
        for (const auto* voice : { "BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY" })
            pitches.insert (juce::roundToInt (value (juce::String ("pitch") + voice)));
        for (const auto& note : *notes)
        {
            EXPECT_EQ (static_cast<int> (note[3]), 9) << "channel 10";
            EXPECT_TRUE (pitches.count (static_cast<int> (note[2])) > 0) << static_cast<int> (note[2]);
        }
    }

    HostScreen screen;
    unsigned long hostWindow = 0;
    std::unique_ptr<KadenzoAudioProcessor> processor;
    std::unique_ptr<KadenzoAudioProcessorEditor> editor;
};

//==============================================================================
TEST_F (PageInTheRealWindow, RndDrawsTheUnlockedParametersFromTheirRangesAndShiftClickResetsAll)
{
    open();

    // Locked at values outside their ranges, which a draw would leave.
    set (*processor, "lockTemperature", 1);
    set (*processor, "temperature", 1.95f);
    set (*processor, "lockVelocitySD", 1);
    set (*processor, "velocitySD", 7);
    set (*processor, "swing", 61);
    ASSERT_TRUE (pageSays ("document.getElementById ('lockVelocitySD').classList.contains ('enabled')"));

    std::map<juce::String, float> before;
    for (const auto& entry : processor->getParameterTable().all())
        before[entry.getID()] = value (entry.getID());

    const juce::StringArray oneGesture { "begin", "value", "end" };
    auto host = std::make_unique<HostEar> (*processor);
    ASSERT_TRUE (click ("#rnd"));
    ASSERT_TRUE (logged ("Parameters randomized successfully")) << consoleText().joinIntoString ("\n");
    // The host hears each parameter that changed as one gesture of its own, and nothing of the others.
    for (const auto& entry : processor->getParameterTable().all())
        EXPECT_EQ (host->of (entry.getID()), value (entry.getID()) != before[entry.getID()] ? oneGesture : juce::StringArray())
            << entry.getID();

    // The targets and the parameters that bound them; everything else is left alone.
    struct Target
    {
        juce::String id, min, max;
    };
    std::vector<Target> targets { { "topp", "toppmin", "toppmax" }, { "maxcontext", "maxcontextmin", "maxcontextmax" } };
    for (const auto* voice : { "BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY" })
    {
        targets.push_back ({ juce::String ("velocity") + voice, juce::String ("velocitymin") + voice, juce::String ("velocitymax") + voice });
        targets.push_back ({ juce::String ("density") + voice, juce::String ("densitymin") + voice, juce::String ("densitymax") + voice });
    }

    int changed = 0;
    for (const auto& t : targets)
    {
        if (t.id == "velocitySD")
            continue;
        EXPECT_GE (value (t.id), value (t.min) - 1.0e-4f) << t.id;
        EXPECT_LE (value (t.id), value (t.max) + 1.0e-4f) << t.id;
        changed += value (t.id) != before[t.id] ? 1 : 0;
    }
    EXPECT_GE (changed, 10) << "of " << targets.size() - 1 << " unlocked targets";
    EXPECT_FLOAT_EQ (value ("temperature"), 1.95f);
    EXPECT_EQ (value ("velocitySD"), 7.0f);
    EXPECT_LT (value ("model"), static_cast<float> (processor->getModelFiles().size()));

    for (const auto& entry : processor->getParameterTable().all())
    {
        const auto id = entry.getID();
        const auto isTarget = id == "temperature" || id == "model" || std::any_of (targets.begin(), targets.end(), [&] (const Target& t) { return t.id == id; });
        if (! isTarget)
        {
            EXPECT_EQ (value (id), before[id]) << id << " is no target of RND";
        }
    }

    // The page follows what was drawn.
    const auto velocityCH = juce::String (juce::roundToInt (value ("velocityCH")));
    EXPECT_TRUE (pumpUntil ([&] { return attribute ("velocityCH", "data-value") == velocityCH; })) << attribute ("velocityCH", "data-value") << " for " << velocityCH;

    // Shift-click: all 181 back to their defaults, the page with them, each that changed one gesture.
    for (const auto& entry : processor->getParameterTable().all())
        before[entry.getID()] = value (entry.getID());
    host = std::make_unique<HostEar> (*processor);
    ASSERT_TRUE (click ("#rnd", "shift"));
    ASSERT_TRUE (logged ("All parameters reset to defaults")) << consoleText().joinIntoString ("\n");
    juce::StringArray notReset;
    for (const auto& entry : processor->getParameterTable().all())
    {
        if (entry.parameter().getValue() != entry.parameter().getDefaultValue())
            notReset.add (entry.getID());
        EXPECT_EQ (host->of (entry.getID()), value (entry.getID()) != before[entry.getID()] ? oneGesture : juce::StringArray())
            << entry.getID();
    }
    EXPECT_TRUE (notReset.isEmpty()) << notReset.joinIntoString (", ");
    EXPECT_EQ (processor->getParameterTable().all().size(), 181u);
    EXPECT_TRUE (pumpUntil ([&] { return attribute ("velocitySD", "data-value") == "100" && attribute ("swing", "data-value") == "50"; }));
    EXPECT_TRUE (pageSays ("document.getElementById ('lockVelocitySD').classList.contains ('disabled')"));
    EXPECT_FALSE (consoleText().joinIntoString ("\n").contains ("Failed"));
}

TEST_F (PageInTheRealWindow, TheThemeSwitchIsStoredAndTheNextPageIsServedInThatTheme)
{
    // Without a stored theme the desktop's decides; each switch stores the other and the next page load shows it.
    PrivateHome::settingsFile().deleteFile();
    open();
    const auto first = evaluate ("document.body.classList.contains ('dark') ? 'dark' : 'light'").toString();
    const auto second = first == "dark" ? juce::String ("light") : juce::String ("dark");
    std::map<juce::String, juce::Colour> backgrounds;

    for (const auto& theme : { second, first })
    {
        ASSERT_TRUE (click (".logo"));
        ASSERT_TRUE (pageSays ("getComputedStyle (document.getElementById ('about-modal')).opacity === '1'"));
        ASSERT_TRUE (click ("#theme-toggle-btn"));
        EXPECT_TRUE (pageSays ("document.body.classList.contains ('" + theme + "') && document.body.classList.length === 2"));
        EXPECT_EQ (evaluate ("document.getElementById ('theme-toggle-btn').textContent").toString(), theme == "dark" ? "On" : "Off");

        // The settings file in the user's application-data folder holds the choice.
        EXPECT_TRUE (pumpUntil ([&] {
            return juce::JSON::parse (PrivateHome::settingsFile()).getProperty ("theme", {}).toString() == theme;
        })) << PrivateHome::settingsFile().loadFileAsString();

        close();
        open();
        EXPECT_EQ (evaluate ("document.body.className").toString(), "scale-compact " + theme + (theme == "dark" ? "   " : "  "));

        // The page's background, as the X screen shows it beside the panels.
        const auto css = cssColour (evaluate ("getComputedStyle (document.body).backgroundColor").toString());
        juce::Colour shown;
        EXPECT_TRUE (pumpUntil ([&] {
            shown = screen.capture ({ 4, 4, 1, 1 }).getPixelAt (0, 0);
            return closeTo (shown, css);
        })) << theme
            << ": the screen shows " << shown.toDisplayString (false) << ", the page's background is " << css.toDisplayString (false);
        backgrounds[theme] = shown;
    }

    EXPECT_LT (backgrounds["dark"].getPerceivedBrightness(), 0.3f);
    EXPECT_GT (backgrounds["light"].getPerceivedBrightness(), 0.7f);
}

// Ardour hides a VST3's window without telling the plug-in: it unmaps a window
// of its own around the editor's. The helper (some hundred megabytes with
// WebKit's processes) goes after a while hidden, and showing the window again
// brings the page back with the values and the theme as they are then.
TEST_F (PageInTheRealWindow, AWindowTheHostHidesLetsItsHelperGoAndComesBackAsThingsAreThen)
{
    ASSERT_TRUE (SettingsStore().store ("theme", juce::String ("light")));
    auto& editor = open();
    editor.getWebView().setHiddenWebViewLifetime (500);

    const auto helperProcesses = [] {
        auto tree = web_test::processTree (getpid());
        std::vector<pid_t> helpers;
        for (auto pid : tree)
            if (pid != getpid() && web_test::isRunning (pid) && juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsString().contains ("orvo-web-helper"))
                helpers.push_back (pid);
        return helpers;
    };
    const auto helpers = helperProcesses();
    ASSERT_EQ (helpers.size(), 1u);
    const auto helperTree = web_test::processTree (helpers.front());
    ASSERT_GE (helperTree.size(), 3u) << "the helper and WebKit's own processes";

    XUnmapWindow (screen.display, hostWindow);
    XSync (screen.display, False);
    pumpFor (300);
    EXPECT_TRUE (std::all_of (helperTree.begin(), helperTree.end(), web_test::isRunning)) << "not at once: the host may show the window again";
    EXPECT_TRUE (pumpUntil ([&] { return std::none_of (helperTree.begin(), helperTree.end(), web_test::isRunning); }, 10000)) << "the helper stays";

    // Meanwhile the host changes a value and another instance the theme.
    set (*processor, "swing", 66);
    ASSERT_TRUE (SettingsStore().store ("theme", juce::String ("dark")));

    XMapWindow (screen.display, hostWindow);
    XSync (screen.display, False);

    // From the first frame the window is shown again until the page is back, the
    // new theme's background: never the light one the window was hidden in.
    const auto corner = editor.getScreenPosition() + juce::Point<int> (4, 4);
    const auto oldBackground = PageResources::backgroundColour (false);
    struct Watch
    {
        bool asking = false, back = false;
    };
    auto watch = std::make_shared<Watch>(); // outlives a late answer
    int frames = 0, oldThemeFrames = 0;
    EXPECT_TRUE (pumpUntil (
        [&] {
            ++frames;
            if (closeTo (screen.capture ({ corner.x, corner.y, 1, 1 }).getPixelAt (0, 0), oldBackground))
                ++oldThemeFrames;
            if (! std::exchange (watch->asking, true))
                editor.getWebView().evaluateJavascript ("getComputedStyle (document.getElementById ('generate')).visibility === 'visible'",
                                                        [watch] (quodl::WebBrowserComponent::EvaluationResult r) {
                                                            watch->asking = false;
                                                            watch->back = r.getResult() != nullptr && static_cast<bool> (*r.getResult());
                                                        });
            return watch->back;
        },
        20000));
    EXPECT_EQ (oldThemeFrames, 0) << "in " << frames << " frames";

    EXPECT_TRUE (pageSays ("document.body.classList.contains ('dark') && document.getElementById ('swing').getAttribute ('data-value') === '66'", 20000))
        << evaluate ("document.body.className + ' ' + document.getElementById ('swing').getAttribute ('data-value')").toString();
    EXPECT_EQ (helperProcesses().size(), 1u);

    // The page works as before: a value set in it reaches the processor.
    ASSERT_TRUE (evaluate ("(() => { const s = document.getElementById ('swing'); s.dispatchEvent (new CustomEvent ('change', { detail: { value: 70 } })); return true; })()"));
    EXPECT_TRUE (pumpUntil ([&] { return juce::roundToInt (value ("swing")) == 70; }));
}

// From the moment the window is on screen until the page shows, the window is
// the theme's background: not the editor's black, nor the web view's white.
TEST_F (PageInTheRealWindow, OpensInTheThemesBackgroundFromItsFirstFrame)
{
    for (const auto dark : { true, false })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        ASSERT_TRUE (SettingsStore().store ("theme", juce::String (dark ? "dark" : "light")));
        const auto background = PageResources::backgroundColour (dark);

        // Until the editor's window first paints, the host's own pixels show: a colour no theme has.
        const auto hostsOwn = juce::Colour (0xffff00ff);
        XSetWindowBackground (screen.display, hostWindow, 0xff00ff);
        XClearWindow (screen.display, hostWindow);
        XSync (screen.display, False);

        editor = std::make_unique<KadenzoAudioProcessorEditor> (*processor);
        editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (hostWindow)));
        editor->setVisible (true);

        // A point of the page's background as the screen shows it, frame after frame from the editor's first.
        const auto corner = editor->getScreenPosition() + juce::Point<int> (4, 4);
        std::map<juce::uint32, int> cornerColours;
        int frames = 0;
        const auto shown = pumpUntil ([&] {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (screen.display, windowOf (*editor), &attributes) != 0 && attributes.map_state == IsViewable)
            {
                const auto pixel = screen.capture ({ corner.x, corner.y, 1, 1 }).getPixelAt (0, 0);
                if (frames > 0 || ! closeTo (pixel, hostsOwn))
                {
                    ++cornerColours[pixel.getARGB()];
                    ++frames;
                }
            }
            return evaluate ("getComputedStyle (document.getElementById ('generate')).visibility === 'visible' && document.getElementById ('swing').getAttribute ('data-value') !== null")
                .equals (true);
        },
                                      20000);
        ASSERT_TRUE (shown);
        EXPECT_GT (frames, 0);
        for (const auto& [argb, count] : cornerColours)
            EXPECT_TRUE (closeTo (juce::Colour (argb), background)) << juce::Colour (argb).toDisplayString (false) << " in " << count << " of " << frames << " frames";

        // The page's background is the one the window showed before it.
        EXPECT_TRUE (closeTo (cssColour (evaluate ("getComputedStyle (document.body).backgroundColor").toString()), background));
        close();
    }
}

// A smaller window for a small screen: the size chosen in the about box resizes the
// window at once and is the next window's; the page keeps the design's layout, drawn
// at the scale, and the pointer meets each control where it shows.
TEST_F (PageInTheRealWindow, TheWindowTakesTheSizeChosenInTheAboutBoxAndThePageKeepsItsLayout)
{
    const juce::ScopeGuard standardScaleAfterwards { [] { SettingsStore().store ("scale", 100); } };
    const auto boxesScript = sourceFolder.getChildFile ("tests/page/window/controlBoxes.js").loadFileAsString();
    const auto storedScale = [] {
        juce::var stored;
        return SettingsStore().load ("scale", stored) ? stored.toString() : juce::String ("none");
    };
    // Open, and still: a click while it opens could land beside a button.
    const auto aboutBoxIsOpen = "document.getElementById ('about-modal').classList.contains ('active') && document.getAnimations().length === 0";

    open();
    ASSERT_EQ (editor->getBounds().getWidth(), 832);
    ASSERT_EQ (editor->getBounds().getHeight(), 785);
    const auto design = juce::JSON::parse (evaluate (boxesScript).toString());

    ASSERT_TRUE (click (".logo"));
    ASSERT_TRUE (pageSays (aboutBoxIsOpen));
    ASSERT_TRUE (click ("#window-scale .radio-btn[data-value=\"75\"]"));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 624 && editor->getHeight() == 589; })) << editor->getBounds().toString();
    EXPECT_EQ (storedScale(), "75");
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), 624);

    // Laid out for the design's size in the smaller window (in passing, the old zoom in the new
    // size or the new in the old, it is not).
    ASSERT_TRUE (pageSays ("innerWidth === 832 && innerHeight === 785"));

    // The close button where it shows at 75 %: the pointer's events reach the page in its own pixels.
    ASSERT_TRUE (click ("#about-modal .modal-close"));
    ASSERT_TRUE (pageSays ("! document.getElementById ('about-modal').classList.contains ('active') && document.getAnimations().length === 0"));
    pumpFor (300);

    const auto scaled = juce::JSON::parse (evaluate (boxesScript).toString());
    const auto& designBoxes = design["boxes"].getDynamicObject()->getProperties();
    const auto& scaledBoxes = scaled["boxes"].getDynamicObject()->getProperties();
    EXPECT_GT (designBoxes.size(), 100);
    // Glyphs advance, and lines of text are as high, as they are hinted to the screen's pixels
    // at the scale: a box sized by its text differs by a pixel or two, and the heights of the
    // lines add up to a few pixels by the bottom.
    constexpr float acrossTolerance = 3.0f, downTolerance = 8.0f;
    float worstAcross = 0.0f, worstDown = 0.0f;
    juce::StringArray moved;
    for (const auto& [id, box] : designBoxes)
        for (int i = 0; i < 4; ++i)
        {
            const auto delta = std::abs (static_cast<float> (box[i]) - static_cast<float> (scaledBoxes[id][i]));
            auto& worst = i % 2 == 0 ? worstAcross : worstDown;
            worst = std::max (worst, delta);
            if (delta > (i % 2 == 0 ? acrossTolerance : downTolerance))
                moved.add (id.toString() + " [" + juce::String (i) + "] " + box[i].toString() + " / " + scaledBoxes[id][i].toString());
        }
    EXPECT_TRUE (moved.isEmpty()) << moved.joinIntoString ("\n");
    std::cout << "75 %: largest difference from the design's layout " << worstAcross << " px across, " << worstDown << " px down" << std::endl;
    // Nothing pushed out of the window: the status bar, the last line, is whole.
    EXPECT_TRUE (pageSays ("document.querySelector ('.status-bar').getBoundingClientRect().bottom <= innerHeight"));
    EXPECT_TRUE (savePng (screen.capture (editor->getScreenBounds()), artefactFolder.getChildFile ("window-scale-75.png")));

    // The next window opens at the stored size, and 100 % is the design's again.
    close();
    open();
    EXPECT_EQ (editor->getWidth(), 624);
    EXPECT_EQ (editor->getHeight(), 589);
    ASSERT_TRUE (click (".logo"));
    ASSERT_TRUE (pageSays (aboutBoxIsOpen));
    EXPECT_EQ (attribute ("window-scale", "data-value"), "75");
    ASSERT_TRUE (click ("#window-scale .radio-btn[data-value=\"100\"]"));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 832 && editor->getHeight() == 785; })) << editor->getBounds().toString();
    EXPECT_EQ (storedScale(), "100");
}

namespace
{
    // The framework's own save dialog, once it shows, and its parts.
    struct SaveDialog
    {
        juce::FileChooserDialogBox* box = nullptr;
        juce::FileBrowserComponent* browser = nullptr;
        juce::TextEditor* name = nullptr;
        juce::TextButton* save = nullptr;
    };

    SaveDialog findSaveDialog()
    {
        SaveDialog d;
        pumpUntil ([&] {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents() && d.box == nullptr; ++i)
                d.box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i));
            return d.box != nullptr && d.box->isShowing();
        });
        if (d.box == nullptr)
            return d;
        d.browser = findInside<juce::FileBrowserComponent> (*d.box);
        if (d.browser != nullptr)
            d.name = findInside<juce::TextEditor> (*d.browser, [&] (juce::TextEditor& e) { return e.getParentComponent() == d.browser; });
        d.save = findInside<juce::TextButton> (*d.box, [] (juce::TextButton& b) { return b.getButtonText() == "Save"; });
        return d;
    }

    // Root may write anywhere. While this lives, the calling thread (the
    // message thread, which writes the saved file) does without that, so that
    // a folder's permissions hold for it too; on other users' machines it does nothing.
    class PermissionsHoldForRoot
    {
    public:
        PermissionsHoldForRoot()
        {
            if (geteuid() != 0 || syscall (SYS_capget, &header, saved) != 0)
                return;
            __user_cap_data_struct reduced[2] { saved[0], saved[1] };
            reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_FOWNER));
            dropped = syscall (SYS_capset, &header, reduced) == 0;
        }

        ~PermissionsHoldForRoot()
        {
            if (dropped)
                syscall (SYS_capset, &header, saved);
        }

    private:
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct saved[2] {};
        bool dropped = false;
    };
}

TEST_F (PageInTheRealWindow, TheMidiButtonsClickSavesThePatternThroughTheSaveDialog)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own save dialog (zenity or kdialog) is installed, which this test cannot answer; "
                        "the dialog's callback is tested directly by NativeFunctionTests";

    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    const auto beats = music.getChildFile ("beats");
    ASSERT_TRUE (beats.createDirectory());
    SettingsStore().store (NativeFunctions::lastMidiFolderSetting, juce::String());
    open();

    // Typed into the dialog's name box as a user types, and Save pressed.
    const auto centreOf = [] (juce::Component& c) { return c.getScreenBounds().getCentre(); };
    const auto answer = [&] (SaveDialog& d, const juce::String& name) {
        auto clickName = at (centreOf (*d.name));
        clickName.addArray ({ "click", "1" });
        ASSERT_TRUE (xdotool (clickName));
        // Keys go where the X server has the focus: typing before the dialog has taken it would lose them.
        ASSERT_TRUE (pumpUntil ([&] { return d.name->hasKeyboardFocus (false) && screen.focus() == windowOf (*d.box); }));
        ASSERT_TRUE (xdotool ({ "key", "ctrl+a", "type", "--delay", "20", name }));
        EXPECT_TRUE (pumpUntil ([&] { return d.name->getText() == name; })) << d.name->getText();
        auto pressing = at (centreOf (*d.save));
        pressing.addArray ({ "click", "1" });
        ASSERT_TRUE (xdotool (pressing));
    };

    // JUCE's own dialog, in the music folder, offering a name of the plug-in's.
    ASSERT_TRUE (click ("#midiDrag"));
    auto dialog = findSaveDialog();
    ASSERT_NE (dialog.box, nullptr) << "no save dialog";
    ASSERT_TRUE (dialog.browser != nullptr && dialog.name != nullptr && dialog.save != nullptr);
    EXPECT_EQ (dialog.browser->getRoot(), music);
    EXPECT_EQ (dialog.name->getText(), NativeFunctions::midiFileName);
    answer (dialog, "groove");

    // Saved under the name with ".mid", and the page told where.
    const auto saved = music.getChildFile ("groove.mid");
    ASSERT_TRUE (logged ("MIDI file saved successfully to: " + saved.getFullPathName())) << consoleText().joinIntoString ("\n");
    ASSERT_TRUE (saved.existsAsFile());
    expectThePattern (saved);

    // Saved into another folder (its name before the file's), the next dialog opens there.
    ASSERT_TRUE (click ("#midiDrag"));
    dialog = findSaveDialog();
    ASSERT_NE (dialog.box, nullptr);
    dialog.name->setText ("beats/fill", true);
    auto pressSave = at (centreOf (*dialog.save));
    pressSave.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (pressSave));
    ASSERT_TRUE (logged ("MIDI file saved successfully to: " + beats.getChildFile ("fill.mid").getFullPathName()));

    ASSERT_TRUE (click ("#midiDrag"));
    dialog = findSaveDialog();
    ASSERT_NE (dialog.box, nullptr);
    EXPECT_EQ (dialog.browser->getRoot(), beats);
    EXPECT_EQ (dialog.name->getText(), NativeFunctions::midiFileName);
    dialog.box->exitModalState (0);
    ASSERT_TRUE (logged ("Failed to save MIDI file: User cancelled"));
    EXPECT_FALSE (static_cast<bool> (evaluate ("document.querySelector ('.modal-overlay.active .alert') !== null"))) << "a cancel is no failure to tell";
}

// A failure the user meets: the music folder cannot be written to. The save
// fails, and the window says so in its own alert, which the pointer closes.
TEST_F (PageInTheRealWindow, AMidiFileThatCannotBeSavedIsToldInTheWindow)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own save dialog (zenity or kdialog) is installed, which this test cannot answer";

    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    ASSERT_TRUE (music.createDirectory());
    SettingsStore().store (NativeFunctions::lastMidiFolderSetting, juce::String());
    ASSERT_EQ (chmod (music.getFullPathName().toRawUTF8(), 0555), 0);
    const PermissionsHoldForRoot permissions;
    if (music.getChildFile ("probe").create().wasOk())
    {
        chmod (music.getFullPathName().toRawUTF8(), 0755);
        GTEST_SKIP() << "the music folder cannot be made unwritable here";
    }
    open();

    ASSERT_TRUE (click ("#midiDrag"));
    auto dialog = findSaveDialog();
    ASSERT_NE (dialog.box, nullptr) << "no save dialog";
    ASSERT_NE (dialog.save, nullptr);
    EXPECT_EQ (dialog.browser->getRoot(), music);
    auto pressing = at (dialog.save->getScreenBounds().getCentre());
    pressing.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (pressing));

    ASSERT_TRUE (logged ("Failed to save MIDI file: Failed to save file")) << consoleText().joinIntoString ("\n");
    ASSERT_TRUE (pageSays ("document.querySelector ('.modal-overlay.active .alert-error') !== null")) << "the window says nothing";
    EXPECT_EQ (evaluate ("document.querySelector ('.modal-overlay.active .modal-title').textContent").toString(), "MIDI file not saved");
    EXPECT_EQ (evaluate ("document.querySelector ('.modal-overlay.active .alert').textContent").toString(),
               "The MIDI file could not be saved there. Check that the folder can be written to and that the disk has room, then try again.");
    EXPECT_FALSE (music.getChildFile (NativeFunctions::midiFileName).exists());

    // As the X screen shows it, and closed with its button.
    ASSERT_TRUE (pageSays ("getComputedStyle (document.querySelector ('.modal-overlay.active')).opacity === '1'"));
    pumpFor (300);
    savePng (screen.capture (editor->getScreenBounds()), artefactFolder.getChildFile ("window-midi-not-saved.png"));
    ASSERT_TRUE (click (".modal-overlay.active [data-modal-action='ok']"));
    EXPECT_TRUE (pageSays ("document.querySelector ('.modal-overlay.active') === null"));
    chmod (music.getFullPathName().toRawUTF8(), 0755);
}

// The menu as the plug-in fills it: each model's style beside its name. A
// model whose file is damaged is listed, but choosing it with the pointer
// keeps the one playing, and the window says so.
TEST_F (PageInTheRealWindow, TheModelMenuShowsStylesAndADamagedModelChosenIsTold)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("models-one-damaged");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto shipped = sourceFolder.getChildFile ("models/0.bin");
    ASSERT_TRUE (shipped.copyFileTo (folder.getChildFile ("0.bin")));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (shipped.loadFileAsData (bytes));
    ASSERT_TRUE (folder.getChildFile ("1.bin").replaceWithData (bytes.getData(), bytes.getSize() / 2)); // cut off halfway
    processor = makeProcessor (folder);
    ASSERT_EQ (processor->getModelFiles().size(), 2);
    open();

    const auto styles = juce::JSON::parse (evaluate ("JSON.stringify (Array.from (document.querySelectorAll ('#model-menu .dropdown-item'))"
                                                     ".map ((e) => [e.textContent, getComputedStyle (e, '::after').content]))")
                                               .toString());
    EXPECT_EQ (juce::JSON::toString (styles, true), R"([["Iron Kite", "\"all styles\""], ["Quiet Ember", "\"rock\""]])");

    ASSERT_TRUE (click ("#model-dropdown .dropdown-selected"));
    ASSERT_TRUE (pageSays ("getComputedStyle (document.getElementById ('model-menu')).opacity === '1'"));
    ASSERT_TRUE (click ("#model-menu .dropdown-item[data-value=\"1\"]"));

    ASSERT_TRUE (pageSays ("document.querySelector ('.modal-overlay.active .alert-error') !== null")) << "the window says nothing";
    EXPECT_EQ (evaluate ("document.querySelector ('.modal-overlay.active .modal-title').textContent").toString(), "Model not loaded");
    const auto told = evaluate ("document.querySelector ('.modal-overlay.active .alert').textContent").toString();
    const auto quoted = [] (const char* name) { return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + name + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d")); };
    EXPECT_TRUE (told.startsWith (quoted ("Quiet Ember") + " is damaged: ")) << told;
    EXPECT_TRUE (told.endsWith ("; still playing " + quoted ("Iron Kite") + ".")) << told;
    EXPECT_EQ (processor->getModelStatus().playing, 0);
    EXPECT_EQ (juce::roundToInt (value ("model")), 1) << "the choice is the user's, as the host saw it";

    ASSERT_TRUE (pageSays ("getComputedStyle (document.querySelector ('.modal-overlay.active')).opacity === '1'"));
    pumpFor (300);
    savePng (screen.capture (editor->getScreenBounds()), artefactFolder.getChildFile ("window-model-damaged.png"));
    close();
    processor = nullptr;
    folder.deleteRecursively();
}

TEST_F (PageInTheRealWindow, ASliderDraggedWithThePointerSetsItsParameterAndAutomationMovesTheControls)
{
    open();

    // Swing runs from 50 to 75 across the slider; let go in the middle of 68's stretch.
    const auto startPoint = pointIn ("#swing", 0.1f);
    const auto endPoint = pointIn ("#swing", (68.0f - 50.0f) / 25.0f);
    const auto box = boxOf ("#swing");
    const auto expected = 50.0f + std::round (25.0f * (static_cast<float> (endPoint.x) - box.getX()) / box.getWidth());
    ASSERT_EQ (expected, 68.0f);

    auto drag = at (startPoint);
    drag.add ("mousedown");
    drag.add ("1");
    for (int step = 1; step <= 5; ++step)
        drag.addArray (at (startPoint + (endPoint - startPoint) * step / 5));
    drag.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (xdotool (drag));

    EXPECT_TRUE (pumpUntil ([&] { return value ("swing") == expected; })) << value ("swing");
    EXPECT_EQ (attribute ("swing", "data-value"), "68");

    // Host automation from another thread, and from the message thread: the controls move.
    std::thread ([&] {
        auto& p = parameter (*processor, "velocityBD");
        p.setValueNotifyingHost (p.convertTo0to1 (42.0f));
    }).join();
    EXPECT_TRUE (pumpUntil ([&] { return attribute ("velocityBD", "data-value") == "42"; })) << attribute ("velocityBD", "data-value");
    const auto fill = boxOf ("#velocityBD .slider-fill").getWidth() / boxOf ("#velocityBD").getWidth();
    EXPECT_NEAR (fill, 42.0f / 127.0f, 0.02f) << "the slider's fill shows the value";

    set (*processor, "forcesd", 1);
    EXPECT_TRUE (pageSays ("document.getElementById ('forcesd').classList.contains ('enabled')"));
    set (*processor, "variationtype", 1);
    EXPECT_TRUE (pumpUntil ([&] { return attribute ("variationtype", "data-value") == "1"; }));
}

TEST_F (PageInTheRealWindow, EditsReachTheHostAsGesturesADragFromPressToAReleaseOutsideTheWindow)
{
    open();
    HostEar host (*processor);

    // Swing pressed near its start, dragged along and on out of the window, let go over the desktop beside it.
    const auto startPoint = pointIn ("#swing", 0.1f);
    const juce::Point<int> outside (KadenzoAudioProcessorEditor::width + 150, startPoint.y + 120);
    auto drag = at (startPoint);
    drag.addArray ({ "mousedown", "1" });
    for (int step = 1; step <= 4; ++step)
        drag.addArray (at (startPoint + (pointIn ("#swing", 0.7f) - startPoint) * step / 4));
    drag.addArray (at (outside));
    drag.addArray ({ "mouseup", "1" });
    ASSERT_TRUE (xdotool (drag));

    EXPECT_TRUE (pumpUntil ([&] { return host.of ("swing").contains ("end"); })) << host.of ("swing").joinIntoString (" ");
    const auto heard = host.of ("swing");
    const auto values = host.valuesOf ("swing");
    ASSERT_GE (values.size(), 2u) << heard.joinIntoString (" "); // the press's and the last; moves between may be merged
    EXPECT_EQ (heard[0], "begin");
    EXPECT_EQ (heard.size(), static_cast<int> (values.size()) + 2) << heard.joinIntoString (" ");
    EXPECT_EQ (heard[heard.size() - 1], "end");
    EXPECT_TRUE (std::is_sorted (values.begin(), values.end())) << "rising with the pointer";
    EXPECT_EQ (values.back(), 75.0f);
    EXPECT_EQ (value ("swing"), 75.0f);

    // One wheel step down on a slider: a gesture of its own.
    // The wheel moves only the control under the pointer: the page must have seen the pointer arrive.
    ASSERT_TRUE (xdotool (at (pointIn ("#velocityBD"))));
    ASSERT_TRUE (pageSays ("document.getElementById ('velocityBD').matches (':hover')"));
    ASSERT_TRUE (xdotool ({ "click", "5" }));
    EXPECT_TRUE (pumpUntil ([&] { return host.of ("velocityBD").contains ("end"); }));
    EXPECT_EQ (host.of ("velocityBD"), (juce::StringArray { "begin", "value", "end" }));
    EXPECT_EQ (host.valuesOf ("velocityBD"), std::vector<float> { 99.0f });
}

TEST_F (PageInTheRealWindow, LooksAsInChromiumInBothThemes)
{
    // The Chromium tests' picture of the same page: their double at the default values, the pointer on GEN.
    const auto reference = run ({ ORVO_NODE, sourceFolder.getChildFile ("tests/page/window/chromiumReference.mjs").getFullPathName(), artefactFolder.getFullPathName() }, 60000);
    ASSERT_EQ (reference.exitCode, 0) << reference.output;

    for (const auto* theme : { "light", "dark" })
    {
        SCOPED_TRACE (theme);
        ASSERT_TRUE (SettingsStore().store ("theme", juce::String (theme)));
        open();

        // The same state: the pointer on GEN shows its help, no transition still running.
        ASSERT_TRUE (xdotool (at (pointIn ("#generate"))));
        ASSERT_TRUE (pageSays ("document.querySelector ('.status-bar').textContent === document.getElementById ('generate').dataset.help"));
        ASSERT_TRUE (pageSays ("document.getAnimations().length === 0"));
        pumpFor (300);

        const auto shot = screen.capture (editor->getScreenBounds());
        ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (832, 785));
        EXPECT_TRUE (savePng (shot, artefactFolder.getChildFile (juce::String ("window-") + theme + ".png")));

        // The layout: every shown element with an id where Chromium puts it.
        const auto boxesScript = sourceFolder.getChildFile ("tests/page/window/controlBoxes.js").loadFileAsString();
        const auto realText = evaluate (boxesScript).toString();
        artefactFolder.getChildFile (juce::String ("window-") + theme + ".json").replaceWithText (realText);
        const auto real = juce::JSON::parse (realText);
        const auto chromium = juce::JSON::parse (artefactFolder.getChildFile (juce::String ("chromium-") + theme + ".json"));
        ASSERT_TRUE (real.isObject() && chromium.isObject());
        EXPECT_EQ (static_cast<int> (real["width"]), 832);
        EXPECT_EQ (static_cast<int> (real["height"]), 785);
        EXPECT_EQ (static_cast<double> (real["scale"]), 1.0);

        const auto& realBoxes = real["boxes"].getDynamicObject()->getProperties();
        const auto& chromiumBoxes = chromium["boxes"].getDynamicObject()->getProperties();
        EXPECT_EQ (realBoxes.size(), chromiumBoxes.size());
        EXPECT_GT (realBoxes.size(), 100);
        // Glyph advances hinted to whole pixels make a text's box up to about 1.5 px wider.
        constexpr float boxTolerance = 2.0f;
        constexpr int levelTolerance = 8;
        constexpr double maxDifferingShare = 0.05;
        float worst = 0.0f;
        juce::StringArray misplaced;
        for (const auto& [id, box] : chromiumBoxes)
        {
            const auto& other = realBoxes[id];
            if (! other.isArray())
            {
                misplaced.add (id.toString() + " (not shown)");
                continue;
            }
            for (int i = 0; i < 4; ++i)
            {
                const auto delta = std::abs (static_cast<float> (box[i]) - static_cast<float> (other[i]));
                worst = std::max (worst, delta);
                if (delta > boxTolerance)
                    misplaced.add (id.toString() + " [" + juce::String (i) + "] " + box[i].toString() + " / " + other[i].toString());
            }
        }
        EXPECT_TRUE (misplaced.isEmpty()) << misplaced.joinIntoString ("\n");
        std::cout << theme << ": " << realBoxes.size() << " boxes, largest difference " << worst << " px" << std::endl;

        // The picture: the same to within a few levels everywhere but at the edges of glyphs
        // and slanted lines, which the two engines rasterise each their own way (about 4 %).
        const auto chromiumShot = juce::ImageFileFormat::loadFrom (artefactFolder.getChildFile (juce::String ("chromium-") + theme + ".png"));
        const auto difference = compare (shot, chromiumShot.convertedToFormat (juce::Image::RGB), levelTolerance);
        EXPECT_TRUE (savePng (difference.map, artefactFolder.getChildFile (juce::String ("window-") + theme + "-difference.png")));
        std::cout << theme << ": " << difference.differing << " of " << difference.total << " pixels differ by more than " << levelTolerance
                  << " levels (" << juce::String (difference.share() * 100.0, 2) << " %)" << std::endl;
        EXPECT_LT (difference.share(), maxDifferingShare);

        close();
    }
}

TEST_F (PageInTheRealWindow, TheMidiButtonsDragDropsTheExportOnAnotherWindow)
{
    // A host's track: another X client's window right of the editor, taking file drops.
    web_test::XdndTarget target ({ 900, 100, 300, 300 });
    ASSERT_TRUE (target.isOpen());
    open();

    const auto source = pointIn ("#midiDrag");
    const juce::Point<int> destination (1050, 250);
    juce::StringArray press = at (source);
    press.addArray ({ "mousedown", "1" });
    ASSERT_TRUE (xdotool (press));
    pumpFor (100);

    // A few pixels start the page's drag, which hands it to the plug-in's.
    for (int step = 1; step <= 4; ++step)
    {
        ASSERT_TRUE (xdotool (at (source + juce::Point<int> (0, 6 * step))));
        pumpFor (50);
    }
    EXPECT_TRUE (logged ("MIDI export and drag initiated successfully")) << consoleText().joinIntoString ("\n");
    for (int step = 1; step <= 6; ++step)
    {
        ASSERT_TRUE (xdotool (at (source + (destination - source) * step / 6)));
        pumpFor (50);
    }

    // The plug-in's drag starts once the page's window has let go of the pointer, and a
    // window hears of it at the next move over it: the pointer stirs there until it has.
    EXPECT_TRUE (pumpUntil ([&, stir = 0]() mutable {
        xdotool (at (destination + juce::Point<int> (++stir % 2, 0)));
        pumpFor (50);
        return target.entered() > 0;
    },
                            10000))
        << "the drag never reached the target";
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));

    ASSERT_TRUE (pumpUntil ([&] { return target.dropped().isNotEmpty(); }, 10000)) << "entered " << target.entered() << " times";
    // The instance's own export file, in its private folder.
    const auto exportFile = processor->getExportFile();
    EXPECT_EQ (exportFile.getFileName(), "orvo_drums_export.mid");
    EXPECT_TRUE (exportFile.isAChildOf (juce::File (std::getenv ("XDG_RUNTIME_DIR"))));
    EXPECT_EQ (target.dropped().trim(), juce::URL (exportFile).toString (false));

    expectThePattern (juce::URL (target.dropped().trim()).getLocalFile());

    // A drag is no click: no save dialog opened.
    pumpFor (300);
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)), nullptr);
    EXPECT_FALSE (consoleText().joinIntoString ("\n").contains ("Failed"));
}

// The grid in WebKitGTK: it shows the processor's pattern as it sounds and
// what GEN makes of it; a click stores a hit that the exported file holds,
// read back with mido; the play head goes with a host's transport and stays
// where it stops; the layout is Chromium's; screenshots of both themes.
TEST_F (PageInTheRealWindow, TheGridShowsWhatPlaysTakesAClickIntoTheExportAndFollowsTheTransport)
{
    const auto reference = run ({ ORVO_NODE, sourceFolder.getChildFile ("tests/page/window/chromiumReference.mjs").getFullPathName(), artefactFolder.getFullPathName() }, 60000);
    ASSERT_EQ (reference.exitCode, 0) << reference.output;
    PlayingHost host (*processor);

    // What the grid draws of variation 0, as "sounds" per cell, and what the processor plays there.
    const auto drawn = [&] {
        return evaluate ("Array.from (document.querySelectorAll ('#pattern-grid .pattern-cell'), "
                         "(c) => c.classList.contains ('sounds') ? '1' : '0').join ('')")
            .toString();
    };
    const auto played = [&] {
        juce::String cells;
        const auto length = juce::roundToInt (value ("patternlength"));
        for (int voice = 0; voice < 11; ++voice)
            for (int step = 0; step < length; ++step)
            {
                const auto m = processor->hooks().getMidiStep (voice, step, 0);
                cells << (m.valid > 0 && m.velocity > 0 ? "1" : "0");
            }
        return cells;
    };

    for (const auto* theme : { "light", "dark" })
    {
        SCOPED_TRACE (theme);
        ASSERT_TRUE (SettingsStore().store ("theme", juce::String (theme)));
        open();
        ASSERT_TRUE (click ("#patternView"));
        ASSERT_TRUE (pageSays ("document.getElementById ('pattern-grid').hasAttribute ('data-pattern')"));
        EXPECT_TRUE (pumpUntil ([&] { return drawn() == played(); })) << drawn() << "\n"
                                                                      << played();

        // The layout with the grid is Chromium's, box by box.
        const auto real = juce::JSON::parse (evaluate (sourceFolder.getChildFile ("tests/page/window/controlBoxes.js").loadFileAsString()).toString());
        const auto chromium = juce::JSON::parse (artefactFolder.getChildFile (juce::String ("chromium-") + theme + "-grid.json"));
        ASSERT_TRUE (real.isObject() && chromium.isObject());
        juce::StringArray misplaced;
        for (const auto& [id, box] : chromium["boxes"].getDynamicObject()->getProperties())
            for (int i = 0; i < 4; ++i)
                if (! real["boxes"][id].isArray() || std::abs (static_cast<float> (box[i]) - static_cast<float> (real["boxes"][id][i])) > 2.0f)
                    misplaced.add (id.toString() + " " + juce::JSON::toString (box, true) + " / " + juce::JSON::toString (real["boxes"][id], true));
        EXPECT_TRUE (misplaced.isEmpty()) << misplaced.joinIntoString ("\n");

        if (juce::String (theme) == "light")
        {
            // GEN: a new pattern, and the grid draws it.
            const auto before = processor->hooks().getPattern();
            ASSERT_TRUE (click ("#generate"));
            ASSERT_TRUE (pumpUntil ([&] { return processor->hooks().getPattern() != before; }));
            EXPECT_TRUE (pumpUntil ([&] { return drawn() == played(); })) << drawn() << "\n"
                                                                          << played();

            // A click on an empty low tom step stores a hit there, which the grid shows and the export holds.
            const auto step = static_cast<int> (evaluate ("Array.from (document.querySelectorAll ('#pattern-grid .pattern-cell[data-row=\"4\"]'))"
                                                          ".findIndex ((c) => !c.classList.contains ('stored') && !c.classList.contains ('sounds'))"));
            ASSERT_GE (step, 0);
            const auto cell = "#pattern-grid .pattern-cell[data-row=\"4\"][data-step=\"" + juce::String (step) + "\"]";
            ASSERT_TRUE (click (cell));
            ASSERT_TRUE (pumpUntil ([&] { return processor->hooks().getPattern().step (0, step).hasHit (LT); }));
            EXPECT_TRUE (pageSays ("document.querySelector ('" + cell + "').classList.contains ('sounds')"));

            ASSERT_TRUE (evaluate ("import ('./index.js').then ((juce) => juce.getNativeFunction ('exportAndDragMidi') ()).then ((r) => { window.exported = r; }); true"));
            ASSERT_TRUE (pageSays ("window.exported !== undefined")) << "no answer";
            ASSERT_TRUE (pageSays ("window.exported.success === true")) << evaluate ("JSON.stringify (window.exported)").toString();
            const auto midi = readWithMido (processor->getExportFile());
            ASSERT_TRUE (midi.isObject()) << midi.toString();
            const auto pitch = juce::roundToInt (value ("pitchLT"));
            auto found = false;
            for (const auto& note : *midi["notes"].getArray())
                found |= note[1].toString() == "note_on" && static_cast<int> (note[0]) == step * 120 && static_cast<int> (note[2]) == pitch
                      && static_cast<int> (note[3]) == 9;
            EXPECT_TRUE (found) << "no low tom at tick " << step * 120 << " in " << juce::JSON::toString (midi, true);
        }

        // The host plays: the play head moves from column to column; stopped, it stays.
        host.playing = true;
        std::set<juce::String> columns;
        EXPECT_TRUE (pumpUntil ([&] {
            columns.insert (attribute ("pattern-grid", "data-play-step"));
            return columns.size() >= 5;
        },
                                10000))
            << columns.size();
        EXPECT_EQ (attribute ("pattern-grid", "data-playing"), "true");
        host.playing = false;
        ASSERT_TRUE (pumpUntil ([&] { return attribute ("pattern-grid", "data-playing") == "false"; }));
        const auto stopped = processor->getPatternGrid().playPosition();
        EXPECT_EQ (attribute ("pattern-grid", "data-play-step"), juce::String (stopped.step % juce::roundToInt (value ("patternlength"))));
        EXPECT_TRUE (pageSays ("document.querySelector ('#pattern-grid .pattern-playhead').classList.contains ('shown')"));

        // The screenshot, with the pointer on a cell and its help shown.
        ASSERT_TRUE (xdotool (at (pointIn ("#pattern-grid .pattern-cell[data-row=\"4\"][data-step=\"9\"]"))));
        ASSERT_TRUE (pageSays ("document.querySelector ('.status-bar').textContent === document.getElementById ('pattern-grid').dataset.help"));
        ASSERT_TRUE (pageSays ("document.getAnimations().length === 0"));
        pumpFor (300);
        EXPECT_TRUE (savePng (screen.capture (editor->getScreenBounds()), artefactFolder.getChildFile (juce::String ("window-grid-") + theme + ".png")));
        EXPECT_FALSE (consoleText().joinIntoString ("\n").contains ("Failed"));
        close();
    }
}
