/*
 * Opens the test page in a real on-screen browser window and records what the page sends back. The
 * constructor wires up several pieces: the session's relays, a resource provider that reads the
 * page's files from disk, and native functions. It then places the browser in a 640×400 desktop
 * window and, by default, navigates to the provider's root. The page answers through "report", and
 * those calls pile up in reports; countReports, lastReport and pageValue search that list, and
 * waitForReady waits on it. Commands go the other way as "test_command" events built by
 * makeCommand, while InitialUpdateCounter and TestBrowser tally relay requests, finished loads and
 * unhandled keys.
 */
#pragma once

#include "WebTestSupport.h"

#include <map>
#include <thread>

namespace web_test
{
    // What the test page reported through its "report" native function.
    struct PageReport
    {
        juce::String kind;
        juce::Array<juce::var> arguments;
    };

    class TestBrowser : public quodl::WebBrowserComponent
    {
    public:
        using quodl::WebBrowserComponent::WebBrowserComponent;

        // Each finished load is appended, so loading one URL twice leaves two entries.
        void pageFinishedLoading (const juce::String& url) override { finishedLoads.add (url); }
        void keyEventNotHandled (const quodl::UnhandledKeyEvent& event) override { unhandledKeys.push_back (event); }

        juce::StringArray finishedLoads;
        std::vector<quodl::UnhandledKeyEvent> unhandledKeys;
    };

    // Counts each relay's requests for an initial update.
    class InitialUpdateCounter
    {
    public:
        // Attaches one counting listener to each of the four relays, and the destructor detaches
        // the same four. The relays must therefore outlive this object; WebViewSession gets that
        // order by declaring it after relays.
        explicit InitialUpdateCounter (Relays& relaysToWatch) : relays (relaysToWatch)
        {
            relays.gain.addListener (&gain);
            relays.steps.addListener (&steps);
            relays.enabled.addListener (&enabled);
            relays.mode.addListener (&mode);
        }

        ~InitialUpdateCounter()
        {
            relays.gain.removeListener (&gain);
            relays.steps.removeListener (&steps);
            relays.enabled.removeListener (&enabled);
            relays.mode.removeListener (&mode);
        }

        // Returns a snapshot keyed by relay name, so after the page asks gain for its first value
        // twice, "gain" maps to 2.
        std::map<juce::String, int> counts() const
        {
            return { { "gain", gain.count }, { "steps", steps.count }, { "enabled", enabled.count }, { "mode", mode.count } };
        }

    private:
        // The other callbacks are left empty, so only initial-update requests change count.
        struct Slider : quodl::WebSliderRelay::Listener
        {
            void sliderValueChanged (quodl::WebSliderRelay*) override {}
            void sliderDragStarted (quodl::WebSliderRelay*) override {}
            void sliderDragEnded (quodl::WebSliderRelay*) override {}
            void initialUpdateRequested (quodl::WebSliderRelay*) override { ++count; }
            int count = 0;
        };

        struct Toggle : quodl::WebToggleButtonRelay::Listener
        {
            void toggleStateChanged (bool) override {}
            void initialUpdateRequested() override { ++count; }
            int count = 0;
        };

        struct Combo : quodl::WebComboBoxRelay::Listener
        {
            void valueChanged (float) override {}
            void initialUpdateRequested() override { ++count; }
            int count = 0;
        };

        Relays& relays;
        Slider gain, steps;
        Toggle enabled;
        Combo mode;
    };

    // The test page in a real window: the test processor's relays, native
    // functions that record what the page sends, and resources read from the
    // source tree and from node_modules at run time.
    class WebViewSession
    {
    public:
        explicit WebViewSession (bool load = true)
        {
            // The raw helper pointer is taken before the backend is moved into the browser. It
            // stays usable only while browser holds that backend.
            auto backend = std::make_unique<quodl::HelperBackend>();
            helper = backend.get();

            // The options are built in one expression: the provider and native functions are added
            // first, then relays.addTo adds the relays' part. The lambdas capturing this read
            // reports and onDragOut, so they must not run once the session is gone.
            auto options = relays.addTo (Options {}.withNativeIntegrationEnabled().withResourceProvider ([] (const juce::String& path) { return serve (path); },
                                                                                                         quodl::WebBrowserComponent::getResourceProviderRoot())
                                             .withNativeFunction ("report", [this] (const juce::Array<juce::var>& arguments, auto completion) {
                                                 // The first argument names the kind and the rest are
                                                 // kept in order. So report("value", "gain", 0.5)
                                                 // becomes kind "value" with arguments ["gain", 0.5];
                                                 // pageValue relies on that name-then-value layout.
                                                 PageReport report { arguments[0].toString(), {} };
                                                 for (int i = 1; i < arguments.size(); ++i)
                                                     report.arguments.add (arguments[i]);
                                                 reports.push_back (report);
                                                 // Completes with an empty var, after the report is
                                                 // stored.
                                                 completion ({});
                                             })
                                             .withNativeFunction ("echo", [] (const juce::Array<juce::var>& arguments, auto completion) {
                                                 completion (juce::var (arguments));
                                             })
                                             .withNativeFunction ("echoFromAnotherThread", [] (const juce::Array<juce::var>& arguments, auto completion) {
                                                 // The completion is called on a detached thread
                                                 // rather than the one that called the function. The
                                                 // lambda holds its own copies of arguments and
                                                 // completion, so it does not depend on the session.
                                                 std::thread ([arguments, completion] { completion (juce::var (arguments)); }).detach();
                                             })
                                             .withNativeFunction ("ping", [] (const juce::Array<juce::var>& arguments, auto completion) {
                                                 // Answers with the first argument only.
                                                 completion (arguments[0]);
                                             })
                                             .withNativeFunction ("dragOut", [this] (const juce::Array<juce::var>&, auto completion) {
                                                 // Without an onDragOut handler the call still
                                                 // completes with true.
                                                 if (onDragOut != nullptr)
                                                     onDragOut();
                                                 completion (true);
                                             }));

            browser = std::make_unique<TestBrowser> (options, std::move (backend));
            window.setBounds (0, 0, 640, 400);
            browser->setBounds (window.getLocalBounds());
            window.addAndMakeVisible (*browser);
            // Placed on the desktop with no window style flags.
            window.addToDesktop (0);
            window.setVisible (true);

            // With load false the browser exists but has loaded nothing, leaving navigation to the
            // caller.
            if (load)
                browser->goToURL (quodl::WebBrowserComponent::getResourceProviderRoot());
        }

        ~WebViewSession()
        {
            // Destroys the browser while the window containing it still exists. Left to member
            // order, window, declared last, would be destroyed first.
            browser = nullptr;
        }

        static std::optional<quodl::WebResource> serve (const juce::String& path)
        {
            const juce::File page (QUODL_WEB_TEST_PAGE_DIR);
            const juce::File library (QUODL_WEB_PAGE_LIBRARY_DIR);
            const std::map<juce::String, std::pair<juce::File, juce::String>> files {
                { "index.html", { page.getChildFile ("index.html"), "text/html" } },
                { "test.js", { page.getChildFile ("test.js"), "application/javascript" } },
                { "index.js", { library.getChildFile ("index.js"), "application/javascript" } },
                { "check_native_interop.js", { library.getChildFile ("check_native_interop.js"), "application/javascript" } },
            };

            // "/" serves index.html, and other paths lose only their leading slash. So "/test.js"
            // looks up "test.js", while "/sub/test.js" looks up "sub/test.js" and falls through to
            // the empty answer.
            const auto name = path == "/" ? juce::String ("index.html") : path.fromFirstOccurrenceOf ("/", false, false);
            if (name == "not-served.txt")
                return std::nullopt; // the provider's "no such resource"
            if (name == "too-slow.txt")
            {
                juce::Thread::sleep (6000); // a host whose message thread is stuck
                return quodl::WebResource { { std::byte { 'x' } }, "text/plain" };
            }

            const auto file = files.find (name);
            if (file == files.end())
                return quodl::WebResource {}; // the empty answer the editor gives for names it does not know

            juce::MemoryBlock bytes;
            // The file's bytes are copied into the resource together with the MIME type from the
            // table.
            file->second.first.loadFileAsData (bytes);
            const auto* first = static_cast<const std::byte*> (bytes.getData());
            return quodl::WebResource { { first, first + bytes.getSize() }, file->second.second };
        }

        // Sends a command to the page's test script.
        void command (juce::var object) { browser->emitEventIfBrowserIsVisible ("test_command", object); }

        // Builds {"action": action, ...fields}, so makeCommand("set", {{"value", 1}}) gives action
        // "set" and value 1. Fields are set afterwards, so one named "action" would replace the
        // action. Releasing hands the object to the returned var, which then holds its reference.
        static juce::var makeCommand (const juce::String& action, std::initializer_list<std::pair<const char*, juce::var>> fields = {})
        {
            auto object = std::make_unique<juce::DynamicObject>();
            object->setProperty ("action", action);
            for (const auto& [name, value] : fields)
                object->setProperty (name, value);
            return object.release();
        }

        int countReports (const juce::String& kind) const
        {
            return static_cast<int> (std::count_if (reports.begin(), reports.end(), [&] (const auto& r) { return r.kind == kind; }));
        }

        const PageReport* lastReport (const juce::String& kind) const
        {
            // Searches from the newest report. The pointer points into reports and goes stale once
            // another report is pushed.
            for (auto it = reports.rbegin(); it != reports.rend(); ++it)
                if (it->kind == kind)
                    return &*it;
            return nullptr;
        }

        // The last value the page saw for a relay, as it reported it.
        std::optional<juce::var> pageValue (const juce::String& kind, const juce::String& name) const
        {
            // A report matches only when its first argument equals name, and the value is its
            // second argument.
            for (auto it = reports.rbegin(); it != reports.rend(); ++it)
                if (it->kind == kind && it->arguments[0].toString() == name)
                    return it->arguments[1];
            return std::nullopt;
        }

        bool waitForReady (int readyCount = 1, int timeoutMs = 15000)
        {
            // Gives pumpUntil a condition that holds once at least readyCount "ready" reports have
            // arrived, so a second page load can be awaited with readyCount 2.
            return pumpUntil ([&] { return countReports ("ready") >= readyCount; }, timeoutMs);
        }

        // Declaration order matters: relays is built from processor and initialUpdates from
        // relays, so each must follow what it uses.
        TestProcessor processor;
        Relays relays { processor };
        InitialUpdateCounter initialUpdates { relays };
        std::vector<PageReport> reports;
        std::function<void()> onDragOut; // what the page's drag of its drag source does
        quodl::HelperBackend* helper = nullptr;
        std::unique_ptr<TestBrowser> browser;
        juce::Component window;
    };
}
