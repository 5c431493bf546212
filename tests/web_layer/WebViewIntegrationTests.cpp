// The web layer for real: the helper process, WebKitGTK and the unmodified
// page library in a window on an X display (run under xvfb-run).
#include "FakeBackend.h"
#include "ProcessTree.h"
#include "WebViewSession.h"
#include "XErrorLog.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's macros (None among them) after the test framework's names.
#include "XdndTarget.h"

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

using namespace web_test;

namespace
{
    // The colour at a point of the screen, as the X server has it: what a user sees.
    juce::Colour screenColourAt (juce::Point<int> point)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return {};
        auto* image = XGetImage (display, DefaultRootWindow (display), point.x, point.y, 1, 1, AllPlanes, ZPixmap);
        juce::Colour colour;
        if (image != nullptr)
        {
            const auto pixel = XGetPixel (image, 0, 0);
            colour = juce::Colour (static_cast<juce::uint8> ((pixel >> 16) & 0xff), static_cast<juce::uint8> ((pixel >> 8) & 0xff),
                                   static_cast<juce::uint8> (pixel & 0xff));
            XDestroyImage (image);
        }
        XCloseDisplay (display);
        return colour;
    }

    bool sameText (const juce::var& a, const juce::var& b)
    {
        return a.isString() && b.isString() && a.toString() == b.toString();
    }
}

TEST (WebViewInWindow, PageRendersAndEveryRelayAsksOnceForItsInitialUpdate)
{
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady()) << session.browser->getUnavailableReason();

    // Enough time for any stray second request to arrive.
    pumpFor (500);
    for (const auto& [name, count] : session.initialUpdates.counts())
        EXPECT_EQ (count, 1) << name;

    // The attachments' values reached the page's relay states.
    EXPECT_EQ (static_cast<double> (session.pageValue ("slider", "gain").value_or (-1)), 2.0);
    EXPECT_EQ (static_cast<double> (session.pageValue ("slider", "steps").value_or (-1)), 16.0);
    EXPECT_EQ (static_cast<int> (session.pageValue ("combo", "mode").value_or (-1)), 0);
    EXPECT_TRUE (session.pageValue ("toggle", "enabled").has_value());

    // The page painted its own colour into the window.
    EXPECT_TRUE (pumpUntil ([&] { return screenColourAt (session.browser->getScreenBounds().getCentre()) == juce::Colour (0x2a, 0x7a, 0xe2); }, 5000))
        << screenColourAt (session.browser->getScreenBounds().getCentre()).toDisplayString (false);
}

TEST (WebViewInWindow, PageChangesSetParametersWithGestures)
{
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    GestureCounter gainGestures (session.processor.parameter ("gain"));
    GestureCounter enabledGestures (session.processor.parameter ("enabled"));
    GestureCounter modeGestures (session.processor.parameter ("mode"));

    // The page snaps to the interval after undoing the skew: 10 * 0.6^2 = 3.6, so 3.5.
    session.command (WebViewSession::makeCommand ("setSlider", { { "name", "gain" }, { "value", 0.6 } }));
    session.command (WebViewSession::makeCommand ("setSlider", { { "name", "steps" }, { "value", 1.0 } }));
    session.command (WebViewSession::makeCommand ("setToggle", { { "name", "enabled" }, { "value", true } }));
    session.command (WebViewSession::makeCommand ("setCombo", { { "name", "mode" }, { "value", 2 } }));

    EXPECT_TRUE (pumpUntil ([&] { return session.processor.plain ("mode") == 2.0f; }));
    EXPECT_FLOAT_EQ (session.processor.plain ("gain"), 3.5f);
    EXPECT_FLOAT_EQ (session.processor.plain ("steps"), 32.0f);
    EXPECT_FLOAT_EQ (session.processor.plain ("enabled"), 1.0f);
    EXPECT_EQ (gainGestures.begun, 0); // a value without a drag is no gesture
    EXPECT_EQ (enabledGestures.begun, 1);
    EXPECT_EQ (enabledGestures.ended, 1);
    EXPECT_EQ (modeGestures.begun, 1);
    EXPECT_EQ (modeGestures.ended, 1);

    juce::Array<juce::var> values { 0.2, 0.4, 0.8 };
    session.command (WebViewSession::makeCommand ("dragSlider", { { "name", "gain" }, { "values", values } }));
    EXPECT_TRUE (pumpUntil ([&] { return gainGestures.ended == 1; }));
    EXPECT_EQ (gainGestures.begun, 1);
    EXPECT_FLOAT_EQ (session.processor.plain ("gain"), 6.5f); // 10 * 0.8^2 = 6.4, snapped
}

TEST (WebViewInWindow, NativeChangesReachThePageFromAnyThread)
{
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    session.processor.setPlainNotifying ("gain", 7.5f);
    EXPECT_TRUE (pumpUntil ([&] { return static_cast<double> (session.pageValue ("slider", "gain").value_or (-1)) == 7.5; }));

    std::thread ([&] {
        session.processor.setPlainNotifying ("steps", 5.0f);
        session.processor.setPlainNotifying ("enabled", 1.0f);
        session.processor.setPlainNotifying ("mode", 1.0f);
    }).join();

    EXPECT_TRUE (pumpUntil ([&] { return static_cast<double> (session.pageValue ("slider", "steps").value_or (-1)) == 5.0; }));
    EXPECT_TRUE (pumpUntil ([&] { return session.pageValue ("toggle", "enabled").value_or (false) == juce::var (true); }));
    EXPECT_TRUE (pumpUntil ([&] { return static_cast<int> (session.pageValue ("combo", "mode").value_or (-1)) == 1; }));
}

TEST (WebViewInWindow, NativeFunctionsResolveWithTrickyStrings)
{
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    const juce::Array<juce::var> tricky {
        "quote \" and 'single'", "back\\slash \\n not a newline", "line\nbreak\ttab\r", "</script><script>alert(1)</script>",
        juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                              "e \xe2\x80\xa8 \xe2\x80\xa9 \xf0\x9f\xa5\x81 \xe6\xbc\xa2\xe5\xad\x97")),
        "${template} `tick`", 42, 2.5, true, juce::var()
    };

    for (const auto* function : { "echo", "echoFromAnotherThread" })
    {
        const auto before = session.countReports ("echo");
        session.command (WebViewSession::makeCommand ("echo", { { "function", function }, { "args", tricky } }));
        ASSERT_TRUE (pumpUntil ([&] { return session.countReports ("echo") > before; })) << function;

        const auto& result = session.lastReport ("echo")->arguments[0];
        ASSERT_TRUE (result.isArray()) << function;
        ASSERT_EQ (result.size(), tricky.size()) << function;
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE (sameText (result[i], tricky[i])) << function << ": " << result[i].toString() << " against " << tricky[i].toString();
        EXPECT_EQ (static_cast<int> (result[6]), 42);
        EXPECT_EQ (static_cast<double> (result[7]), 2.5);
        EXPECT_TRUE (result[8].isBool() && static_cast<bool> (result[8]));
        EXPECT_TRUE (result[9].isVoid());
    }
}

TEST (WebViewInWindow, ResourcesOutsideTheProviderGetItsAnswer)
{
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    const auto fetched = [&] (const juce::String& url) -> const PageReport* {
        const auto before = session.countReports ("fetch");
        session.command (WebViewSession::makeCommand ("fetch", { { "url", url } }));
        if (! pumpUntil ([&] { return session.countReports ("fetch") > before; }))
            return nullptr;
        return session.lastReport ("fetch");
    };

    // A name the provider does not know: its empty answer, served as such.
    const auto* unknown = fetched ("juce://juce.backend/no-such-file.png");
    ASSERT_NE (unknown, nullptr);
    EXPECT_EQ (static_cast<int> (unknown->arguments[1]), 200);
    EXPECT_EQ (static_cast<int> (unknown->arguments[2]), 0);

    // The provider answers with nothing at all: not found.
    const auto* notServed = fetched ("juce://juce.backend/not-served.txt");
    ASSERT_NE (notServed, nullptr);
    EXPECT_EQ (static_cast<int> (notServed->arguments[1]), 404);

    const auto* script = fetched ("juce://juce.backend/index.js");
    ASSERT_NE (script, nullptr);
    EXPECT_EQ (static_cast<int> (script->arguments[1]), 200);
    EXPECT_GT (static_cast<int> (script->arguments[2]), 1000);
    EXPECT_TRUE (script->arguments[3].toString().contains ("javascript")) << script->arguments[3].toString();
}

TEST (WebViewInWindow, AResourceTheHostDoesNotServeInTimeIsNotFound)
{
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    // The provider holds the message thread for longer than the helper waits.
    session.command (WebViewSession::makeCommand ("fetch", { { "url", "juce://juce.backend/too-slow.txt" } }));
    ASSERT_TRUE (pumpUntil ([&] { return session.countReports ("fetch") == 1; }, 15000));
    EXPECT_EQ (static_cast<int> (session.lastReport ("fetch")->arguments[1]), 404);

    // The late answer is dropped, and the page goes on working.
    session.command (WebViewSession::makeCommand ("fetch", { { "url", "juce://juce.backend/index.js" } }));
    ASSERT_TRUE (pumpUntil ([&] { return session.countReports ("fetch") == 2; }));
    EXPECT_EQ (static_cast<int> (session.lastReport ("fetch")->arguments[1]), 200);
}

TEST (WebViewInWindow, ReloadRepeatsTheInitialUpdatesAndTheRootCannotBeLeft)
{
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    session.browser->refresh();
    ASSERT_TRUE (session.waitForReady (2));
    pumpFor (500);
    for (const auto& [name, count] : session.initialUpdates.counts())
        EXPECT_EQ (count, 2) << name;

    // Neither a navigation away nor a new window happens.
    const auto loads = session.browser->finishedLoads.size();
    session.command (WebViewSession::makeCommand ("openWindow"));
    ASSERT_TRUE (pumpUntil ([&] { return session.countReports ("openWindow") == 1; }));
    EXPECT_TRUE (static_cast<bool> (session.lastReport ("openWindow")->arguments[0]));

    session.command (WebViewSession::makeCommand ("navigateAway"));
    pumpFor (1000);
    EXPECT_EQ (session.browser->finishedLoads.size(), loads);
    const auto before = session.countReports ("echo");
    session.command (WebViewSession::makeCommand ("echo", { { "function", "echo" }, { "args", juce::Array<juce::var> { "still here" } } }));
    EXPECT_TRUE (pumpUntil ([&] { return session.countReports ("echo") > before; }));
}

TEST (WebViewInWindow, DestroyingTheComponentLeavesNoProcessBehind)
{
    for (int round = 0; round < 2; ++round)
    {
        WebViewSession session;
        ASSERT_TRUE (session.waitForReady()) << "round " << round;

        const auto tree = processTree (session.helper->getHelperProcessId());
        EXPECT_GE (tree.size(), 3u) << "the helper and WebKit's own processes";

        // Destruction must not wait on the helper's WebKit processes; how fast it
        // is belongs to the benchmark. Far below the helper's own lifetime, far
        // above what a busy machine adds.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        session.browser = nullptr;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 15000.0);

        EXPECT_TRUE (pumpUntil ([&] { return std::none_of (tree.begin(), tree.end(), isRunning); }, 5000));
        for (const auto pid : tree)
            EXPECT_FALSE (isRunning (pid)) << pid;
    }
}

TEST (WebViewInWindow, AKilledHelperLeavesTheHostRunningAndAMessageShowing)
{
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    const auto errorsBefore = XErrorLog::size();
    kill (session.helper->getHelperProcessId(), SIGKILL);
    ASSERT_TRUE (pumpUntil ([&] { return session.browser->getUnavailableReason().isNotEmpty(); }));
    EXPECT_EQ (session.browser->getNumChildComponents(), 0);
    EXPECT_EQ (session.helper->getHelperProcessId(), 0);
    pumpFor (200);
    EXPECT_EQ (XErrorLog::windowErrorsSince (errorsBefore), 0u) << "errors about the vanished window would end a host without a handler of its own";

    // Everything else still works, quietly.
    session.processor.setPlainNotifying ("gain", 1.0f);
    session.browser->emitEventIfBrowserIsVisible ("anything", 1);
    bool evaluated = false;
    session.browser->evaluateJavascript ("1 + 1", [&] (auto result) { evaluated = result.getError() != nullptr; });
    EXPECT_TRUE (pumpUntil ([&] { return evaluated; }));

    auto snapshot = session.browser->createComponentSnapshot (session.browser->getLocalBounds());
    EXPECT_NE (snapshot.getPixelAt (10, 10), juce::Colours::white);

    // The message says to close the window and open it again; a host that only
    // hides and shows it (Ardour, with a VST3) gets the page back all the same.
    session.window.setVisible (false);
    pumpFor (300);
    session.window.setVisible (true);
    ASSERT_TRUE (session.waitForReady (2)) << session.browser->getUnavailableReason();
    EXPECT_TRUE (session.browser->getUnavailableReason().isEmpty());
    EXPECT_NE (session.helper->getHelperProcessId(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return session.pageValue ("slider", "gain") == juce::var (1.0); }));
}

// The host's gesture for a drag that its page will never end (the helper was
// killed, or the window hidden past the helper's lifetime) ends at once, so a
// Touch or Latch recording does not run on.
TEST (WebViewInWindow, ADragWhosePageGoesEndsTheHostsGesture)
{
    const std::vector<std::pair<const char*, std::function<void (WebViewSession&)>>> ways {
        { "the helper is killed", [] (WebViewSession& session) { kill (session.helper->getHelperProcessId(), SIGKILL); } },
        { "the window is hidden",
          [] (WebViewSession& session) {
              session.browser->setHiddenWebViewLifetime (0);
              session.window.setVisible (false);
          } },
    };

    for (const auto& [way, goes] : ways)
    {
        SCOPED_TRACE (way);
        WebViewSession session;
        ASSERT_TRUE (session.waitForReady());
        GestureCounter gain (session.processor.parameter ("gain"));

        session.command (WebViewSession::makeCommand ("beginDrag", { { "name", "gain" }, { "value", 0.6 } }));
        ASSERT_TRUE (pumpUntil ([&] { return session.processor.plain ("gain") == 3.5f; }));
        EXPECT_EQ (gain.begun, 1);
        EXPECT_EQ (gain.ended, 0);

        goes (session);
        EXPECT_TRUE (pumpUntil ([&] { return gain.ended == 1; }));
        pumpFor (200);
        EXPECT_EQ (gain.begun, 1);
        EXPECT_EQ (gain.ended, 1);
        EXPECT_FLOAT_EQ (session.processor.plain ("gain"), 3.5f);
    }
}

TEST (WebViewInWindow, AHiddenPageIsBlankedAndComesBackWhenShown)
{
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    session.window.setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return session.browser->finishedLoads.contains ("about:blank"); }));
    EXPECT_EQ (session.browser->getNumChildComponents(), 0) << "the page's X window is taken off the screen";

    // A change while hidden is there when the page comes back.
    session.processor.setPlainNotifying ("gain", 9.0f);
    session.window.setVisible (true);
    ASSERT_TRUE (session.waitForReady (2));
    pumpFor (300);
    for (const auto& [name, count] : session.initialUpdates.counts())
        EXPECT_EQ (count, 2) << name;
    EXPECT_EQ (static_cast<double> (session.pageValue ("slider", "gain").value_or (-1)), 9.0);
    EXPECT_EQ (session.browser->getNumChildComponents(), 1);
}

// What changed while the window was hidden (another instance's theme) must be
// in the returning page's first frame: the component asks before the web view
// starts again or loads the page, whether it was released or only blanked.
TEST (WebViewInWindow, APageComingBackAsksFirstWhatItsFirstFrameShows)
{
    const auto before = juce::Colour (0xff202124), after = juce::Colour (0xfff1f1f1);

    for (const auto released : { true, false })
    {
        SCOPED_TRACE (released ? "released while hidden" : "blanked while hidden");
        FakePage page (Options {}.withWinWebView2Options (Options::WinWebView2 {}.withBackgroundColour (before)));
        auto& browser = *page.browser;
        juce::Component window;
        window.setBounds (0, 0, 320, 200);
        browser.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (browser);
        window.addToDesktop (0);
        window.setVisible (true);
        browser.goToURL ("page.html");
        ASSERT_TRUE (pumpUntil ([&] { return ! page.log->visibility.empty() && page.log->visibility.back(); }));

        // Another instance switches the theme while the window is hidden.
        auto current = before;
        std::optional<std::pair<std::size_t, int>> loadsAndStartsWhenChanged;
        browser.onPageReturning = [&] {
            if (current == after && ! loadsAndStartsWhenChanged.has_value())
                loadsAndStartsWhenChanged.emplace (static_cast<std::size_t> (page.log->loads.size()), page.log->starts);
            browser.setBackgroundColour (current);
        };

        browser.setHiddenWebViewLifetime (released ? 0 : -1);
        window.setVisible (false);
        ASSERT_TRUE (pumpUntil ([&] { return page.log->loads.contains ("about:blank"); }));
        if (released)
            ASSERT_TRUE (pumpUntil ([&] { return page.log->stops == 1; }));
        current = after;

        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return page.log->loads[page.log->loads.size() - 1] == "page.html"; }));
        ASSERT_TRUE (loadsAndStartsWhenChanged.has_value()) << "never asked";
        EXPECT_EQ (loadsAndStartsWhenChanged->first, 2u) << "asked before the page is loaded again";
        EXPECT_EQ (loadsAndStartsWhenChanged->second, 1) << "asked before the web view starts again";
        if (released)
        {
            EXPECT_EQ (page.log->starts, 2);
            ASSERT_TRUE (page.log->settings.backgroundColour.has_value());
            EXPECT_EQ (*page.log->settings.backgroundColour, after) << "the new web view's first frame";
        }
        else
        {
            ASSERT_FALSE (page.log->backgrounds.empty());
            EXPECT_EQ (page.log->backgrounds.back(), after);
        }
    }
}

TEST (WebViewInWindow, KeysThePageLeavesAloneAreHandedOn)
{
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it); no keys can be typed";

    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    const auto centre = session.browser->getScreenBounds().getCentre();
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (centre.x), juce::String (centre.y), "click", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return session.countReports ("focused") > 0; })); // typing before that loses keys on a loaded machine

    // The page takes "a": nothing is handed on.
    ASSERT_TRUE (xdotool ({ "key", "a" }));
    ASSERT_TRUE (pumpUntil ([&] { return session.countReports ("keydown") == 1; }));
    pumpFor (300);
    EXPECT_TRUE (session.browser->unhandledKeys.empty());

    // The page sees "b" but leaves it: its press and its release are handed on.
    ASSERT_TRUE (xdotool ({ "key", "b" }));
    ASSERT_TRUE (pumpUntil ([&] { return session.browser->unhandledKeys.size() == 2; }));
    EXPECT_EQ (session.countReports ("keydown"), 2);
    const auto& press = session.browser->unhandledKeys[0];
    const auto& release = session.browser->unhandledKeys[1];
    EXPECT_TRUE (press.isPress);
    EXPECT_FALSE (release.isPress);
    EXPECT_EQ (press.keySymbol, 0x62u); // XK_b
    EXPECT_EQ (press.keyCode, release.keyCode);
    EXPECT_NE (press.keyCode, 0u);
}

// A file drag out of the window, started from a drag in the page, as a plug-in
// hands its pattern to a host track. While the button is down the helper's
// window holds the pointer, so the drag, which must grab it, can start only
// once that window has let go.
TEST (WebViewInWindow, AFileDragFromThePagesGestureReachesAnotherWindowOnceThePageLetsGoOfThePointer)
{
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it); no drag can be made";

    XdndTarget target ({ 800, 100, 300, 300 });
    ASSERT_TRUE (target.isOpen());
    WebViewSession session;
    ASSERT_TRUE (session.waitForReady());

    const auto origin = session.browser->getScreenBounds().getTopLeft();
    const auto sourceCentre = origin + juce::Point<int> (80, 130);
    const auto targetCentre = juce::Point<int> (950, 250);
    const juce::String file ("/tmp/dragged-pattern.mid");

    std::vector<bool> started;
    const auto startDrag = [&] {
        started.push_back (juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file }, false, &session.window));
    };

    // Presses in the page, moves until the page starts its drag, then on to the target and lets go.
    const auto dragToTarget = [&] {
        const auto dragStarts = session.countReports ("dragstart");
        const auto drags = started.size();
        EXPECT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (sourceCentre.x), juce::String (sourceCentre.y), "mousedown", "1" }));
        pumpFor (100);
        for (int step = 1; step <= 4; ++step)
        {
            EXPECT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (sourceCentre.x + 8 * step), juce::String (sourceCentre.y) }));
            pumpFor (50);
        }
        EXPECT_TRUE (pumpUntil ([&] { return session.countReports ("dragstart") > dragStarts && started.size() > drags; }, 5000));
        for (int step = 1; step <= 5; ++step)
        {
            const auto point = sourceCentre + (targetCentre - sourceCentre) * step / 5;
            EXPECT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (point.x), juce::String (point.y) }));
            pumpFor (80);
        }
        EXPECT_TRUE (xdotool ({ "mouseup", "1" }));
    };

    // Straight away: the page's window still holds the pointer.
    session.onDragOut = [&] { juce::MessageManager::callAsync (startDrag); };
    dragToTarget();
    pumpFor (500);
    EXPECT_EQ (started, std::vector<bool> { false });
    EXPECT_EQ (target.entered(), 0);
    EXPECT_TRUE (target.dropped().isEmpty());

    // Once the page's window has let go: the file lands.
    session.onDragOut = [&] { session.browser->releasePointer (startDrag); };
    dragToTarget();
    EXPECT_TRUE (pumpUntil ([&] { return target.dropped().isNotEmpty(); }, 5000));
    EXPECT_EQ (started, (std::vector<bool> { false, true }));
    EXPECT_EQ (target.dropped().trim(), "file://" + file);

    // The page, which never saw the button go up, still takes a click.
    const auto clicks = session.countReports ("click");
    EXPECT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (sourceCentre.x), juce::String (sourceCentre.y), "click", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return session.countReports ("click") > clicks; }));
}
