// The editor without a display: the resources it serves, its relays and
// attachments, and the options its web view is built from. The web view runs
// on a stand-in back end that records what it is asked.
#include "TestSupport.h"

#include "PageResources.h"
#include "PluginEditor.h"
#include "WindowScale.h"
#include "FakeBackend.h"

#include <map>
#include <set>

using namespace testing_support;

namespace
{
    // Returns an empty vector when the file cannot be read, so a caller's emptiness check also
    // catches a missing file.
    std::vector<std::byte> fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
            return {};
        const auto* first = static_cast<const std::byte*> (block.getData());
        return { first, first + block.getSize() };
    }

    std::vector<std::byte> fileBytes (const juce::String& relativePath)
    {
        // Paths are taken relative to the source tree, not the working directory.
        return fileBytes (juce::File (ORVO_SOURCE_DIR).getChildFile (relativePath));
    }

    // The build's list of page files (cmake/OrvoPage.cmake) as it wrote it for
    // the tests: each served name with its source file.
    std::vector<std::pair<juce::String, juce::File>> pageFilesOfTheBuild()
    {
        // The manifest's "files" object maps each served name to its source path. Without that
        // object the list comes back empty, and the checks on the expected page files then fail.
        std::vector<std::pair<juce::String, juce::File>> files;
        const auto manifest = juce::JSON::parse (juce::File (ORVO_PAGE_MANIFEST));
        if (auto* listed = manifest["files"].getDynamicObject())
            for (const auto& property : listed->getProperties())
                files.emplace_back (property.name.toString(), juce::File (property.value.toString()));
        return files;
    }

    std::vector<std::byte> bytes (const char* text)
    {
        // Takes the characters up to, but not including, the terminating zero.
        const auto* first = reinterpret_cast<const std::byte*> (text);
        return { first, first + std::strlen (text) };
    }

    std::string text (const std::vector<std::byte>& data)
    {
        return { reinterpret_cast<const char*> (data.data()), data.size() };
    }

    // These play the part of the desktop's appearance query: light answers not dark, dark answers
    // dark.
    const auto light = [] { return false; };
    const auto dark = [] { return true; };

    // A settings store holding one "theme" value, or nothing.
    PageResources::SettingLoader storedTheme (std::optional<juce::var> value)
    {
        // Any other name, or an empty store, answers false and leaves result untouched, as a store
        // without the setting would.
        return [value] (const juce::String& name, juce::var& result) {
            if (name != "theme" || ! value.has_value())
                return false;
            result = *value;
            return true;
        };
    }

    // An editor on a stand-in web view, for a processor with one model.
    struct EditorOnStandIn
    {
        EditorOnStandIn()
        {
            // The model file is written before the processor is made, so the processor finds
            // exactly one model.
            writeModel (folder.get().getChildFile ("0.bin"), rockModel());
            processor = makeProcessor (folder.get());
        }

        KadenzoAudioProcessorEditor& open()
        {
            // Each call replaces any earlier editor, destroying it. The log is shared, so what the
            // back end recorded stays readable afterwards.
            editor = std::make_unique<KadenzoAudioProcessorEditor> (*processor, std::make_unique<web_test::FakeBackend> (log));
            return *editor;
        }

        TempFolder folder;
        std::unique_ptr<KadenzoAudioProcessor> processor;
        // Held by a shared pointer, so the log outlives the back end the editor owns.
        std::shared_ptr<web_test::FakeBackend::Log> log = std::make_shared<web_test::FakeBackend::Log>();
        std::unique_ptr<KadenzoAudioProcessorEditor> editor;
    };

    // The relay kind of every parameter, by family, written out on its own.
    std::map<juce::String, ParameterRelays::RelayKind> expectedRelayKinds()
    {
        using Kind = ParameterRelays::RelayKind;
        std::map<juce::String, Kind> kinds;
        const auto add = [&] (std::initializer_list<const char*> ids, Kind kind) {
            for (const auto* id : ids)
                kinds[id] = kind;
        };
        // These 19 plain sliders plus 8 per voice for 11 voices make 107 sliders. The toggles are
        // 5 + 4 + 8 + 5 × 11 = 72, and there are 2 combo boxes, for 181 in all.
        add ({ "patternlength", "maxcontext", "temperature", "topp", "temperaturemin", "temperaturemax", "toppmin", "toppmax",
               "maxcontextmin", "maxcontextmax", "continue", "playeverybar", "shiftbar", "swing", "feel", "velocityMain", "densityMain", "variation" },
             Kind::slider);
        // A choice shown as a slider of steps: a slider relay makes its drag one gesture.
        add ({ "speed" }, Kind::slider);
        add ({ "fourfloor", "forceoh", "forcesd", "generate", "lfo" }, Kind::toggle);
        add ({ "lockTemperature", "lockTopp", "lockMaxContext", "lockModel" }, Kind::toggle);
        add ({ "model", "variationtype" }, Kind::comboBox);
        // One toggle for each of the eight variations, numbered 0 to 7.
        for (int v = 0; v < 8; ++v)
            kinds["enabledVariation" + juce::String (v)] = Kind::toggle;
        for (const auto* voice : { "BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY" })
        {
            for (const auto* family : { "velocity", "pitch", "density", "shift", "velocitymin", "velocitymax", "densitymin", "densitymax" })
                kinds[juce::String (family) + voice] = Kind::slider;
            for (const auto* family : { "enabled", "lockVelocity", "lockDensity", "lock", "generate" })
                kinds[juce::String (family) + voice] = Kind::toggle;
        }
        return kinds;
    }

    // Calls a native function as the page does and returns what it completed with.
    std::optional<juce::var> call (const quodl::WebBrowserComponent::Options& options, const juce::String& name, const juce::Array<juce::var>& arguments = {})
    {
        // Finds the function by its registered name and calls it with a completion that records
        // the value. The result is empty when no function has that name, or when the function does
        // not complete before returning.
        for (const auto& [functionName, function] : options.getNativeFunctions())
        {
            if (functionName.toString() != name)
                continue;
            std::optional<juce::var> result;
            function (arguments, [&] (juce::var value) { result = value; });
            return result;
        }
        return std::nullopt;
    }
}

TEST (PageResources, ServesEveryFileOfTheBuildsListByItsOwnNameWithTheTypeOfItsExtension)
{
    // The types of the page's extensions; the page's own files among them.
    const std::map<juce::String, juce::String> typeOfExtension {
        { ".html", "text/html" }, { ".css", "text/css" }, { ".js", "application/javascript" }, { ".woff2", "font/woff2" }
    };
    // Each of these must appear in the build's list exactly once. Besides the types checked, they
    // also pin which page files exist.
    const char* const pageFiles[] { "index.html", "orvo.css", "inter.css", "InterVariable.woff2", "orvo.js", "kadenzo.js", "index.js", "check_native_interop.js" };

    const auto listed = pageFilesOfTheBuild();
    std::set<juce::String> listedNames;
    for (const auto& [name, source] : listed)
    {
        listedNames.insert (name);
        // The lookup key includes the dot, as getFileExtension returns it.
        const auto type = typeOfExtension.find (source.getFileExtension());
        ASSERT_NE (type, typeOfExtension.end()) << name << ": a new kind of page file needs its type in PageResources::mimeTypeFor";

        const auto expected = fileBytes (source);
        ASSERT_FALSE (expected.empty()) << source.getFullPathName();
        // Served under a leading slash, as the page requests it.
        const auto served = PageResources::serve ("/" + name, light);
        EXPECT_EQ (served.mimeType, type->second) << name;
        // index.html differs from its source by the theme written into it, so only its length can
        // match here.
        if (name == "index.html")
            EXPECT_EQ (served.data.size(), expected.size()); // its theme: the next test
        else
            EXPECT_TRUE (served.data == expected) << name << ": " << served.data.size() << " bytes against " << expected.size();
    }
    for (const auto* name : pageFiles)
        EXPECT_EQ (listedNames.count (name), 1u) << name;

    // The plug-in embeds exactly the build's list.
    std::set<juce::String> embedded;
    for (const auto& served : PageResources::files())
        embedded.insert (served.name);
    // The embedded set must equal the listed set in both directions: nothing left out and nothing
    // extra.
    EXPECT_EQ (embedded, listedNames);
}

TEST (PageResources, ThePageHasItsThemeWrittenOverThePlaceholderAtItsOwnLength)
{
    const auto source = fileBytes ("web/index.html");
    // The placeholder's offset in the source. Every served page is expected to differ from the
    // source only at these 7 bytes.
    const auto placeholder = text (source).find ("_theme_");
    ASSERT_NE (placeholder, std::string::npos);

    for (const auto* path : { "/", "/index.html" })
    {
        for (const auto isDark : { false, true })
        {
            // Both the root path and the page's own name serve the page, in each theme.
            const auto served = PageResources::serve (path, [isDark] { return isDark; });
            EXPECT_EQ (served.mimeType, "text/html");
            ASSERT_EQ (served.data.size(), source.size()) << path;

            auto expected = text (source);
            // Each theme name is padded with spaces to the placeholder's 7 characters, so no byte
            // after it moves.
            expected.replace (placeholder, 7, isDark ? "dark   " : "light  ");
            EXPECT_EQ (text (served.data), expected) << path << (isDark ? " dark" : " light");
        }
    }

    // The embedded page is never written to: each answer starts from it afresh.
    EXPECT_NE (text (PageResources::serve ("/", dark).data).find ("scale-compact dark   "), std::string::npos);
    // Serving light right after dark still finds light. Had the dark answer been written into the
    // embedded page, the placeholder would be gone.
    EXPECT_NE (text (PageResources::serve ("/", light).data).find ("scale-compact light  "), std::string::npos);
}

TEST (PageResources, OnlyTheFirstPlaceholderIsReplacedAndAPageWithoutOneStaysAsItIs)
{
    auto twice = bytes ("<body class=\"_theme_\"><p>_theme_</p>");
    // Returns true because a placeholder was found. The second occurrence is left as it was.
    EXPECT_TRUE (PageResources::writeTheme (twice, true));
    EXPECT_EQ (text (twice), "<body class=\"dark   \"><p>_theme_</p>");

    auto none = bytes ("<body class=\"theme\"><p>_theme</p>");
    // "_theme" lacks the closing underscore, so nothing matches: the call returns false and the
    // bytes stay the same.
    EXPECT_FALSE (PageResources::writeTheme (none, false));
    EXPECT_EQ (text (none), "<body class=\"theme\"><p>_theme</p>");

    auto atTheEnd = bytes ("_them_theme_");
    // The search must recover from the partial match "_them" at the start. The placeholder found
    // begins at offset 5, so the first five bytes survive.
    EXPECT_TRUE (PageResources::writeTheme (atTheEnd, false));
    EXPECT_EQ (text (atTheEnd), "_themlight  ");
}

TEST (PageResources, AStoredThemeDecidesWhateverTheDesktopAndOnlyExactlyDarkIsDark)
{
    struct Case
    {
        std::optional<juce::var> stored;
        bool desktopDark;
        bool expectedDark;
    };
    // An object whose property happens to be "dark" is still not the string "dark" and must read
    // as light.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("theme", "dark");
    const juce::var storedObject (object.release());

    // Only the exact string "dark" is dark. Letter case, a trailing space, other words and
    // non-string values are all light. With nothing stored, the desktop decides.
    const Case cases[] {
        { juce::var ("dark"), false, true },
        { juce::var ("dark"), true, true },
        { juce::var ("light"), true, false },
        { juce::var ("light"), false, false },
        { juce::var ("Dark"), true, false },
        { juce::var ("DARK"), true, false },
        { juce::var ("dark "), true, false },
        { juce::var ("night"), true, false },
        { juce::var (1), true, false },
        { storedObject, true, false },
        { std::nullopt, true, true }, // nothing stored: the desktop
        { std::nullopt, false, false },
    };

    for (const auto& c : cases)
    {
        const auto desktop = [&c] { return c.desktopDark; };
        EXPECT_EQ (PageResources::isDarkTheme (storedTheme (c.stored), desktop), c.expectedDark)
            << (c.stored.has_value() ? c.stored->toString() : juce::String ("(none)")) << ", desktop " << (c.desktopDark ? "dark" : "light");
    }

    // A settings store that fails outright is no stored theme either.
    const auto throwing = [] (const juce::String&, juce::var&) -> bool { throw std::runtime_error ("unreadable"); };
    // An exception from the store counts as nothing stored, so the desktop's answer is used.
    EXPECT_TRUE (PageResources::isDarkTheme (throwing, dark));
    EXPECT_FALSE (PageResources::isDarkTheme (throwing, light));

    // Until the settings store lands, the editor's page follows the desktop.
    juce::var untouched ("kept");
    // The editor's own loader reports no setting and leaves the value it was given unchanged.
    EXPECT_FALSE (KadenzoAudioProcessorEditor::loadSetting ("theme", untouched));
    EXPECT_EQ (untouched.toString(), "kept");
}

TEST (PageResources, AnyOtherNameGetsTheEmptyAnswer)
{
    // Matching is exact and case-sensitive. Sub-folders, doubled or trailing slashes, queries,
    // parent steps and trailing spaces all miss.
    for (const auto* path : { "", "/picture.png", "/sub/orvo.js", "/web/index.html", "//orvo.js", "/ORVO.CSS", "/Index.html",
                              "/index.html/", "/orvo.js?version=2", "/../orvo.css", "/orvo.css ", "index.html/" })
    {
        bool asked = false;
        // The assignment records that the theme was asked for and answers dark. A path that misses
        // must not trigger the query at all.
        const auto served = PageResources::serve (path, [&] { return asked = true; });
        EXPECT_TRUE (served.data.empty()) << '"' << path << '"';
        EXPECT_TRUE (served.mimeType.isEmpty()) << '"' << path << '"';
        EXPECT_FALSE (asked) << "no theme is read for " << path;
    }

    // A path without a slash names itself.
    EXPECT_EQ (PageResources::nameFor ("orvo.css"), "orvo.css");
    // The slashless name is served with its own type as well.
    EXPECT_EQ (PageResources::serve ("orvo.css", light).mimeType, "text/css");
}

TEST (Editor, HasOneRelayPerParameterNamedByItsIdOfTheKindItsFamilyNeeds)
{
    EditorOnStandIn fixture;
    auto& p = *fixture.processor;

    // Values away from the defaults, so that a relay tied to the wrong parameter shows.
    const auto& entries = p.getParameterTable().all();
    // (i × 37 + 11) mod 101 / 100 spreads the values across the range, for example 0.11, 0.48 and
    // 0.85 for the first three entries. Neighbouring parameters therefore rarely share a value.
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].parameter().setValueNotifyingHost (static_cast<float> ((i * 37 + 11) % 101) / 100.0f);

    const auto& relays = fixture.open().getRelays();
    // 181 = 107 sliders + 72 toggles + 2 combo boxes, with one attachment per relay.
    EXPECT_EQ (relays.size(), 181);
    EXPECT_EQ (relays.numAttachments(), 181);
    EXPECT_EQ (relays.getSliders().size(), 107u);
    EXPECT_EQ (relays.getToggles().size(), 72u);
    EXPECT_EQ (relays.getComboBoxes().size(), 2u);

    const auto expectedKinds = expectedRelayKinds();
    // Checks that the hand-written table covers the same number of parameters before walking the
    // table against it.
    ASSERT_EQ (expectedKinds.size(), 181u);

    // Walking the table in host order meets each family's relays in their order.
    std::size_t slider = 0, toggle = 0, combo = 0;
    // Within each kind, relays are expected in the parameter table's order. Each kind's counter
    // advances only when an entry of that kind comes up.
    for (const auto& entry : entries)
    {
        const auto id = entry.getID();
        auto& parameter = entry.parameter();
        const auto expected = expectedKinds.find (id);
        ASSERT_NE (expected, expectedKinds.end()) << id;

        switch (expected->second)
        {
            case ParameterRelays::RelayKind::slider:
            {
                ASSERT_LT (slider, relays.getSliders().size()) << id;
                const auto& relay = *relays.getSliders()[slider++];
                EXPECT_EQ (relay.getName(), id);
                // Sliders hold the plain value and toggles the on state, while combo boxes hold
                // the normalised value.
                EXPECT_FLOAT_EQ (relay.getValue(), ParameterValue::plain (parameter)) << id;
                break;
            }
            case ParameterRelays::RelayKind::toggle:
            {
                ASSERT_LT (toggle, relays.getToggles().size()) << id;
                const auto& relay = *relays.getToggles()[toggle++];
                EXPECT_EQ (relay.getName(), id);
                EXPECT_EQ (relay.getToggleState(), ParameterValue::isOn (parameter)) << id;
                break;
            }
            case ParameterRelays::RelayKind::comboBox:
            {
                ASSERT_LT (combo, relays.getComboBoxes().size()) << id;
                const auto& relay = *relays.getComboBoxes()[combo++];
                EXPECT_EQ (relay.getName(), id);
                EXPECT_NEAR (relay.getValue(), parameter.getValue(), 1.0e-6f) << id;
                break;
            }
        }
    }
}

TEST (Editor, BuildsTheWebViewFromOptionsInTheirOrderAndShowsTheRootAtItsFixedSize)
{
    EditorOnStandIn fixture;
    auto& editor = fixture.open();

    // 832 by 785 is the window's size at 100 percent scale.
    EXPECT_EQ (editor.getWidth(), 832);
    EXPECT_EQ (editor.getHeight(), 785);
    EXPECT_FALSE (editor.isResizable());
    EXPECT_EQ (editor.getWebView().getBounds(), editor.getLocalBounds());
    // The web view is the only child and covers the whole editor.
    EXPECT_EQ (editor.getNumChildComponents(), 1);
    EXPECT_TRUE (editor.getWebView().isVisible());
    // Opening loads the resource root exactly once and allows only that origin.
    EXPECT_EQ (fixture.log->loads, juce::StringArray { quodl::WebBrowserComponent::getResourceProviderRoot() });
    EXPECT_EQ (fixture.log->settings.allowedOrigin, quodl::WebBrowserComponent::getResourceProviderRoot());

    const auto options = editor.makeWebViewOptions();
    EXPECT_TRUE (options.getNativeIntegrationsEnabled());
    EXPECT_EQ (options.getAllowedOrigin(), std::optional<juce::String> (quodl::WebBrowserComponent::getResourceProviderRoot()));

    juce::StringArray functions;
    for (const auto& [name, function] : options.getNativeFunctions())
        functions.add (name.toString());
    // The native functions must appear in exactly this order, not merely all be present.
    EXPECT_EQ (functions, (juce::StringArray { "initModels", "exportAndDragMidi", "exportMIDI", "randomizeUnlockedParameters", "getProductInfo",
                                               "resetParameters", "openURL", "saveSetting", "loadSetting", "forwardKeyEvent",
                                               "getModelDetails", "getModelStatus", "getPattern", "editPattern", "undoPattern",
                                               "stopPatternEvents" }));

    // Every relay tells the page its name under its kind.
    std::map<juce::String, int> relayNames;
    // The initialisation data repeats each kind's key once per relay, so counting the keys counts
    // the relays.
    for (const auto& [key, value] : options.getInitialisationData())
        ++relayNames[key];
    EXPECT_EQ (relayNames["__juce__sliders"], 107);
    EXPECT_EQ (relayNames["__juce__toggles"], 72);
    EXPECT_EQ (relayNames["__juce__comboBoxes"], 2);

    // The provider is the page's.
    ASSERT_NE (options.getResourceProvider(), nullptr);
    // The options' provider answers the root with the themed page, which is the same length as its
    // source.
    const auto page = options.getResourceProvider() ("/");
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (page->mimeType, "text/html");
    EXPECT_EQ (page->data.size(), fileBytes ("web/index.html").size());
}

TEST (WindowScale, AStoredValueIsOneOfTheChoicesAndAnythingElseTheStandardScale)
{
    // Only 75, 90, 100 and 125 are accepted, as an integer, an integral double, or a numeric
    // string with surrounding spaces trimmed. Fractions, percent signs, exponents, leading zeros,
    // booleans, arrays and empty values all give 100.
    const std::vector<std::pair<juce::var, int>> cases {
        { 75, 75 },
        { 90, 90 },
        { 100, 100 },
        { 125, 125 },
        { juce::var ("90"), 90 },
        { juce::var (" 125 "), 125 },
        { 75.0, 75 },
        { 60, 100 },
        { 0, 100 },
        { -75, 100 },
        { 75.5, 100 },
        { juce::var ("75%"), 100 },
        { juce::var ("1e2"), 100 },
        { juce::var ("0075"), 100 },
        { juce::var ("big"), 100 },
        { juce::var(), 100 },
        { juce::var (true), 100 },
        { juce::var (juce::Array<juce::var> { 75 }), 100 },
    };
    for (const auto& [stored, scale] : cases)
        EXPECT_EQ (WindowScale::fromSetting (stored), scale) << juce::JSON::toString (stored, true);
}

TEST (Editor, AScaleSizesTheWindowAndZoomsThePageByIt)
{
    EditorOnStandIn fixture;
    auto& editor = fixture.open();

    struct Case
    {
        int percent, width, height;
    };
    // Rounded up: the page never has less room than the design.
    for (const auto& c : { Case { 75, 624, 589 }, Case { 90, 749, 707 }, Case { 125, 1040, 982 }, Case { 100, 832, 785 } })
    {
        editor.setWindowScale (c.percent);
        EXPECT_EQ (editor.getWidth(), c.width) << c.percent;
        EXPECT_EQ (editor.getHeight(), c.height) << c.percent;
        EXPECT_EQ (editor.getWebView().getBounds(), editor.getLocalBounds()) << c.percent;
        EXPECT_EQ (editor.getWindowScale(), c.percent);
        // The last zoom the back end recorded is the new percentage.
        EXPECT_EQ (fixture.log->zooms.back(), c.percent);
    }
    EXPECT_FALSE (editor.isResizable());
}

TEST (Editor, RegistersTheNativeFunctionsThePageCalls)
{
    EditorOnStandIn fixture;
    const auto options = fixture.open().makeWebViewOptions();

    // The model menu: this instance's one model.
    const auto models = call (options, "initModels");
    ASSERT_TRUE (models.has_value());
    ASSERT_TRUE (models->isArray());
    // The menu holds exactly one entry: the display name of the single model written by the
    // fixture.
    EXPECT_EQ (*models->getArray(), juce::Array<juce::var> { KadenzoAudioProcessor::getModelDisplayName (fixture.folder.get().getChildFile ("0.bin")) });

    const auto info = call (options, "getProductInfo");
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ ((*info)["productName"].toString(), "Orvo Vuded");
    EXPECT_EQ ((*info)["productVersion"].toString(), ORVO_VERSION);
    // Product info carries no success field, unlike the answers of the functions checked below.
    EXPECT_FALSE (info->hasProperty ("success"));

    for (const auto& arguments : { juce::Array<juce::var> {}, juce::Array<juce::var> { "Space", "down" } })
    {
        // forwardKeyEvent answers true both with no arguments and with a key and direction.
        const auto forwarded = call (options, "forwardKeyEvent", arguments);
        ASSERT_TRUE (forwarded.has_value());
        EXPECT_TRUE (forwarded->isBool() && static_cast<bool> (*forwarded));
    }

    // The rest are the real functions: their argument checks answer at once,
    // without touching the user's settings or launching anything.
    struct Case
    {
        const char* name;
        juce::Array<juce::var> arguments;
        const char* error;
    };
    const Case cases[] {
        { "saveSetting", { "theme" }, "Both name and value parameters are required" },
        { "loadSetting", {}, "Setting name parameter is required" },
        { "loadSetting", { "" }, "Setting name cannot be empty" },
        { "openURL", {}, "URL parameter is required" },
        { "openURL", { "file:///etc/passwd" }, "Failed to open URL in default browser" },
    };
    for (const auto& c : cases)
    {
        const auto result = call (options, c.name, c.arguments);
        // Each of these fails its argument check and completes before returning, with success
        // false and a fixed error message.
        ASSERT_TRUE (result.has_value()) << c.name << " completes at once";
        EXPECT_FALSE (static_cast<bool> ((*result)["success"])) << c.name;
        EXPECT_EQ ((*result)["error"].toString(), c.error) << c.name;
    }
}

TEST (Editor, TellsThePageWhenAChosenModelCannotBeUsed)
{
    EditorOnStandIn fixture;
    // A second model file that cannot be read is added. The processor is then remade so that it
    // sees both files.
    fixture.folder.file ("1.bin").replaceWithText ("not a model");
    fixture.processor = makeProcessor (fixture.folder.get());
    fixture.open();
    // Clears what was evaluated while opening, so only what follows the choice is counted.
    fixture.log->evaluations.clear();

    set (*fixture.processor, "model", 1);
    // Delivers the pending status change now rather than waiting for a timer.
    fixture.processor->getModelStatusBroadcaster().deliverPendingChange();

    std::vector<web_test::EmittedEvent> events;
    // Keeps only the emitted events of the model status kind among everything the page was asked
    // to run.
    for (const auto& [id, script] : fixture.log->evaluations)
        if (const auto event = web_test::decodeEmitted (script); event.has_value() && event->eventId == ModelStatusEvents::eventId)
            events.push_back (*event);
    // Choosing the damaged model gives exactly one status event. It names the chosen model, the
    // model still playing, and the problem.
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].payload["problem"].toString(), "damaged");
    EXPECT_EQ (events[0].payload["chosenName"].toString(), "Quiet Ember");
    EXPECT_EQ (events[0].payload["playingName"].toString(), "Iron Kite");
    EXPECT_TRUE (events[0].payload["message"].toString().contains ("is damaged")) << events[0].payload["message"].toString();
}

TEST (Editor, TheProcessorOpensThisEditorAndEachOpeningBuildsEverythingAnew)
{
    EditorOnStandIn fixture;
    auto& p = *fixture.processor;
    // Set before any editor opens, so every relay built afterwards must read 63.
    set (p, "swing", 63);

    // The host's way in (without a helper next to this test, its web view only says why it cannot show the page).
    {
        // The hosted editor is destroyed at the end of this block, before the fixture opens its
        // own.
        std::unique_ptr<juce::AudioProcessorEditor> hosted (p.createEditorIfNeeded());
        auto* editor = dynamic_cast<KadenzoAudioProcessorEditor*> (hosted.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getRelays().size(), 181);
    }

    // Each round opens a new editor with new relays and then destroys it. The swing slider must be
    // found and read 63 every time.
    for (int round = 0; round < 3; ++round)
    {
        const auto& sliders = fixture.open().getRelays().getSliders();
        const auto swing = std::find_if (sliders.begin(), sliders.end(), [] (const auto& relay) { return relay->getName() == "swing"; });
        ASSERT_NE (swing, sliders.end());
        EXPECT_FLOAT_EQ ((*swing)->getValue(), 63.0f);
        fixture.editor = nullptr;
    }
    // Opening and destroying editors must leave the parameter's value unchanged.
    EXPECT_FLOAT_EQ (get (p, "swing"), 63.0f);
}
