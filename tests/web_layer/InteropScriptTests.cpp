// The page side of the protocol, played in Node with the unmodified page
// library: the injected script, relay names, native functions and events.
#include "NodePage.h"

#include <gtest/gtest.h>

#include <thread>

using namespace web_test;

namespace
{
    // The CharPointer_UTF8 wrapper states that the bytes are UTF-8, which a plain const char*
    // constructor does not.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    // These names break naive quoting: embedded double quotes, backslashes including a literal
    // backslash-n pair, and non-ASCII characters.
    const juce::String quoted ("say \"hi\"");
    const juce::String backslashed ("back\\slash\\n");
    const juce::String foreign = utf8 ("K\xc3\xb6ln \xe2\x9c\x93 \xf0\x9f\xa5\x81");

    // Gives Node the user scripts the component handed its backend at start, plus extra top-level
    // fields for this run. A name in more replaces one already set.
    juce::var nodeInput (const FakePage& page, std::initializer_list<std::pair<const char*, juce::var>> more = {})
    {
        juce::Array<juce::var> scripts;
        for (const auto& script : page.log->settings.userScripts)
            scripts.add (script);
        auto input = object ({ { "userScripts", scripts } });
        for (const auto& [name, value] : more)
            input.getDynamicObject()->setProperty (name, value);
        return input;
    }

    juce::var strings (std::initializer_list<juce::String> texts)
    {
        juce::Array<juce::var> array;
        for (const auto& text : texts)
            array.add (text);
        return array;
    }

    // The emitted scripts, as the page would be handed them.
    juce::var scriptsSentToThePage (const FakePage& page)
    {
        juce::Array<juce::var> scripts;
        for (const auto& [id, script] : page.log->evaluations)
            if (id == 0)
                scripts.add (script);
        return scripts;
    }

    // Counts initial update requests and ignores every other relay callback.
    struct RequestCounter : quodl::WebSliderRelay::Listener, quodl::WebToggleButtonRelay::Listener
    {
        void sliderValueChanged (quodl::WebSliderRelay*) override {}
        void sliderDragStarted (quodl::WebSliderRelay*) override {}
        void sliderDragEnded (quodl::WebSliderRelay*) override {}
        // Slider relays pass themselves to this callback, while toggle relays call the
        // parameterless overload below.
        void initialUpdateRequested (quodl::WebSliderRelay*) override { ++sliderRequests; }
        void toggleStateChanged (bool) override {}
        void initialUpdateRequested() override { ++toggleRequests; }
        int sliderRequests = 0, toggleRequests = 0;
    };

    struct ComboRequestCounter : quodl::WebComboBoxRelay::Listener
    {
        void valueChanged (float) override {}
        void initialUpdateRequested() override { ++requests; }
        int requests = 0;
    };
}

class InteropScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // findNode gives an empty File when Node is absent, and the test is skipped rather than
        // failed.
        if (NodePage::findNode() == juce::File())
            GTEST_SKIP() << "Node is not installed (scripts/install-deps.sh installs it); the page side is not played";
        ASSERT_TRUE (juce::File (QUODL_WEB_PAGE_LIBRARY_DIR).getChildFile ("index.js").existsAsFile())
            << "the page library is missing: run scripts/install-deps.sh (npm ci)";
    }
};

TEST_F (InteropScript, PageLibrarySeesEveryNameAndEveryKey)
{
    quodl::WebSliderRelay slider (quoted);
    quodl::WebToggleButtonRelay toggle (backslashed);
    quodl::WebComboBoxRelay comboBox (foreign);
    RequestCounter counter;
    ComboRequestCounter comboCounter;
    slider.addListener (&counter);
    toggle.addListener (&counter);
    comboBox.addListener (&comboCounter);

    // Completes every call at once with an empty var.
    const auto noop = [] (const juce::Array<juce::var>&, auto completion) { completion ({}); };
    // vendor is added twice to show that repeated keys accumulate into one array, checked below.
    // The third key checks that escaping works in keys too.
    FakePage page (Options {}
                       .withNativeIntegrationEnabled()
                       .withNativeFunction (juce::Identifier (quoted), noop)
                       .withNativeFunction (juce::Identifier (foreign), noop)
                       .withEventListener ("custom", [] (auto) {})
                       .withInitialisationData ("vendor", "Orvo")
                       .withInitialisationData ("vendor", quoted)
                       .withInitialisationData ("we\"ird \\ key", 42)
                       .withOptionsFrom (slider)
                       .withOptionsFrom (toggle)
                       .withOptionsFrom (comboBox));

    // NodePage::run returns, as a var, what the page library saw while running the given input.
    const auto seen = NodePage::run (nodeInput (page));
    ASSERT_TRUE (seen.isObject());
    const auto& data = seen["initialisationData"];

    // Every initialisation value is an array, even a single one such as the platform.
    EXPECT_EQ (juce::JSON::toString (data["__juce__platform"], true), "[\"linux\"]");
    EXPECT_EQ (data["__juce__sliders"], strings ({ quoted }));
    EXPECT_EQ (data["__juce__toggles"], strings ({ backslashed }));
    EXPECT_EQ (data["__juce__comboBoxes"], strings ({ foreign }));
    EXPECT_EQ (data["vendor"], strings ({ "Orvo", quoted }));
    EXPECT_EQ (juce::JSON::toString (data["we\"ird \\ key"], true), "[42]");

    const auto functions = data["__juce__functions"];
    EXPECT_EQ (functions.size(), 2);
    EXPECT_TRUE (functions.indexOf (quoted) >= 0 && functions.indexOf (foreign) >= 0);

    const auto eventIds = data["__juce__registeredGlobalEventIds"];
    // Relay event ids are a fixed prefix joined to the relay's name, so the tricky names must
    // survive as part of an id.
    for (const auto& id : { "custom" + juce::String(), "__juce__slider" + quoted, "__juce__toggle" + backslashed, "__juce__comboBox" + foreign })
        EXPECT_TRUE (eventIds.indexOf (id) >= 0) << id;

    // The page library asked once per relay, under ids built from the names; each request reaches its relay.
    const auto& posted = *seen["posted"].getArray();
    EXPECT_EQ (posted.size(), 3);
    for (const auto& message : posted)
        page.client().pageMessageReceived (message.toString());
    EXPECT_EQ (counter.sliderRequests, 1);
    EXPECT_EQ (counter.toggleRequests, 1);
    EXPECT_EQ (comboCounter.requests, 1);

    // The counters are declared after the relays and are destroyed first, so they are removed
    // while the relays still exist.
    slider.removeListener (&counter);
    toggle.removeListener (&counter);
    comboBox.removeListener (&comboCounter);
}

TEST_F (InteropScript, PageStatesFollowTheAttachments)
{
    TestProcessor processor;
    Relays relays (processor);
    FakePage page (relays.addTo (Options {}.withNativeIntegrationEnabled()));

    // First load: the page library's requests for initial updates.
    const auto first = NodePage::run (nodeInput (page));
    ASSERT_TRUE (first.isObject());
    for (const auto& message : *first["posted"].getArray())
        page.client().pageMessageReceived (message.toString());

    // Changed after the first load so the relays send the page fresh state through evaluations.
    processor.setPlainNotifying ("steps", 9.0f);
    processor.setPlainNotifying ("enabled", 1.0f);
    processor.setPlainNotifying ("mode", 2.0f);

    // Second run: a page that received everything the native side sent.
    const auto seen = NodePage::run (nodeInput (page, { { "emitted", scriptsSentToThePage (page) },
                                                        { "sliders", strings ({ "gain", "steps" }) },
                                                        { "toggles", strings ({ "enabled" }) },
                                                        { "comboBoxes", strings ({ "mode" }) } }));
    ASSERT_TRUE (seen.isObject());
    // Any error the page library reported while handling the emitted scripts fails the test.
    EXPECT_EQ (seen["errors"].size(), 0) << juce::JSON::toString (seen["errors"]);

    const auto& gain = seen["sliders"]["gain"];
    EXPECT_EQ (static_cast<double> (gain["value"]), 2.0);
    const auto& properties = gain["properties"];
    EXPECT_EQ (static_cast<double> (properties["start"]), 0.0);
    EXPECT_EQ (static_cast<double> (properties["end"]), 10.0);
    EXPECT_EQ (static_cast<double> (properties["skew"]), 0.5);
    EXPECT_EQ (static_cast<double> (properties["interval"]), 0.5);
    // Hosts see a float parameter as continuous, whatever its interval; the page hears the same.
    EXPECT_EQ (static_cast<int> (properties["numSteps"]), juce::AudioProcessor::getDefaultNumParameterSteps());
    EXPECT_EQ (properties["name"].toString(), "Gain");
    EXPECT_EQ (properties["label"].toString(), "dB");
    EXPECT_EQ (static_cast<int> (properties["parameterIndex"]), 0);
    // The page undoes the skew the same way the parameter does.
    EXPECT_NEAR (static_cast<double> (gain["normalised"]), processor.parameter ("gain").getValue(), 1e-6);

    EXPECT_EQ (static_cast<double> (seen["sliders"]["steps"]["value"]), 9.0);
    EXPECT_EQ (static_cast<int> (seen["sliders"]["steps"]["properties"]["numSteps"]), 32);
    EXPECT_EQ (seen["toggles"]["enabled"]["value"], juce::var (true));
    EXPECT_EQ (seen["toggles"]["enabled"]["properties"]["name"].toString(), "Enabled");
    EXPECT_EQ (static_cast<int> (seen["comboBoxes"]["mode"]["index"]), 2);
    EXPECT_EQ (seen["comboBoxes"]["mode"]["properties"]["choices"], strings ({ "Parallel", "Beam", "Spiral" }));
}

TEST_F (InteropScript, NativeFunctionsResolveInThePageFromAnyThread)
{
    // Declared before page so the "later" function can capture it by reference.
    std::vector<std::thread> threads;
    FakePage page (Options {}
                       .withNativeIntegrationEnabled()
                       .withNativeFunction ("echo", [] (const juce::Array<juce::var>& arguments, auto completion) { completion (juce::var (arguments)); })
                       .withNativeFunction ("later", [&] (const juce::Array<juce::var>& arguments, auto completion) {
                           // Completion runs on a new thread, off the message thread, with copies
                           // of the arguments and the callback.
                           threads.emplace_back ([arguments, completion] { completion (juce::var (arguments)); });
                       }));

    // Adds a newline, a line separator and a closing script tag, which a script built by pasting
    // text could break on.
    const auto tricky = strings ({ quoted, backslashed, foreign, utf8 ("line\nbreak \xe2\x80\xa8"), "</script>" });
    juce::Array<juce::var> calls { object ({ { "name", "echo" }, { "args", tricky } }), object ({ { "name", "later" }, { "args", tricky } }) };

    const auto first = NodePage::run (nodeInput (page, { { "calls", calls } }));
    ASSERT_TRUE (first.isObject());
    // Replays the page's invocations, so echo completes at once and later starts its thread.
    for (const auto& message : *first["posted"].getArray())
        page.client().pageMessageReceived (message.toString());

    // Joined first so both completions have been called. Results reach the page only through the
    // message loop, which pumpUntil drives until two scripts exist.
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE (pumpUntil ([&] { return scriptsSentToThePage (page).size() == 2; })) << "the completion from another thread";

    // The same calls are made again, and the page resolves them from the scripts the native side
    // emitted.
    const auto seen = NodePage::run (nodeInput (page, { { "calls", calls }, { "emitted", scriptsSentToThePage (page) } }));
    ASSERT_TRUE (seen.isObject());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (seen["results"][i]["settled"], juce::var (true)) << i;
        EXPECT_EQ (seen["results"][i]["value"], tricky) << i;
    }
}

TEST_F (InteropScript, EventsCarryAnyTextToThePage)
{
    FakePage page (Options {}.withNativeIntegrationEnabled());

    // An id shaped to close a string literal and inject a call; it must arrive at the page
    // unchanged.
    const juce::String eventId ("\"}); alert('x'); ({\"");
    const auto payload = object ({ { "text", utf8 ("bell\a gone, \x01 escaped, \"quoted\", \\, \n, \xe2\x80\xa8, </script>") },
                                   { "nested", object ({ { "foreign", foreign } }) },
                                   { "list", juce::Array<juce::var> { 1, 2.5, true, juce::var() } },
                                   { "undefined", juce::var::undefined() } });
    page.browser->emitEventIfBrowserIsVisible (eventId, payload);

    const auto seen = NodePage::run (nodeInput (page, { { "listen", strings ({ eventId }) }, { "emitted", scriptsSentToThePage (page) } }));
    ASSERT_TRUE (seen.isObject());
    ASSERT_EQ (seen["received"].size(), 1) << juce::JSON::toString (seen["errors"]);
    const auto& received = seen["received"][0]["payload"];
    // The BEL character is expected to be gone, while \x01 and every other character arrive
    // intact.
    EXPECT_EQ (received["text"].toString(), utf8 ("bell gone, \x01 escaped, \"quoted\", \\, \n, \xe2\x80\xa8, </script>"));
    EXPECT_EQ (received["nested"]["foreign"].toString(), foreign);
    // The void list element comes back as JSON null.
    EXPECT_EQ (juce::JSON::toString (received["list"], true), "[1, 2.5, true, null]");
    // isVoid holds for a missing property and for a JSON null alike, so either outcome passes.
    EXPECT_TRUE (received["undefined"].isVoid());
}
