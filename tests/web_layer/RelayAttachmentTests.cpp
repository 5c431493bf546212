// Relays and attachments on real float (interval and skew), int, bool and
// choice parameters, with the page played by hand through a fake back end.
#include "FakeBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace web_test;

namespace
{
    struct Fixture
    {
        Fixture() : page (relays.addTo (Options {}.withNativeIntegrationEnabled())) { page.takeEmitted(); }

        void pageEvent (const juce::String& relayId, const juce::var& event) { page.emit (relayId, event); }

        void pageSets (const juce::String& relayId, const juce::var& value)
        {
            pageEvent (relayId, object ({ { "eventType", "valueChanged" }, { "value", value } }));
        }

        // The last value the native side sent to a relay's page state.
        std::optional<juce::var> sentValue (const std::vector<EmittedEvent>& events, const juce::String& relayId)
        {
            std::optional<juce::var> value;
            for (const auto& event : events)
                if (event.eventId == relayId && event.payload["eventType"].toString() == "valueChanged")
                    value = event.payload["value"];
            return value;
        }

        TestProcessor processor;
        Relays relays { processor };
        FakePage page;
    };
}

TEST (RelaysAndAttachments, EveryInitialUpdateRequestSendsPropertiesThenValue)
{
    Fixture f;
    const auto request = object ({ { "eventType", "requestInitialUpdate" } });

    struct Expected
    {
        const char* relayId;
        const char* properties; // as JSON, in the order sent
        juce::var value;
    };

    const std::vector<Expected> table {
        { "__juce__slidergain",
          // Hosts see a float parameter as continuous whatever its interval, and so does the page.
          R"({"eventType": "propertiesChanged", "start": 0.0, "end": 10.0, "skew": 0.5, "name": "Gain", "label": "dB", "numSteps": 2147483647, "interval": 0.5, "parameterIndex": 0})",
          2.0 },
        { "__juce__slidersteps",
          R"({"eventType": "propertiesChanged", "start": 1.0, "end": 32.0, "skew": 1.0, "name": "Steps", "label": "", "numSteps": 32, "interval": 1.0, "parameterIndex": 1})",
          16.0 },
        { "__juce__toggleenabled", R"({"eventType": "propertiesChanged", "name": "Enabled", "parameterIndex": 2})", false },
        { "__juce__comboBoxmode",
          R"({"eventType": "propertiesChanged", "name": "Mode", "parameterIndex": 3, "choices": ["Parallel", "Beam", "Spiral"]})",
          0.0 },
    };

    for (const auto& row : table)
    {
        for (int round = 0; round < 2; ++round)
        {
            f.pageEvent (row.relayId, request);
            const auto events = f.page.takeEmitted();
            ASSERT_EQ (events.size(), 2u) << row.relayId;
            EXPECT_EQ (events[0].eventId, row.relayId);
            EXPECT_EQ (juce::JSON::toString (events[0].payload, true), juce::JSON::toString (juce::JSON::fromString (row.properties), true)) << row.relayId;
            EXPECT_EQ (juce::JSON::toString (events[1].payload, true),
                       juce::JSON::toString (object ({ { "eventType", "valueChanged" }, { "value", row.value } }), true))
                << row.relayId;
        }
    }
}

TEST (RelaysAndAttachments, PageValuesBecomeParameterValues)
{
    struct Case
    {
        const char* relayId;
        juce::var pageValue;
        const char* parameterId;
        float expectedPlain;
    };

    const std::vector<Case> table {
        { "__juce__slidergain", 3.3, "gain", 3.5f }, // the parameter snaps to its interval
        { "__juce__slidergain", 10.0, "gain", 10.0f },
        { "__juce__slidergain", -4.0, "gain", 0.0f }, // and keeps to its range
        { "__juce__slidersteps", 7, "steps", 7.0f },
        { "__juce__slidersteps", 40, "steps", 32.0f },
        { "__juce__toggleenabled", true, "enabled", 1.0f },
        { "__juce__comboBoxmode", 0.5, "mode", 1.0f }, // index / (choices - 1)
        { "__juce__comboBoxmode", 1, "mode", 2.0f },
    };

    for (const auto& c : table)
    {
        Fixture f;
        f.pageSets (c.relayId, c.pageValue);
        EXPECT_FLOAT_EQ (f.processor.plain (c.parameterId), c.expectedPlain) << c.relayId << " " << c.pageValue.toString();

        // The attachment answers with the value the parameter took, so the page shows it.
        const auto echoed = f.sentValue (f.page.takeEmitted(), c.relayId);
        ASSERT_TRUE (echoed.has_value()) << c.relayId;
    }
}

TEST (RelaysAndAttachments, GesturesAreWhatTheHostExpects)
{
    Fixture f;
    GestureCounter gain (f.processor.parameter ("gain"));
    GestureCounter enabled (f.processor.parameter ("enabled"));
    GestureCounter mode (f.processor.parameter ("mode"));

    // A drag is one gesture, whatever happens during it.
    f.pageEvent ("__juce__slidergain", object ({ { "eventType", "sliderDragStarted" } }));
    for (const auto value : { 1.0, 2.0, 3.0 })
        f.pageSets ("__juce__slidergain", value);
    f.pageEvent ("__juce__slidergain", object ({ { "eventType", "sliderDragEnded" } }));
    EXPECT_EQ (gain.begun, 1);
    EXPECT_EQ (gain.ended, 1);
    EXPECT_FLOAT_EQ (f.processor.plain ("gain"), 3.0f);

    // A value without a drag is no gesture at all.
    f.pageSets ("__juce__slidergain", 4.0);
    EXPECT_EQ (gain.begun, 1);

    // Toggles and combo boxes: one complete gesture per change, none when nothing changes.
    f.pageSets ("__juce__toggleenabled", true);
    f.pageSets ("__juce__toggleenabled", true);
    f.pageSets ("__juce__comboBoxmode", 1.0);
    EXPECT_EQ (enabled.begun, 1);
    EXPECT_EQ (enabled.ended, 1);
    EXPECT_EQ (mode.begun, 1);
    EXPECT_EQ (mode.ended, 1);
}

TEST (RelaysAndAttachments, TheHostHearsEveryDragBegunEndedOnceWhateverThePageSends)
{
    const auto started = object ({ { "eventType", "sliderDragStarted" } });
    const auto ended = object ({ { "eventType", "sliderDragEnded" } });

    Fixture f;
    GestureCounter gain (f.processor.parameter ("gain"));

    // An end without a begin ends nothing; a second begin is part of the first drag.
    f.pageEvent ("__juce__slidergain", ended);
    for (const auto& event : { started, started })
        f.pageEvent ("__juce__slidergain", event);
    f.pageSets ("__juce__slidergain", 5.0);
    for (const auto& event : { ended, ended })
        f.pageEvent ("__juce__slidergain", event);
    EXPECT_EQ (gain.begun, 1);
    EXPECT_EQ (gain.ended, 1);

    // A page that loads during a drag (the view was hidden and shown): that drag is over.
    f.pageEvent ("__juce__slidergain", started);
    f.pageEvent ("__juce__slidergain", object ({ { "eventType", "requestInitialUpdate" } }));
    EXPECT_EQ (gain.ended, 2);
    f.pageEvent ("__juce__slidergain", ended);
    EXPECT_EQ (gain.ended, 2);

    // The window closes during a drag: the web view goes first, then the attachment ends the drag.
    TestProcessor processor;
    GestureCounter steps (processor.parameter ("steps"));
    {
        Relays relays (processor);
        FakePage page (relays.addTo (Options {}.withNativeIntegrationEnabled()));
        page.emit ("__juce__slidersteps", started);
        EXPECT_EQ (steps.begun, 1);
        EXPECT_EQ (steps.ended, 0);
    }
    EXPECT_EQ (steps.ended, 1);
}

// A page that is gone cannot end the drag it began, and the host's Touch or
// Latch recording would stay open until the window closed: it ends at once.
TEST (RelaysAndAttachments, ADragEndsWhenItsPageGoesWhicheverWayItGoes)
{
    const auto started = object ({ { "eventType", "sliderDragStarted" } });
    const auto ended = object ({ { "eventType", "sliderDragEnded" } });

    const std::vector<std::pair<const char*, std::function<void (FakePage&)>>> ways {
        { "the helper died or its link closed",
          [] (FakePage& page) { page.client().backendFailed ("The window's web view stopped unexpectedly."); } },
        { "another page replaced it", [] (FakePage& page) { page.client().pageLoadChanged (quodl::LoadStage::committed, "about:blank"); } },
    };

    for (const auto& [way, goes] : ways)
    {
        SCOPED_TRACE (way);
        Fixture f;
        GestureCounter gain (f.processor.parameter ("gain"));
        GestureCounter steps (f.processor.parameter ("steps"));

        f.pageEvent ("__juce__slidergain", started);
        f.pageSets ("__juce__slidergain", 5.0);
        goes (f.page);
        EXPECT_EQ (gain.begun, 1);
        EXPECT_EQ (gain.ended, 1);
        EXPECT_FLOAT_EQ (f.processor.plain ("gain"), 5.0f) << "the value the drag reached stays";
        EXPECT_EQ (steps.begun + steps.ended, 0) << "a slider that was not dragged has no gesture to end";

        // Going again, or a late end from the old page, ends nothing more.
        goes (f.page);
        f.pageEvent ("__juce__slidergain", ended);
        EXPECT_EQ (gain.ended, 1);

        // A drag after a finished one is left to its page.
        f.pageEvent ("__juce__slidergain", started);
        f.pageEvent ("__juce__slidergain", ended);
        goes (f.page);
        EXPECT_EQ (gain.begun, 2);
        EXPECT_EQ (gain.ended, 2);
    }
}

TEST (RelaysAndAttachments, MalformedEventsChangeNothing)
{
    const std::vector<std::pair<const char*, juce::var>> table {
        { "__juce__toggleenabled", object ({ { "eventType", "valueChanged" }, { "value", "true" } }) }, // only booleans are a toggle's state
        { "__juce__toggleenabled", object ({ { "eventType", "valueChanged" }, { "value", 1 } }) },
        { "__juce__toggleenabled", object ({ { "eventType", "valueChanged" } }) },
        { "__juce__slidergain", object ({ { "eventType", "valueChanged" }, { "value", "7" } }) },
        { "__juce__slidergain", object ({ { "eventType", "valueChanged" }, { "value", juce::Array<juce::var> { 7 } } }) },
        { "__juce__slidergain", object ({ { "value", 7 } }) },
        { "__juce__slidergain", object ({ { "eventType", 5 }, { "value", 7 } }) },
        { "__juce__slidergain", "valueChanged" },
        { "__juce__comboBoxmode", object ({ { "eventType", "valueChanged" }, { "value", juce::var() } }) },
        { "__juce__comboBoxmode", object ({ { "eventType", "somethingElse" }, { "value", 1 } }) },
    };

    for (const auto& [relayId, event] : table)
    {
        Fixture f;
        GestureCounter gestures (f.processor.parameter ("enabled"));
        f.pageEvent (relayId, event);
        EXPECT_FLOAT_EQ (f.processor.plain ("gain"), 2.0f) << juce::JSON::toString (event, true);
        EXPECT_FLOAT_EQ (f.processor.plain ("enabled"), 0.0f) << juce::JSON::toString (event, true);
        EXPECT_FLOAT_EQ (f.processor.plain ("mode"), 0.0f) << juce::JSON::toString (event, true);
        EXPECT_EQ (gestures.begun, 0);
        EXPECT_TRUE (f.page.takeEmitted().empty()) << juce::JSON::toString (event, true);
    }
}

TEST (RelaysAndAttachments, ChangesFromAnyThreadReachTheRelay)
{
    Fixture f;

    // The message thread: at once.
    f.processor.setPlainNotifying ("gain", 6.0f);
    EXPECT_EQ (f.sentValue (f.page.takeEmitted(), "__juce__slidergain"), juce::var (6.0));
    EXPECT_FLOAT_EQ (f.relays.gain.getValue(), 6.0f);

    // Another thread: by the next poll, with the latest value.
    std::thread ([&] {
        f.processor.setPlainNotifying ("steps", 3.0f);
        f.processor.setPlainNotifying ("steps", 4.0f);
        f.processor.setPlainNotifying ("enabled", 1.0f);
        f.processor.setPlainNotifying ("mode", 2.0f);
    }).join();
    EXPECT_TRUE (f.page.takeEmitted().empty()) << "nothing may be sent from the other thread";

    std::vector<EmittedEvent> events;
    ASSERT_TRUE (pumpUntil ([&] {
        for (auto& event : f.page.takeEmitted())
            events.push_back (event);
        return f.sentValue (events, "__juce__comboBoxmode").has_value();
    }));
    EXPECT_EQ (f.sentValue (events, "__juce__slidersteps"), juce::var (4.0));
    EXPECT_EQ (f.sentValue (events, "__juce__toggleenabled"), juce::var (true));
    EXPECT_EQ (f.sentValue (events, "__juce__comboBoxmode"), juce::var (1.0));
    EXPECT_FLOAT_EQ (f.relays.steps.getValue(), 4.0f);
    EXPECT_TRUE (f.relays.enabled.getToggleState());
}
