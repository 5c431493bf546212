// The remembered JACK connections: what a graph change keeps and forgets,
// and what a damaged settings file gives.
#include "JackConnectionMemory.h"

#include <gtest/gtest.h>

using JackConnectionMemory::Connections;

TEST (JackConnectionMemory, KeepsWhatWentAwayAndForgetsWhatTheUserBroke)
{
    const Connections remembered { { "midi_out", { "synth:midi_in", "drums:in" } }, { "out_1", { "system:playback_1" } } };
    const auto present = [] (const juce::String& port) { return port != "synth:midi_in"; };

    // The synth quit: its connection waits for it. drums:in is there and not
    // connected any more: the user broke it. A new connection is kept.
    const Connections now { { "midi_out", {} }, { "out_1", { "system:playback_1", "recorder:in" } } };
    const auto updated = JackConnectionMemory::update (remembered, now, present);

    EXPECT_EQ (updated.at ("midi_out"), juce::StringArray ({ "synth:midi_in" }));
    EXPECT_EQ (updated.at ("out_1"), juce::StringArray ({ "system:playback_1", "recorder:in" }));
}

TEST (JackConnectionMemory, ReadsBackWhatItWroteAndSurvivesADamagedFile)
{
    const Connections written { { "midi_out", { "synth:midi_in" } }, { "out_1", {} } };
    const auto xml = JackConnectionMemory::toXml (written);
    EXPECT_EQ (JackConnectionMemory::fromXml (xml.get()), written);

    EXPECT_FALSE (JackConnectionMemory::fromXml (nullptr).has_value()) << "nothing kept is not the same as no connections";

    struct Case
    {
        const char* xml;
        Connections expected;
    };
    const Case cases[] {
        { "<OTHER/>", {} },
        { "<JACKCONNECTIONS><PORT><TO port='a:b'/></PORT></JACKCONNECTIONS>", {} }, // no port name
        { "<JACKCONNECTIONS><PORT name='midi_out'><TO port='no colon'/><TO/><TO port='a:b'/><TO port='a:b'/></PORT></JACKCONNECTIONS>",
          { { "midi_out", { "a:b" } } } },
    };
    for (const auto& c : cases)
    {
        const auto parsed = juce::parseXML (c.xml);
        ASSERT_NE (parsed, nullptr) << c.xml;
        const auto read = JackConnectionMemory::fromXml (parsed.get());
        EXPECT_EQ (read.value_or (Connections {}), c.expected) << c.xml;
    }

    // A file grown beyond any patchbay is cut, not read whole.
    juce::XmlElement huge (JackConnectionMemory::tag);
    for (int p = 0; p < 100; ++p)
    {
        auto* port = huge.createNewChildElement ("PORT");
        port->setAttribute ("name", "port" + juce::String (p));
        for (int d = 0; d < 1000; ++d)
            port->createNewChildElement ("TO")->setAttribute ("port", "client:" + juce::String (d));
    }
    const auto read = JackConnectionMemory::fromXml (&huge);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (static_cast<int> (read->size()), JackConnectionMemory::maxPorts);
    for (const auto& [name, destinations] : *read)
        EXPECT_EQ (destinations.size(), JackConnectionMemory::maxPerPort) << name;
}
