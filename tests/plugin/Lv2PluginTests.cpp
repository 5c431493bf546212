// The LV2 plug-in through its descriptor, as a host drives it: the state
// under the framework wrapper's key, the control ports, the transport, and
// what the window tells the host.
#include "TestSupport.h"

#include "HostControlFeed.h"
#include "Lv2TestHost.h"
#include "Lv2Turtle.h"
#include "StateText.h"

#include <thread>
#include <tuple>

using namespace testing_support;
using lv2_test::Host;

namespace
{
    // What a host's state holds: one value under one key.
    struct StoredValue
    {
        // The key and type are ids from the host's map; bytes keeps the value's exact size, so a
        // closing zero byte is stored and handed back as part of it.
        LV2_URID key = 0, type = 0;
        std::string bytes;
        std::uint32_t flags = 0;
    };

    // The retrieve callback a host passes to restore: it answers only for the one key it holds and
    // returns nullptr for any other, which the plug-in reports as LV2_STATE_ERR_NO_PROPERTY. The
    // pointer it returns points into stored.bytes, so it holds only while that StoredValue lives
    // unchanged.
    const void* retrieveStored (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
    {
        const auto& stored = *static_cast<const StoredValue*> (handle);
        if (key != stored.key)
            return nullptr;
        *size = stored.bytes.size();
        *type = stored.type;
        *flags = stored.flags;
        return stored.bytes.data();
    }

    // The store callback for save: each call replaces the whole held value, so if a save stored
    // several keys only the last would remain. The bytes are copied by size, not up to a zero, so
    // a trailing zero is kept.
    LV2_State_Status storeValue (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type,
                                 std::uint32_t flags)
    {
        auto& stored = *static_cast<StoredValue*> (handle);
        stored = { key, type, std::string (static_cast<const char*> (value), size), flags };
        return LV2_STATE_SUCCESS;
    }

    const LV2_State_Interface& stateInterface (Host& host)
    {
        // The descriptor's extension data for the state interface, cast to it and dereferenced;
        // every state test here goes through it.
        return *static_cast<const LV2_State_Interface*> (host.descriptor->extension_data (LV2_STATE__interface));
    }

    LV2_State_Status retrieve (Host& host, const StoredValue& stored)
    {
        // Restore with no flags and no features. The const_cast is needed only because
        // LV2_State_Handle is a plain void pointer; retrieveStored only reads through it.
        return stateInterface (host).restore (host.handle, retrieveStored, const_cast<StoredValue*> (&stored), 0, nullptr);
    }

    std::unique_ptr<KadenzoAudioProcessor> processorWithOneModel (const juce::File& folder)
    {
        // The model file is written before the processor is made, so the processor finds one
        // model, index 0, in its folder.
        writeModel (folder.getChildFile ("0.bin"), rockModel());
        return makeProcessor (folder);
    }

    // A processor of the released versions: values moved and a pattern of its own.
    std::unique_ptr<KadenzoAudioProcessor> savedProject (const juce::File& folder)
    {
        // Seeded with 99 and then generated for every voice (-1), so the pattern is the
        // processor's own and differs from a fresh one; the values set after it are moved away
        // from their defaults so that a restore that dropped them would show.
        auto project = processorWithOneModel (folder);
        project->hooks().resetGenerator (99);
        project->generate (-1, true);
        set (*project, "patternlength", 24);
        set (*project, "temperature", 1.5f);
        set (*project, "fourfloor", 1);
        set (*project, "variationtype", 1);
        return project;
    }
}

TEST (Lv2State, AProjectSavedUnderTheFrameworksWrapperReopensWithItsPatternAndValues)
{
    TempFolder folder, bundle;
    const auto project = savedProject (folder.get());
    juce::MemoryBlock saved;
    project->getStateInformation (saved);
    // What the framework's wrapper stored: the base-64 text with its closing zero.
    const auto text = saved.toBase64Encoding().toStdString();

    // The same text is restored once with the zero byte counted in its size and once without, and
    // both must succeed.
    for (const bool closingZero : { true, false })
    {
        SCOPED_TRACE (closingZero ? "with its closing zero" : "without a closing zero");
        Host host (bundle.get());
        // The key is the plug-in's state key through the host's map, the type an atom string, and
        // the flags those the wrapper stored with it.
        const StoredValue stored { host.map.id (lv2_identity::stateKey().toStdString()), host.map.id (LV2_ATOM__String),
                                   closingZero ? text + '\0' : text, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE };
        ASSERT_EQ (retrieve (host, stored), LV2_STATE_SUCCESS);

        auto& restored = host.processor();
        EXPECT_EQ (restored.hooks().getPattern(), project->hooks().getPattern());
        // Swing was never moved in savedProject, so it checks that a value left at its default
        // survives the round trip too.
        for (const auto* id : { "patternlength", "temperature", "fourfloor", "variationtype", "swing" })
            EXPECT_EQ (get (restored, id), get (*project, id)) << id;

        // Saved again, the state is under the same key, as the same kind of text.
        StoredValue again;
        // Saving after the restore must give the same key, type and flags, and text ending in a
        // zero byte, as it was read.
        ASSERT_EQ (stateInterface (host).save (host.handle, storeValue, &again, 0, nullptr), LV2_STATE_SUCCESS);
        EXPECT_EQ (again.key, stored.key);
        EXPECT_EQ (again.type, stored.type);
        EXPECT_EQ (again.flags & (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        ASSERT_FALSE (again.bytes.empty());
        EXPECT_EQ (again.bytes.back(), '\0');
        juce::MemoryBlock current, reread;
        restored.getStateInformation (current);
        // Built from c_str, the string stops at the first zero, so only the text before the
        // closing zero is decoded and compared with the processor's current state.
        ASSERT_TRUE (reread.fromBase64Encoding (juce::String (again.bytes.c_str())));
        EXPECT_EQ (reread, current);
    }
}

TEST (Lv2State, AStateThatIsNotThePluginsChangesNothing)
{
    TempFolder bundle;
    Host host (bundle.get());
    auto& processor = host.processor();
    set (processor, "patternlength", 12);
    const auto pattern = processor.hooks().getPattern();

    const auto key = host.map.id (lv2_identity::stateKey().toStdString());
    const auto text = host.map.id (LV2_ATOM__String);
    // 18 is the length of the literal without its terminator, so the block holds just those
    // characters.
    juce::MemoryBlock garbage ("not a state at all", 18);
    const auto garbageText = garbage.toBase64Encoding().toStdString();

    struct Case
    {
        const char* what;
        StoredValue stored;
        LV2_State_Status expected;
    };
    // Each case must leave the pattern length at 12 and the pattern as it was. The first is stored
    // under another key, so retrieveStored answers nullptr. The last is well-formed text of the
    // plug-in's encoding around bytes that are no state, so the restore reports success yet
    // changes nothing.
    const Case cases[] {
        { "no value under the key", { host.map.id ("urn:other"), text, "12.AAAA" }, LV2_STATE_ERR_NO_PROPERTY },
        { "a number, not text", { key, host.map.id (LV2_ATOM__Int), std::string (4, '\x01') }, LV2_STATE_ERR_BAD_TYPE },
        { "empty text", { key, text, std::string (1, '\0') }, LV2_STATE_ERR_UNKNOWN },
        { "text without a count", { key, text, "hello" }, LV2_STATE_ERR_UNKNOWN },
        { "a count far beyond its characters", { key, text, "999999999.AAAA" }, LV2_STATE_ERR_UNKNOWN },
        { "a negative count", { key, text, "-5.AAAA" }, LV2_STATE_ERR_UNKNOWN },
        { "characters outside the alphabet", { key, text, "3.~~~~" }, LV2_STATE_ERR_UNKNOWN },
        { "the plug-in's text of bytes that are no state", { key, text, garbageText }, LV2_STATE_SUCCESS },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (retrieve (host, c.stored), c.expected);
        EXPECT_EQ (get (processor, "patternlength"), 12.0f);
        EXPECT_EQ (processor.hooks().getPattern(), pattern);
    }
}

TEST (Lv2Controls, AControlReachesItsParameterWhenTheHostMovesItAndOnlyThen)
{
    TempFolder bundle;
    Host host (bundle.get());
    auto& processor = host.processor();

    struct Case
    {
        const char* id;
        float hostValue, expected;
    };
    // One of each kind, and values beyond the range held to it.
    const Case cases[] { { "temperature", 1.5f, 1.5f }, { "patternlength", 24.0f, 24.0f }, { "fourfloor", 1.0f, 1.0f }, { "variationtype", 1.0f, 1.0f }, { "swing", 1000.0f, 75.0f }, { "patternlength", -3.0f, 1.0f } };
    // Writing a control puts the value in its connected port; run() processes one block, in which
    // the plug-in reads the ports. Out-of-range values are clamped: swing 1000 gives 75, a pattern
    // length of -3 gives 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        host.control (c.id) = c.hostValue;
        host.run();
        EXPECT_NEAR (get (processor, c.id), c.expected, 1e-5f);
    }

    // A value the plug-in set itself stays while the host's control rests,
    // and a control that is not a number is passed over.
    set (processor, "temperature", 0.5f);
    // The temperature port still holds 1.25 or whatever was last written; running again with it
    // unmoved must not overwrite the 0.5 the plug-in set, so a port reaches its parameter only
    // when its value changes.
    host.run();
    EXPECT_NEAR (get (processor, "temperature"), 0.5f, 1e-5f);
    // A NaN in the port is skipped and leaves 0.5; the next real value, 1.25, still reaches the
    // parameter.
    host.control ("temperature") = std::numeric_limits<float>::quiet_NaN();
    host.run();
    EXPECT_NEAR (get (processor, "temperature"), 0.5f, 1e-5f);
    host.control ("temperature") = 1.25f;
    host.run();
    EXPECT_NEAR (get (processor, "temperature"), 1.25f, 1e-5f);
}

TEST (Lv2Controls, AProjectSavedUnderTheFrameworksWrapperSetsTheHostsControlsNotParameters)
{
    TempFolder bundle;
    Host host (bundle.get());
    auto& processor = host.processor();
    const auto continuity = get (processor, "maxcontext");
    const auto chaos = get (processor, "temperature");

    // Ardour restores a control's saved value by its port index: a project
    // saved under the framework's wrapper holds free-wheeling off at 3 and
    // enabled on at 4.
    float savedFreeWheeling = 0.0f, savedEnabled = 1.0f;
    // Ports 3 and 4 are the free-wheeling and enabled designations, not parameters, so connecting
    // them to saved values must leave every parameter as it was.
    host.descriptor->connect_port (host.handle, 3, &savedFreeWheeling);
    host.descriptor->connect_port (host.handle, 4, &savedEnabled);
    host.run();
    EXPECT_EQ (get (processor, "maxcontext"), continuity);
    EXPECT_EQ (get (processor, "temperature"), chaos);
    // The latency port must read zero after a block.
    EXPECT_EQ (host.latency, 0.0f) << "the latency output reports none";
}

TEST (Lv2Playback, PlaysWhileTheHostsTransportRollsAndStopsWithIt)
{
    TempFolder bundle;
    Host host (bundle.get());
    host.control ("fourfloor") = 1.0f;

    // Two seconds at 120 BPM: four beats, each with its kick.
    EXPECT_EQ (host.play (Host::blocksPerSecond), 0) << "nothing plays before the host says the transport rolls";
    // Rolling from frame 0; before this the first second of blocks must start no note even with
    // four-on-the-floor on.
    host.tellPosition (true, 0);
    // At 120 BPM two seconds hold four beats; the count is a lower bound, so other notes of the
    // pattern may add to it.
    EXPECT_GE (host.play (2 * Host::blocksPerSecond), 4);
    // The stop comes at two seconds of frames. One block runs before the counted second, so what
    // the stop itself sends is not counted.
    host.tellPosition (false, 2 * static_cast<std::int64_t> (Host::sampleRate));
    host.play (1);
    EXPECT_EQ (host.play (Host::blocksPerSecond), 0) << "nothing plays once it stopped";
}

TEST (Lv2Playback, ADisabledPluginStartsNoNoteUntilEnabledAgain)
{
    TempFolder bundle;
    Host host (bundle.get());
    host.control ("fourfloor") = 1.0f;

    host.tellPosition (true, 0);
    // The enabled port at zero keeps the rolling transport from starting notes; set back to one,
    // the kicks follow the transport's beats.
    host.enabled = 0.0f;
    EXPECT_EQ (host.play (2 * Host::blocksPerSecond), 0) << "bypassed by the host";
    host.enabled = 1.0f;
    EXPECT_GE (host.play (2 * Host::blocksPerSecond), 4) << "enabled again, on the transport's beats";
}

namespace
{
    // What the window told the host, in order.
    struct HostLog
    {
        // heard holds each write, grab and release in the order the feed reported them; held
        // stands for the values the host's ports already have, by port index.
        std::vector<std::string> heard;
        std::map<std::uint32_t, float> held;

        // Builds a feed that writes into this log. Without touch it gets an empty Touch, so
        // gestures report nothing; the third callback answers a port's held value, or nullopt when
        // the port holds none.
        HostControlFeed feed (juce::AudioProcessor& processor, bool withTouch)
        {
            return HostControlFeed (
                processor, [this] (std::uint32_t port, float value) { heard.push_back ("write " + std::to_string (port) + " " + juce::String (value).toStdString()); },
                withTouch ? HostControlFeed::Touch ([this] (std::uint32_t port, bool grabbed) {
                    heard.push_back ((grabbed ? "grab " : "release ") + std::to_string (port));
                })
                          : HostControlFeed::Touch(),
                [this] (std::uint32_t port) -> std::optional<float> {
                    // A port missing from held yields nullopt, which the feed may treat as a value
                    // it has never seen.
                    if (const auto found = held.find (port); found != held.end())
                        return found->second;
                    return std::nullopt;
                });
        }
    };

    std::uint32_t portOf (KadenzoAudioProcessor& p, const juce::String& id)
    {
        // A parameter's port index is its table index offset by firstParameterPort, which is 5,
        // after the two event ports and the three designated ones.
        return lv2_identity::firstParameterPort + static_cast<std::uint32_t> (parameter (p, id).getParameterIndex());
    }
}

TEST (Lv2Window, TellsTheHostWhatTheWindowDoesAndNothingThatCameFromTheHost)
{
    TempFolder folder;
    auto processor = processorWithOneModel (folder.get());
    auto& p = *processor;
    const auto length = std::to_string (portOf (p, "patternlength"));

    // The same processor serves both passes, so the second pass starts from the 30 the first one
    // left.
    for (const bool withTouch : { true, false })
    {
        SCOPED_TRACE (withTouch ? "a host with touch" : "a host without touch");
        HostLog log;
        auto feed = log.feed (p, withTouch);

        // A drag: the gesture around its values.
        auto& lengthParameter = parameter (p, "patternlength");
        // Begin and end of the gesture become grab and release around the write only when the host
        // offers touch.
        lengthParameter.beginChangeGesture();
        set (p, "patternlength", withTouch ? 20.0f : 21.0f);
        lengthParameter.endChangeGesture();
        const auto value = withTouch ? "20" : "21";
        if (withTouch)
            EXPECT_EQ (log.heard, (std::vector<std::string> { "grab " + length, "write " + length + " " + value, "release " + length }));
        else
            EXPECT_EQ (log.heard, (std::vector<std::string> { "write " + length + " " + value }));

        // The host's automation reaches the parameter on the audio thread: not sent back.
        log.heard.clear();
        // A change made on another thread stands for the host's automation and must not be written
        // back to the host.
        std::thread audio ([&] { set (p, "patternlength", 9.0f); });
        audio.join();
        EXPECT_TRUE (log.heard.empty());

        // A value the host's port already holds is not written again.
        log.held[portOf (p, "patternlength")] = 30.0f;
        // The host's port already holds 30, the value being set, so nothing is written.
        set (p, "patternlength", 30.0f);
        EXPECT_TRUE (log.heard.empty());
    }

    // Opened on ports that never learnt the values: each that differs is written once.
    HostLog log;
    // Every port starts out holding its parameter's current value, so only the two overridden
    // below differ.
    const auto& all = p.getParameterTable().all();
    for (std::size_t i = 0; i < all.size(); ++i)
        log.held[lv2_identity::firstParameterPort + static_cast<std::uint32_t> (i)] = ParameterValue::plain (all[i].parameter());
    // Pattern length is 30 from the loop above and its port holds 16, so 30 is written; swing is
    // 50 and its port holds 60, so 50 is written. The lists are sorted because only the set of
    // writes is checked, not their order.
    log.held[portOf (p, "patternlength")] = 16.0f;
    log.held[portOf (p, "swing")] = 60.0f;
    auto feed = log.feed (p, true);
    feed.sendDifferences();
    std::vector<std::string> expected { "write " + length + " 30", "write " + std::to_string (portOf (p, "swing")) + " 50" };
    std::sort (expected.begin(), expected.end());
    std::sort (log.heard.begin(), log.heard.end());
    EXPECT_EQ (log.heard, expected);
}

TEST (Lv2State, StateTextReadsOnlyWhatItsCountAndCharactersAgreeOn)
{
    // Four bytes, one of them 0xff, so the encoding must carry values outside seven bits.
    juce::MemoryBlock bytes ("\x01\x02\x03\xff", 4);
    const auto text = StateText::encode (bytes).toStdString();
    struct Case
    {
        std::string text;
        bool reads;
    };
    // The text must be a count of digits, a dot, then characters that agree with that count: a
    // bare count, a missing count, a count far beyond its characters or with a letter in it fails,
    // while "0." reads as no bytes. Whatever follows a zero byte is ignored.
    const Case cases[] { { text, true }, { text + '\0' + "tail", true }, { "", false }, { ".AAAA", false }, { "4", false }, { "1000.AA", false }, { "4a.AAAA", false }, { "0.", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto read = StateText::decode (c.text.data(), c.text.size());
        EXPECT_EQ (read.has_value(), c.reads);
    }
    EXPECT_EQ (*StateText::decode (text.data(), text.size()), bytes);
    // A null pointer reads as nothing whatever size comes with it.
    EXPECT_FALSE (StateText::decode (nullptr, 10).has_value());
}

TEST (Lv2Data, SymbolsAndNumbersAreWhatLv2HostsRead)
{
    // A port symbol must start with a letter or underscore and go on with ASCII letters, digits or
    // underscores; an empty string, a leading digit, a space, a dash or a non-ASCII letter is
    // refused.
    const std::pair<const char*, bool> symbols[] { { "patternlength", true }, { "_x1", true }, { "enabledVariation7", true }, { "", false }, { "1st", false }, { "top p", false }, { "top-p", false }, { "caf\xc3\xa9", false } };
    for (const auto& [text, valid] : symbols)
        EXPECT_EQ (Lv2Turtle::isPortSymbol (juce::String::fromUTF8 (text)), valid) << text;

    // Whole numbers are written as decimals, never as integer literals.
    const std::pair<double, const char*> numbers[] { { 16.0, "16.0" }, { 0.0, "0.0" }, { -3.0, "-3.0" }, { 0.1, "0.1" }, { 127.0, "127.0" } };
    // Each decimal must parse back to its value and contain a dot, so 16 is written as 16.0 and
    // never as a bare integer.
    for (const auto& [value, text] : numbers)
        EXPECT_EQ (Lv2Turtle::decimal (value).getDoubleValue(), value) << text;
    for (const auto& [value, text] : numbers)
        EXPECT_TRUE (Lv2Turtle::decimal (value).containsChar ('.')) << text;
}

namespace
{
    // The plug-in's data as the bundle writes it, for a processor with one model.
    struct PluginData
    {
        PluginData()
        {
            // The product's URI is the plug-in's, as the bundle uses it.
            product.uri = lv2_identity::pluginUri;
            text = Lv2Turtle::plugin (product, processor->getParameterTable());
        }

        TempFolder folder;
        // The folder is declared before the processor, so it exists when the processor's
        // initialiser writes the model into it.
        std::unique_ptr<KadenzoAudioProcessor> processor = processorWithOneModel (folder.get());
        Lv2Turtle::Product product;
        juce::String text;
    };
}

TEST (Lv2Data, EveryParameterIsAControlPortInItsOrderWithItsOwnRange)
{
    const PluginData data;
    const auto& text = data.text;

    // Each port in turn: its index, symbol, default and bounds.
    int from = 0;
    // Each search starts where the last port's header ended, so the ports must appear in the
    // parameter table's order with consecutive indices.
    const auto& all = data.processor->getParameterTable().all();
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const auto& p = all[i].parameter();
        const auto& range = p.getNormalisableRange();
        const auto block = "\t\tlv2:index " + juce::String (static_cast<int> (lv2_identity::firstParameterPort + i)) + " ;\n\t\tlv2:symbol \"" + all[i].getID() + "\" ;\n";
        const auto at = text.indexOf (from, block);
        ASSERT_GE (at, 0) << all[i].getID();
        from = at + block.length();
        // One port's text runs from its index up to the tab and bracket that close it.
        const auto port = text.substring (at, text.indexOf (at, "\t]"));
        // The default is stored normalised and is converted to its plain value before comparing.
        EXPECT_TRUE (port.contains ("lv2:default " + Lv2Turtle::decimal (p.convertFrom0to1 (p.getDefaultValue())) + " ;")) << port;
        EXPECT_TRUE (port.contains ("lv2:minimum " + Lv2Turtle::decimal (range.start) + " ;")) << port;
        EXPECT_TRUE (port.contains ("lv2:maximum " + Lv2Turtle::decimal (range.end) + " ;")) << port;
        const auto kind = all[i].kind();
        // Only boolean parameters are toggled, only choices are enumerations, and both integers
        // and choices are marked integer.
        EXPECT_EQ (port.contains ("lv2:toggled"), kind == Parameters::Kind::boolean) << port;
        EXPECT_EQ (port.contains ("lv2:enumeration"), kind == Parameters::Kind::choice) << port;
        EXPECT_EQ (port.contains ("lv2:integer"), kind == Parameters::Kind::integer || kind == Parameters::Kind::choice) << port;
    }
    EXPECT_TRUE (text.contains ("lv2:index " + juce::String (static_cast<int> (lv2_identity::eventInputPort)) + " ;\n\t\tlv2:symbol \"in\""));
    EXPECT_TRUE (text.contains ("lv2:index " + juce::String (static_cast<int> (lv2_identity::eventOutputPort)) + " ;\n\t\tlv2:symbol \"out\""));
}

TEST (Lv2Data, TheFirstPortsAreWhereProjectsSavedUnderTheFrameworksWrapperHaveThem)
{
    const PluginData data;
    const auto& text = data.text;

    // The indices and symbols the framework's wrapper gave them.
    const std::tuple<int, const char*, const char*> ports[] { { 0, "in", "lv2:control" }, { 1, "out", "lv2:control" }, { 2, "latency", "lv2:latency" }, { 3, "freeWheeling", "lv2:freeWheeling" }, { 4, "enabled", "lv2:enabled" } };
    for (const auto& [index, symbol, designation] : ports)
    {
        const auto at = text.indexOf ("\t\tlv2:index " + juce::String (index) + " ;\n\t\tlv2:symbol \"" + symbol + "\"");
        ASSERT_GE (at, 0) << symbol;
        // A port's text runs from the last opening bracket before its index to its closing one, so
        // the designation may appear anywhere in that port.
        const auto port = text.substring (text.substring (0, at).lastIndexOf ("["), text.indexOf (at, "\t]"));
        EXPECT_TRUE (port.contains ("lv2:designation " + juce::String (designation) + " ;")) << port;
    }
    EXPECT_EQ (static_cast<int> (lv2_identity::firstParameterPort), 5);

    // A window of a fixed size, said where the host reads it before the UI's
    // own data: only then does Ardour shrink the window that holds it.
    const auto manifest = Lv2Turtle::manifest (data.product);
    // The UI's description in the manifest starts after the first ":UI>", and the no-resize
    // feature must appear there.
    const auto ui = manifest.fromFirstOccurrenceOf (":UI>", false, false);
    EXPECT_TRUE (ui.contains ("lv2:optionalFeature ui:noUserResize ;")) << manifest;
}
